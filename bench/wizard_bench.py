#!/usr/bin/env python3
"""The installer's wizard on a real X server: first frame, peak memory and CPU while downloading.

  bench/wizard_bench.py [--bin build/release/bin] [--runs 5] [--frame-runs 15]
                       [--portable build/portable/quorvane-setup]

Starts its own Xvfb (black root) and nginx on 127.0.0.1, serving the demo package padded with
zeros to the sizes below, and measures `quorvane-setup` in window mode:

1. first frame: the wall time from starting the installer to the moment the middle of the
   screen (where the 600x400 window is centred) stops being the black root, read back from
   the X server every millisecond (XGetImage). References in the same run and by the same
   probe: `xmessage -center` (a small Athena client that maps a window and paints it) and
   `quorvane-skinview MainWnd.xml -show=true` (the same skin without the installer around it);
   also `xdotool getdisplaygeometry` (connect, ask, exit), timed to its end;
2. peak memory: ru_maxrss of a windowed install of a 64 MiB package (driven with xdotool:
   the install button, then the close button once the install is recorded), against the
   same install with -silent=true;
3. CPU while downloading: the installer's CPU time (user + system, from /proc) over 10 s in
   the middle of a download limited to 2 MiB/s, in window mode (progress page with its
   animation) against -silent=true and against quorvane-fetch fetching the same address.
Every figure is the median of the runs.
"""
import argparse
import ctypes
import ctypes.util
import hashlib
import os
import pathlib
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from xvfb import Xvfb

ROOT = pathlib.Path(__file__).resolve().parent.parent
MIB = 1024 * 1024


# --- A pixel probe ------------------------------------------------------------------------


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint32))]


class Probe:
    """Reads a few pixels of the root window straight from the X server."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit("cannot open " + display)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def painted(self, x=636, y=508, size=8):
        """True when some pixel of the square at (x, y) is not black."""
        image = self.x11.XGetImage(self.display, self.root, x, y, size, size, 0xFFFFFFFF, 2)
        if not image:
            return False
        data = image.contents.data
        lit = any(data[i] & 0xFFFFFF for i in range(size * size))
        self.x11.XFree(ctypes.cast(data, ctypes.c_void_p))
        self.x11.XFree(image)
        return lit


def first_frame_ms(argv, env, probe):
    """Milliseconds from starting `argv` to its first painted pixels in the middle of the screen."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not probe.painted():
            if proc.poll() is not None:
                raise SystemExit(f"{argv[0]} ended before painting")
            time.sleep(0.001)
        return (time.perf_counter() - start) * 1000
    finally:
        proc.kill()
        proc.wait()
        while probe.painted():
            time.sleep(0.005)


def wall_ms(argv, env):
    start = time.perf_counter()
    subprocess.run(argv, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


# --- the package server -----------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """nginx serving the demo package padded to each size at /fast/<md5>/setup.exe and, at
    2 MiB/s, /slow/<md5>/setup.exe."""

    def __init__(self, root, demo_package, sizes_mib):
        self.root = root
        www = root / "www"
        program = demo_package.read_bytes()
        self.md5 = {}
        for size in sizes_mib:
            padding = b"\0" * (size * MIB - len(program))
            md5 = hashlib.md5(program + padding).hexdigest()
            self.md5[size] = md5
            for speed in ("fast", "slow"):
                folder = www / speed / md5
                folder.mkdir(parents=True)
                with open(folder / "setup.exe", "wb") as f:
                    f.write(program)
                    f.write(padding)
            del padding
        for dirpath, dirs, files in os.walk(root):
            for d in dirs:
                os.chmod(os.path.join(dirpath, d), 0o755)
            for name in files:
                os.chmod(os.path.join(dirpath, name), 0o644)
        os.chmod(root, 0o755)
        self.port = free_port()
        conf = root / "nginx.conf"
        conf.write_text(f"""
worker_processes 1;
pid {root}/nginx.pid;
events {{ worker_connections 64; }}
http {{
  access_log off;
  client_body_temp_path {root}/tmp; proxy_temp_path {root}/tmp; fastcgi_temp_path {root}/tmp;
  uwsgi_temp_path {root}/tmp; scgi_temp_path {root}/tmp;
  sendfile on;
  server {{
    listen 127.0.0.1:{self.port};
    root {www};
    location /slow/ {{ limit_rate 2m; }}
  }}
}}
""")
        (root / "tmp").mkdir()
        self.proc = subprocess.Popen(["nginx", "-p", str(root), "-c", str(conf), "-e",
                                      f"{root}/error.log", "-g", "daemon off;"])
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.1).close()
                return
            except OSError:
                time.sleep(0.05)
        self.proc.kill()
        raise SystemExit("nginx did not start")

    def url(self, size, speed):
        return f"http://127.0.0.1:{self.port}/{speed}/{self.md5[size]}/setup.exe"

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


# --- driving the installer --------------------------------------------------------------

def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def control_centres(bin_dir, select):
    """Middle of each named control of the shipped wizard skin, as the previewer lays it out."""
    out = subprocess.run([str(bin_dir / "quorvane-skinview"), "MainWnd.xml",
                          f"-select=mainTabLt:{select}"], check=True, capture_output=True,
                         text=True).stdout
    centres = {}
    for line in out.splitlines():
        kind, name, rect = line.split()[:3]
        left, top, right, bottom = map(int, rect.split(","))
        centres[name] = ((left + right) // 2, (top + bottom) // 2)
    return centres


class Installer:
    """One run of quorvane-setup in a private home, with the environment the tests give it."""

    def __init__(self, bin_dir, display, extra):
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="quorvane-wizard-bench."))
        self.folder = self.home / "Vaelquist"
        env = dict(os.environ, DISPLAY=display, HOME=str(self.home),
                   XDG_CONFIG_HOME=str(self.home / "config"), XDG_DATA_HOME=str(self.home / "data"),
                   XDG_RUNTIME_DIR=str(self.home), TMPDIR=str(self.home))
        env.pop("APPDATA", None)
        self.argv = [str(bin_dir / "quorvane-setup"), "-isenableappanalytics=false",
                     "-ischecknet=false", "-insnew=true", f"-installdir={self.folder}"] + extra
        self.env = env
        self.proc = None  # /usr/bin/time
        self.pid = None  # the installer

    def start(self):
        """Starts the installer under /usr/bin/time, which reports its peak memory: the
        installer is forked from that small program, so none of this script's memory counts
        as the installer's (a child's peak includes what its parent had mapped at the fork).
        Returns the installer's own pid."""
        self.proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", str(self.home / "rusage")]
                                     + self.argv, env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        children = pathlib.Path(f"/proc/{self.proc.pid}/task/{self.proc.pid}/children")
        while True:
            pids = children.read_text().split()
            if pids:
                self.pid = int(pids[0])
                return self.pid
            time.sleep(0.001)

    def recorded(self):
        registry = self.home / "config" / "KelToriSoft" / "registry.ini"
        return registry.exists() and "InstallPath=" in registry.read_text(errors="replace")

    def wait(self, timeout=None):
        """Exit status and peak resident memory (KiB) of the installer once it ended, or None
        when it still runs after `timeout` seconds (None: no limit)."""
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        peak = (self.home / "rusage").read_text().split()
        return status, int(peak[-1]) if peak else 0

    def cleanup(self):
        if self.proc and self.proc.poll() is None:
            os.kill(self.pid, signal.SIGKILL)
            self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True).stdout


def wizard_origin(display, deadline=20):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        for wid in xdotool(display, "search", "--onlyvisible", "--name", "^Vaelquist$").split():
            geometry = dict(line.split("=", 1) for line in
                            xdotool(display, "getwindowgeometry", "--shell", wid).split())
            if geometry.get("WIDTH") == "600" and geometry.get("HEIGHT") == "400":
                return int(geometry["X"]), int(geometry["Y"])
        time.sleep(0.02)
    raise SystemExit("the wizard did not show")


def click(display, origin, centre):
    xdotool(display, "mousemove", str(origin[0] + centre[0]), str(origin[1] + centre[1]),
            "click", "1", "mousemove", "0", "0")


def windowed_install(bin_dir, display, url, controls, during=None):
    """Installs from `url` by clicking through the wizard; `during(pid)` runs once the
    install button was clicked. Returns (exit status, peak KiB, what `during` returned)."""
    installer = Installer(bin_dir, display, [f"-downloadurl={url}"])
    try:
        pid = installer.start()
        origin = wizard_origin(display)
        time.sleep(0.2)  # the first frame is up; let the loop settle before clicking
        click(display, origin, controls["defaultInstallBtn"])
        measured = during(pid) if during else None
        end = time.monotonic() + 300
        while not installer.recorded() and time.monotonic() < end:
            time.sleep(0.1)
        # The finished page closes at once on its close button; before it shows, clicks on
        # the title bar change nothing.
        while installer.wait(timeout=0.3) is None and time.monotonic() < end:
            click(display, origin, controls["closebtn"])
        if installer.wait(timeout=5) is None:
            raise SystemExit("the wizard did not close after the install")
        status, peak = installer.wait()
        return status, peak, measured
    finally:
        installer.cleanup()


def silent_install(bin_dir, display, url, during=None):
    installer = Installer(bin_dir, display, ["-silent=true", f"-downloadurl={url}"])
    try:
        pid = installer.start()
        measured = during(pid) if during else None
        status, peak = installer.wait()
        return status, peak, measured
    finally:
        installer.cleanup()


def cpu_share_between(pid, skip=2.0, span=10.0):
    """Share of a core `pid` used from `skip` to `skip + span` seconds from now."""
    time.sleep(skip)
    before, start = cpu_seconds(pid), time.perf_counter()
    time.sleep(span)
    return (cpu_seconds(pid) - before) / (time.perf_counter() - start)


# --- the three measurements -------------------------------------------------------------

def median_text(values, unit, digits=1):
    return (f"median {statistics.median(values):.{digits}f} {unit} "
            f"(min {min(values):.{digits}f}, max {max(values):.{digits}f})")


def bench_first_frame(bin_dir, display, probe, server, runs, portable=None):
    env = dict(os.environ, DISPLAY=display)
    installer = Installer(bin_dir, display, [f"-downloadurl={server.url(1, 'fast')}"])
    try:
        wizard, other, view, message, client = [], [], [], [], []
        for _ in range(runs):  # interleaved, so a busy spell touches all alike
            wizard.append(first_frame_ms(installer.argv, installer.env, probe))
            if portable:
                other.append(first_frame_ms([portable] + installer.argv[1:], installer.env, probe))
            view.append(first_frame_ms([str(bin_dir / "quorvane-skinview"), "MainWnd.xml",
                                        "-show=true"], env, probe))
            message.append(first_frame_ms(["xmessage", "-center", "-bg", "#FEFEFE", "-fg",
                                           "#FEFEFE", "Vaelquist"], env, probe))
            client.append(wall_ms(["xdotool", "getdisplaygeometry"], env))
    finally:
        installer.cleanup()
    print(f"first frame: quorvane-setup {median_text(wizard, 'ms')}")
    print(f"  quorvane-skinview MainWnd.xml -show=true {median_text(view, 'ms')}")
    print(f"  xmessage -center {median_text(message, 'ms')}")
    print(f"  xdotool getdisplaygeometry (to its end) {median_text(client, 'ms')}")
    print(f"  ratio to xmessage {statistics.median(wizard) / statistics.median(message):.2f}")
    if portable:
        print(f"first frame: {portable} {median_text(other, 'ms')}")
        print(f"  ratio to xmessage {statistics.median(other) / statistics.median(message):.2f}")


def bench_memory(bin_dir, display, server, runs, controls):
    url = server.url(64, "fast")
    window, silent = [], []
    for _ in range(runs):
        status, peak, _ = windowed_install(bin_dir, display, url, controls)
        if status != 0:
            raise SystemExit(f"the windowed install ended with {status}")
        window.append(peak / 1024)
        status, peak, _ = silent_install(bin_dir, display, url)
        if status != 0:
            raise SystemExit(f"the unattended install ended with {status}")
        silent.append(peak / 1024)
    print(f"peak memory, 64 MiB package: window {median_text(window, 'MiB')}; "
          f"-silent=true {median_text(silent, 'MiB')}")


def bench_cpu(bin_dir, display, server, runs, controls):
    url = server.url(32, "slow")  # 16 s at 2 MiB/s; measured from 2 s to 12 s
    window, silent, fetch = [], [], []
    for _ in range(runs):
        window.append(100 * windowed_install(bin_dir, display, url, controls,
                                             during=cpu_share_between)[2])
        silent.append(100 * silent_install(bin_dir, display, url, during=cpu_share_between)[2])
        with tempfile.TemporaryDirectory() as tmp:
            proc = subprocess.Popen([str(bin_dir / "quorvane-fetch"), url, f"{tmp}/setup.exe"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            fetch.append(100 * cpu_share_between(proc.pid))
            proc.wait()
    print(f"CPU while downloading at 2 MiB/s (10 s): window {median_text(window, '% of a core', 2)}")
    print(f"  -silent=true {median_text(silent, '% of a core', 2)}")
    print(f"  quorvane-fetch {median_text(fetch, '% of a core', 2)}")
    print(f"  the window's share beyond the unattended install "
          f"{statistics.median(window) - statistics.median(silent):.2f} % of a core")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--frame-runs", type=int, default=15)
    parser.add_argument("--only", choices=["frame", "memory", "cpu"])
    parser.add_argument("--portable", help="another installer file (scripts/portable's) whose "
                        "first frame is measured in the same run")
    args = parser.parse_args()
    bin_dir = pathlib.Path(args.bin).resolve()
    for program in ("quorvane-setup", "quorvane-skinview", "quorvane-fetch", "demo-package"):
        if not os.access(bin_dir / program, os.X_OK):
            raise SystemExit(f"{bin_dir / program} is missing: build it first")
    for tool in ("xdotool", "xmessage", "nginx"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed")
    # A black root (-br): the first-frame probe waits for the middle of the screen to change.
    with Xvfb(arguments=["-br"]) as display:
        root = pathlib.Path(tempfile.mkdtemp(prefix="quorvane-wizard-bench."))
        server = None
        try:
            server = Server(root, bin_dir / "demo-package", [1, 32, 64])
            probe = Probe(display)
            controls = control_centres(bin_dir, 0)
            if args.only in (None, "frame"):
                bench_first_frame(bin_dir, display, probe, server, args.frame_runs,
                                  args.portable and str(pathlib.Path(args.portable).resolve()))
            if args.only in (None, "memory"):
                bench_memory(bin_dir, display, server, args.runs, controls)
            if args.only in (None, "cpu"):
                bench_cpu(bin_dir, display, server, args.runs, controls)
        finally:
            if server:
                server.stop()
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
