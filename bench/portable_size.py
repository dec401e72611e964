#!/usr/bin/env python3
"""The portable installer file's size, and what takes the space.

  bench/portable_size.py [--portable build/portable] [--everyday build/release/bin]

Prints, side by side:
- the portable file (scripts/portable) stripped, and compressed with xz -9;
- the everyday build's quorvane-setup stripped plus the shared libraries it loads that a
  desktop does not have (everything ldd lists beyond glibc, the drawing stack the portable
  file may need and what those libraries load themselves), and that compressed with xz -9;
- what takes the space in the portable file: the bytes each input (our code, each bundled
  library, the skin, the window module) puts into the executable's and the window module's
  loaded sections, from the linkers' maps (build/portable/cmake/*.map).
"""
import argparse
import collections
import lzma
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DESKTOP = ["libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
           "libresolv.so.2", "ld-linux-x86-64.so.2", "libX11.so.6", "libXext.so.6",
           "libcairo.so.2", "libpango-1.0.so.0", "libpangocairo-1.0.so.0",
           "libgobject-2.0.so.0", "libglib-2.0.so.0", "libfontconfig.so.1", "libfreetype.so.6"]
# Sections that take space in the file (not .bss, not debugging or symbol tables).
LOADED = re.compile(r"^\.(text|rodata|data|data\.rel\.ro|eh_frame|gcc_except_table|init_array|"
                    r"fini_array|tbss|tdata|incbin)\b")


def mb(size):
    return f"{size / 1e6:.2f} MB"


def xz_size(paths):
    data = b"".join(pathlib.Path(p).read_bytes() for p in paths)
    return len(lzma.compress(data, preset=9 | lzma.PRESET_EXTREME))


def ldd(path):
    """soname -> resolved path of every library `path` loads."""
    out = subprocess.run(["ldd", str(path)], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\S+) => (\S+)", line)
        if m and m.group(2) != "not":
            found[m.group(1)] = os.path.realpath(m.group(2))
    return found


def desktop_closure(everyday_libraries):
    """The desktop's libraries and everything they load, as found on this machine."""
    have = set(DESKTOP)
    for name in DESKTOP:
        if name in everyday_libraries:
            have |= set(ldd(everyday_libraries[name]))
    return have


def stripped_size(path):
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder) / "stripped"
        subprocess.run(["strip", "--strip-all", "-o", str(out), str(path)], check=True)
        return out.stat().st_size, out.read_bytes()


def owner(source):
    """A readable name for an input file of the link."""
    name = os.path.basename(source.split("(")[0])
    if "/embedded/" in source:
        return "the skin archive (7z)" if "_ZIPRES_" in source else "the window module, embedded"
    m = re.search(r"CMakeFiles/(quorvane[_-][a-z_-]+)\.dir", source)
    if m:
        return "our code: " + m.group(1)
    if name.endswith(".a"):
        return name
    if name.endswith(".o"):
        return "start files and runtime objects"
    return name


def map_sizes(map_path):
    sizes = collections.Counter()
    text = pathlib.Path(map_path).read_text(errors="replace")
    text = text[text.find("Linker script and memory map"):]
    pending = None
    for line in text.splitlines():
        m = re.match(r"^ (\.\S+)\s*$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^ (\.\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(/\S+|\S+\.o\S*|\S+\.a\S*)$",
                     line)
        if m:
            section = m.group(1) or pending
            pending = None
            if section and LOADED.match(section):
                sizes[owner(m.group(3))] += int(m.group(2), 16)
        else:
            pending = None
    return sizes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--portable", default=str(ROOT / "build/portable"))
    parser.add_argument("--everyday", default=str(ROOT / "build/release/bin"))
    args = parser.parse_args()
    portable = pathlib.Path(args.portable)
    everyday = pathlib.Path(args.everyday) / "quorvane-setup"
    for path in (portable / "quorvane-setup", everyday):
        if not path.exists():
            raise SystemExit(f"{path} is missing: build it first")

    size = (portable / "quorvane-setup").stat().st_size
    print(f"portable file, stripped: {mb(size)}; xz -9e: "
          f"{mb(xz_size([portable / 'quorvane-setup']))}")

    libraries = ldd(everyday)
    have = desktop_closure(libraries)
    extra = {name: path for name, path in libraries.items() if name not in have}
    own_size, own_bytes = stripped_size(everyday)
    extra_size = sum(os.path.getsize(p) for p in extra.values())
    with tempfile.NamedTemporaryFile() as stripped:
        stripped.write(own_bytes)
        stripped.flush()
        packed = xz_size([stripped.name] + list(extra.values()))
    print(f"everyday build: quorvane-setup stripped {mb(own_size)} + {len(extra)} libraries a "
          f"desktop lacks {mb(extra_size)} = {mb(own_size + extra_size)}; xz -9e: {mb(packed)}")
    print(f"  ratio portable / everyday with its libraries: {size / (own_size + extra_size):.2f}")
    print("  the libraries: " + ", ".join(sorted(extra)))

    maps = sorted((portable / "cmake").glob("*.map"))
    for map_path in maps:
        if map_path.stem not in ("quorvane-setup", "quorvane-window"):
            continue
        sizes = map_sizes(map_path)
        total = sum(sizes.values())
        print(f"what takes the space in {map_path.stem} (loaded sections, {mb(total)}):")
        for name, bytes_ in sizes.most_common(14):
            print(f"  {bytes_ / 1e6:6.2f} MB {100 * bytes_ / total:5.1f} %  {name}")
        rest = total - sum(b for _, b in sizes.most_common(14))
        if rest > 0:
            print(f"  {rest / 1e6:6.2f} MB {100 * rest / total:5.1f} %  the rest")
    return 0


if __name__ == "__main__":
    sys.exit(main())
