#!/usr/bin/env python3
"""Builds the shipped sources (core/ and mex/) the way users' build commands
do, with none of the project's own protective flags, and checks every build
against tests/data/result_table.txt: through the plug-ins in the stand-in
host (gateway_runner), through every variant of the core
(variant_table_runner), and in Octave, where loading and calling the
plug-ins must leave the host's floating-point state as it was. Builds with
flags that cannot be exact must stop at compile time with our message.

    as_shipped.py --work DIR --native BUILD [--win32 BUILD] [--aarch64 BUILD] [--octave]

Each BUILD is a CMake build of this project for that target (its stand-in
host and gateway_runner are shared by every job of the target).
"""
import argparse
import concurrent.futures as futures
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "data" / "result_table.txt"
CORE = sorted((ROOT / "core").glob("*.cpp"))
GATEWAYS = ("halfpack", "halfmul")

# A fused multiply-add in the object code means a product was not rounded
# before its add.
FUSED = {
    "x86": re.compile(r"\bv?f(n?m(add|sub))\w*(pd|sd|ps|ss)\b"),
    "aarch64": re.compile(r"\b(f(n?m(add|sub))|fml[as])\b"),
}

REFUSED_FAST = "-ffast-math or -Ofast reorders sums"
REFUSED_ASSOC = "-fassociative-math or -funsafe-math-optimizations reorders sums"
REFUSED_UNWIND = "makes the host abort on the first error"

STRICT = "-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror"
OLD = "-std=c++03 -pedantic-errors -Wno-long-long -Wall -Werror"
# Clang as Visual C++ 2010 sees the sources, with stand-ins for that
# compiler's standard headers (tests/msvc_headers).
MSVC = ("-fms-compatibility -fms-compatibility-version=16.00 -fms-extensions -std=c++03 "
        "-Wall -Werror -nostdinc++ -isystem " + str(ROOT / "tests" / "msvc_headers"))

# name, target, compiler, flags, outcome: "table" (exact results), "table:flushes"
# (exact, but loading its plug-ins switches the host to flush-to-zero, as
# clang links crtfastmath.o; in Octave it is loaded last, before a check
# that another plug-in stays exact in such a host), "refuse:<message>"
# (the build stops with that message; "refuse:gateway:<message>": the gateways
# alone), "compiles" (every
# shipped source compiles without a warning) or "compiles:msvc" (and keeps
# the rules of 32-bit Visual C++ that no flag of clang checks).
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
    ("clang -O2 -funsafe-math-optimizations", "native", "clang++",
     "-O2 -funsafe-math-optimizations", "table:flushes"),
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
    ("i686 mingw -O2, no SSE2 flags", "win32", "i686-w64-mingw32-g++", "-O2", "table"),
    ("gcc -O2 on a CPU without AVX (qemu Nehalem)", "nehalem", "g++", "-O2", "table"),
    ("gcc -O2 on a CPU with AVX but no AVX2 (qemu SandyBridge)", "sandybridge", "g++", "-O2",
     "table"),
]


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


def cpu_variants(target):
    """The variants this CPU must offer, from the operating system's flags."""
    if target == "aarch64":
        return "blocked,reference"
    if target in OLDER_CPUS:
        return OLDER_CPUS[target][1]
    flags = set()
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("flags"):
            flags = set(line.split(":", 1)[1].split())
            break
    names = [v for v in ("avx", "sse2") if v in flags]
    return ",".join(names + ["blocked", "reference"])


class Target:
    """What one target's jobs share: its stand-in host build and how to run there."""

    def __init__(self, name, build):
        self.name, self.build = name, Path(build).resolve()
        self.arch = "aarch64" if name == "aarch64" else "x86"
        self.plugins = self.build / "plugins"
        if name == "win32":
            self.runner = self.plugins / "gateway_runner.exe"
            self.suffix, self.exe = ".mexw32", ".exe"
            self.emulator = [str(ROOT / "cmake" / "wine-run.sh")]
            self.link = ["-shared", "-static-libgcc", "-static-libstdc++", "-static",
                         str(self.plugins / "libmex.dll"), str(self.plugins / "libmx.dll"),
                         str(ROOT / "cmake" / "mexFunction.def")]
            self.runner_cxx = "i686-w64-mingw32-g++"
        else:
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

    def prepare(self, work):
        """Compiles the variant runner's main once; every job links it to its core."""
        if not self.runner.exists():
            raise Failure(f"{self.runner} is missing: build {self.build} first")
        obj = work / f"variant_table_runner.{self.name}.o"
        run([self.runner_cxx, "-std=c++17", "-O1", "-c", f"-I{ROOT / 'core'}",
             f"-I{ROOT / 'tests'}", str(ROOT / "tests" / "variant_table_runner.cpp"),
             "-o", str(obj)])
        self.variant_main = obj


def job_dir(work, name):
    return work / re.sub(r"[^A-Za-z0-9]+", "_", name).strip("_")


def compile_unit(cxx, flags, source, obj, includes, extra=()):
    return run(cxx.split() + flags.split() + ["-fPIC", "-c", str(source), "-o", str(obj)]
               + [f"-I{d}" for d in includes] + list(extra), check=False)


def link_plugin(cxx, flags, gateway, objects, plugin, link):
    run(cxx.split() + flags.split() + [str(gateway)] + [str(o) for o in objects]
        + ["-o", str(plugin)] + link)


def fused_instructions(target, objects):
    tool = "aarch64-linux-gnu-objdump" if target.arch == "aarch64" else "objdump"
    if target.name == "win32":
        tool = "i686-w64-mingw32-objdump"
    found = []
    for obj in objects:
        text = run([tool, "-d", str(obj)]).stdout
        found += [f"{obj.name}: {l.strip()}" for l in text.splitlines()
                  if FUSED[target.arch].search(l)]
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
    name, target_name, cxx, flags, outcome = job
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

    objects = []
    for source in CORE:
        obj = out / (source.stem + ".o")
        r = compile_unit(cxx, flags, source, obj, [ROOT / "core"])
        if r.returncode != 0:
            raise Failure(f"{source.name} does not compile:\n{r.stderr[-3000:]}")
        objects.append(obj)
    fused = fused_instructions(target, objects)
    if fused:
        raise Failure("fused multiply-adds in the object code:\n  " + "\n  ".join(fused[:10]))

    plugins = []
    for g in GATEWAYS:
        obj = out / (g + ".o")
        r = compile_unit(cxx, flags, ROOT / "mex" / f"{g}.cpp", obj,
                         [ROOT / "core", ROOT / "mex", host])
        if r.returncode != 0:
            raise Failure(f"mex/{g}.cpp does not compile:\n{r.stderr[-3000:]}")
        plugin = out / (g + target.suffix)
        link_plugin(cxx, flags, obj, objects, plugin, target.link)
        plugins.append(plugin)

    gateway = run(target.emulator + [str(target.runner), plugins[0].name, plugins[1].name,
                                      str(TABLE)], cwd=out, check=False)
    summary = gateway.stdout.strip().splitlines()[-1:] or ["no output"]
    if gateway.returncode != 0:
        raise Failure(f"gateway table through the plug-ins:\n{gateway.stdout[-3000:]}{gateway.stderr[-1000:]}")

    runner = out / ("variant_table_runner" + target.exe)
    link = [str(target.variant_main)] + [str(o) for o in objects] + ["-o", str(runner)]
    if target.name == "win32":
        link += ["-static"]
    run([target.runner_cxx] + link)
    variants = run(target.emulator + [str(runner), str(TABLE), target.expected_variants],
                   check=False)
    if variants.returncode != 0:
        raise Failure(f"variant table:\n{variants.stdout[-3000:]}{variants.stderr[-1000:]}")

    note = f"gateway table {summary[0]}; {variants.stdout.strip().splitlines()[-1]}"
    if octave_flags is not None and target_name == "native":
        octave_plugins(cxx, flags, objects, out, octave_flags)
        note += "; Octave plug-ins built"
    return note


def octave_plugins(cxx, flags, objects, out, octave_flags):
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
        link_plugin(cxx, flags, obj, objects, folder / (g + ".mex"), ldflags)


OCTAVE_CHECK = r"""
folders = strsplit(getenv('HALFMEX_JOBS'), pathsep);
names = strsplit(getenv('HALFMEX_JOB_NAMES'), pathsep);
flusher = getenv('HALFMEX_FLUSHER');
addpath('%(matlab)s');
sub = realmin / 2;
failed = 0;
for k = 1:numel(folders)
  addpath(folders{k});
  try
    [~, ~, ext] = fileparts(which('halfmul'));
    if ~strcmp(ext, '.mex')
      error('halfmex:check', 'the compiled halfmul is not the one on the path');
    end
    rand('state', k); S = rand(40); S = S + S'; x = rand(40, 1);
    ok = isequal(typecast(halfmul(halfpack(S), x), 'uint64'), ...
                 typecast(halfmul_reference(S, x), 'uint64'));
    still = (realmin / 2) == sub && sub > 0 && (sub * 0.5) > 0;
    if ~ok || ~still
      failed = failed + 1;
      printf('FAILED %%s: exact %%d, subnormals kept %%d\n', names{k}, ok, still);
    end
  catch err
    failed = failed + 1;
    printf('FAILED %%s: %%s: %%s\n', names{k}, err.identifier, err.message);
  end
  clear halfpack halfmul
  rmpath(folders{k});
end
printf('%%d jobs in Octave, %%d failed\n', numel(folders), failed);
%% Last, as it changes the process for good: a plug-in that switches the host
%% to flush-to-zero when it loads, then the first job's halfmul in that host.
if ~isempty(flusher)
  addpath(flusher);
  halfmul(1, 1);
  flushes = (realmin / 2) == 0;
  clear halfpack halfmul
  rmpath(flusher);
  addpath(folders{1});
  try
    y = halfmul(2^-1000, 2^-40);
    exact = typecast(y, 'uint64') == uint64(17179869184);  %% 2^-1040, subnormal
    left = ((realmin / 2) == 0) == flushes;
    what = {'keeps subnormals in', 'switches to flush-to-zero'};
    printf('after a plug-in that %%s the host: halfmul exact %%d, host mode left as it was %%d\n', ...
           what{flushes + 1}, exact, left);
    failed = failed + ~(exact && left);
  catch err
    failed = failed + 1;
    printf('FAILED in a flushing host: %%s: %%s\n', err.identifier, err.message);
  end
end
exit(failed ~= 0);
"""


def octave_check(jobs_done, flusher):
    folders = [str(p) for _, p in jobs_done]
    env = dict(os.environ, HALFMEX_JOBS=os.pathsep.join(folders),
               HALFMEX_JOB_NAMES=os.pathsep.join(n for n, _ in jobs_done),
               HALFMEX_FLUSHER=str(flusher or ""))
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
    for t in targets.values():
        t.prepare(work)
    octave_flags = None
    if args.octave:
        inc = run(["mkoctfile", "-p", "INCFLAGS"]).stdout.split()
        ld = run(["mkoctfile", "-p", "DL_LDFLAGS"]).stdout.split()
        octave_flags = (inc, ld)

    jobs = [j for j in JOBS if j[1] in targets]
    failed = 0
    try:
        print(f"ok     prologue: {prologue_first()}")
    except Failure as e:
        failed += 1
        print(f"FAILED prologue: {e}")
    octave_jobs, flusher = [], None
    with futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = {pool.submit(run_job, j, targets, work, octave_flags): j for j in jobs}
        for f in futures.as_completed(results):
            job = results[f]
            try:
                note = f.result()
                print(f"ok     {job[0]}: {note}")
                if octave_flags is not None and job[1] == "native" and job[4].startswith("table"):
                    folder = job_dir(work, job[0]) / "octave"
                    if job[4] == "table:flushes":
                        flusher = folder
                    else:
                        octave_jobs.append((job[0], folder))
            except Failure as e:
                failed += 1
                print(f"FAILED {job[0]}: {e}")
    skipped = [j[0] for j in JOBS if j[1] not in targets]
    if octave_jobs and not octave_check(sorted(octave_jobs), flusher):
        failed += 1
    print(f"{len(jobs) + 1 - failed} passed, {failed} failed"
          + (f", {len(skipped)} skipped (no build for their target)" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
