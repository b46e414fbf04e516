"""The variants of core/variants.def, the one list of them, as the
as-shipped jobs read it: which ones a target's build compiles and its CPU
executes."""
import re
from dataclasses import dataclass

from shell import ROOT

LIST = ROOT / "core" / "variants.def"
LINE = re.compile(r'^HALFMEX_VARIANT\((\w+), *(\w+), *([\w.]+), *(\w+), *(\w+), *"([^"]*)"\)')

# The list's `compiled` column: the architectures whose builds have the
# variants of each value (core/variants.hpp says the same in C++).
COMPILED_ON = {"any": None, "x86": {"x86_64", "x86_32"}, "avx512": {"x86_64"}}


@dataclass(frozen=True)
class Variant:
    name: str
    kernel: str
    source: str
    compiled: str
    cpu: str  # as /proc/cpuinfo's flags name it, or "none"
    description: str


def variants():
    found = [Variant(*m.groups()) for m in map(LINE.match, LIST.read_text().splitlines()) if m]
    for v in found:
        if v.compiled not in COMPILED_ON:
            raise ValueError(f"{LIST}: {v.name}'s compiled column {v.compiled!r} is not one of "
                             f"{', '.join(COMPILED_ON)}")
    return found


def expected(arch, cpu_flags):
    """The names, best first, that a build for arch (x86_64, x86_32 or
    another) must offer on a CPU with cpu_flags."""
    return [v.name for v in variants()
            if (COMPILED_ON[v.compiled] is None or arch in COMPILED_ON[v.compiled])
            and (v.cpu == "none" or v.cpu in cpu_flags)]
