#!/usr/bin/env python3
"""Writes tests/data/syzygy_cases.txt: positions from every table in tests/data/syzygy with the
answers of Debian's `fathom` prober, the oracle the tablebase tests compare the engine with.

    python3 tests/make_syzygy_cases.py build/corvanth-tools > tests/data/syzygy_cases.txt

Per table: two random positions with white to move and two with black, the table's material
given to either colour; then en-passant positions and positions whose fifty-move counter turns
a win into a cursed win. corvanth-tools checks each random FEN (kings apart, the side not to
move not in check, no pawn on the first or last rank). Positions without a legal move are left
out (the prober's command line prints no outcome list for them)."""

import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Pieces are placed as the bench generator places them; the recorded cases follow its draws.
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
from syzygy_positions import place  # noqa: E402

TABLES = os.path.join(HERE, "data", "syzygy")
FATHOM = "/usr/games/fathom"


def fathom(fen):
    out = subprocess.run([FATHOM, "--path=" + TABLES, fen], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]$', out.stdout, re.M))
    lists = [tags[k] for k in ("WinningMoves", "DrawingMoves", "LosingMoves")]
    if not any(lists):
        return None
    return tags["WDL"], tags["DTZ"], lists


def valid(tools, fen):
    return subprocess.run([tools, "fen", fen], capture_output=True).returncode == 0


def line(fen, answer):
    wdl, dtz, lists = answer
    return "; ".join([fen, wdl, dtz] + lists)


def main():
    tools = sys.argv[1]
    rng = random.Random(27)
    names = sorted(f[:-5] for f in os.listdir(TABLES) if f.endswith(".rtbw"))
    print("# FEN; WDL; DTZ; winning moves; drawing moves; losing moves (the prober's SAN)")
    print("# written by tests/make_syzygy_cases.py with Debian's fathom "
          "(fathom --path=tests/data/syzygy FEN)")
    for name in names:
        strong, weak = name.split("v")
        for side in "wwbb":
            while True:
                # The table's stronger side is white or black at random.
                if rng.random() < 0.5:
                    pieces = strong + weak.lower()
                else:
                    pieces = strong.lower() + weak
                fen = "%s %s - - 0 1" % (place(pieces, rng), side)
                if not valid(tools, fen):
                    continue
                answer = fathom(fen)
                if answer:
                    print(line(fen, answer))
                    break
    # En passant: the pawn that just stepped twice can be taken, or could be but for the rules.
    for fen in [
        "8/8/8/3pP3/8/8/2k5/K7 w - d6 0 1",
        "8/8/8/3pP3/8/8/k7/2K5 w - d6 0 1",
        "7K/8/8/8/3Pp3/8/8/k7 b - d3 0 1",
        "8/8/k7/8/2pP4/8/8/4K3 b - d3 0 1",
        "8/8/8/K2pP2k/8/8/8/8 w - d6 0 1",
        "8/8/8/8/k1Pp4/8/8/7K b - c3 0 1",
    ]:
        answer = fathom(fen)
        if answer:
            print(line(fen, answer))
    # The fifty-move counter near 100: a long win that the counter leaves whole, or cursed.
    for fen, dtz_side in [
        ("8/8/8/4k3/8/8/8/KBN5 w - - %d 1", 1),
        ("8/8/8/4k3/8/8/8/KBN5 b - - %d 1", -1),
        ("8/8/8/8/3k4/8/3r4/3QK3 w - - %d 1", 1),
        ("8/8/8/8/2k5/8/8/KR6 w - - %d 1", 1),
        ("8/5k2/8/8/8/8/1p6/K2Q4 b - - %d 1", -1),
    ]:
        base = fathom(fen % 0)
        if not base:
            continue
        dtz = int(base[1])
        for counter in sorted({max(0, 100 - dtz), max(0, 101 - dtz), 99, 100}):
            answer = fathom(fen % counter)
            if answer:
                print(line(fen % counter, answer))


if __name__ == "__main__":
    main()
