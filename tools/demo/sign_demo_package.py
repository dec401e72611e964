#!/usr/bin/env python3
"""Signs the demo package as a publisher would, with minisign.

Writes OUTDIR/Quorvane_setup.exe (the demo package padded with zero bytes to 1 MiB, as the
demo server serves it) and OUTDIR/Quorvane_setup.exe.minisig (its signature). The demo's key
pair is made once, in OUTDIR/demo-publisher.pub and .sec (without a password: it signs
nothing but the demo); its public key line is what the installer's PublicKey names.

usage: sign_demo_package.py PACKAGE OUTDIR
"""
import os
import subprocess
import sys

MIN_SIZE = 1024 * 1024
NAME = "Quorvane_setup.exe"


def main():
    package, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    public = os.path.join(outdir, "demo-publisher.pub")
    secret = os.path.join(outdir, "demo-publisher.sec")
    if not (os.path.exists(public) and os.path.exists(secret)):
        for path in (public, secret):
            if os.path.exists(path):
                os.remove(path)
        subprocess.run(["minisign", "-G", "-W", "-p", public, "-s", secret], check=True,
                       stdout=subprocess.DEVNULL)
    with open(package, "rb") as f:
        body = f.read()
    body += b"\0" * max(0, MIN_SIZE - len(body))
    signed = os.path.join(outdir, NAME)
    with open(signed, "wb") as f:
        f.write(body)
    subprocess.run(["minisign", "-S", "-s", secret, "-m", signed], check=True,
                   stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
