#!/bin/sh
# Perft: every count of bench/perft.epd and bench/perft960.epd (Chess960) up to MAX_NODES
# (default: all of them), then the speed of the start position at depth 6, Kiwipete at depth 5
# and position 4 at depth 6, the first two also written as Chess960 positions (the same trees).
# When a reference UCI engine with a "go perft" command is given in REFERENCE (or a stockfish
# program is on the PATH), it runs the same three positions in the same run for comparison; the
# machine's load changes from run to run, so only figures of one run compare.
#
# usage: bench/perft.sh [path/to/corvanth-tools]    (MAX_NODES=N to skip deeper counts)
# RUN=EMULATOR runs the program under it (RUN=qemu-aarch64); DEEPEST=1 checks only the deepest
# count of each position (one run each: program starts are what costs under an emulator);
# COUNTS_ONLY=1 stops after the counts.
set -u
TOOLS=${1:-build/corvanth-tools}
HERE=$(dirname "$0")
MAX_NODES=${MAX_NODES:-0}
RUN=${RUN:-}
DEEPEST=${DEEPEST:-0}
REFERENCE=${REFERENCE:-$(command -v stockfish || true)}

if [ ! -x "$TOOLS" ]; then
    echo "corvanth-tools not found at $TOOLS" >&2
    exit 2
fi

now_ms() { date +%s%3N; }

failures=0
checked=0
check_file() {  # epd [--chess960]
epd=$1
shift
while IFS= read -r line; do
    case "$line" in "" | "#"*) continue ;; esac
    fen=${line%% ;*}
    rest=${line#* ;}
    fields=
    for field in $(echo "$rest" | tr ';' '\n' | tr ' ' '_'); do
        want=$(echo "$field" | sed 's/^_*D[0-9]*_\([0-9]*\).*/\1/')
        if [ "$MAX_NODES" -gt 0 ] && [ "$want" -gt "$MAX_NODES" ]; then continue; fi
        if [ "$DEEPEST" = 1 ]; then fields=$field; else fields="$fields $field"; fi
    done
    for field in $fields; do
        depth=$(echo "$field" | sed 's/^_*D\([0-9]*\)_.*/\1/')
        want=$(echo "$field" | sed 's/^_*D[0-9]*_\([0-9]*\).*/\1/')
        got=$($RUN "$TOOLS" perft "$fen" "$depth" "$@" 2>/dev/null | tail -n 1)
        checked=$((checked + 1))
        if [ "$got" != "$want" ]; then
            echo "FAIL $fen depth $depth: got $got, expected $want"
            failures=$((failures + 1))
        fi
    done
done < "$epd"
}
check_file "$HERE/perft.epd"
check_file "$HERE/perft960.epd" --chess960
echo "perft counts: $checked checked, $failures wrong"
if [ "${COUNTS_ONLY:-0}" = 1 ]; then [ "$failures" -eq 0 ]; exit; fi

# Best of REPEAT runs (default 3): the least disturbed run is the one that compares.
REPEAT=${REPEAT:-3}

speed() {  # name fen depth [--chess960]: the tool times the tree walk itself, without its start-up
    best=0
    i=0
    while [ "$i" -lt "$REPEAT" ]; do
        out=$("$TOOLS" perft "$2" "$3" ${4:-} 2>&1)
        nodes=$(echo "$out" | tail -n 1)
        ms=$(echo "$out" | sed -n 's/^time \([0-9.]*\) s.*/\1/p' | awk '{printf "%d", $1 * 1000}')
        if [ "$best" -eq 0 ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
        i=$((i + 1))
    done
    [ "$best" -gt 0 ] || best=1
    echo "corvanth  $1 depth $3: $nodes nodes, best $best ms, $((nodes * 1000 / best)) nodes/second"
}

reference_run() {  # fen depth -> "milliseconds nodes"
    start=$(now_ms)
    nodes=$(printf 'position fen %s\ngo perft %s\nquit\n' "$1" "$2" | "$REFERENCE" 2>/dev/null |
            sed -n 's/^Nodes searched: //p')
    echo "$(( $(now_ms) - start )) $nodes"
}

reference() {  # name fen depth; a depth-1 run measures the start-up, which is subtracted
    best=0
    i=0
    while [ "$i" -lt "$REPEAT" ]; do
        set -- "$1" "$2" "$3" $(reference_run "$2" 1) $(reference_run "$2" "$3")
        ms=$(( $6 - $4 ))
        nodes=$7
        if [ "$best" -eq 0 ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
        i=$((i + 1))
    done
    [ "$best" -gt 0 ] || best=1
    echo "reference $1 depth $3: $nodes nodes, best $best ms, $((nodes * 1000 / best)) nodes/second"
}

START="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
POS4="r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
speed start "$START" 6
speed kiwipete "$KIWIPETE" 5
speed pos4 "$POS4" 6
speed start960 "$(echo "$START" | sed 's/KQkq/HAha/')" 6 --chess960
speed kiwipete960 "$(echo "$KIWIPETE" | sed 's/KQkq/HAha/')" 5 --chess960
if [ -n "$REFERENCE" ] && [ -x "$REFERENCE" ]; then
    reference start "$START" 6
    reference kiwipete "$KIWIPETE" 5
    reference pos4 "$POS4" 6
fi
[ "$failures" -eq 0 ]
