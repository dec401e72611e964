#!/usr/bin/env python3
"""A skinned window on a real X server: time to the first frame and idle CPU.

  bench/window_bench.py BUILD_BIN_DIR [RUNS]

Starts its own Xvfb, then:
- first frame: the wall time from starting `quorvane-skinview SKIN -show=true` to its
  "windowinit" line, which the window sends while it paints its first frame (the frame is
  presented right after); median of RUNS (default 15). References measured in the same run:
  `/bin/true` (starting a process) and `xdotool getdisplaygeometry` (a small X client that
  connects, asks and exits);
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

ROOT = pathlib.Path(__file__).resolve().parent.parent


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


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


def median_wall(argv, env, until=None, runs=15):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        if until:
            for line in proc.stdout:
                if line.startswith(until):
                    break
            times.append(time.perf_counter() - start)
            proc.kill()
            proc.wait()
        else:
            proc.wait()
            times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    bin_dir = pathlib.Path(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed")
    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp)
            make_skin(folder)
            env = dict(os.environ, DISPLAY=display)
            view = [str(bin_dir / "quorvane-skinview"), "Bench.xml", f"-folder={folder}",
                    "-show=true"]
            true_ms = median_wall(["/bin/true"], env, runs=runs)
            client_ms = median_wall(["xdotool", "getdisplaygeometry"], env, runs=runs)
            frame_ms = median_wall(view, env, until="windowinit", runs=runs)
            print(f"first frame: median {frame_ms[0]:.1f} ms (min {frame_ms[1]:.1f}, "
                  f"max {frame_ms[2]:.1f}); /bin/true {true_ms[0]:.1f} ms; "
                  f"xdotool getdisplaygeometry {client_ms[0]:.1f} ms; "
                  f"ratio to the X client {frame_ms[0] / client_ms[0]:.2f}")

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
    finally:
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    main()
