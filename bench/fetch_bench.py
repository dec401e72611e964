#!/usr/bin/env python3
"""Download benchmark: quorvane-fetch against curl on a loopback nginx.

Measures, in one run on the same machine:
  1. single stream (-downloadtype=1) against `curl -o`: wall time and CPU time;
  2. with a checksum segment in the address: quorvane-fetch (which checks the MD5)
     against `curl -o` followed by `md5sum`;
  3. two ranges (-downloadtype=3) against one stream when each connection is
     rate-limited by the server;
  4. a resumed single-stream run: the bytes the server sent for it.
Prints ratios; every figure is the median of --runs runs.

usage: bench/fetch_bench.py [--size-mib 256] [--runs 3] [--limit 40m] [--bin build/release/bin]
"""
import argparse
import hashlib
import os
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_nginx(root, port, md5, limit):
    conf = os.path.join(root, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""
worker_processes 2;
pid {root}/nginx.pid;
events {{ worker_connections 64; }}
http {{
  access_log {root}/access.log;
  client_body_temp_path {root}/tmp; proxy_temp_path {root}/tmp; fastcgi_temp_path {root}/tmp;
  uwsgi_temp_path {root}/tmp; scgi_temp_path {root}/tmp;
  sendfile on;
  server {{
    listen 127.0.0.1:{port};
    root {root}/www;
    location /limited/ {{ limit_rate {limit}; }}
    location = /short {{ return 302 /pkg/{md5}/package.exe; }}
  }}
}}
""")
    os.makedirs(os.path.join(root, "tmp"), exist_ok=True)
    proc = subprocess.Popen(["nginx", "-p", root, "-c", conf, "-e", f"{root}/error.log",
                             "-g", "daemon off;"])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return proc
        except OSError:
            time.sleep(0.05)
    proc.kill()
    sys.exit("nginx did not start")


def timed(cmd, **kw):
    """Wall seconds and CPU seconds (user + system) of one command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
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
    return statistics.median(walls), statistics.median(cpus)


def resumed_bytes(path, size, drop_at, fetch, out):
    """Serves `path` once cut after `drop_at` bytes, then whole or by range; returns the body
    bytes sent in all while quorvane-fetch downloads it."""
    import http.server
    import threading

    state = {"sent": 0, "gets": 0}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_HEAD(self):
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.send_header("Accept-Ranges", "bytes")
            self.end_headers()

        def do_GET(self):
            state["gets"] += 1
            start = 0
            rng = self.headers.get("Range")
            if rng:
                start = int(rng.split("=")[1].split("-")[0])
                self.send_response(206)
                self.send_header("Content-Range", f"bytes {start}-{size - 1}/{size}")
            else:
                self.send_response(200)
            self.send_header("Content-Length", str(size - start))
            self.end_headers()
            limit = drop_at if state["gets"] == 1 else size
            with open(path, "rb") as f:
                f.seek(start)
                pos = start
                while pos < limit:
                    chunk = f.read(min(1 << 20, limit - pos))
                    self.wfile.write(chunk)
                    state["sent"] += len(chunk)
                    pos += len(chunk)
            if limit < size:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/package.bin"
        subprocess.run([fetch, "-downloadtype=1", url, out], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    finally:
        server.shutdown()
    return state["sent"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--limit", default="40m", help="per-connection rate limit")
    parser.add_argument("--bin", default="build/release/bin")
    args = parser.parse_args()
    fetch = os.path.abspath(os.path.join(args.bin, "quorvane-fetch"))
    if not os.access(fetch, os.X_OK):
        sys.exit(f"{fetch} not found: build it first (cmake --build build/release --target quorvane-fetch)")

    root = tempfile.mkdtemp(prefix="quorvane-bench.")
    os.chmod(root, 0o755)
    try:
        www = os.path.join(root, "www")
        size = args.size_mib * 1024 * 1024
        data = os.urandom(1024 * 1024)
        digest = hashlib.md5()
        os.makedirs(www)
        with open(os.path.join(www, "package.bin"), "wb") as f:
            for _ in range(args.size_mib):
                f.write(data)
                digest.update(data)
        md5 = digest.hexdigest()
        for folder in ("limited", f"pkg/{md5}"):
            os.makedirs(os.path.join(www, folder))
        os.link(os.path.join(www, "package.bin"), os.path.join(www, "limited", "package.bin"))
        os.link(os.path.join(www, "package.bin"), os.path.join(www, "pkg", md5, "package.exe"))
        for dirpath, dirs, files in os.walk(root):
            for d in dirs:
                os.chmod(os.path.join(dirpath, d), 0o755)
            for name in files:
                os.chmod(os.path.join(dirpath, name), 0o644)
        port = free_port()
        nginx = start_nginx(root, port, md5, args.limit)
        base = f"http://127.0.0.1:{port}"
        out = os.path.join(root, "out.bin")

        def clean():
            for suffix in ("", ".part", "_0", "_1"):
                if os.path.exists(out + suffix):
                    os.remove(out + suffix)

        try:
            print(f"file: {args.size_mib} MiB on loopback nginx, median of {args.runs} runs")
            curl = median_of(args.runs, lambda: ["curl", "-s", "-o", out, f"{base}/package.bin"], clean)
            one = median_of(args.runs, lambda: [fetch, "-downloadtype=1", f"{base}/package.bin", out], clean)
            print(f"single stream: curl {curl[0]:.2f} s wall {curl[1]:.2f} s cpu; "
                  f"quorvane-fetch {one[0]:.2f} s wall {one[1]:.2f} s cpu")
            print(f"  throughput ratio (fetch/curl) {curl[0] / one[0]:.2f}  cpu ratio {one[1] / max(curl[1], 1e-9):.2f}")

            def curl_md5():
                return ["sh", "-c", f"curl -s -L -o {out} {base}/short && md5sum {out}"]
            curl_sum = median_of(args.runs, curl_md5, clean)
            fetch_sum = median_of(args.runs, lambda: [fetch, "-downloadtype=1", f"{base}/short", out], clean)
            print(f"with checksum: curl+md5sum {curl_sum[0]:.2f} s wall {curl_sum[1]:.2f} s cpu; "
                  f"quorvane-fetch {fetch_sum[0]:.2f} s wall {fetch_sum[1]:.2f} s cpu")
            print(f"  throughput ratio {curl_sum[0] / fetch_sum[0]:.2f}  cpu ratio {fetch_sum[1] / max(curl_sum[1], 1e-9):.2f}")

            limited = f"{base}/limited/package.bin"
            single = median_of(args.runs, lambda: [fetch, "-downloadtype=1", limited, out], clean)
            ranges = median_of(args.runs, lambda: [fetch, "-downloadtype=3", limited, out], clean)
            print(f"limited to {args.limit}/connection: one stream {single[0]:.2f} s, two ranges {ranges[0]:.2f} s")
            print(f"  speed-up of two ranges {single[0] / ranges[0]:.2f}")

            half = size // 2
            sent = resumed_bytes(os.path.join(www, "package.bin"), size, half, fetch, out)
            print(f"resumed single stream: connection dropped after {half} bytes, bytes sent in "
                  f"all {sent} (file {size}, resent {sent - size})")
        finally:
            nginx.terminate()
            nginx.wait()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
