#!/usr/bin/env python3
"""Nodes per second of two UCI engines on the same fixed positions at the same movetime.

The engines take turns position by position (A then B, then B then A on the next round), each
from a fresh game (ucinewgame), so that a change in the machine's load falls on both. The
figure of a search is the nodes and time of its last info line that has both, and its tbhits
when the engine reports them (endgame tables loaded).

usage: nps.py --engine A --engine2 B [--movetime 3000] [--rounds 2] [--positions FILE]
              [--option-a NAME=VALUE ...] [--option-b NAME=VALUE ...]
--positions takes one FEN a line (blank lines and lines starting with # left out) instead of
the five built-in positions.
Set one search thread and no own book on an engine that has them (for example
--option-b Threads=1 --option-b OwnBook=false).
"""

import argparse
import sys

from uciengine import Engine, EngineDied

POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
]


def field(line, name):
    words = line.split()
    for i, w in enumerate(words[:-1]):
        if w == name:
            return int(words[i + 1])
    return None


def search(engine, fen, movetime):
    engine.send("ucinewgame")
    engine.ready()
    engine.send("position fen " + fen)
    engine.send("go movetime %d" % movetime)
    lines, stamp = engine.read_until("bestmove", movetime / 1000 + 30)
    if stamp is None:
        raise EngineDied("%s: no bestmove" % engine.name)
    nodes = time = None
    tbhits = 0
    for line in lines:
        if line.startswith("info"):
            n, t = field(line, "nodes"), field(line, "time")
            if n is not None and t is not None and t > 0:
                nodes, time = n, t
            if field(line, "tbhits") is not None:
                tbhits = field(line, "tbhits")
    if nodes is None:
        raise EngineDied("%s: no info line with nodes and time" % engine.name)
    return nodes, time, tbhits


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--engine", required=True)
    ap.add_argument("--engine2", required=True)
    ap.add_argument("--movetime", type=int, default=3000)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--positions", metavar="FILE")
    ap.add_argument("--option-a", action="append", default=[], metavar="NAME=VALUE")
    ap.add_argument("--option-b", action="append", default=[], metavar="NAME=VALUE")
    args = ap.parse_args()
    options = [[tuple(o.split("=", 1)) for o in args.option_a],
               [tuple(o.split("=", 1)) for o in args.option_b]]
    for o in options[0] + options[1]:
        if len(o) != 2:
            ap.error("options are NAME=VALUE")

    positions = POSITIONS
    if args.positions:
        with open(args.positions) as f:
            positions = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    engines = [Engine(args.engine, "A"), Engine(args.engine2, "B")]
    totals = [[0, 0, 0], [0, 0, 0]]
    try:
        for e, o in zip(engines, options):
            e.handshake(o)
        for r in range(args.rounds):
            for p, fen in enumerate(positions):
                order = (0, 1) if (r + p) % 2 == 0 else (1, 0)
                figures, hits = {}, {}
                for i in order:
                    nodes, time, tbhits = search(engines[i], fen, args.movetime)
                    totals[i][0] += nodes
                    totals[i][1] += time
                    totals[i][2] += tbhits
                    figures[i] = nodes * 1000 // time
                    hits[i] = tbhits
                print("round %d position %d: A %d, B %d nodes/second (A/B %.3f); tbhits A %d, B %d"
                      % (r + 1, p + 1, figures[0], figures[1], figures[0] / figures[1], hits[0],
                         hits[1]))
    except EngineDied as e:
        print(e, file=sys.stderr)
        return 2
    finally:
        for e in engines:
            e.close()
    nps = [t[0] * 1000 // t[1] for t in totals]
    print("total: A %d, B %d nodes/second, A/B %.3f; tbhits A %d, B %d"
          % (nps[0], nps[1], nps[0] / nps[1], totals[0][2], totals[1][2]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
