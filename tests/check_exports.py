#!/usr/bin/env python3
"""Checks that a plug-in exports exactly mexFunction and, with --imports,
that it imports from no DLL outside the given list.

    check_exports.py --tool nm FILE...                     (ELF)
    check_exports.py --tool OBJDUMP --imports A,B FILE...  (PE)
"""
import argparse
import re
import subprocess
import sys


def elf_exports(tool, path):
    out = subprocess.run([tool, "-D", "--defined-only", path], check=True,
                         capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}, set()


def pe_exports_imports(tool, path):
    out = subprocess.run([tool, "-p", path], check=True, capture_output=True, text=True).stdout
    exports, imports = set(), set()
    in_names = False
    for line in out.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_names = True
            continue
        if in_names:
            m = re.match(r"\s+\[\s*\d+\]\s+(\S+)", line)
            if m:
                exports.add(m.group(1))
                continue
            in_names = False
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            imports.add(m.group(1).lower())
    return exports, imports


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--imports", help="comma-separated DLLs a PE file may import from")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    failed = 0
    for path in args.files:
        if args.imports is None:
            exports, imports = elf_exports(args.tool, path)
        else:
            exports, imports = pe_exports_imports(args.tool, path)
        if exports != {"mexFunction"}:
            print(f"{path}: exports {sorted(exports)}, expected only mexFunction")
            failed += 1
        if args.imports is not None:
            allowed = {d.lower() for d in args.imports.split(",")}
            extra = imports - allowed
            if extra or not imports:
                print(f"{path}: imports from {sorted(imports)}; allowed are {sorted(allowed)}")
                failed += 1
    print(f"{len(args.files) * (1 if args.imports is None else 2) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
