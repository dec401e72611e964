#!/usr/bin/env python3
"""How often the installer's window wakes at rest, on each page of the wizard.

  bench/idle_bench.py [--bin build/release/bin] [--runs 3] [--span 5]

Starts its own Xvfb and nginx (wizard_bench.py's), and runs the real `quorvane-setup` in
window mode in a private home. On each page it leaves the window alone for a second and then
counts, over `--span` seconds, the context switches of the window's thread (the process's
main thread: voluntary + involuntary, from /proc/<pid>/task/<pid>/status). A thread that
sleeps in poll() and wakes switches once per wakeup, so the count per second is its wakeups
per second. The pages:

  quick      the first page, as it opens;
  custom     after a click on the custom-install link;
  progress   during a download nginx limits to 2 MiB/s (the animation and the progress run);
  finished   once the install is recorded and the finished page shows.

The reference, measured the same way in the same run, is `xmessage -center` (an Athena
client that shows a window and waits). Each figure is the median of the runs.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from wizard_bench import Installer, Server, click, control_centres, wizard_origin
from xvfb import Xvfb

SETTLE = 1.0  # seconds left alone before counting


def switches(pid):
    """Context switches of the process's main thread so far."""
    total = 0
    for line in pathlib.Path(f"/proc/{pid}/task/{pid}/status").read_text().splitlines():
        if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
            total += int(line.split()[1])
    return total


def wakeups_per_second(pid, span):
    time.sleep(SETTLE)
    before, start = switches(pid), time.monotonic()
    time.sleep(span)
    return (switches(pid) - before) / (time.monotonic() - start)


def xmessage_rate(display, span):
    proc = subprocess.Popen(["xmessage", "-center", "Vaelquist"],
                            env=dict(os.environ, DISPLAY=display),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return wakeups_per_second(proc.pid, span)
    finally:
        proc.kill()
        proc.wait()


def wizard_rates(bin_dir, display, server, span, quick, custom):
    """Wakeups per second on the four pages of one windowed install."""
    installer = Installer(bin_dir, display, [f"-downloadurl={server.url(32, 'slow')}"])
    rates = {}
    try:
        pid = installer.start()
        origin = wizard_origin(display)
        rates["quick"] = wakeups_per_second(pid, span)
        click(display, origin, quick["customeBtn"])
        rates["custom"] = wakeups_per_second(pid, span)
        click(display, origin, custom["customeInstallBtn"])
        rates["progress"] = wakeups_per_second(pid, span)  # 16 s of download in all
        end = time.monotonic() + 300
        while not installer.recorded() and time.monotonic() < end:
            time.sleep(0.1)
        if not installer.recorded():
            raise SystemExit("the install was not recorded")
        # The package runs after the records are written; the window is brought to the
        # front 3 s after the finished page shows (timer 10), and then rests.
        time.sleep(5)
        rates["finished"] = wakeups_per_second(pid, span)
        return rates
    finally:
        installer.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--span", type=float, default=5.0)
    args = parser.parse_args()
    bin_dir = pathlib.Path(args.bin).resolve()
    for program in ("quorvane-setup", "quorvane-skinview", "demo-package"):
        if not os.access(bin_dir / program, os.X_OK):
            raise SystemExit(f"{bin_dir / program} is missing: build it first")
    for tool in ("xdotool", "xmessage", "nginx"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed")
    with Xvfb(arguments=["-noreset"]) as display:
        root = pathlib.Path(tempfile.mkdtemp(prefix="quorvane-idle-bench."))
        server = None
        try:
            server = Server(root, bin_dir / "demo-package", [32])
            quick, custom = control_centres(bin_dir, 0), control_centres(bin_dir, 1)
            pages = {"quick": [], "custom": [], "progress": [], "finished": []}
            reference = []
            for _ in range(args.runs):
                for page, rate in wizard_rates(bin_dir, display, server, args.span, quick,
                                               custom).items():
                    pages[page].append(rate)
                reference.append(xmessage_rate(display, args.span))
            ref = statistics.median(reference)
            print(f"wakeups per second at rest, {args.span:g} s per page, median of {args.runs}:")
            print(f"  reference xmessage -center: {ref:.1f}/s "
                  f"(runs: {', '.join(f'{r:.1f}' for r in reference)})")
            for page, rates in pages.items():
                goal = "" if page == "progress" else " (goal: 0)"
                print(f"  {page:9} {statistics.median(rates):6.1f}/s{goal} "
                      f"(runs: {', '.join(f'{r:.1f}' for r in rates)})")
        finally:
            if server:
                server.stop()
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
