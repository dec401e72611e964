#!/usr/bin/env python3
"""The demo download server: serves a product package the way the real server does.

  GET/HEAD /software/579                    -> 302 to the package under the chosen digest
  GET/HEAD /pkg/<md5>/Quorvane_setup.exe    -> the package, with byte ranges
  GET/HEAD /pkg/<sha256>/Quorvane_setup.exe -> the same package
  GET/HEAD /pkg/<digest>/Quorvane_setup.exe.minisig -> the publisher's signature, when one
                                                 was given (--signature), else 404

Each answer carries a strong ETag and a Last-Modified, and a range asked for with If-Range is
served only while that validator still names this package (otherwise the whole body, 200),
so an installer can resume a download across runs safely.

The package is padded with zero bytes to at least 1 MiB (the installer refuses smaller
packages; trailing bytes do not disturb an executable). Prints the short address, then
serves until stopped.

usage: demo_server.py PACKAGE [--port N] [--digest md5|sha256] [--signature FILE]
"""
import argparse
import email.utils
import hashlib
import http.server
import os
import re
import sys

MIN_SIZE = 1024 * 1024


class Package:
    """The padded package, its digests and its validators."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.body = f.read()
        self.body += b"\0" * max(0, MIN_SIZE - len(self.body))
        self.md5 = hashlib.md5(self.body).hexdigest()
        self.sha256 = hashlib.sha256(self.body).hexdigest()
        # The digest names the bytes, so it makes a strong validator.
        self.etag = f'"{self.sha256[:32]}"'
        self.last_modified = email.utils.formatdate(os.stat(path).st_mtime, usegmt=True)

    def path_for(self, digest):
        return f"/pkg/{getattr(self, digest)}/Quorvane_setup.exe"


def make_handler(package, digest, signature=None):
    paths = {package.path_for("md5"), package.path_for("sha256")}
    signature_paths = {path + ".minisig" for path in paths} if signature is not None else set()
    body = package.body

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            sys.stderr.write("demo-server: " + fmt % args + "\n")

        def do_HEAD(self):
            self.respond(send_body=False)

        def do_GET(self):
            self.respond(send_body=True)

        def range_applies(self):
            # A weak or stale validator, or a date alone that is not exactly ours, asks for
            # the whole body.
            validator = self.headers.get("If-Range")
            if validator is None:
                return True
            return validator in (package.etag, package.last_modified)

        def respond(self, send_body):
            if self.path == "/software/579":
                self.send_response(302)
                self.send_header("Location", package.path_for(digest))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if self.path in signature_paths:
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(signature)))
                self.end_headers()
                if send_body:
                    self.wfile.write(signature)
                return
            if self.path not in paths:
                self.send_error(404)
                return
            start, end = 0, len(body) - 1
            match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
            if match and self.range_applies():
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
            self.send_header("ETag", package.etag)
            self.send_header("Last-Modified", package.last_modified)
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
    parser.add_argument("--digest", choices=("md5", "sha256"), default="md5",
                        help="the digest the short address redirects to")
    parser.add_argument("--signature",
                        help="the package's minisign signature, served beside it")
    args = parser.parse_args()
    package = Package(args.package)
    signature = None
    if args.signature:
        with open(args.signature, "rb") as f:
            signature = f.read()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                             make_handler(package, args.digest, signature))
    print(f"http://127.0.0.1:{server.server_address[1]}/software/579", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
