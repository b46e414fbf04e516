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
    echo "Installing Debian packages: ${missing[*]} (log: /tmp/halfmex-apt.log)"
    {
        [ -z "$arch" ] || dpkg --add-architecture i386
        apt-get update -q &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    } >/tmp/halfmex-apt.log 2>&1 || {
        tail -20 /tmp/halfmex-apt.log >&2
        echo "apt-get failed; see /tmp/halfmex-apt.log" >&2
        exit 1
    }
}

# The number of parallel build and test jobs.
job_count() { nproc 2>/dev/null || echo 2; }
