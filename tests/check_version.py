#!/usr/bin/env python3
"""Checks that every place that states halfmex's version states the one in
the file VERSION: the Octave package's DESCRIPTION, the MATLAB folder's
Contents.m (whose version line MATLAB's ver shows) and the package file
name in the README; that Contents.m is dated as the DESCRIPTION; and that
Contents.m and the package's INDEX file the functions they share under
the same headings.

    check_version.py ROOT
"""
import datetime
import re
import sys
from pathlib import Path

PLACES = [
    ("matlab/package/DESCRIPTION", r"^Version:\s*(\S+)\s*$"),
    ("matlab/Contents.m", r"^%\s*Version\s+(\S+)"),
    ("README.md", r"halfmex-(\d[^\s/]*?)\.tar\.gz"),
]


def versions(root, version):
    failed = 0
    for path, pattern in PLACES:
        found = re.findall(pattern, (root / path).read_text(), re.M)
        wrong = [v for v in found if v != version]
        if not found:
            print(f"FAILED {path}: no version found")
        for v in wrong:
            print(f"FAILED {path}: version {v}, but VERSION says {version}")
        failed += bool(wrong) or not found
    return failed


def dates(root):
    description = (root / "matlab/package/DESCRIPTION").read_text()
    contents = (root / "matlab/Contents.m").read_text()
    date = re.search(r"^Date:\s*(\S+)", description, re.M)
    stated = re.search(r"^%\s*Version\s+\S+\s+(\S+)", contents, re.M)
    if not date or not stated:
        print("FAILED no Date in DESCRIPTION or no date in Contents.m")
        return 1
    want = datetime.date.fromisoformat(date.group(1)).strftime("%d-%b-%Y")
    if stated.group(1) != want:
        print(f"FAILED Contents.m is dated {stated.group(1)}, DESCRIPTION {date.group(1)}")
        return 1
    return 0


def groups(root):
    """Heading of each function: INDEX's, and Contents.m's for those in INDEX."""
    index, heading = {}, None
    for line in (root / "matlab/package/INDEX").read_text().splitlines()[1:]:
        if line[:1].isspace():
            for name in line.split():
                index[name] = heading
        elif line.strip():
            heading = line.strip()
    contents, heading = {}, None
    for line in (root / "matlab/Contents.m").read_text().splitlines()[2:]:
        entry = re.match(r"^%\s{2,}(\w+)\s+-", line)
        if entry:
            contents[entry.group(1)] = heading
        elif re.match(r"^%\s?\S", line):
            heading = line.lstrip("% ").strip()
    shared = {name: contents.get(name) for name in index}
    if shared != index:
        print(f"FAILED Contents.m files {shared}, INDEX {index}")
        return 1
    return 0


def main():
    root = Path(sys.argv[1])
    version = (root / "VERSION").read_text().strip()
    checks = len(PLACES) + 2
    failed = versions(root, version) + dates(root) + groups(root)
    print(f"{checks - failed} passed, {failed} failed (VERSION {version})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
