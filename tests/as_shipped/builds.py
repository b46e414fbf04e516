"""Compiling and linking the shipped sources as a job's command line does,
and what is checked in the objects and sources themselves."""
import json
import re
import threading

from shell import CORE, GATEWAY_INCLUDES, HOST, ROOT, Failure, run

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

# An x87 instruction in the shipped objects on x86 means the caller's x87
# state can change (a flag, a trap it enabled, the register stack): the
# code computes in SSE2 and must touch x87 nowhere, in 32 bits too. Every
# x87 mnemonic starts with f: loads and stores (fld, fst, fstp, fild, fist,
# fisttp, fld1, fldz...), arithmetic (fadd, fsub, fmul, fdiv, fchs, fabs,
# fsqrt, frndint...), compares (fcom, fucom, fcomi, ftst, fxam), fxch and
# fcmov, and control and state (fldcw, fnstcw, fnstsw, fnclex, fninit,
# fldenv, fnstenv, fnsave, frstor, fxsave, fxrstor, ffree); then fwait
# (wait) and MMX, whose registers are x87's (emms, any use of %mm0-%mm7).
X87_MNEMONIC = re.compile(r"^(f(?!s$)[a-z0-9]*|wait|emms)$")
X87_OPERAND = re.compile(r"%(st\b|mm[0-7]\b)")

# A compiler launcher (ccache) that every compile of the jobs goes through,
# as run.py's --launcher says.
LAUNCHER = []


def compiler(cxx):
    """The command that compiles with cxx, through the launcher."""
    return LAUNCHER + cxx.split()


def compile_unit(cxx, flags, source, obj, includes, extra=()):
    return run(compiler(cxx) + flags.split() + ["-fPIC", "-c", str(source), "-o", str(obj)]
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


def forbidden_instructions(target, objects):
    """Fused multiply-adds, and on x86 x87 instructions, in the objects'
    code, each as "object: instruction"."""
    fused, x87 = [], []
    for obj in objects:
        text = run([target.objdump, "-d", str(obj)]).stdout
        for line in text.splitlines():
            code = line.split("<")[0]
            if FUSED[target.arch].search(code):
                fused.append(f"{obj.name}: {line.strip()}")
            fields = line.split("\t")
            if target.arch == "x86" and len(fields) >= 3 and fields[2].split():
                if X87_MNEMONIC.match(fields[2].split()[0]) or X87_OPERAND.search(fields[2]):
                    x87.append(f"{obj.name}: {fields[2].strip()}")
    return fused, x87


def check_instructions(target, objects):
    fused, x87 = forbidden_instructions(target, objects)
    if fused:
        raise Failure("fused multiply-adds in the object code:\n  " + "\n  ".join(fused[:10]))
    if x87:
        raise Failure(f"{len(x87)} x87 instructions in the object code:\n  "
                      + "\n  ".join(x87[:10]))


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
                                             *[f"-I{d}" for d in GATEWAY_INCLUDES + [HOST]]]).stdout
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
        r = run(cxx.split() + flags.split() + ["-fsyntax-only", str(source)]
                + [f"-I{d}" for d in GATEWAY_INCLUDES + [HOST]], check=False)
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
