"""The as-shipped jobs: each builds the shipped sources with one compiler
and one set of flags, as a user's build command would, and expects one
outcome."""
import enum
from dataclasses import dataclass

from shell import ROOT


class Outcome(enum.Enum):
    # Every shipped source compiles without a warning.
    COMPILES = "compiles"
    # The same, and keeps the rules of 32-bit Visual C++ that no flag of
    # clang checks.
    COMPILES_MSVC = "compiles as Visual C++ does"
    # Exact results, and in the stand-in host and Octave the job's plug-ins
    # leave the host's floating-point state as it was after loading and
    # calling them.
    TABLE = "gives the table"
    # The same, and crtfastmath.o is in the plug-ins: loading them switches
    # the stand-in host to flush-to-zero, so that the check above can fail,
    # and their first calls switch it back.
    TABLE_CRTFASTMATH = "gives the table, crtfastmath.o undone at the first call"
    # The same with crtfastmath.o's constructor run before the plug-ins' own
    # (Windows runs a DLL's last to first; clang links crtfastmath.o before
    # the objects): its symbols are in the plug-ins, and the host's mode is
    # as it was after loading both and after calling halfmul alone.
    TABLE_CRTFASTMATH_AT_LOAD = "gives the table, crtfastmath.o undone while loading"
    # The build stops at compile time with the job's message.
    REFUSED = "refused"
    # The gateways alone stop with it; the core compiles.
    REFUSED_GATEWAY = "gateways refused"
    # tests/consumer built by CMake with the core as its subproject, with
    # the target's toolchain file and the job's flags as CMake arguments:
    # no x87 or fused instruction in the core's objects, and the program
    # gives its results with the caller's floating-point state kept.
    CMAKE_CONSUMER = "CMake consumer"
    # Built for a newer CPU, run on one without the job's message, the
    # feature it must name (qemu): the first multiplyPackedFault() names it,
    # no variant runs, and the plug-ins in the stand-in host (and, with
    # native, built by mkoctfile in Octave: MEX files and native
    # functions) load and refuse every call with halfpack:build and
    # halfmul:build, the host alive.
    REFUSED_CPU = "refused on an older CPU"
    # The Octave plug-ins as mkoctfile builds them with the job's flags (it
    # adds -g and its own), in an Octave session of their own running the
    # host-level tests: every refused call raises its error, and good calls
    # give the result table's lines.
    MKOCTFILE = "mkoctfile"

    def gives_table(self):
        return self in (Outcome.TABLE, Outcome.TABLE_CRTFASTMATH, Outcome.TABLE_CRTFASTMATH_AT_LOAD)


@dataclass(frozen=True)
class Job:
    name: str
    target: str
    cxx: str
    flags: str
    outcome: Outcome
    message: str = ""     # what a refusal says; the feature lacked for REFUSED_CPU
    link_flags: str = ""  # added when linking the plug-ins only
    native: bool = False  # in Octave also as native functions (octave/); REFUSED_CPU: in Octave


# What each refusal says: by the flag it names, where it is keyed on what
# a flag leaves behind.
REFUSED_FAST = "-ffast-math or -Ofast reorders sums"
REFUSED_ASSOC = "-fassociative-math or -funsafe-math-optimizations reorders sums"
REFUSED_UNWIND = "makes the host abort on the first error"
REFUSED_RECIPROCAL = "-freciprocal-math"
REFUSED_FINITE = "-ffinite-math-only"
REFUSED_SINGLE_CONSTANTS = "-fsingle-precision-constant makes every floating constant a float"
REFUSED_IEEE_OFF = "turns IEEE 754 arithmetic off"

STRICT = "-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror"
OLD = "-std=c++03 -pedantic-errors -Wno-long-long -Wall -Werror"
# Clang as Visual C++ 2010 sees the sources, with stand-ins for that
# compiler's standard headers (tests/msvc_headers).
MSVC = ("-fms-compatibility -fms-compatibility-version=16.00 -fms-extensions -std=c++03 "
        "-Wall -Werror -nostdinc++ -isystem " + str(ROOT / "tests" / "msvc_headers"))

# One job per target and class of flags: the whole command must stay within
# minutes.
JOBS = [
    Job("C++03, gcc", "native", "g++", OLD, Outcome.COMPILES),
    Job("C++03, clang", "native", "clang++", OLD, Outcome.COMPILES),
    Job("newest standard, gcc", "native", "g++", "-std=c++2b -O2 " + STRICT, Outcome.COMPILES),
    Job("newest standard, clang", "native", "clang++", "-std=c++2b -O2 " + STRICT, Outcome.COMPILES),
    Job("Visual C++ 2010 mode, x86", "native", "clang++ --target=i686-pc-windows-msvc", "-msse2 " + MSVC,
        Outcome.COMPILES_MSVC),
    Job("Visual C++ 2010 mode, x64", "native", "clang++ --target=x86_64-pc-windows-msvc", MSVC,
        Outcome.COMPILES_MSVC),
    # Service Pack 1 brought _xgetbv; the compiler above is the one before it.
    Job("Visual C++ 2010 SP1 mode, x86", "native", "clang++ --target=i686-pc-windows-msvc",
        "-msse2 " + MSVC.replace("16.00", "16.00.40219"), Outcome.COMPILES_MSVC),
    Job("gcc -O2", "native", "g++", "-O2", Outcome.TABLE, native=True),
    # Unoptimised, as CMake's Debug builds: the first call fits 64 KB of stack.
    Job("gcc -O0", "native", "g++", "-O0", Outcome.TABLE),
    Job("clang -O0", "native", "clang++", "-O0", Outcome.TABLE),
    Job("gcc -Os", "native", "g++", "-Os", Outcome.TABLE),
    Job("gcc -O3 -march=haswell", "native", "g++", "-O3 -march=haswell", Outcome.TABLE),
    Job("gcc -O2 -fno-inline", "native", "g++", "-O2 -fno-inline", Outcome.TABLE),
    Job("gcc -Os -march=haswell", "native", "g++", "-Os -march=haswell", Outcome.TABLE),
    Job("gcc -O2 -fno-inline -march=haswell", "native", "g++", "-O2 -fno-inline -march=haswell",
        Outcome.TABLE),
    Job("gcc -O2 -mfpmath=387", "native", "g++", "-O2 -mfpmath=387", Outcome.TABLE),
    Job("clang -O2", "native", "clang++", "-O2", Outcome.TABLE),
    Job("clang -Os", "native", "clang++", "-Os", Outcome.TABLE),
    Job("clang -O3 -march=haswell", "native", "clang++", "-O3 -march=haswell", Outcome.TABLE),
    Job("clang -O2 -fno-inline", "native", "clang++", "-O2 -fno-inline", Outcome.TABLE, native=True),
    Job("clang -Os -march=haswell", "native", "clang++", "-Os -march=haswell", Outcome.TABLE),
    Job("clang -O2 -fno-inline -march=haswell", "native", "clang++",
        "-O2 -fno-inline -march=haswell", Outcome.TABLE),
    Job("clang -O2 -march=haswell -ffp-contract=fast", "native", "clang++",
        "-O2 -march=haswell -ffp-contract=fast", Outcome.TABLE),
    Job("clang -O2 -march=haswell -fno-signed-zeros", "native", "clang++",
        "-O2 -march=haswell -fno-signed-zeros", Outcome.TABLE),
    # clang links crtfastmath.o, which switches the host to flush-to-zero,
    # and links it first: the plug-ins undo it while they load.
    Job("clang -O2 -funsafe-math-optimizations", "native", "clang++",
        "-O2 -funsafe-math-optimizations", Outcome.TABLE_CRTFASTMATH_AT_LOAD),
    # The objects compiled plainly, the plug-ins linked with -ffast-math:
    # only crtfastmath.o comes in, linked last, so that its constructor runs
    # after every one of ours.
    Job("gcc -O2, plug-ins linked with -ffast-math", "native", "g++", "-O2",
        Outcome.TABLE_CRTFASTMATH, link_flags="-ffast-math", native=True),
    # GCC disables reassociation here ("other options take precedence"),
    # which no per-function option of ours may revive.
    Job("gcc -Os -fassociative-math", "native", "g++", "-Os -fassociative-math", Outcome.TABLE),
    Job("gcc -O2 -fno-inline -fassociative-math", "native", "g++", "-O2 -fno-inline -fassociative-math",
        Outcome.TABLE),
    # Each leaves no __FAST_MATH__ or __ASSOCIATIVE_MATH__ but reciprocals,
    # finite-only math or no trapping, and links crtfastmath.o.
    Job("gcc -Os -ffast-math -fsigned-zeros", "native", "g++", "-Os -ffast-math -fsigned-zeros",
        Outcome.REFUSED, REFUSED_RECIPROCAL),
    Job("gcc -O2 -fno-inline -ffast-math -fsigned-zeros", "native", "g++",
        "-O2 -fno-inline -ffast-math -fsigned-zeros", Outcome.REFUSED, REFUSED_RECIPROCAL),
    Job("gcc -Ofast -fsigned-zeros", "native", "g++", "-Ofast -fsigned-zeros",
        Outcome.REFUSED, REFUSED_RECIPROCAL),
    Job("gcc -O2 -funsafe-math-optimizations -fsigned-zeros", "native", "g++",
        "-O2 -funsafe-math-optimizations -fsigned-zeros", Outcome.REFUSED, REFUSED_RECIPROCAL),
    Job("clang -O2 -ffast-math -fsigned-zeros", "native", "clang++", "-O2 -ffast-math -fsigned-zeros",
        Outcome.REFUSED, REFUSED_FINITE),
    # clang then defines no macro that any other build lacks, so nothing
    # can refuse it; float_control keeps it exact, and crtfastmath.o's
    # flush-to-zero must not reach the host.
    Job("clang -O2 -ffast-math -fno-finite-math-only", "native", "clang++",
        "-O2 -ffast-math -fno-finite-math-only", Outcome.TABLE_CRTFASTMATH_AT_LOAD),
    Job("gcc -O2 -ffast-math", "native", "g++", "-O2 -ffast-math", Outcome.REFUSED, REFUSED_FAST),
    # GCC sets __GCC_IEC_559 to 0 for each, with no macro of its own.
    Job("gcc -O2 -fsingle-precision-constant", "native", "g++", "-O2 -fsingle-precision-constant",
        Outcome.REFUSED, REFUSED_SINGLE_CONSTANTS),
    Job("gcc -O2 -funsafe-math-optimizations with its parts off", "native", "g++",
        "-O2 -funsafe-math-optimizations -fno-associative-math -fno-reciprocal-math -fsigned-zeros "
        "-ftrapping-math", Outcome.REFUSED, REFUSED_IEEE_OFF),
    Job("gcc -Ofast", "native", "g++", "-Ofast", Outcome.REFUSED, REFUSED_FAST),
    Job("gcc -O2 -fassociative-math -fno-signed-zeros -fno-trapping-math", "native", "g++",
        "-O2 -fassociative-math -fno-signed-zeros -fno-trapping-math", Outcome.REFUSED, REFUSED_ASSOC),
    Job("gcc -O2 -funsafe-math-optimizations", "native", "g++", "-O2 -funsafe-math-optimizations",
        Outcome.REFUSED, REFUSED_ASSOC),
    Job("clang -O2 -ffast-math", "native", "clang++", "-O2 -ffast-math", Outcome.REFUSED, REFUSED_FAST),
    Job("clang -Ofast -march=native", "native", "clang++", "-Ofast -march=native",
        Outcome.REFUSED, REFUSED_FAST),
    # mkoctfile adds -g, whose CFI directives the gateways have put in
    # .eh_frame too (GCC and clang each their own way): Octave's errors
    # unwind through them.
    *[Job(f"CXX={cxx} mkoctfile --mex -fno-exceptions -fno-asynchronous-unwind-tables", "native",
          cxx, "-ffp-contract=off -fno-exceptions -fno-asynchronous-unwind-tables",
          Outcome.MKOCTFILE) for cxx in ("g++", "clang++")],
    Job("gcc -O2 -fno-exceptions -fno-asynchronous-unwind-tables", "native", "g++",
        "-O2 -fno-exceptions -fno-asynchronous-unwind-tables", Outcome.REFUSED_GATEWAY, REFUSED_UNWIND),
    Job("i686 mingw -O2 -fno-exceptions -fno-asynchronous-unwind-tables", "win32",
        "i686-w64-mingw32-g++", "-O2 -fno-exceptions -fno-asynchronous-unwind-tables",
        Outcome.REFUSED_GATEWAY, REFUSED_UNWIND),
    Job("aarch64 gcc -O2", "aarch64", "aarch64-linux-gnu-g++", "-O2", Outcome.TABLE),
    Job("aarch64 gcc -Os", "aarch64", "aarch64-linux-gnu-g++", "-Os", Outcome.TABLE),
    Job("aarch64 gcc -O2 -fno-inline", "aarch64", "aarch64-linux-gnu-g++", "-O2 -fno-inline",
        Outcome.TABLE),
    Job("aarch64 clang -O2", "aarch64", "clang++ --target=aarch64-linux-gnu", "-O2", Outcome.TABLE),
    Job("aarch64 gcc -O2, plug-ins linked with -ffast-math", "aarch64", "aarch64-linux-gnu-g++", "-O2",
        Outcome.TABLE_CRTFASTMATH, link_flags="-ffast-math"),
    Job("i686 mingw -O2, no SSE2 flags", "win32", "i686-w64-mingw32-g++", "-O2", Outcome.TABLE),
    Job("gcc -O2 on a CPU without AVX (qemu Nehalem)", "nehalem", "g++", "-O2", Outcome.TABLE),
    Job("gcc -O2 on a CPU with AVX but no AVX2 (qemu SandyBridge)", "sandybridge", "g++", "-O2",
        Outcome.TABLE),
    Job("gcc -O2 on a CPU with AVX2 but no AVX-512 (qemu Haswell)", "haswell", "g++", "-O2",
        Outcome.TABLE),
    *[Job(f"{cc} {flags} on a CPU without {lacked} (qemu {cpu})", target, cxx, flags,
          Outcome.REFUSED_CPU, lacked, native=octave)
      for cc, cxx, flags, target, cpu, lacked, octave in (
          ("gcc", "g++", "-O2 -march=x86-64-v3", "nehalem", "Nehalem", "AVX", False),
          ("clang", "clang++", "-O2 -march=x86-64-v3", "nehalem", "Nehalem", "AVX", True),
          ("gcc", "g++", "-O3 -march=x86-64-v4", "haswell", "Haswell", "AVX512F", True),
          ("clang", "clang++", "-O3 -march=x86-64-v4", "skylake", "Skylake-Client", "AVX512F",
           False),
          ("gcc", "g++", "-O2 -mavx512f", "skylake", "Skylake-Client", "AVX512F", False),
          ("clang", "clang++", "-O2 -mavx512f", "haswell", "Haswell", "AVX512F", False))],
    Job("gcc -Os -fassociative-math on a CPU without AVX (qemu Nehalem)", "nehalem", "g++",
        "-Os -fassociative-math", Outcome.TABLE),
    Job("i686 mingw -Os -fassociative-math", "win32", "i686-w64-mingw32-g++", "-Os -fassociative-math",
        Outcome.TABLE),
    # A host that loads both and calls halfmul alone keeps its mode.
    Job("i686 mingw -O2, plug-ins linked with -ffast-math", "win32", "i686-w64-mingw32-g++", "-O2",
        Outcome.TABLE_CRTFASTMATH_AT_LOAD, link_flags="-ffast-math"),
    # 32-bit x86 where calls are not inlined: a double passed or returned
    # goes through x87, whose state the caller must find as it left it.
    Job("i686 mingw -O0", "win32", "i686-w64-mingw32-g++", "-O0", Outcome.TABLE),
    Job("i686 mingw, CMake Debug with halfmex as a subproject", "win32", "i686-w64-mingw32-g++",
        "-DCMAKE_BUILD_TYPE=Debug", Outcome.CMAKE_CONSUMER),
    Job("i686 mingw -O2 -fno-inline", "win32", "i686-w64-mingw32-g++", "-O2 -fno-inline",
        Outcome.TABLE),
    Job("i686 gcc -O0", "i686", "i686-linux-gnu-g++", "-O0", Outcome.TABLE),
    Job("i686 clang -O0", "i686", "clang++ --target=i686-linux-gnu", "-O0", Outcome.TABLE),
    # 32-bit Linux: doubles in x87 registers unless told otherwise.
    Job("i686 gcc -O2", "i686", "i686-linux-gnu-g++", "-O2", Outcome.TABLE),
    Job("i686 gcc -O2 -fno-inline -fassociative-math", "i686", "i686-linux-gnu-g++",
        "-O2 -fno-inline -fassociative-math", Outcome.TABLE),
    # armhf's default FPU (VFPv3) has no fused multiply-add; VFPv4 has.
    Job("armhf gcc -O2", "armhf", "arm-linux-gnueabihf-g++", "-O2", Outcome.TABLE),
    Job("armhf gcc -O2 -mfpu=neon-vfpv4", "armhf", "arm-linux-gnueabihf-g++", "-O2 -mfpu=neon-vfpv4",
        Outcome.TABLE),
    Job("armhf clang -O2", "armhf", "clang++ --target=arm-linux-gnueabihf", "-O2", Outcome.TABLE),
    Job("armhf clang -O2 -mfpu=neon-vfpv4 -ffp-contract=fast", "armhf",
        "clang++ --target=arm-linux-gnueabihf", "-O2 -mfpu=neon-vfpv4 -ffp-contract=fast", Outcome.TABLE),
]
# clang for Arm has no float_control: only reassociation and contraction
# are switched off in the core, and these leave no macro to refuse.
JOBS += [Job(f"armhf clang -O2 {flags}", "armhf", "clang++ --target=arm-linux-gnueabihf",
             f"-O2 {flags}", Outcome.TABLE)
         for flags in ("-fno-signed-zeros", "-funsafe-math-optimizations",
                       "-ffast-math -fno-finite-math-only")]
# GCC contracts by default in its GNU dialects, so its -O2 is the
# -ffp-contract=fast class as well.
for _cpu, _triple in (("ppc64le", "powerpc64le-linux-gnu"), ("s390x", "s390x-linux-gnu"),
                      ("riscv64", "riscv64-linux-gnu")):
    JOBS += [Job(f"{_cpu} gcc -O2", _cpu, f"{_triple}-g++", "-O2", Outcome.TABLE)]
    JOBS += [Job(f"{_cpu} clang {flags}", _cpu, f"clang++ --target={_triple}", flags, Outcome.TABLE)
             for flags in ("-O2", "-O2 -ffp-contract=fast")]
