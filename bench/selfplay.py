#!/usr/bin/env python3
"""Fast games of the engine against itself through UCI, two engine processes taking turns, to
find losses on time, crashes and illegal moves. Each opening is played twice with colours
swapped; with --chess960 the openings are random Chess960 start arrays. Every move is checked
against the legal moves of chessrules.py, and so is a side's claim to have none; the engines
check each other too, rejecting an illegal move in `position ... moves ...`. Games that go on
are adjudicated as draws (repetition, fifty moves, bare kings, ply limit).

Exit status: 0 when all games finished cleanly, 1 on any loss on time or illegal move, 2 when
an engine crashed or stopped answering."""

import argparse
import math
import random
import sys
import time

from chessrules import START, Position, start_array
from uciengine import Engine, EngineDied

OPENINGS = [
    "e2e4 e7e5 g1f3 b8c6",
    "d2d4 d7d5 c2c4 e7e6",
    "e2e4 c7c5 g1f3 d7d6",
    "c2c4 e7e5 b1c3 g8f6",
    "e2e4 e7e6 d2d4 d7d5",
    "d2d4 g8f6 c2c4 g7g6",
    "g1f3 d7d5 g2g3 c7c5",
    "e2e4 c7c6 d2d4 d7d5",
]

NO_MOVE = "info string No legal move found"
ILLEGAL = "info string Illegal move"


class Stats:
    def __init__(self):
        self.score = {"A": 0.0, "B": 0.0}
        self.results = {}
        self.time_losses = 0
        self.illegal = 0
        self.min_left = None
        self.moves = 0
        self.castles = 0
        self.worst_move_ms = 0.0
        self.outcomes = []  # A's result of each game: 1, 0.5 or 0

    def note_clock(self, left):
        self.min_left = left if self.min_left is None else min(self.min_left, left)


def random_opening(rng, plies):
    """Random legal plies from the start, redrawn when a side is mated or stalemated on the way."""
    while True:
        board = Position(START)
        moves = []
        for _ in range(plies):
            legal = sorted(board.legal())
            if not legal:
                break
            moves.append(rng.choice(legal))
            board.play(moves[-1])
        if len(moves) == plies and board.legal():
            return " ".join(moves)


def elo_of(p):
    p = min(max(p, 1e-6), 1 - 1e-6)
    return -400 * math.log10(1 / p - 1)


def elo_estimate(outcomes):
    """(Elo, low, high, wins, draws, losses) from A's results, the interval from the spread of
    the game results (normal approximation); None without games."""
    n = len(outcomes)
    if n == 0:
        return None
    p = sum(outcomes) / n
    var = sum((x - p) ** 2 for x in outcomes) / n
    se = math.sqrt(var / n)
    return (elo_of(p), elo_of(p - 1.96 * se), elo_of(p + 1.96 * se),
            outcomes.count(1.0), outcomes.count(0.5), outcomes.count(0.0))


def play_game(number, white, black, opening, args, stats):
    """Plays from `opening`: (start FEN, moves). Returns (result text, reason, number of plies)."""
    names = {id(white): "A" if number % 2 == 0 else "B", id(black): "B" if number % 2 == 0 else "A"}
    for e in (white, black):
        e.send("ucinewgame")
        e.ready()
    fen, opening_moves = opening
    board = Position(fen, args.chess960)
    start = "startpos" if fen == START else "fen " + fen
    moves = opening_moves.split()
    for m in moves:
        board.play(m)
    clock = {id(white): float(args.time), id(black): float(args.time)}

    def illegal(text):
        stats.illegal += 1
        print("game %d: %s %s after: %s" % (number + 1, names[id(mover)], text, " ".join(moves)))
        return ("0-1" if board.white else "1-0"), "illegal move", len(moves)

    while True:
        mover, other = (white, black) if board.white else (black, white)
        if len(moves) >= args.max_plies:
            return "1/2-1/2", "ply limit", len(moves)
        mover.send("position %s moves %s" % (start, " ".join(moves)))
        sent = mover.send("go wtime %d btime %d winc %d binc %d"
                          % (max(clock[id(white)], 1), max(clock[id(black)], 1), args.inc, args.inc))
        lines, stamp = mover.read_until("bestmove", clock[id(mover)] / 1000 + 5)
        for line in lines:
            if line.startswith(ILLEGAL):
                return illegal("rejects " + line)
        if stamp is None:
            raise EngineDied("%s: no answer 5 s past its clock in game %d" % (names[id(mover)], number + 1))
        elapsed = (stamp - sent) * 1000
        stats.worst_move_ms = max(stats.worst_move_ms, elapsed)
        before = clock[id(mover)]
        clock[id(mover)] -= elapsed
        stats.note_clock(clock[id(mover)])
        if clock[id(mover)] < 0:
            stats.time_losses += 1
            print("game %d: %s lost on time after %d plies: clock %.1f ms, move took %.1f ms"
                  % (number + 1, names[id(mover)], len(moves), before, elapsed))
            return ("0-1" if board.white else "1-0"), "loss on time", len(moves)
        clock[id(mover)] += args.inc

        last = lines[-1]
        legal = board.legal()
        if any(line.startswith(NO_MOVE) for line in lines):
            if legal:
                return illegal("claims no legal move")
            if board.in_check():
                return ("0-1" if board.white else "1-0"), "mate", len(moves)
            return "1/2-1/2", "stalemate", len(moves)
        move = last.split()[1]
        if move not in legal:
            return illegal("plays %s, not a legal move" % move)
        if move in board.castling_moves():
            stats.castles += 1
        moves.append(move)
        stats.moves += 1
        if board.play(move) >= 3:
            return "1/2-1/2", "repetition", len(moves)
        if board.fifty >= 100:
            return "1/2-1/2", "fifty moves", len(moves)
        if board.bare_kings():
            return "1/2-1/2", "bare kings", len(moves)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--engine", default="build/corvanth", help="engine program (A)")
    ap.add_argument("--engine2", default=None, help="second engine program (B); default: A")
    ap.add_argument("--games", type=int, default=200)
    ap.add_argument("--time", type=int, default=1000, help="clock per side, ms")
    ap.add_argument("--inc", type=int, default=10, help="increment per move, ms")
    ap.add_argument("--max-plies", type=int, default=300, help="adjudicate a draw after this")
    ap.add_argument("--option", action="append", default=[], metavar="NAME=VALUE",
                    help="engine option for both engines, e.g. 'Time Buffer=0'")
    ap.add_argument("--option-a", action="append", default=[], metavar="NAME=VALUE",
                    help="engine option for engine A only, e.g. Threads=2")
    ap.add_argument("--option-b", action="append", default=[], metavar="NAME=VALUE",
                    help="engine option for engine B only")
    ap.add_argument("--random-plies", type=int, default=0, metavar="N",
                    help="openings of N random legal plies from the start position (seeded by --seed) "
                         "instead of the fixed list")
    ap.add_argument("--chess960", action="store_true",
                    help="Chess960 from random start arrays (UCI_Chess960 set on both engines)")
    ap.add_argument("--seed", type=int, default=None, help="seed of the start arrays")
    args = ap.parse_args()

    options = [tuple(o.split("=", 1)) for o in args.option]
    if args.chess960:
        options.append(("UCI_Chess960", "true"))
        seed = args.seed if args.seed is not None else random.randrange(1 << 30)
        print("chess960 start arrays from seed %d" % seed)
        rng = random.Random(seed)
        openings = [(start_array(rng), "") for _ in range((args.games + 1) // 2)]
    elif args.random_plies > 0:
        seed = args.seed if args.seed is not None else random.randrange(1 << 30)
        print("openings of %d random plies from seed %d" % (args.random_plies, seed))
        rng = random.Random(seed)
        openings = [(START, random_opening(rng, args.random_plies)) for _ in range((args.games + 1) // 2)]
    else:
        openings = [(START, o) for o in OPENINGS]
    a = Engine(args.engine, "A")
    b = Engine(args.engine2 or args.engine, "B")
    stats = Stats()
    status = 0
    start = time.monotonic()
    try:
        a.handshake(options + [tuple(o.split("=", 1)) for o in args.option_a])
        b.handshake(options + [tuple(o.split("=", 1)) for o in args.option_b])
        for g in range(args.games):
            opening = openings[(g // 2) % len(openings)]
            white, black = (a, b) if g % 2 == 0 else (b, a)
            result, reason, plies = play_game(g, white, black, opening, args, stats)
            wname = "A" if white is a else "B"
            bname = "B" if white is a else "A"
            a_result = 0.5 if result == "1/2-1/2" else 1.0 if (result == "1-0") == (wname == "A") else 0.0
            stats.outcomes.append(a_result)
            if result == "1-0":
                stats.score[wname] += 1
            elif result == "0-1":
                stats.score[bname] += 1
            else:
                stats.score["A"] += 0.5
                stats.score["B"] += 0.5
            stats.results[reason] = stats.results.get(reason, 0) + 1
            print("game %3d  %s-%s  %-7s  %-18s %3d plies" % (g + 1, wname, bname, result, reason, plies),
                  flush=True)
    except EngineDied as err:
        print("error:", err)
        status = 2
    finally:
        codes = (a.close(), b.close())
    if status == 0 and any(c != 0 for c in codes):
        print("error: exit status", codes)
        status = 2

    print("games %d in %.0f s; score A %.1f, B %.1f" % (sum(stats.results.values()),
                                                     time.monotonic() - start,
                                                     stats.score["A"], stats.score["B"]))
    print("endings:", ", ".join("%s %d" % kv for kv in sorted(stats.results.items())))
    print("losses on time %d, illegal moves %d" % (stats.time_losses, stats.illegal))
    if stats.min_left is not None:
        print("moves %d (castling %d); least clock left after a move %.1f ms; longest move %.1f ms"
              % (stats.moves, stats.castles, stats.min_left, stats.worst_move_ms))
    elo = elo_estimate(stats.outcomes)
    if elo:
        print("A against B: %+.0f Elo, 95%% interval %+.0f to %+.0f (wins %d, draws %d, losses %d)" % elo)
    if status == 0 and (stats.time_losses or stats.illegal):
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
