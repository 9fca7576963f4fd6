#!/usr/bin/env python3
"""Time to depth with helper threads: each position searched to its depth with 1 thread and
with each further thread count, on a cleared table (ucinewgame), several times. Prints per
position the median time and nodes of each count and its ratio to one thread, then the median
ratio over the set and the worst. Exits 1 when a count's median ratio is above 1 or a position's
ratio above --worst, 2 when the engine fails."""

import argparse
import statistics
import sys

from uciengine import Engine, EngineDied

# (name, position, depth): small endgames, where the threads meet the same few positions,
# queen endings, rich in checks, and middlegames; each depth takes one thread up to about a
# second (the smallest endgames less: they are about the helpers' cost, not their gain).
POSITIONS = [
    ("KQK", "fen 4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", 14),
    ("KRK", "fen 8/8/8/4k3/8/8/8/R3K3 w - - 0 1", 18),
    ("KPK", "fen 8/8/8/8/3k4/8/3P4/3K4 w - - 0 1", 34),
    ("KBNK", "fen 8/8/8/4k3/8/8/8/2B1KN2 w - - 0 1", 15),
    ("KQKR", "fen 8/8/8/4k3/8/8/1r6/Q3K3 w - - 0 1", 12),
    ("KQKRP", "fen 8/8/8/4k3/4p3/8/1r6/Q3K3 w - - 0 1", 11),
    ("KRPKR", "fen 1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1", 18),
    ("queens", "fen 6k1/5pp1/8/8/8/8/1q3PP1/3Q2K1 w - - 0 1", 12),
    ("pawns", "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 18),
    ("rooks", "fen 2r3k1/5pp1/p3p2p/1p1n4/3P4/P3BN1P/1P3PP1/2R3K1 b - - 0 25", 15),
    ("start", "startpos", 14),
    ("italian", "fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 13),
    ("kiwipete", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 11),
]


def search(engine, position, depth):
    """One search from a cleared table: (seconds, nodes)."""
    engine.send("ucinewgame")
    engine.ready()
    engine.send("position " + position)
    sent = engine.send("go depth %d" % depth)
    lines, stamp = engine.read_until("bestmove", 120)
    if stamp is None:
        raise EngineDied("no bestmove within 120 s")
    nodes = 0
    for line in lines:
        words = line.split()
        if "nodes" in words:
            nodes = int(words[words.index("nodes") + 1])
    return stamp - sent, nodes


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--engine", default="build/corvanth", help="engine program")
    ap.add_argument("--threads", default="2,4", help="thread counts compared with one")
    ap.add_argument("--repeat", type=int, default=3, help="searches per position and count")
    ap.add_argument("--hash", type=int, default=64, help="Hash in MB")
    ap.add_argument("--worst", type=float, default=1.5, help="largest ratio allowed at a position")
    ap.add_argument("--only", default="", help="comma-separated position names")
    ap.add_argument("--syzygy", default="", help="SyzygyPath for every search")
    args = ap.parse_args()
    counts = [1] + [int(t) for t in args.threads.split(",")]
    chosen = [p for p in POSITIONS if not args.only or p[0] in args.only.split(",")]

    results = {}  # (name, threads) -> (median seconds, median nodes)
    try:
        for threads in counts:
            engine = Engine(args.engine)
            try:
                options = [("Hash", args.hash), ("Threads", threads)]
                if args.syzygy:
                    options.append(("SyzygyPath", args.syzygy))
                engine.handshake(options)
                for name, position, depth in chosen:
                    runs = [search(engine, position, depth) for _ in range(args.repeat)]
                    results[name, threads] = (statistics.median(r[0] for r in runs),
                                              statistics.median(r[1] for r in runs))
            finally:
                engine.close()
    except EngineDied as err:
        print("error:", err)
        return 2

    header = "%-9s %5s" % ("position", "depth")
    for t in counts:
        header += "  %2dT s    nodes" % t + ("" if t == 1 else "   ratio")
    print(header)
    ratios = {t: [] for t in counts[1:]}
    for name, _, depth in chosen:
        base = results[name, 1][0]
        row = "%-9s %5d" % (name, depth)
        for t in counts:
            secs, nodes = results[name, t]
            row += "  %6.3f %8d" % (secs, nodes)
            if t != 1:
                ratio = secs / base if base > 0 else 1.0
                ratios[t].append(ratio)
                row += "  %6.2f" % ratio
        print(row)
    failed = False
    for t in counts[1:]:
        med, worst = statistics.median(ratios[t]), max(ratios[t])
        print("%d threads: median ratio %.2f, worst %.2f" % (t, med, worst))
        failed |= med > 1.0 or worst > args.worst
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
