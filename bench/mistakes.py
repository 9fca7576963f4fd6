#!/usr/bin/env python3
"""How often an engine's moves in a match lose material, by a judge engine's scores.

Reads a match report (bench/match.mjs --report) and, for each move of the named player after
the opening, has the judge score the position before and after it at a fixed depth; the move
loses `before + after` centipawns from the mover's side (mate scores count as 1000). Prints
the share of moves that lose at least one pawn and at least three.

    python3 bench/mistakes.py REPORT.jsonl PLAYER [--games N] [--depth D] [--judge PATH]
"""
import argparse
import json
import subprocess

CLAMP = 1000


class Judge:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name Hash value 64")
        self.ready()

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise SystemExit("the judge engine exited")
            lines.append(line.strip())
            if line.startswith(prefix):
                return lines

    def ready(self):
        self.send("isready")
        self.until("readyok")

    def score(self, fen, moves, depth):
        """The side to move's score, clamped; a mated side gets -CLAMP, a stalemate 0."""
        self.send("position fen %s moves %s" % (fen, " ".join(moves)))
        self.send("go depth %d" % depth)
        value = 0
        for line in self.until("bestmove"):
            words = line.split()
            if words and words[0] == "info" and "score" in words:
                k = words.index("score")
                kind, number = words[k + 1], int(words[k + 2])
                value = number if kind == "cp" else (CLAMP if number > 0 else -CLAMP)
        return max(-CLAMP, min(CLAMP, value))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("report")
    ap.add_argument("player", help="the name the report gives the player, e.g. Corvanth-1400")
    ap.add_argument("--games", type=int, default=20, help="the first N games of the report")
    ap.add_argument("--depth", type=int, default=14)
    ap.add_argument("--judge", default="/usr/games/stockfish")
    a = ap.parse_args()
    judge = Judge(a.judge)
    games = [json.loads(line) for line in open(a.report)][: a.games]
    moves_seen = one_pawn = three_pawns = 0
    for game in games:
        judge.send("ucinewgame")
        judge.ready()
        moves, fen = game["moves"], game["fen"]
        white_moves_first = fen.split()[1] == "w"
        player_is_white = game["white"] == a.player
        if not player_is_white and game["black"] != a.player:
            continue
        scores = {}

        def score(i):
            if i not in scores:
                scores[i] = judge.score(fen, moves[:i], a.depth)
            return scores[i]

        for i in range(len(game["opening"]), len(moves)):
            white_to_move = (i % 2 == 0) == white_moves_first
            if white_to_move != player_is_white:
                continue
            loss = score(i) + score(i + 1)
            moves_seen += 1
            one_pawn += loss >= 100
            three_pawns += loss >= 300
    judge.send("quit")
    print("%s: %d games, %d moves; lose at least 1 pawn %.1f%%, at least 3 pawns %.1f%% "
          "(judge depth %d)" % (a.player, len(games), moves_seen,
                               100.0 * one_pawn / max(moves_seen, 1),
                               100.0 * three_pawns / max(moves_seen, 1), a.depth))


if __name__ == "__main__":
    main()
