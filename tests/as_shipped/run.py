#!/usr/bin/env python3
"""Builds the shipped sources (core/ and mex/) the way users' build commands
do, with none of the project's own protective flags, and checks every build
against tests/data/result_table.txt: through the job's own plug-ins, loaded
by full path, in the stand-in host (gateway_runner), through every variant
of the core (variant_table_runner, with the caller in each rounding mode,
flushing subnormals and with traps on, x87's too on x86, both before and
after a first call in round-to-nearest), and in Octave; in both hosts
loading and calling the plug-ins must leave the host's floating-point state
as it was, and swapped plug-ins must fail. The objects must hold no fused
multiply-add, nor on x86 any x87 instruction. Some jobs build by a tool's
own route instead: CMake with the core as a subproject (tests/consumer),
or mkoctfile, whose plug-ins run the host-level tests in Octave. Builds
with flags that cannot be exact must stop at compile time with our
message.

    as_shipped/run.py --work DIR --native BUILD [--win32 BUILD] [--aarch64 BUILD] [--octave]
                  [--jobs N] [--only REGEX] [--skip-missing]
    as_shipped/run.py --list

Each BUILD is a CMake build of this project for that target (its stand-in
host and gateway_runner are shared by every job of the target). The other
CPUs (i686, ppc64le, s390x, riscv64, armhf) need no build of ours: their
jobs check the core against the table only, under qemu-user (i686 runs
here, through its own loader). A job whose target has no build given or
whose tools (cross compiler, qemu) are missing fails, unless --skip-missing
makes it a skip.
"""
import argparse
import concurrent.futures as futures
import os
import re
import shutil
import sys
from pathlib import Path

import builds
from builds import check_instructions, compile_unit, compiles, core_objects, link_plugin, \
    prologue_first
from jobs import JOBS, Outcome
from octave import mkoctfile_plugins, native_plugins, octave_check, octave_flusher, \
    octave_host_tests, octave_plugins, octave_refused, octave_wrong
from shell import CORE, GATEWAY_INCLUDES, GATEWAYS, HOST, ROOT, TABLE, Failure, run
from targets import CROSS, OLDER_CPUS, Target, job_dir, loaded_files, mode_runs


def run_job(job, targets, work, octave_flags):
    cxx, flags, outcome = job.cxx, job.flags, job.outcome
    link_flags = " ".join(f for f in (flags, job.link_flags) if f)
    target = targets[job.target]
    out = job_dir(work, job.name)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)

    if outcome in (Outcome.COMPILES, Outcome.COMPILES_MSVC):
        return compiles(cxx, flags, outcome == Outcome.COMPILES_MSVC)
    if outcome == Outcome.CMAKE_CONSUMER:
        return cmake_consumer(target, flags, out)
    if outcome == Outcome.MKOCTFILE:
        if octave_flags is None:
            return "not run (no --octave)"
        check_instructions(target, mkoctfile_plugins(cxx, flags, out / "octave"))
        return octave_host_tests(out / "octave")
    if outcome in (Outcome.REFUSED, Outcome.REFUSED_GATEWAY):
        message = job.message
        sources = [ROOT / "mex" / "halfpack.cpp"]
        if outcome == Outcome.REFUSED:
            sources.insert(0, CORE[0])
        for source in sources:
            r = compile_unit(cxx, flags, source, out / "x.o", GATEWAY_INCLUDES + [HOST])
            if r.returncode == 0:
                raise Failure(f"{source.name} compiled; expected the error \"{message}\"")
            if message not in r.stderr:
                raise Failure(f"{source.name}: expected \"{message}\", got:\n{r.stderr[-2000:]}")
        return f"refused at compile time: \"{message}\""

    objects = core_objects(cxx, flags, out)
    check_instructions(target, objects)
    if outcome == Outcome.REFUSED_CPU:
        return refused_on_cpu(job, target, objects, out, octave_flags, work)

    note = []
    if target.runner is not None:
        note.append(gateway_table(target, cxx, flags, link_flags, objects, out, outcome))

    runner = out / ("variant_table_runner" + target.exe)
    link = [str(target.variant_main)] + [str(o) for o in objects] + ["-o", str(runner)]
    if target.name == "win32":
        link += ["-static"]
    run([target.runner_cxx] + link)
    summaries, failures, firsts, absent = [], [], [], []
    for modes in mode_runs(target, flags):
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
    if octave_flags is not None and job.target == "native":
        octave_plugins(cxx, flags, link_flags, objects, out, octave_flags)
        note += "; Octave plug-ins built"
        if job.native:
            native_plugins(cxx, flags, link_flags, objects, out, octave_flags, work)
            note += ", native functions too"
    return note


def job_plugins(target, cxx, flags, link_flags, objects, out):
    """The job's MEX plug-ins for the target's stand-in host, in out."""
    plugins = []
    for g in GATEWAYS:
        obj = out / (g + ".o")
        r = compile_unit(cxx, flags, ROOT / "mex" / f"{g}.cpp", obj,
                         GATEWAY_INCLUDES + [HOST])
        if r.returncode != 0:
            raise Failure(f"mex/{g}.cpp does not compile:\n{r.stderr[-3000:]}")
        check_instructions(target, [obj])
        plugin = out / (g + target.suffix)
        link_plugin(cxx, link_flags, obj, objects, plugin, target.link)
        plugins.append(plugin)
    return plugins


def refused_on_cpu(job, target, objects, out, octave_flags, work):
    """A build for a newer CPU on the target's, which lacks job.message:
    the core through the variant runner, the plug-ins in the stand-in host
    and, for a job with native set, in Octave, all under qemu."""
    lacked = job.message
    runner = out / "variant_table_runner"
    run([target.runner_cxx, str(target.variant_main)] + [str(o) for o in objects]
        + ["-o", str(runner)])
    notes = []
    for what, cmd in (("core", [str(runner), str(TABLE), "--lacks", lacked]),
                      ("plug-ins", [str(target.runner)]
                       + [str(p) for p in job_plugins(target, job.cxx, job.flags, job.flags,
                                                      objects, out)]
                       + ["--lacks", lacked])):
        r = run(target.emulator + cmd, cwd=out, check=False)
        lines = r.stdout.strip().splitlines() or ["no output"]
        if r.returncode != 0:
            raise Failure(f"{what} (exit {r.returncode}):\n{r.stdout[-2000:]}{r.stderr[-500:]}")
        notes.append(f"{what}: {lines[-1]}")
    if job.native and octave_flags is not None:
        notes.append("in Octave: " + octave_refused(job.cxx, job.flags, out / "octave", target,
                                                    lacked, work))
    return "; ".join(notes)


def cmake_consumer(target, cmake_args, out):
    """tests/consumer with the shipped sources as its subproject, configured
    with the target's toolchain file and cmake_args, and built by CMake: the
    core's objects scanned, and the program run (it checks the caller's
    floating-point state itself)."""
    build = out / "build"
    args = [f"-DHALFMEX_SOURCE_DIR={ROOT}", "-DCMAKE_EXE_LINKER_FLAGS=-static"]
    if target.toolchain:
        args.append(f"-DCMAKE_TOOLCHAIN_FILE={target.toolchain}")
    if builds.LAUNCHER:
        args.append("-DCMAKE_CXX_COMPILER_LAUNCHER=" + ";".join(builds.LAUNCHER))
    run(["cmake", "-S", str(ROOT / "tests" / "consumer"), "-B", str(build)] + args
        + cmake_args.split())
    run(["cmake", "--build", str(build)])
    objects = sorted(o for o in (build / "halfmex" / "core").glob("CMakeFiles/halfmex_core.dir/*")
                     if o.suffix in (".o", ".obj"))
    if not objects:
        raise Failure(f"no core objects in {build / 'halfmex' / 'core'}")
    check_instructions(target, objects)
    program = build / ("consumer" + target.exe)
    r = run(target.emulator + [target.host_path(program)], cwd=build, check=False)
    if r.returncode != 0:
        raise Failure(f"{program.name} (exit {r.returncode}):\n{r.stdout}{r.stderr[-2000:]}")
    return (f"{len(objects)} core objects built by CMake without an x87 or fused instruction; "
            f"{program.name} printed {r.stdout.strip()!r} with the caller's state kept")


def gateway_table(target, cxx, flags, link_flags, objects, out, outcome):
    """The job's own plug-ins, by full path, in the target's stand-in host,
    which must be in the floating-point mode it started in after loading and
    calling them; crtfastmath.o must be in them for the outcomes that say
    so: loading them changes the mode (TABLE_CRTFASTMATH), or their symbols
    hold its code and the mode is as before after loading them and calling
    halfmul alone (TABLE_CRTFASTMATH_AT_LOAD)."""
    plugins = job_plugins(target, cxx, flags, link_flags, objects, out)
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
    modes = re.search(r"^host mode (\w+) before loading, (\w+) after loading, (\w+) after halfmul "
                      r"alone, (\w+) after the calls$", gateway.stdout, re.M)
    if not modes:
        raise Failure(f"the runner did not say the host's mode:\n{gateway.stdout[-2000:]}")
    if outcome == Outcome.TABLE_CRTFASTMATH and modes[1] == modes[2]:
        raise Failure(f"loading the plug-ins left the host's mode {modes[1]} as it was: "
                      "crtfastmath.o is not in them, and the check of the mode cannot fail")
    summary = gateway.stdout.strip().splitlines()[-1:] or ["no output"]
    mode = (f"host mode {modes[1]} throughout" if len(set(modes.groups())) == 1 else
            f"host mode {modes[1]}, {modes[2]} after loading, {modes[3]} after halfmul alone, "
            f"{modes[4]} after the calls")
    if outcome == Outcome.TABLE_CRTFASTMATH_AT_LOAD:
        lacking = [p.name for p in plugins
                   if "set_fast_math" not in run([target.objdump, "-t", str(p)]).stdout]
        if lacking:
            raise Failure(f"crtfastmath.o is not in {', '.join(lacking)}, and the check of the "
                          "mode cannot fail")
        if modes[2] != modes[1] or modes[3] != modes[1]:
            raise Failure(f"a host that loads both plug-ins and calls halfmul alone is left in "
                          f"another mode: {mode}")
        mode += " (crtfastmath.o in both)"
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


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--list", action="store_true", help="print the jobs and what each expects")
    ap.add_argument("--work")
    ap.add_argument("--native")
    ap.add_argument("--win32")
    ap.add_argument("--aarch64")
    ap.add_argument("--octave", action="store_true", help="also check the plug-ins in Octave")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--only", metavar="REGEX", help="only the jobs whose names match")
    ap.add_argument("--launcher", default="",
                    help="a command that every compile goes through, such as ccache")
    ap.add_argument("--skip-missing", action="store_true",
                    help="skip the jobs of targets with no build or tools here, not fail them")
    args = ap.parse_args()
    if args.list:
        for job in JOBS:
            print(f"{job.target:12} {job.name}: {job.outcome.value}")
        return 0
    if not args.work or not args.native:
        ap.error("--work and --native are needed to run the jobs")
    builds.LAUNCHER[:] = args.launcher.split()
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)

    targets = {"native": Target("native", args.native)}
    unavailable = {}
    for name in OLDER_CPUS:
        if shutil.which("qemu-x86_64"):
            targets[name] = Target(name, args.native)
        else:
            unavailable[name] = "qemu-x86_64"
    for name, build in (("win32", args.win32), ("aarch64", args.aarch64)):
        if build:
            targets[name] = Target(name, build)
        else:
            unavailable[name] = f"--{name} build"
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

    chosen = [j for j in JOBS if not args.only or re.search(args.only, j.name)]
    jobs = [j for j in chosen if j.target in targets]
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
                print(f"ok     {job.name}: {note}")
                if job.outcome.gives_table():
                    if octave_flags is not None and job.target == "native":
                        octave_jobs.append((job.name, job_dir(work, job.name) / "octave"))
                        if job.native:
                            octave_jobs.append((job.name + ", native",
                                                job_dir(work, job.name) / "octave-native"))
            except Failure as e:
                failed += 1
                print(f"FAILED {job.name}: {e}")
    # The check of the check: each stand-in host's runner, handed plug-ins
    # that must fail, fails. Any job's plug-ins do, passed or not.
    gateway_jobs = {}
    for j in jobs:
        folder, t = job_dir(work, j.name), targets[j.target]
        if t.runner is not None and j.outcome.gives_table() and all(
                (folder / (g + t.suffix)).exists() for g in GATEWAYS):
            gateway_jobs.setdefault(j.target, folder)
    for name, folder in sorted(gateway_jobs.items()):
        checks += 1
        try:
            print(f"ok     wrong plug-ins, {name}: {wrong_plugins(targets[name], folder, work)}")
        except Failure as e:
            failed += 1
            print(f"FAILED wrong plug-ins, {name}: {e}")
    skipped = [j.name for j in chosen if j.target not in targets]
    if octave_jobs:
        checks += 1
        jobs_done = sorted(octave_jobs)
        if not octave_check(jobs_done, octave_flusher(work, octave_flags),
                            octave_wrong(work, jobs_done[0][1])):
            failed += 1
    # A job that cannot run here fails, unless asked to be skipped: the
    # test command installs every tool, and a quiet skip would hide a lost one.
    for name, lack in sorted(unavailable.items()):
        count = sum(1 for j in chosen if j.target == name)
        if not count:
            continue
        if args.skip_missing:
            print(f"skipped {name}: no {lack} here")
        else:
            failed += 1
            checks += 1
            print(f"FAILED {name}: no {lack} here for its {count} jobs")
    print(f"{checks - failed} passed, {failed} failed"
          + (f", {len(skipped)} skipped (no build or tools for their target)"
             if skipped and args.skip_missing else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
