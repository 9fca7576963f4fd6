#!/usr/bin/env python3
"""Balanced start positions for matches, one FEN a line, chosen by Corvanth itself.

Each candidate is the start position after a number of random legal plies (the legal moves
from `corvanth-tools divide FEN 1`, the position after them from `corvanth-tools fen`); it is
kept when the engine's own search to a fixed depth scores it within --limit centipawns and
the side to move has a move. The same seed gives the same file.

usage: openings.py --tools build/corvanth-tools --engine build/corvanth [--count 200]
                   [--plies 8] [--depth 10] [--limit 50] [--seed 1] > openings.epd
"""

import argparse
import random
import subprocess
import sys

from uciengine import Engine


def legal_moves(tools, fen):
    out = subprocess.run([tools, "divide", fen, "1"], capture_output=True, text=True, check=True)
    return [line.split(":")[0] for line in out.stdout.splitlines()
            if ":" in line and line.split(":")[1].strip() == "1"]


def search_score(engine, fen, depth):
    engine.send("position fen " + fen)
    engine.send("go depth %d" % depth)
    lines, stamp = engine.read_until("bestmove", 120)
    if stamp is None:
        raise SystemExit("openings.py: no bestmove for " + fen)
    score = None
    for line in lines:
        words = line.split()
        if "score" in words:
            i = words.index("score")
            score = int(words[i + 2]) if words[i + 1] == "cp" else None
    return score


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tools", required=True)
    ap.add_argument("--engine", required=True)
    ap.add_argument("--count", type=int, default=200)
    ap.add_argument("--plies", type=int, default=8)
    ap.add_argument("--depth", type=int, default=10)
    ap.add_argument("--limit", type=int, default=50)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    engine = Engine(a.engine)
    engine.handshake()
    seen, tried = set(), 0
    while len(seen) < a.count:
        tried += 1
        after, moves = "startpos", []
        for _ in range(a.plies):
            options = legal_moves(a.tools, after)
            if not options:
                break
            moves.append(rng.choice(options))
            after = subprocess.run([a.tools, "fen", "startpos"] + moves, capture_output=True,
                                   text=True, check=True).stdout.strip()
        if len(moves) < a.plies or after in seen or not legal_moves(a.tools, after):
            continue
        score = search_score(engine, after, a.depth)
        if score is None or abs(score) > a.limit:
            continue
        seen.add(after)
        print(after, flush=True)
    engine.close()
    print("openings.py: %d kept of %d tried" % (len(seen), tried), file=sys.stderr)


if __name__ == "__main__":
    main()
