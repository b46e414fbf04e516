#!/usr/bin/env python3
"""Checks that every place that states halfmex's version states the one in
the file VERSION: the Octave package's DESCRIPTION, the MATLAB folder's
Contents.m (whose version line ver shows) and the package file name in the
README.

    check_version.py ROOT
"""
import re
import sys
from pathlib import Path

PLACES = [
    ("matlab/package/DESCRIPTION", r"^Version:\s*(\S+)\s*$"),
    ("matlab/Contents.m", r"^%\s*Version\s+(\S+)"),
    ("README.md", r"halfmex-(\d[^\s/]*?)\.tar\.gz"),
]


def main():
    root = Path(sys.argv[1])
    version = (root / "VERSION").read_text().strip()
    failed = 0
    for path, pattern in PLACES:
        found = re.findall(pattern, (root / path).read_text(), re.M)
        wrong = [v for v in found if v != version]
        if not found:
            print(f"FAILED {path}: no version found")
        for v in wrong:
            print(f"FAILED {path}: version {v}, but VERSION says {version}")
        failed += bool(wrong) or not found
    print(f"{len(PLACES) - failed} passed, {failed} failed (VERSION {version})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
