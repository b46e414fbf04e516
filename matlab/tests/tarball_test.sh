#!/usr/bin/env bash
# The Octave package's tarball depends on the sources alone: made twice
# from two copies of the checkout whose files differ in times, modes and
# the umask they were copied under, the bytes are the same. Its entries
# are in name order, owned by 0:0 and dated the DESCRIPTION's Date, or
# SOURCE_DATE_EPOCH when that is set.
#   tarball_test.sh WORK_DIR
set -euo pipefail
work=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { echo "FAILED $*"; failed=$((failed + 1)); }

# Two copies of what a clone would hold, the second touched an hour later
# and made under another umask.
copy() {   # copy DEST
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$root" ls-files -co --exclude-standard
    else
        (cd "$root" && find . -path ./build -prune -o -type f -print)
    fi | while IFS= read -r f; do
        [ -f "$root/$f" ] || continue
        mkdir -p "$1/$(dirname "$f")"
        cp "$root/$f" "$1/$f"
    done
}
(umask 022 && copy "$work/a")
(umask 077 && copy "$work/b")
find "$work/b" -exec touch -d '@'"$(($(date +%s) + 3600))" {} +
first=$(cd "$work" && umask 022 && unset SOURCE_DATE_EPOCH && a/scripts/make-octave-package.sh out-a)
sleep 1   # a later second, as two runs one after another
second=$(cd "$work" && umask 077 && unset SOURCE_DATE_EPOCH && b/scripts/make-octave-package.sh out-b)
if cmp -s "$first" "$second"; then
    echo "same bytes: $(sha256sum <"$first" | cut -c1-64)"
else
    fail "two builds differ: $(sha256sum "$first" "$second" | tr '\n' ' ')"
fi

# Owners, times and order, read back from the archive.
date=$(sed -n 's/^Date: *//p' "$root/matlab/package/DESCRIPTION")
check_entries() {   # check_entries TARBALL DATE
    local listing
    listing=$(TZ=UTC tar -tvzf "$1" --full-time)
    [ -n "$listing" ] || fail "$1 is empty"
    awk '$2 != "0/0"' <<<"$listing" | grep . && fail "entries not owned by 0/0 in $1"
    awk -v day="$2" '$4 != day' <<<"$listing" | grep . && fail "entries not dated $2 in $1"
    local names
    names=$(tar -tzf "$1")
    [ "$names" = "$(LC_ALL=C sort <<<"$names")" ] || fail "entries not in name order in $1"
}
check_entries "$first" "$date"
# gzip's own header carries no name and no time.
[ "$(head -c 8 "$first" | tail -c 4 | od -An -tx1 | tr -d ' ')" = 00000000 ] ||
    fail "the gzip header carries a time"
stamped=$(cd "$work" && SOURCE_DATE_EPOCH=86400 a/scripts/make-octave-package.sh out-epoch)
check_entries "$stamped" 1970-01-02
if [ "$failed" -eq 0 ]; then
    echo "1 passed, 0 failed"
else
    echo "0 passed, $failed failed"
    exit 1
fi
