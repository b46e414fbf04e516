"""The jobs' plug-ins in Octave: built against Octave's own mex.h, then
loaded and called in one Octave session (octave_check.m); and plug-ins
built by mkoctfile itself, each job's in a session of its own running the
host-level tests."""
import os
import shutil
import threading

from builds import compile_unit, compiler, link_plugin
from shell import CORE, GATEWAY_INCLUDES, GATEWAYS, ROOT, Failure, run

HERE = ROOT / "tests" / "as_shipped"


def octave_plugins(cxx, flags, link_flags, objects, out, octave_flags):
    """The same core objects with gateways against Octave's own mex.h."""
    inc, ldflags = octave_flags
    folder = out / "octave"
    folder.mkdir()
    for g in GATEWAYS:
        obj = folder / (g + ".o")
        r = compile_unit(cxx, flags, ROOT / "mex" / f"{g}.cpp", obj, GATEWAY_INCLUDES,
                         inc)
        if r.returncode != 0:
            raise Failure(f"mex/{g}.cpp against Octave's mex.h:\n{r.stderr[-3000:]}")
        link_plugin(cxx, link_flags, obj, objects, folder / (g + ".mex"), ldflags)


# The native functions' help headers, written once for every job.
HELP = {"lock": threading.Lock(), "dir": None}


def help_headers(work):
    with HELP["lock"]:
        if HELP["dir"] is None:
            folder = work / "native_help"
            folder.mkdir(parents=True, exist_ok=True)
            calls = " ".join(f"help_header('{ROOT / 'matlab' / (g + '.m')}', "
                             f"'{folder / (g + '_help.h')}');" for g in GATEWAYS)
            run(["octave-cli", "--norc", "--no-history", "--quiet", "--eval",
                 f"addpath('{ROOT / 'octave'}'); {calls}"])
            HELP["dir"] = folder
    return HELP["dir"]


def native_plugins(cxx, flags, link_flags, objects, out, octave_flags, work):
    """The same core objects with the native gateways (octave/), as .oct
    files."""
    inc, ldflags = octave_flags
    folder = out / "octave-native"
    folder.mkdir()
    includes = GATEWAY_INCLUDES + [help_headers(work)]
    for g in GATEWAYS:
        obj = folder / (g + ".o")
        r = compile_unit(cxx, flags, ROOT / "octave" / f"{g}.cc", obj, includes, inc)
        if r.returncode != 0:
            raise Failure(f"octave/{g}.cc:\n{r.stderr[-3000:]}")
        link_plugin(cxx, link_flags, obj, objects, folder / (g + ".oct"), ldflags)


def mkoctfile_plugins(cxx, flags, folder):
    """The plug-ins in folder as mkoctfile builds them with the compiler cxx
    and flags, beside the help files as build_halfmex leaves them; returns
    the core's and the gateways' objects."""
    folder.mkdir()
    env = dict(os.environ, CXX=" ".join(compiler(cxx)))
    sources = CORE + [ROOT / "mex" / f"{g}.cpp" for g in GATEWAYS]
    r = run(["mkoctfile", "-c"] + flags.split() + [f"-I{d}" for d in GATEWAY_INCLUDES]
            + [str(s) for s in sources], cwd=folder, env=env, check=False)
    if r.returncode != 0:
        raise Failure(f"CXX={cxx} mkoctfile -c {flags}:\n{r.stdout[-2000:]}{r.stderr[-3000:]}")
    core = [f"{s.stem}.o" for s in CORE]
    for g in GATEWAYS:
        run(["mkoctfile", "--mex", "-o", f"{g}.mex", f"{g}.o"] + core, cwd=folder, env=env)
        shutil.copy(ROOT / "matlab" / f"{g}.m", folder)
    shutil.copytree(ROOT / "matlab" / "private", folder / "private")
    return [folder / o for o in core + [f"{g}.o" for g in GATEWAYS]]


def octave_refused(cxx, flags, folder, target, lacked, work):
    """The plug-ins as a user builds them by hand with mkoctfile and flags
    for a newer CPU, native functions (.oct) and MEX files, each called in
    Octave under qemu on the target's CPU, which lacks `lacked`: each must
    refuse with halfpack:build or halfmul:build naming it, Octave alive."""
    env = dict(os.environ, CXX=" ".join(compiler(cxx)))
    kinds = {"oct": (ROOT / "octave", ".cc", []), "mex": (ROOT / "mex", ".cpp", ["--mex"])}
    core = folder / "core"
    core.mkdir(parents=True)
    run(["mkoctfile", "-c"] + flags.split() + [f"-I{ROOT / 'core'}"] + [str(s) for s in CORE],
        cwd=core, env=env)
    objects = [str(core / f"{s.stem}.o") for s in CORE]
    for kind, (sources, suffix, option) in kinds.items():
        out = folder / kind
        out.mkdir()
        includes = [f"-I{d}" for d in GATEWAY_INCLUDES + [help_headers(work)]]
        for g in GATEWAYS:
            run(["mkoctfile", "-c"] + flags.split() + includes + [str(sources / f"{g}{suffix}")],
                cwd=out, env=env)
            run(["mkoctfile"] + option + flags.split() + ["-o", f"{g}.{kind}", f"{g}.o"]
                + objects, cwd=out, env=env)
    calls = {"halfpack": "halfpack(magic(3))", "halfmul": "halfmul([1; 2; 3], [1; 1])"}
    script = "".join(
        f"addpath('{folder / kind}'); "
        + "".join(f"try, {call}; printf('ran {g}\\n'); "
                  f"catch err, printf('%s: %s\\n', err.identifier, err.message); end; "
                  for g, call in calls.items())
        + f"clear halfpack halfmul; rmpath('{folder / kind}'); " for kind in kinds)
    r = run(target.emulator + ["/usr/bin/octave-cli", "--norc", "--no-history", "--quiet",
                               "--eval", script + "printf('alive\\n');"], check=False)
    lines = r.stdout.strip().splitlines()
    wanted = [f"{g}:build: {g}: " for _ in kinds for g in calls]
    refused = len(lines) == len(wanted) + 1 and lines[-1] == "alive" and all(
        l.startswith(w) and lacked in l for l, w in zip(lines, wanted))
    if r.returncode != 0 or not refused:
        raise Failure(f"Octave on {target.emulator[-1]} (exit {r.returncode}):\n"
                      f"{r.stdout[-2000:]}{r.stderr[-1500:]}")
    return f"{len(wanted)} calls of .oct and .mex refused ({lines[0]})"


def octave_host_tests(folder):
    """matlab/tests/halfmex_test.m on the plug-ins in folder, in an Octave
    session of their own: an error that cannot unwind through a gateway
    aborts it."""
    matlab = ROOT / "matlab"
    r = run(["octave-cli", "--norc", "--no-history", "--quiet", "--eval",
             f"addpath('{matlab}'); addpath('{matlab / 'tests'}'); addpath('{folder}'); "
             "halfmex_test('compiled');"], check=False)
    lines = (r.stdout + r.stderr).strip().splitlines() or ["no output"]
    ran = f"halfpack and halfmul from {folder}"
    if r.returncode != 0 or ran not in r.stdout:
        raise Failure(f"halfmex_test in Octave (exit {r.returncode}):\n" + "\n".join(lines[-12:]))
    return f"{ran}: {lines[-1]}"


def octave_flusher(work, octave_flags):
    """Someone else's plug-in, flushhost, that switches the host to
    flush-to-zero when it loads (flush_host.cpp)."""
    inc, ldflags = octave_flags
    folder = work / "octave_flusher"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    run(["g++", "-O2", "-fPIC", "-shared", str(HERE / "flush_host.cpp"), "-o",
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
    """octave_check.m over the folders of jobs_done, (name, folder) pairs."""
    folders = [str(p) for _, p in jobs_done]
    env = dict(os.environ, HALFMEX_JOBS=os.pathsep.join(folders),
               HALFMEX_JOB_NAMES=os.pathsep.join(n for n, _ in jobs_done),
               HALFMEX_FLUSHER=str(flusher or ""), HALFMEX_WRONG=str(wrong),
               HALFMEX_MATLAB=str(ROOT / "matlab"))
    r = run(["octave-cli", "--norc", "--no-history", "--quiet", str(HERE / "octave_check.m")],
            env=env, check=False)
    print(r.stdout.strip())
    if r.returncode != 0 and r.stderr.strip():
        print(r.stderr.strip()[-2000:])
    return r.returncode == 0
