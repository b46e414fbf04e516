#!/usr/bin/env python3
"""Builds the shipped sources (core/ and mex/) the way users' build commands
do, with none of the project's own protective flags, and checks every build
against tests/data/result_table.txt: through the job's own plug-ins, loaded
by full path, in the stand-in host (gateway_runner), through every variant
of the core (variant_table_runner, with the caller in each rounding mode,
flushing subnormals and with traps on, both before and after a first call
in round-to-nearest), and in Octave; in both hosts loading and calling the
plug-ins must leave the host's floating-point state as it was, and swapped
plug-ins must fail. Builds with flags that cannot be exact must stop at
compile time with our message.

    as_shipped.py --work DIR --native BUILD [--win32 BUILD] [--aarch64 BUILD] [--octave]
                  [--jobs N] [--only REGEX]

Each BUILD is a CMake build of this project for that target (its stand-in
host and gateway_runner are shared by every job of the target). The other
CPUs (i686, ppc64le, s390x, riscv64, armhf) need no build of ours: their
jobs check the core against the table only, under qemu-user (i686 runs
here, through its own loader), and are skipped where the cross compiler or
qemu is missing.
"""
import argparse
import concurrent.futures as futures
import json
import os
import re
import shutil
import subprocess
import sys
import threading
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "data" / "result_table.txt"
CORE = sorted((ROOT / "core").glob("*.cpp"))
GATEWAYS = ("halfpack", "halfmul")

# A fused multiply-add in the object code means a product was not rounded
# before its add. Arm's VMLA/VMLS/VNMLA/VNMLS on VFP registers are not in
# the list: they round the product to the FPSCR's mode before the add, so
# they give the bits of a multiply and an add (GCC emits them for armhf's
# default VFPv3); the fused ones are VFMA/VFMS/VFNMA/VFNMS of VFPv4.
FUSED = {
    "x86": re.compile(r"\bv?f(n?m(add|sub))\w*(pd|sd|ps|ss)\b"),
    "aarch64": re.compile(r"\b(f(n?m(add|sub))|fml[as])\b"),
    "ppc64": re.compile(r"\b(x[sv]n?m(add|sub)[am]?[dsq]p|fn?m(add|sub)s?\.?|vn?m(add|sub)fp)\b"),
    "s390x": re.compile(r"\b(m[as][de]b?r?|[vw]fn?m[as]([sdx]b)?)\b"),
    "riscv": re.compile(r"\bv?fw?n?m(add|sub|acc|sac)\."),
    "arm": re.compile(r"\bv?fn?m[as]\.f(16|32|64)\b"),
}

REFUSED_FAST = "-ffast-math or -Ofast reorders sums"
REFUSED_ASSOC = "-fassociative-math or -funsafe-math-optimizations reorders sums"
REFUSED_UNWIND = "makes the host abort on the first error"
# What the refusals keyed on what a flag leaves behind say, by the flag
# they name.
REFUSED_RECIPROCAL = "-freciprocal-math"
REFUSED_FINITE = "-ffinite-math-only"

STRICT = "-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror"
OLD = "-std=c++03 -pedantic-errors -Wno-long-long -Wall -Werror"
# Clang as Visual C++ 2010 sees the sources, with stand-ins for that
# compiler's standard headers (tests/msvc_headers).
MSVC = ("-fms-compatibility -fms-compatibility-version=16.00 -fms-extensions -std=c++03 "
        "-Wall -Werror -nostdinc++ -isystem " + str(ROOT / "tests" / "msvc_headers"))

# name, target, compiler, flags, outcome[, flags for linking the plug-ins
# only]: "table" (exact results, and in the stand-in host and Octave its
# plug-ins leave the host's floating-point state as it was after loading
# and calling them), "table:crtfastmath" (the same, and loading its
# plug-ins must switch the stand-in host to flush-to-zero, as
# crtfastmath.o does, so that the check above can fail),
# "refuse:<message>" (the build stops with that message;
# "refuse:gateway:<message>": the gateways alone), "compiles" (every
# shipped source compiles without a warning) or "compiles:msvc" (and keeps
# the rules of 32-bit Visual C++ that no flag of clang checks). One job per
# target and class of flags: the whole command must stay within minutes.
JOBS = [
    ("C++03, gcc", "native", "g++", OLD, "compiles"),
    ("C++03, clang", "native", "clang++", OLD, "compiles"),
    ("newest standard, gcc", "native", "g++", "-std=c++2b -O2 " + STRICT, "compiles"),
    ("newest standard, clang", "native", "clang++", "-std=c++2b -O2 " + STRICT, "compiles"),
    ("Visual C++ 2010 mode, x86", "native", "clang++ --target=i686-pc-windows-msvc", "-msse2 " + MSVC,
     "compiles:msvc"),
    ("Visual C++ 2010 mode, x64", "native", "clang++ --target=x86_64-pc-windows-msvc", MSVC,
     "compiles:msvc"),
    # Service Pack 1 brought _xgetbv; the compiler above is the one before it.
    ("Visual C++ 2010 SP1 mode, x86", "native", "clang++ --target=i686-pc-windows-msvc",
     "-msse2 " + MSVC.replace("16.00", "16.00.40219"), "compiles:msvc"),
    ("gcc -O2", "native", "g++", "-O2", "table"),
    ("gcc -Os", "native", "g++", "-Os", "table"),
    ("gcc -O3 -march=haswell", "native", "g++", "-O3 -march=haswell", "table"),
    ("gcc -O2 -fno-inline", "native", "g++", "-O2 -fno-inline", "table"),
    ("gcc -Os -march=haswell", "native", "g++", "-Os -march=haswell", "table"),
    ("gcc -O2 -fno-inline -march=haswell", "native", "g++", "-O2 -fno-inline -march=haswell",
     "table"),
    ("gcc -O2 -mfpmath=387", "native", "g++", "-O2 -mfpmath=387", "table"),
    ("clang -O2", "native", "clang++", "-O2", "table"),
    ("clang -Os", "native", "clang++", "-Os", "table"),
    ("clang -O3 -march=haswell", "native", "clang++", "-O3 -march=haswell", "table"),
    ("clang -O2 -fno-inline", "native", "clang++", "-O2 -fno-inline", "table"),
    ("clang -Os -march=haswell", "native", "clang++", "-Os -march=haswell", "table"),
    ("clang -O2 -fno-inline -march=haswell", "native", "clang++",
     "-O2 -fno-inline -march=haswell", "table"),
    ("clang -O2 -march=haswell -ffp-contract=fast", "native", "clang++",
     "-O2 -march=haswell -ffp-contract=fast", "table"),
    ("clang -O2 -march=haswell -fno-signed-zeros", "native", "clang++",
     "-O2 -march=haswell -fno-signed-zeros", "table"),
    # clang links crtfastmath.o, which switches the host to flush-to-zero.
    ("clang -O2 -funsafe-math-optimizations", "native", "clang++",
     "-O2 -funsafe-math-optimizations", "table:crtfastmath"),
    # The objects compiled plainly, the plug-ins linked with -ffast-math:
    # only crtfastmath.o comes in.
    ("gcc -O2, plug-ins linked with -ffast-math", "native", "g++", "-O2", "table:crtfastmath",
     "-ffast-math"),
    # GCC disables reassociation here ("other options take precedence"),
    # which no per-function option of ours may revive.
    ("gcc -Os -fassociative-math", "native", "g++", "-Os -fassociative-math", "table"),
    ("gcc -O2 -fno-inline -fassociative-math", "native", "g++", "-O2 -fno-inline -fassociative-math",
     "table"),
    # Each leaves no __FAST_MATH__ or __ASSOCIATIVE_MATH__ but reciprocals,
    # finite-only math or no trapping, and links crtfastmath.o.
    ("gcc -Os -ffast-math -fsigned-zeros", "native", "g++", "-Os -ffast-math -fsigned-zeros",
     "refuse:" + REFUSED_RECIPROCAL),
    ("gcc -O2 -fno-inline -ffast-math -fsigned-zeros", "native", "g++",
     "-O2 -fno-inline -ffast-math -fsigned-zeros", "refuse:" + REFUSED_RECIPROCAL),
    ("gcc -Ofast -fsigned-zeros", "native", "g++", "-Ofast -fsigned-zeros",
     "refuse:" + REFUSED_RECIPROCAL),
    ("gcc -O2 -funsafe-math-optimizations -fsigned-zeros", "native", "g++",
     "-O2 -funsafe-math-optimizations -fsigned-zeros", "refuse:" + REFUSED_RECIPROCAL),
    ("clang -O2 -ffast-math -fsigned-zeros", "native", "clang++", "-O2 -ffast-math -fsigned-zeros",
     "refuse:" + REFUSED_FINITE),
    # clang then defines no macro that any other build lacks, so nothing
    # can refuse it; float_control keeps it exact, and crtfastmath.o's
    # flush-to-zero must not reach the host.
    ("clang -O2 -ffast-math -fno-finite-math-only", "native", "clang++",
     "-O2 -ffast-math -fno-finite-math-only", "table:crtfastmath"),
    ("gcc -O2 -ffast-math", "native", "g++", "-O2 -ffast-math", "refuse:" + REFUSED_FAST),
    ("gcc -Ofast", "native", "g++", "-Ofast", "refuse:" + REFUSED_FAST),
    ("gcc -O2 -fassociative-math -fno-signed-zeros -fno-trapping-math", "native", "g++",
     "-O2 -fassociative-math -fno-signed-zeros -fno-trapping-math", "refuse:" + REFUSED_ASSOC),
    ("gcc -O2 -funsafe-math-optimizations", "native", "g++", "-O2 -funsafe-math-optimizations",
     "refuse:" + REFUSED_ASSOC),
    ("clang -O2 -ffast-math", "native", "clang++", "-O2 -ffast-math", "refuse:" + REFUSED_FAST),
    ("clang -Ofast -march=native", "native", "clang++", "-Ofast -march=native",
     "refuse:" + REFUSED_FAST),
    ("gcc -O2 -fno-exceptions -fno-asynchronous-unwind-tables", "native", "g++",
     "-O2 -fno-exceptions -fno-asynchronous-unwind-tables", "refuse:gateway:" + REFUSED_UNWIND),
    ("i686 mingw -O2 -fno-exceptions -fno-asynchronous-unwind-tables", "win32",
     "i686-w64-mingw32-g++", "-O2 -fno-exceptions -fno-asynchronous-unwind-tables",
     "refuse:gateway:" + REFUSED_UNWIND),
    ("aarch64 gcc -O2", "aarch64", "aarch64-linux-gnu-g++", "-O2", "table"),
    ("aarch64 gcc -Os", "aarch64", "aarch64-linux-gnu-g++", "-Os", "table"),
    ("aarch64 gcc -O2 -fno-inline", "aarch64", "aarch64-linux-gnu-g++", "-O2 -fno-inline",
     "table"),
    ("aarch64 clang -O2", "aarch64", "clang++ --target=aarch64-linux-gnu", "-O2", "table"),
    ("aarch64 gcc -O2, plug-ins linked with -ffast-math", "aarch64", "aarch64-linux-gnu-g++", "-O2",
     "table:crtfastmath", "-ffast-math"),
    ("i686 mingw -O2, no SSE2 flags", "win32", "i686-w64-mingw32-g++", "-O2", "table"),
    ("gcc -O2 on a CPU without AVX (qemu Nehalem)", "nehalem", "g++", "-O2", "table"),
    ("gcc -O2 on a CPU with AVX but no AVX2 (qemu SandyBridge)", "sandybridge", "g++", "-O2",
     "table"),
    ("gcc -Os -fassociative-math on a CPU without AVX (qemu Nehalem)", "nehalem", "g++",
     "-Os -fassociative-math", "table"),
    ("i686 mingw -Os -fassociative-math", "win32", "i686-w64-mingw32-g++", "-Os -fassociative-math",
     "table"),
    ("i686 mingw -O2, plug-ins linked with -ffast-math", "win32", "i686-w64-mingw32-g++", "-O2",
     "table:crtfastmath", "-ffast-math"),
    # 32-bit Linux: doubles in x87 registers unless told otherwise.
    ("i686 gcc -O2", "i686", "i686-linux-gnu-g++", "-O2", "table"),
    ("i686 gcc -O2 -fno-inline -fassociative-math", "i686", "i686-linux-gnu-g++",
     "-O2 -fno-inline -fassociative-math", "table"),
    # armhf's default FPU (VFPv3) has no fused multiply-add; VFPv4 has.
    ("armhf gcc -O2", "armhf", "arm-linux-gnueabihf-g++", "-O2", "table"),
    ("armhf gcc -O2 -mfpu=neon-vfpv4", "armhf", "arm-linux-gnueabihf-g++", "-O2 -mfpu=neon-vfpv4",
     "table"),
    ("armhf clang -O2", "armhf", "clang++ --target=arm-linux-gnueabihf", "-O2", "table"),
    ("armhf clang -O2 -mfpu=neon-vfpv4 -ffp-contract=fast", "armhf",
     "clang++ --target=arm-linux-gnueabihf", "-O2 -mfpu=neon-vfpv4 -ffp-contract=fast", "table"),
]
# GCC contracts by default in its GNU dialects, so its -O2 is the
# -ffp-contract=fast class as well.
for _cpu, _triple in (("ppc64le", "powerpc64le-linux-gnu"), ("s390x", "s390x-linux-gnu"),
                      ("riscv64", "riscv64-linux-gnu")):
    JOBS += [(f"{_cpu} gcc -O2", _cpu, f"{_triple}-g++", "-O2", "table")]
    JOBS += [(f"{_cpu} clang {flags}", _cpu, f"clang++ --target={_triple}", flags, "table")
             for flags in ("-O2", "-O2 -ffp-contract=fast")]


class Failure(Exception):
    pass


def run(cmd, cwd=None, env=None, check=True):
    r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    if check and r.returncode != 0:
        raise Failure(f"{' '.join(map(str, cmd))} failed:\n{r.stdout}{r.stderr}")
    return r


# Older x86 CPUs, emulated by qemu: the dispatcher must pick what each has.
OLDER_CPUS = {"nehalem": ("Nehalem", "sse2,blocked,reference"),
              "sandybridge": ("SandyBridge", "avx,sse2,blocked,reference")}

# Other CPUs, with no build of ours: Debian's cross toolchain (triple), the
# qemu-user that runs it (none: runs here) and FUSED's key.
CROSS = {"i686": ("i686-linux-gnu", None, "x86"),
         "ppc64le": ("powerpc64le-linux-gnu", "qemu-ppc64le", "ppc64"),
         "s390x": ("s390x-linux-gnu", "qemu-s390x", "s390x"),
         "riscv64": ("riscv64-linux-gnu", "qemu-riscv64", "riscv"),
         "armhf": ("arm-linux-gnueabihf", "qemu-arm", "arm")}

# The caller's modes each job's core is checked in: one run with a first
# call in round-to-nearest and then every mode, and one run per mode with
# the first call (and so the self-check) in it.
MODE_RUNS = [["--caller", "all"]] + [["--first", m] for m in
                                     ("upward", "downward", "towardzero", "flush", "traps")]


def cpu_variants(target):
    """The variants this CPU must offer, from the operating system's flags."""
    if target in OLDER_CPUS:
        return OLDER_CPUS[target][1]
    if target not in ("native", "win32", "i686"):
        return "blocked,reference"
    flags = set()
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("flags"):
            flags = set(line.split(":", 1)[1].split())
            break
    names = [v for v in ("avx", "sse2") if v in flags]
    if target == "native" and "avx512f" in flags:  # 64-bit builds only
        names.insert(0, "avx512")
    return ",".join(names + ["blocked", "reference"])


class Target:
    """What one target's jobs share: its stand-in host build (none for the
    CPUs checked through the table only) and how to run there."""

    def __init__(self, name, build=None):
        self.name = name
        self.build = Path(build).resolve() if build else None
        self.arch = "aarch64" if name == "aarch64" else "x86"
        self.objdump = {"aarch64": "aarch64-linux-gnu-objdump",
                        "win32": "i686-w64-mingw32-objdump"}.get(name, "objdump")
        self.runner = self.wine_session = None
        if name in CROSS:
            triple, qemu, self.arch = CROSS[name]
            sysroot = Path("/usr") / triple
            self.emulator = ([qemu, "-L", str(sysroot)] if qemu else
                             [str(sysroot / "lib" / "ld-linux.so.2"), "--library-path",
                              str(sysroot / "lib")])
            self.runner_cxx, self.objdump = f"{triple}-g++", f"{triple}-objdump"
            self.suffix, self.exe = None, ""
        elif name == "win32":
            self.plugins = self.build / "plugins"
            self.runner = self.plugins / "gateway_runner.exe"
            self.suffix, self.exe = ".mexw32", ".exe"
            self.emulator = [str(ROOT / "cmake" / "wine-run.sh")]
            self.link = ["-shared", "-static-libgcc", "-static-libstdc++", "-static",
                         str(self.plugins / "libmex.dll"), str(self.plugins / "libmx.dll"),
                         str(ROOT / "cmake" / "mexFunction.def")]
            self.runner_cxx = "i686-w64-mingw32-g++"
        else:
            self.plugins = self.build / "plugins"
            self.runner = self.build / "tests" / "gateway_runner"
            self.suffix, self.exe = ".mexa64", ""
            self.emulator = (["qemu-aarch64", "-L", "/usr/aarch64-linux-gnu"]
                             if name == "aarch64" else [])
            if name in OLDER_CPUS:
                self.emulator = ["qemu-x86_64", "-cpu", OLDER_CPUS[name][0]]
            self.link = ["-shared", f"-L{self.plugins}", "-lmex", "-lmx",
                         f"-Wl,-rpath,{self.plugins}",
                         f"-Wl,--version-script={ROOT / 'cmake' / 'mexFunction.map'}"]
            self.runner_cxx = "aarch64-linux-gnu-g++" if name == "aarch64" else "g++"
        self.variant_main = None
        self.expected_variants = cpu_variants(name)

    def missing(self):
        """What this machine lacks to run the target's jobs, or None."""
        tools = [self.runner_cxx, self.objdump] + self.emulator[:1]
        lack = [t for t in tools if not shutil.which(t) and not Path(t).exists()]
        return ", ".join(lack) if lack else None

    def prepare(self, work):
        """Compiles the variant runner's main once; every job links it to its core."""
        if self.runner is not None and not self.runner.exists():
            raise Failure(f"{self.runner} is missing: build {self.build} first")
        obj = work / f"variant_table_runner.{self.name}.o"
        run([self.runner_cxx, "-std=c++17", "-O1", "-c", f"-I{ROOT / 'core'}",
             f"-I{ROOT / 'tests'}", str(ROOT / "tests" / "variant_table_runner.cpp"),
             "-o", str(obj)])
        self.variant_main = obj
        if self.name == "win32":
            self.start_wine()

    def start_wine(self):
        """A wine session for the jobs' runs, held by a command prompt that
        reads our pipe and so ends with this script. The processes that wine
        starts with a session inherit the output of the run that starts it,
        and that run would wait for them: seconds after each run, when no
        session outlives it."""
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wine_session = subprocess.Popen(self.emulator + ["cmd"], stdin=subprocess.PIPE,
                                             **quiet)
        subprocess.run(self.emulator + [str(self.runner)], stdin=subprocess.DEVNULL, **quiet)

    def finish(self):
        if self.wine_session is not None:
            self.wine_session.stdin.close()
            self.wine_session.wait(timeout=60)

    def host_path(self, path):
        """path as the target's programs name it."""
        return "Z:" + str(path).replace("/", "\\") if self.name == "win32" else str(path)

    def same_file(self, loaded, path):
        if self.name == "win32":
            return loaded.lower() == self.host_path(path).lower()
        return Path(loaded).resolve() == Path(path).resolve()


def loaded_files(output):
    return [l[len("loaded "):].strip() for l in output.splitlines() if l.startswith("loaded ")]


def job_dir(work, name):
    return work / re.sub(r"[^A-Za-z0-9]+", "_", name).strip("_")


def compile_unit(cxx, flags, source, obj, includes, extra=()):
    return run(cxx.split() + flags.split() + ["-fPIC", "-c", str(source), "-o", str(obj)]
               + [f"-I{d}" for d in includes] + list(extra), check=False)


# The core's objects by compiler and flags, compiled once: jobs that differ
# only in the CPU they run on or in how they link share them.
CORE_BUILDS = {}
CORE_BUILDS_LOCK = threading.Lock()


def core_objects(cxx, flags, out):
    with CORE_BUILDS_LOCK:
        build = CORE_BUILDS.setdefault((cxx, flags), {"lock": threading.Lock(), "done": False})
    with build["lock"]:
        if not build["done"]:
            build["objects"], build["error"] = [], None
            for source in CORE:
                obj = out / (source.stem + ".o")
                r = compile_unit(cxx, flags, source, obj, [ROOT / "core"])
                if r.returncode != 0:
                    build["error"] = f"{source.name} does not compile:\n{r.stderr[-3000:]}"
                    break
                build["objects"].append(obj)
            build["done"] = True
    if build["error"]:
        raise Failure(build["error"])
    return build["objects"]


def link_plugin(cxx, flags, gateway, objects, plugin, link):
    run(cxx.split() + flags.split() + [str(gateway)] + [str(o) for o in objects]
        + ["-o", str(plugin)] + link)


def fused_instructions(target, objects):
    found = []
    for obj in objects:
        text = run([target.objdump, "-d", str(obj)]).stdout
        found += [f"{obj.name}: {l.strip()}" for l in text.splitlines()
                  if FUSED[target.arch].search(l.split("<")[0])]
    return found


SHIPPED = CORE + sorted((ROOT / "mex").glob("*.cpp"))
FUNCTIONS = ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl")


def is_vector_by_value(type_):
    """A parameter's type as clang's JSON dump gives it: a vector, not a
    reference or pointer to one, whatever typedef names it."""
    spelled = type_.get("qualType", "")
    plain = type_.get("desugaredQualType", spelled)
    if "&" in spelled or "*" in spelled:
        return False
    return "__vector_size__" in plain or re.search(r"\b__m(128|256)[di]?\b", plain) is not None


def by_value_vectors(cxx, flags, source):
    """Functions and members of ours with more than three vector parameters
    by value, which 32-bit Visual C++ refuses (error C2719)."""
    dump = run(cxx.split() + flags.split() + ["-fsyntax-only", "-Xclang", "-ast-dump=json",
                                             "-Xclang", "-ast-dump-filter=halfmex", str(source),
                                             f"-I{ROOT / 'core'}", f"-I{ROOT / 'mex'}",
                                             f"-I{ROOT / 'host'}"]).stdout
    decoder, at, found = json.JSONDecoder(), 0, []
    while True:  # one JSON document per declaration that the filter matches
        while at < len(dump) and dump[at] != "{":
            at += 1
        if at >= len(dump):
            break
        node, at = decoder.raw_decode(dump, at)
        stack = [node]
        while stack:
            n = stack.pop()
            inner = n.get("inner", [])
            if n.get("kind") in FUNCTIONS:
                vectors = sum(1 for c in inner
                              if c.get("kind") == "ParmVarDecl" and is_vector_by_value(c["type"]))
                if vectors > 3:
                    found.append(f"{source.name}: {n.get('name')} {n['type'].get('qualType')}")
            stack.extend(c for c in inner if isinstance(c, dict))
    return sorted(set(found))


def compiles(cxx, flags, msvc_rules):
    problems = []
    for source in SHIPPED:
        r = run(cxx.split() + flags.split() + ["-fsyntax-only", str(source), f"-I{ROOT / 'core'}",
                                               f"-I{ROOT / 'mex'}", f"-I{ROOT / 'host'}"],
                check=False)
        if r.returncode != 0:
            problems.append(f"{source.name}:\n{r.stderr[-2000:]}")
        elif msvc_rules:
            problems += [f"more than three vectors by value: {f}"
                         for f in by_value_vectors(cxx, flags, source)]
    if problems:
        raise Failure("\n".join(problems))
    return f"{len(SHIPPED)} sources compile" + (", three vectors by value at most" if msvc_rules else "")


def prologue_first():
    """Every core source takes the numeric rules first."""
    late = []
    for f in CORE:
        includes = re.findall(r'^#include\s+[<"]([^>"]+)', f.read_text(), re.M)
        if not includes or includes[0] != "strict_fp.hpp":
            late.append(f.name)
    if late:
        raise Failure("these do not include strict_fp.hpp first: " + ", ".join(late))
    return "every core source includes strict_fp.hpp first"


def run_job(job, targets, work, octave_flags):
    name, target_name, cxx, flags, outcome = job[:5]
    link_flags = flags + (" " + job[5] if len(job) > 5 else "")
    target = targets[target_name]
    out = job_dir(work, name)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    host = ROOT / "host"

    if outcome.startswith("compiles"):
        return compiles(cxx, flags, outcome == "compiles:msvc")
    if outcome.startswith("refuse:"):
        sources = [ROOT / "mex" / "halfpack.cpp"]
        if not outcome.startswith("refuse:gateway:"):
            sources.insert(0, CORE[0])
            message = outcome[len("refuse:"):]
        else:
            message = outcome[len("refuse:gateway:"):]
        for source in sources:
            r = compile_unit(cxx, flags, source, out / "x.o", [ROOT / "core", ROOT / "mex", host])
            if r.returncode == 0:
                raise Failure(f"{source.name} compiled; expected the error \"{message}\"")
            if message not in r.stderr:
                raise Failure(f"{source.name}: expected \"{message}\", got:\n{r.stderr[-2000:]}")
        return f"refused at compile time: \"{message}\""

    objects = core_objects(cxx, flags, out)
    fused = fused_instructions(target, objects)
    if fused:
        raise Failure("fused multiply-adds in the object code:\n  " + "\n  ".join(fused[:10]))

    note = []
    if target.runner is not None:
        note.append(gateway_table(target, cxx, flags, link_flags, objects, out,
                                  outcome == "table:crtfastmath"))

    runner = out / ("variant_table_runner" + target.exe)
    link = [str(target.variant_main)] + [str(o) for o in objects] + ["-o", str(runner)]
    if target.name == "win32":
        link += ["-static"]
    run([target.runner_cxx] + link)
    summaries, failures, firsts, absent = [], [], [], []
    for modes in MODE_RUNS:
        variants = run(target.emulator + [str(runner), str(TABLE), target.expected_variants]
                       + modes, check=False)
        lines = variants.stdout.strip().splitlines() or ["no output"]
        summaries.append(lines[-1])
        if variants.returncode != 0:
            failures.append(f"variant table, {' '.join(modes)} (exit {variants.returncode}):\n"
                            + "\n".join(lines if len(lines) <= 8 else lines[:6] + ["..."] + lines[-1:])
                            + variants.stderr[-500:])
        elif modes[0] == "--first":
            (absent if lines[-1].endswith("not on this architecture") else firsts).append(modes[1])
    if failures:
        raise Failure("\n".join(failures))
    note.append(summaries[0])
    note.append("first call in " + ", ".join(firsts) + " too"
                + (f" ({', '.join(absent)}: none here)" if absent else ""))
    note = "; ".join(note)
    if octave_flags is not None and target_name == "native":
        octave_plugins(cxx, flags, link_flags, objects, out, octave_flags)
        note += "; Octave plug-ins built"
    return note


def gateway_table(target, cxx, flags, link_flags, objects, out, flushes_at_load):
    """The job's own plug-ins, by full path, in the target's stand-in host,
    which must be in the floating-point mode it started in after loading and
    calling them; with flushes_at_load, loading them must have changed it."""
    plugins = []
    for g in GATEWAYS:
        obj = out / (g + ".o")
        r = compile_unit(cxx, flags, ROOT / "mex" / f"{g}.cpp", obj,
                         [ROOT / "core", ROOT / "mex", ROOT / "host"])
        if r.returncode != 0:
            raise Failure(f"mex/{g}.cpp does not compile:\n{r.stderr[-3000:]}")
        plugin = out / (g + target.suffix)
        link_plugin(cxx, link_flags, obj, objects, plugin, target.link)
        plugins.append(plugin)
    gateway = run(target.emulator + [str(target.runner)] + [target.host_path(p) for p in plugins]
                  + [str(TABLE) if target.name != "win32" else target.host_path(TABLE)],
                  cwd=out, check=False)
    loaded = loaded_files(gateway.stdout)
    if len(loaded) != 2 or not all(target.same_file(l, p) for l, p in zip(loaded, plugins)):
        raise Failure(f"the runner did not load this job's plug-ins {[str(p) for p in plugins]}:\n"
                      f"{gateway.stdout[-2000:]}{gateway.stderr[-1000:]}")
    if gateway.returncode != 0:
        raise Failure(f"gateway table through the plug-ins:\n{gateway.stdout[-3000:]}"
                      f"{gateway.stderr[-1000:]}")
    modes = re.search(r"^host mode (\w+) before loading, (\w+) after loading, (\w+) after the calls$",
                      gateway.stdout, re.M)
    if not modes:
        raise Failure(f"the runner did not say the host's mode:\n{gateway.stdout[-2000:]}")
    if flushes_at_load and modes[1] == modes[2]:
        raise Failure(f"loading the plug-ins left the host's mode {modes[1]} as it was: "
                      "crtfastmath.o is not in them, and the check of the mode cannot fail")
    summary = gateway.stdout.strip().splitlines()[-1:] or ["no output"]
    mode = (f"host mode {modes[1]}, {modes[2]} after loading, {modes[3]} after the calls"
            if modes[1] != modes[2] else f"host mode {modes[1]} throughout")
    return f"gateway table {summary[0]}, {mode} (loaded {', '.join(loaded)})"


def wrong_plugins(target, folder, work):
    """The runner handed plug-ins that are not the ones of the stand-in
    host's build but have their names, by bare name as a user types them
    (halfpack's file holding halfmul and the other way round): it must load
    these, not the build's own next to the runner, and fail."""
    control = work / f"wrong_plug_ins_{target.name}"
    shutil.rmtree(control, ignore_errors=True)
    control.mkdir(parents=True)
    names = [g + target.suffix for g in GATEWAYS]
    shutil.copy(folder / names[1], control / names[0])
    shutil.copy(folder / names[0], control / names[1])
    r = run(target.emulator + [str(target.runner)] + names, cwd=control, check=False)
    loaded = loaded_files(r.stdout)
    if len(loaded) != 2 or not all(target.same_file(l, control / n)
                                   for l, n in zip(loaded, names)):
        raise Failure(f"the runner loaded {loaded or 'nothing'}, not the files handed to it in "
                      f"{control}:\n{r.stdout[-2000:]}{r.stderr[-500:]}")
    if r.returncode == 0:
        raise Failure(f"the runner passed with halfpack and halfmul swapped:\n{r.stdout[-2000:]}")
    return f"swapped plug-ins loaded from {control.name} and failed ({r.stdout.strip().splitlines()[-1]})"


def octave_plugins(cxx, flags, link_flags, objects, out, octave_flags):
    """The same core objects with gateways against Octave's own mex.h."""
    inc, ldflags = octave_flags
    folder = out / "octave"
    folder.mkdir()
    for g in GATEWAYS:
        obj = folder / (g + ".o")
        r = compile_unit(cxx, flags, ROOT / "mex" / f"{g}.cpp", obj, [ROOT / "core", ROOT / "mex"],
                         inc)
        if r.returncode != 0:
            raise Failure(f"mex/{g}.cpp against Octave's mex.h:\n{r.stderr[-3000:]}")
        link_plugin(cxx, link_flags, obj, objects, folder / (g + ".mex"), ldflags)


OCTAVE_CHECK = r"""
folders = strsplit(getenv('HALFMEX_JOBS'), pathsep);
names = strsplit(getenv('HALFMEX_JOB_NAMES'), pathsep);
%% Last, plug-ins that must fail: halfpack's file holds halfmul and the
%% other way round.
folders{end + 1} = getenv('HALFMEX_WRONG');
names{end + 1} = 'wrong plug-ins';
flusher = getenv('HALFMEX_FLUSHER');
addpath('%(matlab)s');
%% What the host's floating-point mode does to a few sums: subnormals kept,
%% and one that rounds differently in each rounding mode.
t = 3 * 2^-54;
mode = @() typecast([realmin / 2, (realmin / 2) * 0.5, (1 + t) - 1, (-1 - t) + 1], 'uint64');
start = mode();
failed = 0;
for k = 1:numel(folders)
  mustPass = k < numel(folders);
  addpath(folders{k});
  before = mode();
  what = '';
  try
    rand('state', k); S = rand(40); S = S + S'; x = rand(40, 1);
    ok = isequal(typecast(halfmul(halfpack(S), x), 'uint64'), ...
                 typecast(halfmul_reference(S, x), 'uint64'));
    kept = isequal(mode(), before);
    what = sprintf('exact %%d, host floating-point mode as it was %%d', ok, kept);
    passed = ok && kept;
  catch err
    passed = false;
    what = [err.identifier ': ' err.message];
  end
  %% The files that ran, which must be this job's.
  loaded = {which('halfpack'), which('halfmul')};
  own = strcmp(loaded, {fullfile(folders{k}, 'halfpack.mex'), fullfile(folders{k}, 'halfmul.mex')});
  if ~all(own)
    what = [what '; not its own plug-ins'];
  end
  passed = passed && all(own);
  if passed ~= mustPass
    failed = failed + 1;
    printf('FAILED %%s: %%s (loaded %%s, %%s)\n', names{k}, what, loaded{:});
  elseif mustPass
    printf('ok     %%s (loaded %%s, %%s)\n', names{k}, loaded{:});
  else
    printf('ok     %%s failed as they must: %%s (loaded %%s, %%s)\n', names{k}, what, loaded{:});
  end
  clear halfpack halfmul
  rmpath(folders{k});
end
atStart = isequal(mode(), start);
failed = failed + ~atStart;
printf('%%d jobs in Octave, %%d failed, host mode as at the start %%d\n', numel(folders) - 1, ...
       failed, atStart);
%% Last, as it changes the process for good: someone else's plug-in that
%% switches the host to flush-to-zero when it loads, as code linked with
%% -ffast-math does, then the first job's halfmul in that host.
if ~isempty(flusher)
  addpath(flusher);
  flushhost();
  flushes = (realmin / 2) == 0;
  rmpath(flusher);
  addpath(folders{1});
  try
    y = halfmul(2^-1000, 2^-40);
    exact = typecast(y, 'uint64') == uint64(17179869184);  %% 2^-1040, subnormal
    left = ((realmin / 2) == 0) == flushes;
    printf('in a host that flushes to zero (%%d): halfmul exact %%d, host mode left as it was %%d\n', ...
           flushes, exact, left);
    failed = failed + ~(exact && left && flushes);
  catch err
    failed = failed + 1;
    printf('FAILED in a flushing host: %%s: %%s\n', err.identifier, err.message);
  end
end
exit(failed ~= 0);
"""

# Someone else's plug-in: it does nothing but what crtfastmath.o does when
# it loads.
FLUSHER = r"""
#include <xmmintrin.h>
#include "mex.h"
__attribute__((constructor)) static void flushToZero() { _mm_setcsr(_mm_getcsr() | 0x8040); }
void mexFunction(int, mxArray**, int, const mxArray**) {}
"""


def octave_flusher(work, octave_flags):
    inc, ldflags = octave_flags
    folder = work / "octave_flusher"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    (folder / "flushhost.cpp").write_text(FLUSHER)
    run(["g++", "-O2", "-fPIC", "-shared", str(folder / "flushhost.cpp"), "-o",
         str(folder / "flushhost.mex")] + inc + ldflags)
    return folder


def octave_wrong(work, folder):
    """One job's Octave plug-ins, halfpack's file holding halfmul and the
    other way round."""
    wrong = work / "octave_wrong_plug_ins"
    shutil.rmtree(wrong, ignore_errors=True)
    wrong.mkdir(parents=True)
    shutil.copy(folder / "halfmul.mex", wrong / "halfpack.mex")
    shutil.copy(folder / "halfpack.mex", wrong / "halfmul.mex")
    return wrong


def octave_check(jobs_done, flusher, wrong):
    folders = [str(p) for _, p in jobs_done]
    env = dict(os.environ, HALFMEX_JOBS=os.pathsep.join(folders),
               HALFMEX_JOB_NAMES=os.pathsep.join(n for n, _ in jobs_done),
               HALFMEX_FLUSHER=str(flusher or ""), HALFMEX_WRONG=str(wrong))
    script = OCTAVE_CHECK % {"matlab": ROOT / "matlab"}
    r = run(["octave-cli", "--norc", "--no-history", "--quiet", "--eval", script], env=env,
            check=False)
    print(r.stdout.strip())
    if r.returncode != 0 and r.stderr.strip():
        print(r.stderr.strip()[-2000:])
    return r.returncode == 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--work", required=True)
    ap.add_argument("--native", required=True)
    ap.add_argument("--win32")
    ap.add_argument("--aarch64")
    ap.add_argument("--octave", action="store_true", help="also check the plug-ins in Octave")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--only", metavar="REGEX", help="only the jobs whose names match")
    args = ap.parse_args()
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)

    targets = {"native": Target("native", args.native)}
    if shutil.which("qemu-x86_64"):
        for name in OLDER_CPUS:
            targets[name] = Target(name, args.native)
    if args.win32:
        targets["win32"] = Target("win32", args.win32)
    if args.aarch64:
        targets["aarch64"] = Target("aarch64", args.aarch64)
    unavailable = {}
    for name in CROSS:
        t = Target(name)
        lack = t.missing()
        if lack:
            unavailable[name] = lack
        else:
            targets[name] = t
    try:
        with futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for f in [pool.submit(t.prepare, work) for t in targets.values()]:
                f.result()
        return run_jobs(args, work, targets, unavailable)
    finally:
        for t in targets.values():
            t.finish()


def run_jobs(args, work, targets, unavailable):
    octave_flags = None
    if args.octave:
        inc = run(["mkoctfile", "-p", "INCFLAGS"]).stdout.split()
        ld = run(["mkoctfile", "-p", "DL_LDFLAGS"]).stdout.split()
        octave_flags = (inc, ld)

    chosen = [j for j in JOBS if not args.only or re.search(args.only, j[0])]
    jobs = [j for j in chosen if j[1] in targets]
    failed = checks = 0
    try:
        checks += 1
        print(f"ok     prologue: {prologue_first()}")
    except Failure as e:
        failed += 1
        print(f"FAILED prologue: {e}")
    octave_jobs = []
    with futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = {pool.submit(run_job, j, targets, work, octave_flags): j for j in jobs}
        for f in futures.as_completed(results):
            job = results[f]
            checks += 1
            try:
                note = f.result()
                print(f"ok     {job[0]}: {note}")
                if job[4].startswith("table"):
                    if octave_flags is not None and job[1] == "native":
                        octave_jobs.append((job[0], job_dir(work, job[0]) / "octave"))
            except Failure as e:
                failed += 1
                print(f"FAILED {job[0]}: {e}")
    # The check of the check: each stand-in host's runner, handed plug-ins
    # that must fail, fails. Any job's plug-ins do, passed or not.
    gateway_jobs = {}
    for j in jobs:
        folder, t = job_dir(work, j[0]), targets[j[1]]
        if t.runner is not None and j[4].startswith("table") and all(
                (folder / (g + t.suffix)).exists() for g in GATEWAYS):
            gateway_jobs.setdefault(j[1], folder)
    for name, folder in sorted(gateway_jobs.items()):
        checks += 1
        try:
            print(f"ok     wrong plug-ins, {name}: {wrong_plugins(targets[name], folder, work)}")
        except Failure as e:
            failed += 1
            print(f"FAILED wrong plug-ins, {name}: {e}")
    skipped = [j[0] for j in chosen if j[1] not in targets]
    if octave_jobs:
        checks += 1
        jobs_done = sorted(octave_jobs)
        if not octave_check(jobs_done, octave_flusher(work, octave_flags),
                            octave_wrong(work, jobs_done[0][1])):
            failed += 1
    for name, lack in sorted(unavailable.items()):
        print(f"skipped {name}: no {lack} here")
    print(f"{checks - failed} passed, {failed} failed"
          + (f", {len(skipped)} skipped (no build or tools for their target)" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
