#!/usr/bin/env python3
"""A skinned window on a real X server: time to the first frame and idle CPU.

  bench/window_bench.py BUILD_BIN_DIR [RUNS] [OTHER_BUILD_BIN_DIR]

Starts its own Xvfb (with -noreset, as a desktop whose other clients stay connected: a
server that resets when its last client goes compiles its keymap again before it answers
the next one, tens of milliseconds every start), then:
- first frame: the wall time from starting `quorvane-skinview SKIN -show=true` to its
  "windowinit" line, which the window sends while it paints its first frame (the frame is
  presented right after); median of RUNS (default 15), the skin read from a folder and from
  a 7z archive that also holds 60 images the first frame does not show. References measured
  in the same run: `/bin/true` (starting a process) and `xdotool getdisplaygeometry` (a
  small X client that connects, asks and exits). With OTHER_BUILD_BIN_DIR, the other
  build's previewer is measured too, its starts taking turns with this one's;
- idle CPU: one window whose only work is a 25-frame sequence animation at span 24 (the
  installer's progress animation), CPU time over 10 s as a share of one core.
The skin is the frame test skin with the animation added; its frames are drawn by ImageMagick.
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from xvfb import Xvfb

ROOT = pathlib.Path(__file__).resolve().parent.parent


def make_skin(folder):
    skin = (ROOT / "tests/fixtures/skins/frame/FrameWnd.xml").read_text(encoding="utf-8")
    animation = ('<SequenceLabel name="progressAnLb" width="64" height="64" '
                 'sequencebkimage="res\\anim\\%.3d.png" sequencecount="25" sequencespan="24" '
                 'autostart="true" />')
    skin = skin.replace('<Control />\n      <HorizontalLayout',
                        animation + '\n      <HorizontalLayout', 1)
    (folder / "Bench.xml").write_text(skin, encoding="utf-8")
    frames = folder / "res" / "anim"
    frames.mkdir(parents=True)
    for i in range(25):
        subprocess.run(["/usr/bin/convert", "-size", "64x64", "xc:none", "-fill", "#1F3A93",
                        "-draw", f"arc 4,4 60,60 {i * 14},{i * 14 + 90}",
                        str(frames / f"{i:03d}.png")], check=True)


def make_archive(folder):
    """Bench.7z: the skin and its frames, and 60 images of other pages (noise, 128x128)."""
    pages = folder / "res" / "pages"
    pages.mkdir(parents=True)
    for i in range(60):
        subprocess.run(["/usr/bin/convert", "-size", "128x128", "-seed", str(i), "plasma:",
                        str(pages / f"page{i:02d}.png")], check=True)
    subprocess.run(["7zz", "a", "-bso0", "-bsp0", str(folder / "Bench.7z"), "Bench.xml", "res"],
                   cwd=folder, check=True)


def wall_ms(argv, env, until=None):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    if until:
        for line in proc.stdout:
            if line.startswith(until):
                break
        elapsed = time.perf_counter() - start
        proc.kill()
        proc.wait()
    else:
        proc.wait()
        elapsed = time.perf_counter() - start
    return elapsed * 1000


def summary(times):
    return statistics.median(times), min(times), max(times)


def median_wall(argv, env, until=None, runs=15):
    return summary([wall_ms(argv, env, until) for _ in range(runs)])


def interleaved(argvs, env, until, runs):
    """The commands' starts take turns, so a busy spell of the machine hits them alike."""
    times = [[] for _ in argvs]
    for _ in range(runs):
        for i, argv in enumerate(argvs):
            times[i].append(wall_ms(argv, env, until))
    return [summary(t) for t in times]


def show(name, figures, reference):
    median, low, high = figures
    print(f"{name}: median {median:.1f} ms (min {low:.1f}, max {high:.1f}), "
          f"ratio to the X client {median / reference:.2f}")


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    bin_dir = pathlib.Path(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    other_dir = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else None
    for tool in ("xdotool", "7zz"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed")
    # -noreset: a desktop whose other clients stay connected (see the top).
    with Xvfb(arguments=["-noreset"]) as display:
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp)
            make_skin(folder)
            make_archive(folder)
            env = dict(os.environ, DISPLAY=display)
            builds = [("", bin_dir)] + ([("other build, ", other_dir)] if other_dir else [])
            commands, names = [], []
            for label, directory in builds:
                program = str(directory / "quorvane-skinview")
                commands.append([program, "Bench.xml", f"-folder={folder}", "-show=true"])
                names.append(f"{label}first frame, skin in a folder")
                commands.append([program, "Bench.xml", f"-archive={folder / 'Bench.7z'}",
                                 "-show=true"])
                names.append(f"{label}first frame, skin in an archive")
            true_ms = median_wall(["/bin/true"], env, runs=runs)
            client_ms = median_wall(["xdotool", "getdisplaygeometry"], env, runs=runs)
            print(f"/bin/true: median {true_ms[0]:.1f} ms; xdotool getdisplaygeometry: "
                  f"median {client_ms[0]:.1f} ms")
            for name, figures in zip(names, interleaved(commands, env, "windowinit", runs)):
                show(name, figures, client_ms[0])
            view = commands[0]

            proc = subprocess.Popen(view, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
            for line in proc.stdout:
                if line.startswith("windowinit"):
                    break
            time.sleep(1)
            before, start = cpu_seconds(proc.pid), time.perf_counter()
            time.sleep(10)
            used, elapsed = cpu_seconds(proc.pid) - before, time.perf_counter() - start
            proc.kill()
            proc.wait()
            print(f"idle window with the 25-frame animation: {used * 1000:.0f} ms CPU in "
                  f"{elapsed:.1f} s = {100 * used / elapsed:.2f} % of a core")


if __name__ == "__main__":
    main()
