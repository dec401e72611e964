"""An X server of the benchmark's own (Xvfb), for the length of a `with` block.

    with Xvfb(arguments=["-noreset"]) as display:   # ":N", for DISPLAY
        ...

Xvfb picks the first free display number itself (-displayfd), so two servers cannot race for
one, and writes it only once it accepts connections. On leaving the block the server is asked
to end, killed if it does not within a few seconds, and reaped. A server that does not come up
ends the benchmark with how it ended and what it printed.
"""
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

END_PATIENCE = 5  # seconds a server has to end before it is killed


class Xvfb:
    def __init__(self, width=1280, height=1024, depth=24, arguments=(), program="Xvfb",
                 patience=20):
        self.program = program
        self.argv = [program, "-screen", "0", f"{width}x{height}x{depth}", "-nolisten", "tcp",
                     *arguments]
        self.patience = patience
        self.process = None
        self.display = None

    def __enter__(self):
        if not shutil.which(self.program):
            raise SystemExit(f"{self.program} is needed")
        self.printed = tempfile.TemporaryFile()
        read, write = os.pipe()
        try:
            self.process = subprocess.Popen(
                [self.argv[0], "-displayfd", str(write), *self.argv[1:]], pass_fds=[write],
                stdin=subprocess.DEVNULL, stdout=self.printed, stderr=self.printed)
        finally:
            os.close(write)
        try:
            number = self._await_number(read)
        finally:
            os.close(read)
        self.display = ":" + number
        return self.display

    def __exit__(self, *exc):
        self._stop()
        self.printed.close()
        return False

    def _await_number(self, read):
        number = b""
        deadline = time.monotonic() + self.patience
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read], [], [], left)[0]:
                self._fail(f"gave no display number within {self.patience} s; it {self._stop()}")
            chunk = os.read(read, 16)
            if not chunk:
                self._fail(f"{self._stop(END_PATIENCE)} before it gave a display number")
            number += chunk
        number = number.decode(errors="replace").strip()
        if not number.isdigit():
            self._fail(f"gave {number!r} as its display number; it {self._stop()}")
        return number

    def _stop(self, grace=0):
        """Ends the server, after `grace` seconds for it to end by itself; how it ended."""
        try:
            status = self.process.wait(grace)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            try:
                status = self.process.wait(END_PATIENCE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                status = self.process.wait()
        if status < 0:
            return f"was killed by signal {signal.Signals(-status).name}"
        return f"exited with status {status}"

    def _fail(self, how):
        self.printed.seek(0)
        printed = self.printed.read()[-2000:].decode(errors="replace").strip()
        self.printed.close()
        raise SystemExit(" ".join(self.argv) + " " + how +
                         (f"; it printed:\n{printed}" if printed else ""))
