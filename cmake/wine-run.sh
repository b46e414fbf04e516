#!/usr/bin/env bash
# Runs a Windows program under wine with wine's own messages kept out of
# the output, in a wine prefix of the build's own.
set -uo pipefail
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/halfmex-wine-$(id -u)}
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko install prompts
if [ ! -d "$WINEPREFIX" ]; then
    wineboot --init >/dev/null 2>&1
    wineserver -w
fi
wine "$@" 2> >(grep -vE '^(wine|[0-9a-f]{4}:|Could not|it looks like|If you want|cloning|  )' >&2)
