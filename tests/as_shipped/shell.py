"""What every part of the as-shipped suite shares: where the project's files
are, and running a command."""
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
TABLE = ROOT / "tests" / "data" / "result_table.txt"
CORE = sorted((ROOT / "core").glob("*.cpp"))
GATEWAYS = ("halfpack", "halfmul")
# What a gateway's compile finds its headers in: the core, and the rules
# every host binding shares; and our stand-in host's mex.h.
GATEWAY_INCLUDES = [ROOT / "core", ROOT / "gateway"]
HOST = ROOT / "tests" / "host"


class Failure(Exception):
    pass


def run(cmd, cwd=None, env=None, check=True):
    r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    if check and r.returncode != 0:
        raise Failure(f"{' '.join(map(str, cmd))} failed:\n{r.stdout}{r.stderr}")
    return r
