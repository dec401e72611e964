#!/usr/bin/env python3
"""The demo download server: serves a product package the way the real server does.

  GET/HEAD /software/579                -> 302 to /pkg/<md5>/Quorvane_setup.exe
  GET/HEAD /pkg/<md5>/Quorvane_setup.exe -> the package, with byte ranges

The package is padded with zero bytes to at least 1 MiB (the installer refuses smaller
packages; trailing bytes do not disturb an executable). Prints the short address, then
serves until stopped.

usage: demo_server.py PACKAGE [--port N]
"""
import argparse
import hashlib
import http.server
import re
import sys

MIN_SIZE = 1024 * 1024


def make_handler(body, md5):
    package_path = f"/pkg/{md5}/Quorvane_setup.exe"

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            sys.stderr.write("demo-server: " + fmt % args + "\n")

        def do_HEAD(self):
            self.respond(send_body=False)

        def do_GET(self):
            self.respond(send_body=True)

        def respond(self, send_body):
            if self.path == "/software/579":
                self.send_response(302)
                self.send_header("Location", package_path)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if self.path != package_path:
                self.send_error(404)
                return
            start, end = 0, len(body) - 1
            match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
            if match:
                start = int(match.group(1))
                if match.group(2):
                    end = min(int(match.group(2)), end)
                if start > end:
                    self.send_response(416)
                    self.send_header("Content-Range", f"bytes */{len(body)}")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(206)
                self.send_header("Content-Range", f"bytes {start}-{end}/{len(body)}")
            else:
                self.send_response(200)
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(end - start + 1))
            self.end_headers()
            if send_body:
                self.wfile.write(body[start:end + 1])

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    with open(args.package, "rb") as f:
        body = f.read()
    body += b"\0" * max(0, MIN_SIZE - len(body))
    md5 = hashlib.md5(body).hexdigest()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(body, md5))
    print(f"http://127.0.0.1:{server.server_address[1]}/software/579", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
