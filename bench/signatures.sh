#!/bin/sh
# Runs every line of bench/signatures.txt with a corvanth-tools program and compares the node
# totals; exit status 1 on any difference. A program for another system goes after its runner.
#
# usage: bench/signatures.sh [RUNNER ...] TOOLS    e.g. bench/signatures.sh build/corvanth-tools
#                                                       bench/signatures.sh wine build-win64/corvanth-tools.exe
#        bench/signatures.sh --default             prints the default bench's total
#        bench/signatures.sh --only TEXT [RUNNER ...] TOOLS   only the lines that contain TEXT
set -eu
FILE="$(dirname "$0")/signatures.txt"
if [ "${1:-}" = --default ]; then
    awk '!/^#/ && NF == 2 && $2 == "bench" {print $1}' "$FILE"
    exit 0
fi
only=
if [ "${1:-}" = --only ] && [ $# -ge 2 ]; then
    only=$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: bench/signatures.sh [--only TEXT] [RUNNER ...] TOOLS | --default" >&2
    exit 2
fi
status=0
while IFS= read -r line; do
    case "$line" in "" | "#"*) continue ;; esac
    case "$line" in *"$only"*) ;; *) continue ;; esac
    expected=${line%% *}
    args=${line#* }
    got=$(eval "\"\$@\" $args" </dev/null 2>/dev/null | tr -d '\r' | awk '/^Nodes searched/ {print $3}')
    if [ "$got" = "$expected" ]; then
        echo "$args: $got"
    else
        echo "$args: ${got:-no total} (expected $expected)"
        status=1
    fi
done <"$FILE"
exit $status
