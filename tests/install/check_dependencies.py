#!/usr/bin/env python3
"""The shipped binaries need nothing beyond what every Linux desktop has.

  check_dependencies.py BINARY...

For each binary, ldd (with no library path of the caller's) must find every library it
needs, each must be one a Linux desktop carries (the C and C++ runtimes, libm, freetype and
what freetype itself links, the libpng and libjpeg Debian's JUCE draws images with, and ALSA
for the Standalone), and Highway's library must be the copy beside the binary. It prints the
newest glibc symbol version the binaries ask for: the oldest glibc they run on.
"""
import os
import re
import subprocess
import sys

DESKTOP = {
    "linux-vdso.so.1", "ld-linux-x86-64.so.2", "libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2",
    "librt.so.1", "libstdc++.so.6", "libgcc_s.so.1",
    "libfreetype.so.6", "libz.so.1", "libpng16.so.16", "libbrotlidec.so.1", "libbrotlicommon.so.1", "libbz2.so.1.0",
    "libjpeg.so.62", "libasound.so.2",
}
CARRIED = {"libhwy.so.1"}  # beside the binary, found through $ORIGIN


def needed(binary):
    """(name, resolved path or None) for each library ldd lists."""
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    listing = subprocess.run(["ldd", binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=True).stdout
    for line in listing.splitlines():
        line = line.strip()
        if "=>" in line:
            name, _, where = line.partition("=>")
            path = where.split("(")[0].strip()
            yield name.strip(), None if path in ("not found", "") else path
        elif line:
            yield os.path.basename(line.split()[0]), line.split()[0]


def newest_glibc(binary):
    symbols = subprocess.run(["objdump", "-T", binary], stdout=subprocess.PIPE, text=True, check=True).stdout
    versions = {tuple(int(p) for p in v.split(".")) for v in re.findall(r"GLIBC_([0-9.]+)", symbols)}
    return max(versions, default=(0,))


def main(binaries):
    failures = []
    newest = (0,)
    for binary in binaries:
        folder = os.path.dirname(os.path.realpath(binary))
        for name, path in needed(binary):
            if path is None:
                failures.append(f"{binary}: {name} not found")
            elif name in CARRIED:
                if os.path.dirname(os.path.realpath(path)) != folder:
                    failures.append(f"{binary}: {name} comes from {path}, not from beside the binary")
            elif name not in DESKTOP:
                failures.append(f"{binary}: needs {name} ({path}), which a desktop may not have")
        newest = max(newest, newest_glibc(binary))
    for failure in failures:
        print(failure, file=sys.stderr)
    print("newest glibc symbol version asked for: " + ".".join(map(str, newest)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
