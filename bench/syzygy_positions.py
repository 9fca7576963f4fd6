#!/usr/bin/env python3
"""Random endgame start positions of a given outcome, for matches that play them out
(match.mjs --openings FILE --no-swap: the engine under test moves first).

    python3 bench/syzygy_positions.py --tools build/corvanth-tools --tables DIR \\
        --outcome Win --count 100 KBNvK KQvKR KRvK KQvKP > won.fen
    python3 bench/syzygy_positions.py --tools build/corvanth-tools --tables DIR \\
        --outcome Draw --count 100 KPvKR KQvKQ KBvKR > drawn.fen

Each material is written side to move first (KPvKR: the pawn's side moves), with the colours
drawn at random; the counts are shared out evenly. A placement is kept when corvanth-tools
takes its FEN (kings apart, the side not to move not in check, no pawn on the first or last
rank) and its probe gives the outcome asked for the side to move, with the fifty-move counter
at 0. The same seed gives the same positions."""

import argparse
import random
import subprocess
import sys


def place(pieces, rng):
    board = [None] * 64
    for piece in pieces:
        while True:
            s = rng.randrange(64)
            if board[s] is None and not (piece in "Pp" and s // 8 in (0, 7)):
                board[s] = piece
                break
    ranks = []
    for rank in range(7, -1, -1):
        text, empty = "", 0
        for file in range(8):
            p = board[rank * 8 + file]
            if p is None:
                empty += 1
                continue
            text += (str(empty) if empty else "") + p
            empty = 0
        ranks.append(text + (str(empty) if empty else ""))
    return "/".join(ranks)


def outcome(tools, tables, fen):
    if subprocess.run([tools, "fen", fen], capture_output=True).returncode != 0:
        return None
    out = subprocess.run([tools, "probe", fen, tables], capture_output=True, text=True)
    for line in out.stdout.splitlines():
        if line.startswith("wdl "):
            return line.split()[1]
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--tools", required=True)
    ap.add_argument("--tables", required=True)
    ap.add_argument("--outcome", required=True, choices=["Win", "Draw", "Loss"])
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--seed", type=int, default=27)
    ap.add_argument("materials", nargs="+", help="KBNvK and the like, the side to move first")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    for k, material in enumerate(args.materials):
        mover, other = material.split("v")
        wanted = args.count // len(args.materials) + (k < args.count % len(args.materials))
        found = 0
        while found < wanted:
            white = rng.random() < 0.5
            pieces = (mover + other.lower()) if white else (mover.lower() + other)
            fen = "%s %s - - 0 1" % (place(pieces, rng), "w" if white else "b")
            if outcome(args.tools, args.tables, fen) == args.outcome:
                print(fen)
                found += 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
