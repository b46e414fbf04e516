# Sourced by the scripts here. ensure_packages PKG...: installs the Debian
# packages that are missing, through apt-get when running as root;
# otherwise prints the one line to run and exits.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local arch=""
    if printf '%s\n' "${missing[@]}" | grep -qx wine32 &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        arch="dpkg --add-architecture i386 && "
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}. Install them with:" >&2
        echo "  sudo sh -c '${arch}apt-get update && apt-get install -y ${missing[*]}'" >&2
        exit 1
    fi
    # A log of this run's own, and a bounded wait for another apt or dpkg
    # that holds the lock (an unattended upgrade, another checkout's run).
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/halfmex-apt.XXXXXX.log")
    echo "Installing Debian packages: ${missing[*]} (log: $log)"
    local wait=(-o DPkg::Lock::Timeout=600)
    {
        [ -z "$arch" ] || dpkg --add-architecture i386
        apt-get "${wait[@]}" update -q &&
            DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -y -q "${missing[@]}"
    } >"$log" 2>&1 || {
        tail -20 "$log" >&2
        echo "apt-get failed; see $log" >&2
        exit 1
    }
}

# The number of parallel build and test jobs.
job_count() { nproc 2>/dev/null || echo 2; }
