#!/usr/bin/env python3
"""Download benchmark: quorvane-fetch (and, for the fsync count, quorvane-setup) against curl,
wget and aria2c on loopback servers started by this script.

Cases (--only takes a comma-separated subset; every figure is the median of the runs and a
ratio against a peer measured in the same run):
  stream    one stream (-downloadtype=1) against `curl -o`: wall and CPU time
  checksum  an address with an MD5 segment against `curl -L -o` followed by `md5sum`
  ranges    two ranges (-downloadtype=3) against one stream, each connection rate-limited
  drop      one stream whose first connection the server drops half-way: bytes sent in all
  resume    killed at half and run again (a second process), against `curl -C -`, `wget -c`
            and `aria2c -x2` killed and resumed the same way: bytes nginx served / file size
  endlag    the time from nginx's last byte to the process exit, with and without a checksum
            segment (MD5 and SHA-256), types 1 and 3, against curl (+ md5sum / sha256sum)
  proxy     a 2 MiB package through a proxy adding 20 ms each way, types 1 and 3 against
            curl, wget and aria2c
  fsync     fsync-like calls of a first unattended run of quorvane-setup in a fresh home
  cuts      24 MiB from a server that cuts every connection after 700 KiB: intact? bytes
            sent / size and bytes sent twice, against curl, wget and aria2c retrying

usage: bench/fetch_bench.py [--size-mib 256] [--runs 3] [--limit 40m] [--resume-limit 40m]
                            [--endlag-limit 200m] [--proxy-runs 9] [--delay-ms 20] [--cuts-mib 24]
                            [--bin build/release/bin] [--only stream,checksum,...]
"""
import argparse
import asyncio
import glob
import hashlib
import http.server
import os
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CASES = ("stream", "tls", "checksum", "ranges", "drop", "resume", "endlag", "proxy", "fsync", "cuts")
TIMEOUT = 600  # seconds for any one command
LOG_FORMAT = ("$msec\\t$status\\t$body_bytes_sent\\t$request_method\\t$request_uri\\t$http_range"
              "\\t$connection")
MIB = 1024 * 1024


# ---- helpers --------------------------------------------------------------------------------


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc, what):
    for _ in range(200):
        if proc.poll() is not None:
            sys.exit(f"{what} exited at start")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return
        except OSError:
            time.sleep(0.05)
    proc.kill()
    sys.exit(f"{what} did not start")


def stop(proc):
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=TIMEOUT, **kw)


def timed(cmd, **kw):
    """Wall seconds and CPU seconds (user + system) of one command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run(cmd, **kw)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def median_of(runs, make_cmd, cleanup):
    walls, cpus = [], []
    for _ in range(runs):
        cleanup()
        wall, cpu = timed(make_cmd())
        walls.append(wall)
        cpus.append(cpu)
    cleanup()
    return statistics.median(walls), statistics.median(cpus)


def file_digest(path, kind="md5"):
    h = hashlib.new(kind)
    with open(path, "rb") as f:
        while chunk := f.read(MIB):
            h.update(chunk)
    return h.hexdigest()


def verdict(ratio, goal, below=True):
    if goal is None:
        return ""
    ok = ratio <= goal if below else ratio >= goal
    return "met" if ok else "NOT met"


def line(case, text, ratio, goal, below=True, failed=False):
    """The one line of a case: its figure, the ratio and the goal (never met by a failed run)."""
    met = "NOT met: the download failed" if failed else verdict(ratio, goal, below)
    bound = "" if goal is None else f" (goal {'<=' if below else '>='} {goal}: {met})"
    print(f"{case}: {text}; ratio {ratio:.3f}{bound}", flush=True)


def have(tool):
    return shutil.which(tool) is not None


class Peers:
    """The peers installed here; a missing one is reported once and skipped."""

    def __init__(self):
        self.missing = [t for t in ("curl", "wget", "aria2c", "md5sum", "sha256sum", "strace")
                        if not have(t)]
        for tool in self.missing:
            print(f"note: {tool} is not installed; the cases comparing with it skip it")

    def __contains__(self, tool):
        return tool not in self.missing


# ---- nginx ----------------------------------------------------------------------------------


class Nginx:
    """A loopback nginx serving `root`/www, logging each request's end time and body bytes."""

    def __init__(self, root, port, short_target, small_target, limit, resume_limit,
                 endlag_limit="0"):
        self.root, self.port = root, port
        self.log = os.path.join(root, "access.log")
        conf = os.path.join(root, "nginx.conf")
        # The same files over TLS, with a certificate of its own (self.certificate).
        self.tls_port = free_port()
        self.certificate = os.path.join(root, "cert.pem")
        key = os.path.join(root, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", self.certificate], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(conf, "w") as f:
            f.write(f"""
worker_processes 2;
pid {root}/nginx.pid;
events {{ worker_connections 256; }}
http {{
  log_format bench "{LOG_FORMAT}";
  access_log {self.log} bench;
  client_body_temp_path {root}/tmp; proxy_temp_path {root}/tmp; fastcgi_temp_path {root}/tmp;
  uwsgi_temp_path {root}/tmp; scgi_temp_path {root}/tmp;
  sendfile on;
  keepalive_requests 1000;
  server {{
    listen 127.0.0.1:{port};
    root {root}/www;
    absolute_redirect off;  # a redirect through the proxy stays behind the proxy
    location /limited/ {{ limit_rate {limit}; }}
    location /slow/ {{ limit_rate {resume_limit}; }}
    location /capped/ {{ limit_rate {endlag_limit}; rewrite ^/capped(/.*)$ $1 break; }}
    location = /short {{ return 302 {short_target}; }}
    location = /small-short {{ return 302 {small_target}; }}
    location = /status {{ stub_status; access_log off; }}
  }}
  server {{
    listen 127.0.0.1:{self.tls_port} ssl;
    ssl_certificate {self.certificate};
    ssl_certificate_key {key};
    root {root}/www;
  }}
}}
""")
        os.makedirs(os.path.join(root, "tmp"), exist_ok=True)
        self.proc = subprocess.Popen(["nginx", "-p", root, "-c", conf, "-e", f"{root}/error.log",
                                      "-g", "daemon off;"])
        wait_for_port(port, self.proc, "nginx")
        self.base = f"http://127.0.0.1:{port}"
        self.tls_base = f"https://127.0.0.1:{self.tls_port}"

    def stop(self):
        stop(self.proc)

    def quiet(self):
        """Waits until no client connection is open, so every request has been logged."""
        for _ in range(500):
            with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
                s.sendall(b"GET /status HTTP/1.0\r\nHost: x\r\n\r\n")
                answer = b""
                while chunk := s.recv(4096):
                    answer += chunk
            match = re.search(rb"Active connections: (\d+)", answer)
            if match and int(match.group(1)) <= 1:
                return
            time.sleep(0.02)

    def mark(self):
        self.quiet()
        return os.path.getsize(self.log)

    def entries(self, mark):
        """The requests logged since `mark`: (end time, status, body bytes, method, uri, range,
        connection serial number)."""
        self.quiet()
        with open(self.log) as f:
            f.seek(mark)
            rows = [l.rstrip("\n").split("\t") for l in f if l.strip()]
        return [(float(r[0]), int(r[1]), int(r[2]), r[3], r[4], r[5], r[6]) for r in rows]


# ---- stream, checksum, ranges, drop (one process each) --------------------------------------


def case_stream(b):
    curl = median_of(b.runs, lambda: ["curl", "-s", "-o", b.out, f"{b.base}/package.bin"], b.clean)
    one = median_of(b.runs, lambda: [b.fetch, "-downloadtype=1", f"{b.base}/package.bin", b.out],
                    b.clean)
    line("stream", f"curl {curl[0]:.2f} s wall {curl[1]:.2f} s cpu; quorvane-fetch {one[0]:.2f} s "
         f"wall {one[1]:.2f} s cpu; cpu ratio {one[1] / max(curl[1], 1e-9):.2f} (goal <= 1.3)",
         curl[0] / one[0], 0.9, below=False)


def case_tls(b):
    """One stream over HTTPS (TLS 1.3 on loopback), both trusting the server's certificate."""
    url = f"{b.nginx.tls_base}/package.bin"
    # CURL_CA_BUNDLE decides before SSL_CERT_FILE, for both.
    os.environ["CURL_CA_BUNDLE"] = os.environ["SSL_CERT_FILE"] = b.nginx.certificate
    os.environ.pop("SSL_CERT_DIR", None)
    curl = median_of(b.runs, lambda: ["curl", "-s", "--cacert", b.nginx.certificate, "-o", b.out,
                                      url], b.clean)
    one = median_of(b.runs, lambda: [b.fetch, "-downloadtype=1", url, b.out], b.clean)
    line("tls", f"curl {curl[0]:.2f} s wall {curl[1]:.2f} s cpu; quorvane-fetch {one[0]:.2f} s "
         f"wall {one[1]:.2f} s cpu; cpu ratio {one[1] / max(curl[1], 1e-9):.2f} (goal <= 1.3)",
         curl[0] / one[0], 0.9, below=False)


def case_checksum(b):
    def curl_md5():
        return ["sh", "-c", f"curl -s -L -o {b.out} {b.base}/short && md5sum {b.out}"]
    curl_sum = median_of(b.runs, curl_md5, b.clean)
    fetch_sum = median_of(b.runs, lambda: [b.fetch, "-downloadtype=1", f"{b.base}/short", b.out],
                          b.clean)
    line("checksum", f"curl+md5sum {curl_sum[0]:.2f} s wall {curl_sum[1]:.2f} s cpu; quorvane-fetch "
         f"{fetch_sum[0]:.2f} s wall {fetch_sum[1]:.2f} s cpu; cpu ratio "
         f"{fetch_sum[1] / max(curl_sum[1], 1e-9):.2f}", curl_sum[0] / fetch_sum[0], None)


def case_ranges(b):
    limited = f"{b.base}/limited/package.bin"
    single = median_of(b.runs, lambda: [b.fetch, "-downloadtype=1", limited, b.out], b.clean)
    ranges = median_of(b.runs, lambda: [b.fetch, "-downloadtype=3", limited, b.out], b.clean)
    line("ranges", f"{b.limit}/connection: one stream {single[0]:.2f} s, two ranges "
         f"{ranges[0]:.2f} s (speed-up)", single[0] / ranges[0], 1.8, below=False)


class ScriptedServer:
    """A small threaded HTTP server for `path`: whole body, single ranges, HEAD. `cut(conn,
    request)` gives the body bytes the connection may still send in this answer (None: all).
    Records every body interval sent."""

    def __init__(self, path, cut, name="/package.bin"):
        self.size = os.path.getsize(path)
        self.sent = []  # (first byte, bytes)
        self.lock = threading.Lock()
        server = self
        state = {"requests": 0}

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            connection_sent = 0

            def log_message(self, *args):
                pass

            def head(self):
                start, end = 0, server.size - 1
                match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
                if match:
                    start = int(match.group(1))
                    if match.group(2):
                        end = min(int(match.group(2)), end)
                    if start > end:
                        self.send_response(416)
                        self.send_header("Content-Range", f"bytes */{server.size}")
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return None
                    self.send_response(206)
                    self.send_header("Content-Range", f"bytes {start}-{end}/{server.size}")
                else:
                    self.send_response(200)
                self.send_header("Accept-Ranges", "bytes")
                self.send_header("ETag", '"bench-package"')
                self.send_header("Content-Length", str(end - start + 1))
                self.end_headers()
                return start, end

            def do_HEAD(self):
                self.head()

            def do_GET(self):
                with server.lock:
                    state["requests"] += 1
                    request = state["requests"]
                span = self.head()
                if span is None:
                    return
                start, end = span
                allowed = cut(self, request)
                last = end + 1 if allowed is None else min(end + 1, start + max(allowed, 0))
                pos = start
                try:
                    with open(path, "rb") as f:
                        f.seek(start)
                        while pos < last:
                            chunk = f.read(min(256 * 1024, last - pos))
                            self.wfile.write(chunk)
                            with server.lock:
                                server.sent.append((pos, len(chunk)))
                            self.connection_sent += len(chunk)
                            pos += len(chunk)
                except OSError:
                    self.close_connection = True
                    return
                if last < end + 1:
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.http.daemon_threads = True
        self.thread = threading.Thread(target=self.http.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"http://127.0.0.1:{self.http.server_address[1]}{name}"  # any path serves

    def close(self):
        self.http.shutdown()
        self.http.server_close()

    def totals(self):
        """Bytes sent in all, and bytes sent more than once."""
        with self.lock:
            spans = sorted(self.sent)
        total = sum(n for _, n in spans)
        twice, reach = 0, 0
        for first, n in spans:
            if first < reach:
                twice += min(reach, first + n) - first
            reach = max(reach, first + n)
        return total, twice


def case_drop(b):
    half = b.size // 2
    server = ScriptedServer(b.package, lambda conn, request: half if request == 1 else None)
    try:
        b.clean()
        run([b.fetch, "-downloadtype=1", server.url, b.out])
        intact = file_digest(b.out) == b.md5
    finally:
        server.close()
        b.clean()
    sent, _ = server.totals()
    line("drop", f"first connection dropped after {half} bytes: sent {sent} bytes in all for a "
         f"{b.size}-byte file, intact {intact} (bytes sent / size)", sent / b.size, 1.0,
         failed=not intact)


# ---- resume across runs -------------------------------------------------------------------


def on_disk(paths):
    """Bytes written so far: the allocated size, so sparse files written at two offsets count
    only what is there."""
    total = 0
    for path in paths:
        try:
            st = os.stat(path)
        except FileNotFoundError:
            continue
        total += min(st.st_size, st.st_blocks * 512)
    return total


def killed_at_half(cmd, watch, size):
    """Starts `cmd`, SIGKILLs it once the files matching `watch` hold half of `size`, then
    runs it again to the end. True when it was killed and the second run succeeded."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    deadline = time.monotonic() + TIMEOUT
    killed = False
    try:
        while proc.poll() is None and time.monotonic() < deadline:
            if on_disk(glob.glob(watch)) >= size // 2:
                os.killpg(proc.pid, signal.SIGKILL)
                killed = True
                break
            time.sleep(0.005)
    finally:
        if proc.poll() is None and not killed:
            os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    again = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=TIMEOUT)
    return killed and again.returncode == 0


def case_resume(b):
    url = f"{b.base}/slow/pkg/{b.md5}/package.exe"
    out = b.out
    tools = [
        ("quorvane-fetch -downloadtype=1", [b.fetch, "-downloadtype=1", url, out]),
        ("quorvane-fetch -downloadtype=3", [b.fetch, "-downloadtype=3", url, out]),
    ]
    if "curl" in b.peers:
        tools.append(("curl -C -", ["curl", "-s", "-C", "-", "-o", out, url]))
    if "wget" in b.peers:
        tools.append(("wget -c", ["wget", "-q", "-c", "-O", out, url]))
    if "aria2c" in b.peers:
        # Saving its control file every second lets aria2c resume after a SIGKILL at all.
        tools.append(("aria2c -x2", ["aria2c", "-q", "-x2", "-s2", "-c", "--file-allocation=none",
                                     "--auto-save-interval=1",
                                     "--auto-file-renaming=false", "--allow-overwrite=false",
                                     "-d", os.path.dirname(out), "-o", os.path.basename(out),
                                     url]))
    results = {}
    for name, cmd in tools:
        ratios, intact = [], True
        for _ in range(b.runs):
            b.clean()
            mark = b.nginx.mark()
            finished = killed_at_half(cmd, out + "*", b.size)
            served = sum(e[2] for e in b.nginx.entries(mark))
            intact = intact and finished and file_digest(out) == b.md5
            ratios.append(served / b.size)
        b.clean()
        results[name] = (statistics.median(ratios), intact)
    peers = [r for n, r in results.items() if not n.startswith("quorvane")]
    best = min((r[0] for r in peers), default=None)
    detail = ", ".join(f"{n} {r[0]:.3f}{'' if r[1] else ' (not killed, failed or not intact)'}"
                       for n, r in results.items())
    for name, (ratio, intact) in results.items():
        if name.startswith("quorvane"):
            against = f"; against the best peer {ratio / best:.3f}" if best else ""
            line(f"resume {name.split()[-1]}", f"killed at half, bytes served / size (all: "
                 f"{detail}){against}", ratio, 1.02, failed=not intact)


# ---- end lag ------------------------------------------------------------------------------


def case_endlag(b):
    # With --endlag-limit the package comes at that rate per connection, as over a real link.
    base = f"{b.base}/capped" if b.endlag_limit != "0" else b.base
    plain = f"{base}/plain/package.exe"
    md5_url = f"{base}/pkg/{b.md5}/package.exe"
    sha_url = f"{base}/pkg/{b.sha256}/package.exe"
    per = 256 / b.size_mib  # lag per 256 MiB
    variants = [("curl", ["curl", "-s", "-o", b.out, plain])]
    for tool, url in (("md5sum", md5_url), ("sha256sum", sha_url)):
        if tool in b.peers:
            variants.append((f"curl+{tool}", ["sh", "-c", f"curl -s -o {b.out} {url} && {tool} {b.out}"]))
    for t in (1, 3):
        for label, url in (("none", plain), ("md5", md5_url), ("sha256", sha_url)):
            variants.append((f"t{t} {label}", [b.fetch, f"-downloadtype={t}", url, b.out]))
    lags = {name: [] for name, _ in variants}
    walls = {name: [] for name, _ in variants}
    for _ in range(b.runs):
        for name, cmd in variants:  # interleaved, so a busy spell hits all of them
            b.clean()
            mark = b.nginx.mark()
            start = time.time()
            proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                proc.wait(timeout=TIMEOUT)
            finally:
                stop(proc)
            end = time.time()
            if proc.returncode != 0:
                sys.exit(f"endlag: {name} failed ({proc.returncode})")
            last = max(e[0] for e in b.nginx.entries(mark) if e[3] == "GET")
            lags[name].append((end - last) * 1000 * per)
            walls[name].append(end - start)
    b.clean()
    lag = {n: statistics.median(v) for n, v in lags.items()}
    wall = {n: statistics.median(v) for n, v in walls.items()}
    print(f"endlag: medians, ms per 256 MiB after nginx's last byte (its $msec has 1 ms "
          f"steps): " + ", ".join(f"{n} {v:.0f}" for n, v in lag.items()), flush=True)
    for t in (1, 3):
        for kind, ref in (("md5", "curl+md5sum"), ("sha256", "curl+sha256sum")):
            name = f"t{t} {kind}"
            ref_lag = lag.get(ref)
            against = f", {ref} {ref_lag:.0f} ms" if ref_lag is not None else ""
            ratio = lag[name] / ref_lag if ref_lag else float("nan")
            # curl's own lag (draining the socket buffers, exiting) is the floor of any tool.
            line(f"endlag {name}", f"end lag {lag[name]:.1f} ms per 256 MiB, "
                 f"{lag[name] - lag['curl']:.1f} ms beyond plain curl's (goal < 20 ms){against} "
                 f"(lag / {ref}'s)", ratio, None)
            line(f"endlag wall t{t} {kind}", f"{wall[name]:.2f} s with the {kind} segment, "
                 f"{wall[f't{t} none']:.2f} s without (with / without)",
                 wall[name] / wall[f"t{t} none"], 1.05)


# ---- delay proxy --------------------------------------------------------------------------


async def proxy_pump(reader, writer, delay, start_after=0.0):
    """Forwards each chunk `delay` seconds after it was read, in order."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, chunk = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if chunk is None:
                break
            writer.write(chunk)
            await writer.drain()
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass

    sender = asyncio.create_task(send())
    if start_after:
        await asyncio.sleep(start_after)
    try:
        while chunk := await reader.read(256 * 1024):
            queue.put_nowait((loop.time() + delay, chunk))
    except OSError:
        pass
    queue.put_nowait((loop.time() + delay, None))
    try:
        await sender
    except OSError:
        pass


async def proxy_main(port, upstream, delay):
    async def serve(client_reader, client_writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream)
        except OSError:
            client_writer.close()
            return
        # The client's first bytes wait a round trip, as behind a real handshake.
        await asyncio.gather(proxy_pump(client_reader, up_writer, delay, start_after=2 * delay),
                             proxy_pump(up_reader, client_writer, delay), return_exceptions=True)
        for w in (up_writer, client_writer):
            w.close()

    server = await asyncio.start_server(serve, "127.0.0.1", port)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()


def case_proxy(b):
    port = free_port()
    proxy = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve-proxy",
                              str(port), str(b.nginx.port), str(b.delay_ms / 1000)],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        proxy.stdout.readline()
        url = f"http://127.0.0.1:{port}/small-short"
        tools = [("quorvane-fetch -downloadtype=1", [b.fetch, "-downloadtype=1", url, b.out]),
                 ("quorvane-fetch -downloadtype=3", [b.fetch, "-downloadtype=3", url, b.out])]
        if "curl" in b.peers:
            tools.append(("curl -L", ["curl", "-s", "-L", "-o", b.out, url]))
        if "wget" in b.peers:
            tools.append(("wget", ["wget", "-q", "-O", b.out, url]))
        if "aria2c" in b.peers:
            tools.append(("aria2c -x2", ["aria2c", "-q", "-x2", "-s2", "--allow-overwrite=true",
                                         "--file-allocation=none", "-d", os.path.dirname(b.out),
                                         "-o", os.path.basename(b.out), url]))
        times = {name: [] for name, _ in tools}
        talk = {}
        for _ in range(b.proxy_runs):
            for name, cmd in tools:  # interleaved
                b.clean()
                mark = b.nginx.mark()
                times[name].append(timed(cmd)[0])
                entries = b.nginx.entries(mark)
                talk[name] = (len(entries), len({e[6] for e in entries}))
                if os.path.getsize(b.out) != 2 * MIB:
                    sys.exit(f"proxy: {name} fetched a wrong size")
        b.clean()
    finally:
        stop(proxy)
    med = {n: statistics.median(v) * 1000 for n, v in times.items()}
    rtt = 2 * b.delay_ms
    detail = ", ".join(f"{n} {v:.0f} ms ({talk[n][0]} requests, {talk[n][1]} connections)"
                       for n, v in med.items())
    ref = med.get("curl -L")
    for t in (1, 3):
        name = f"quorvane-fetch -downloadtype={t}"
        line(f"proxy t{t}", f"2 MiB through {rtt} ms round trips: {detail} (time / curl's)",
             med[name] / ref if ref else float("nan"), 1.1)


# ---- fsync count of a first run ---------------------------------------------------------


SYNC_CALL = re.compile(r"\b(fsync|fdatasync|msync|sync_file_range)\((\d+)(?:<([^>]*)>)?")


def sync_calls(trace, home):
    """Counts by call and by file (a temporary twin counts as the file it replaces)."""
    by_call, by_file = {}, {}
    with open(trace) as f:
        for row in f:
            match = SYNC_CALL.search(row)
            if not match:
                continue
            call, path = match.group(1), match.group(3) or "?"
            path = re.sub(r"/\.([^/]+)\.\d+\.\d+\.tmp$", r"/\1", path).replace(home, "~")
            by_call[call] = by_call.get(call, 0) + 1
            by_file[path] = by_file.get(path, 0) + 1
    return by_call, by_file


def case_fsync(b):
    setup = os.path.join(b.bin, "quorvane-setup")
    package = os.path.join(b.bin, "demo-package")
    if "strace" not in b.peers or not os.access(setup, os.X_OK) or not os.access(package, os.X_OK):
        print("fsync: skipped (needs strace, quorvane-setup and demo-package: cmake --build "
              "build/release --target quorvane-setup demo-package)", flush=True)
        return
    demo = subprocess.Popen([sys.executable, os.path.join(b.repo, "tools/demo/demo_server.py"),
                             package], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        url = demo.stdout.readline().strip()
        figures = []
        for label, extra in (("analytics on (the default)", []),
                             ("analytics off", ["-isenableappanalytics=false"])):
            counts = []
            for i in range(b.runs):
                home = tempfile.mkdtemp(prefix="home.", dir=b.root)
                env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config",
                           XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
                           XDG_RUNTIME_DIR=home, TMPDIR=home, APPDATA="")
                env.pop("DISPLAY", None)
                trace = os.path.join(b.root, "strace.txt")
                run(["strace", "-f", "-y", "-o", trace, "-e",
                     "trace=fsync,fdatasync,msync,sync_file_range", setup, "-silent=true",
                     "-insnew=true", f"-downloadurl={url}", f"-installdir={home}/product"] + extra,
                    env=env)
                per, files = sync_calls(trace, home)
                counts.append(sum(per.values()))
                shutil.rmtree(home, ignore_errors=True)
            figures.append((label, statistics.median(counts), per, files))
    finally:
        stop(demo)
    for label, count, per, files in figures:
        detail = ", ".join(f"{k} {v}" for k, v in sorted(per.items())) or "none"
        print(f"fsync: first unattended run in a fresh home, {label}: {count:.0f} calls "
              f"({detail}; goal <= 8: {verdict(count, 8)})", flush=True)
        for path, n in sorted(files.items(), key=lambda item: -item[1]):
            print(f"  {n:3d} {path}  (last run)")


# ---- a server that cuts every connection ------------------------------------------------


def case_cuts(b):
    size = b.cuts_mib * MIB
    path = os.path.join(b.root, "cuts.bin")
    with open(path, "wb") as f:
        for _ in range(b.cuts_mib):
            f.write(os.urandom(MIB))
    expected = file_digest(path)
    cut = 700 * 1024
    tools = [("quorvane-fetch -downloadtype=1", lambda u: [b.fetch, "-downloadtype=1", u, b.out]),
             ("quorvane-fetch -downloadtype=3", lambda u: [b.fetch, "-downloadtype=3", u, b.out])]
    if "curl" in b.peers:
        # curl's own --retry starts each attempt over (7.88), so a loop asks it to resume.
        tools.append(("curl -C - in a loop", lambda u: [
            "sh", "-c", f"for i in $(seq 200); do curl -s -C - -o {b.out} {u} && exit 0; done; exit 1"]))
    if "wget" in b.peers:
        tools.append(("wget -c", lambda u: ["wget", "-q", "-c", "--tries=200", "--waitretry=0",
                                            "-O", b.out, u]))
    if "aria2c" in b.peers:
        tools.append(("aria2c", lambda u: ["aria2c", "-q", "--max-tries=200", "--retry-wait=0",
                                           "--file-allocation=none", "--allow-overwrite=true",
                                           "-d", os.path.dirname(b.out),
                                           "-o", os.path.basename(b.out), u]))
    results = {}
    for name, make in tools:
        b.clean()
        server = ScriptedServer(path, lambda conn, request: cut - conn.connection_sent,
                                name=f"/pkg/{expected}/package.exe")  # checked as it would be
        try:
            proc = subprocess.run(make(server.url), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=TIMEOUT)
            intact = proc.returncode == 0 and os.path.exists(b.out) and file_digest(b.out) == expected
        finally:
            server.close()
        sent, twice = server.totals()
        results[name] = (intact, sent / size, twice)
    b.clean()
    os.remove(path)
    detail = ", ".join(f"{n}: {'intact' if r[0] else 'FAILED'} {r[1]:.3f}, twice {r[2]} B"
                       for n, r in results.items())
    for t in (1, 3):
        intact, ratio, twice = results[f"quorvane-fetch -downloadtype={t}"]
        line(f"cuts t{t}", f"{b.cuts_mib} MiB, every connection cut after 700 KiB: "
             f"{'intact' if intact else 'FAILED'}, {twice} bytes sent twice (all: {detail}) "
             f"(bytes sent / size)", ratio, 1.0, failed=not intact)


# ---- main ---------------------------------------------------------------------------------


class Bench:
    pass


def write_package(path, size_mib):
    md5, sha = hashlib.md5(), hashlib.sha256()
    data = os.urandom(MIB)
    with open(path, "wb") as f:
        for _ in range(size_mib):
            f.write(data)
            md5.update(data)
            sha.update(data)
    return md5.hexdigest(), sha.hexdigest()


def main():
    # A terminated benchmark still stops its servers and removes its folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if len(sys.argv) == 5 and sys.argv[1] == "--serve-proxy":
        asyncio.run(proxy_main(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--proxy-runs", type=int, default=9)
    parser.add_argument("--limit", default="40m", help="per-connection rate limit (ranges)")
    parser.add_argument("--resume-limit", default="40m", help="per-connection rate limit (resume)")
    parser.add_argument("--endlag-limit", default="0",
                        help="per-connection rate limit of the endlag case (0: none)")
    parser.add_argument("--delay-ms", type=int, default=20, help="proxy delay each way")
    parser.add_argument("--cuts-mib", type=int, default=24)
    parser.add_argument("--bin", default="build/release/bin")
    parser.add_argument("--only", default=",".join(CASES), help="comma-separated: " + ",".join(CASES))
    args = parser.parse_args()
    only = [c for c in args.only.split(",") if c]
    unknown = [c for c in only if c not in CASES]
    if unknown:
        sys.exit(f"unknown case(s) {','.join(unknown)}; known: {','.join(CASES)}")

    b = Bench()
    b.__dict__.update(vars(args))
    b.repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    b.bin = os.path.abspath(args.bin)
    b.fetch = os.path.join(b.bin, "quorvane-fetch")
    if not os.access(b.fetch, os.X_OK):
        sys.exit(f"{b.fetch} not found: build it first (cmake --build build/release --target quorvane-fetch)")
    b.peers = Peers()
    b.size = args.size_mib * MIB
    b.root = tempfile.mkdtemp(prefix="quorvane-bench.")
    os.chmod(b.root, 0o755)
    b.nginx = None
    try:
        www = os.path.join(b.root, "www")
        os.makedirs(www)
        b.package = os.path.join(www, "package.bin")
        b.md5, b.sha256 = write_package(b.package, args.size_mib)
        small = os.path.join(b.root, "small.bin")
        small_md5, _ = write_package(small, 2)
        links = {"limited/package.bin": b.package, "plain/package.exe": b.package,
                 f"pkg/{b.md5}/package.exe": b.package, f"pkg/{b.sha256}/package.exe": b.package,
                 f"slow/pkg/{b.md5}/package.exe": b.package,
                 f"small/pkg/{small_md5}/package.exe": small}
        for link, target in links.items():
            os.makedirs(os.path.dirname(os.path.join(www, link)), exist_ok=True)
            os.link(target, os.path.join(www, link))
        for dirpath, dirs, files in os.walk(b.root):
            for d in dirs:
                os.chmod(os.path.join(dirpath, d), 0o755)
            for name in files:
                os.chmod(os.path.join(dirpath, name), 0o644)
        b.nginx = Nginx(b.root, free_port(), f"/pkg/{b.md5}/package.exe",
                        f"/small/pkg/{small_md5}/package.exe", args.limit, args.resume_limit,
                        args.endlag_limit)
        b.base = b.nginx.base
        b.out = os.path.join(b.root, "out", "out.bin")
        os.makedirs(os.path.dirname(b.out))

        def clean():
            for path in glob.glob(b.out + "*"):
                os.remove(path)
        b.clean = clean

        print(f"file: {args.size_mib} MiB on loopback nginx, median of {args.runs} runs; "
              f"load {os.getloadavg()[0]:.1f}", flush=True)
        cases = {"stream": case_stream, "tls": case_tls, "checksum": case_checksum,
                 "ranges": case_ranges, "drop": case_drop, "resume": case_resume,
                 "endlag": case_endlag, "proxy": case_proxy, "fsync": case_fsync, "cuts": case_cuts}
        for name in CASES:
            if name in only:
                try:
                    cases[name](b)
                except subprocess.TimeoutExpired as e:
                    print(f"{name}: timed out ({e.cmd[0]})", flush=True)
                except subprocess.CalledProcessError as e:
                    print(f"{name}: failed: {' '.join(map(str, e.cmd))} exited {e.returncode}",
                          flush=True)
    finally:
        if b.nginx:
            b.nginx.stop()
        shutil.rmtree(b.root, ignore_errors=True)


if __name__ == "__main__":
    main()
