"""The targets the jobs run on: this machine, older x86 CPUs and other
architectures under qemu, 32-bit Windows under wine; what each must offer
and how to run there."""
import re
import shutil
import subprocess
from pathlib import Path

import variants
from builds import compiler
from shell import ROOT, Failure, run

# Older x86 CPUs, emulated by qemu: the dispatcher must pick what each has
# (their vector features as /proc/cpuinfo names them).
OLDER_CPUS = {"nehalem": ("Nehalem", {"sse2", "sse4_2"}),
              "sandybridge": ("SandyBridge", {"sse2", "sse4_2", "avx"}),
              "haswell": ("Haswell", {"sse2", "sse4_2", "avx", "avx2", "fma", "bmi2"}),
              "skylake": ("Skylake-Client", {"sse2", "sse4_2", "avx", "avx2", "fma", "bmi2"})}

# Other CPUs, with no build of ours: Debian's cross toolchain (triple), the
# qemu-user that runs it (none: runs here) and FUSED's key.
CROSS = {"i686": ("i686-linux-gnu", None, "x86"),
         "ppc64le": ("powerpc64le-linux-gnu", "qemu-ppc64le", "ppc64"),
         "s390x": ("s390x-linux-gnu", "qemu-s390x", "s390x"),
         "riscv64": ("riscv64-linux-gnu", "qemu-riscv64", "riscv"),
         "armhf": ("arm-linux-gnueabihf", "qemu-arm", "arm")}

# The caller's modes each job's core is checked in: one run with a first
# call in round-to-nearest and then every mode, and one run per mode with
# the first call (and so the self-check) in it; with x87's traps on for
# 32-bit x86, where a double passed or returned by value goes through x87
# (the object scan covers x86-64's -mfpmath=387).
MODE_RUNS = [["--caller", "all"]] + [["--first", m] for m in
                                     ("upward", "downward", "towardzero", "flush", "traps")]
X86_32_MODE_RUNS = [["--first", "x87traps"]]


# The process's first call on a small stack, in the runs on x86 Linux: a
# thread of PTHREAD_STACK_MIN bytes and a signal handler on an alternate
# stack of SIGSTKSZ with a guard page; 64 KB of each for an unoptimised
# build, whose frames are larger.
SMALL_STACK_RUNS = [["--first", "thread"], ["--first", "signal"]]
UNOPTIMISED_STACK = ["--stack", str(64 * 1024)]


def optimised(flags):
    return re.search(r"(?<!\S)-O(?!0(\s|$))", flags) is not None


def mode_runs(target, flags):
    runs = MODE_RUNS + (X86_32_MODE_RUNS if target.name in ("win32", "i686") else [])
    if target.name in ("native", "i686"):
        runs += [r + ([] if optimised(flags) else UNOPTIMISED_STACK) for r in SMALL_STACK_RUNS]
    return runs


def cpu_variants(target):
    """The variants this CPU must offer, from the one list of them and the
    operating system's flags (or the emulated CPU's)."""
    if target in OLDER_CPUS:
        return ",".join(variants.expected("x86_64", OLDER_CPUS[target][1]))
    if target not in ("native", "win32", "i686"):
        return ",".join(variants.expected(target, set()))
    flags = set()
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("flags"):
            flags = set(line.split(":", 1)[1].split())
            break
    arch = "x86_64" if target == "native" else "x86_32"
    return ",".join(variants.expected(arch, flags))


class Target:
    """What one target's jobs share: its stand-in host build (none for the
    CPUs checked through the table only) and how to run there."""

    def __init__(self, name, build=None):
        self.name = name
        self.build = Path(build).resolve() if build else None
        self.arch = "aarch64" if name == "aarch64" else "x86"
        self.objdump = {"aarch64": "aarch64-linux-gnu-objdump",
                        "win32": "i686-w64-mingw32-objdump"}.get(name, "objdump")
        self.runner = self.wine_session = self.toolchain = None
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
            self.toolchain = ROOT / "cmake" / "mingw-w64-i686.cmake"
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
        run(compiler(self.runner_cxx) + ["-std=c++17", "-O1", "-c", f"-I{ROOT / 'core'}",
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
