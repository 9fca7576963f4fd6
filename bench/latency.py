#!/usr/bin/env python3
"""Latency from `stop` to `bestmove` during `go infinite` and while waiting after a
depth-limited analysis, and from `isready` to `readyok` during a search. Prints median and worst in milliseconds; exits 1 when the worst stop latency
is above the goal. With --hash each try first sets that table anew, so that its `go infinite`
is the first on a table the allocation has just taken up, and stops it within 50 ms; the goal
then holds for isready too."""

import argparse
import random
import statistics
import sys

from uciengine import Engine, EngineDied

POSITIONS = [
    "startpos",
    "fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen 2r3k1/5pp1/p3p2p/1p1n4/3P4/P3BN1P/1P3PP1/2R3K1 b - - 0 25",
]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--engine", default="build/corvanth", help="engine program")
    ap.add_argument("--tries", type=int, default=50)
    ap.add_argument("--goal", type=float, default=20.0, help="worst stop latency allowed, ms")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--hash", type=int, default=0, help="Hash in MB, set before every try")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    engine = Engine(args.engine)
    stops, readies, waits = [], [], []
    try:
        engine.handshake()
        for i in range(args.tries):
            if args.hash:
                engine.send("setoption name Hash value %d" % args.hash)
                engine.ready()
            engine.send("position " + POSITIONS[i % len(POSITIONS)])
            engine.send("go infinite")
            # Stop at a random moment between 20 ms and 1.5 s into the search (up to 50 ms
            # into it after a new table, while it is still being cleared).
            engine.read_until("bestmove", rng.uniform(0.0, 0.05) if args.hash else rng.uniform(0.02, 1.5))
            # After a new table every other try sends stop first, so that each is measured
            # while the table may still be being cleared.
            if not args.hash or i % 2:
                sent = engine.send("isready")
                _, stamp = engine.read_until("readyok", 10)
                if stamp is None:
                    raise EngineDied("no readyok during the search")
                readies.append((stamp - sent) * 1000)
            sent = engine.send("stop")
            _, stamp = engine.read_until("bestmove", 10)
            if stamp is None:
                raise EngineDied("no bestmove within 10 s of stop")
            stops.append((stamp - sent) * 1000)
            # Once the depth limit is reached the engine waits for stop without spinning.
            engine.send("go infinite depth 1")
            if engine.read_until("info string Waiting", 10)[1] is None:
                raise EngineDied("no waiting line after depth 1")
            engine.read_until("bestmove", rng.uniform(0.0, 0.05))
            sent = engine.send("stop")
            _, stamp = engine.read_until("bestmove", 10)
            if stamp is None:
                raise EngineDied("no bestmove within 10 s of stop while waiting")
            waits.append((stamp - sent) * 1000)
    except EngineDied as err:
        print("error:", err)
        return 2
    finally:
        engine.close()

    for name, values in (("stop -> bestmove", stops), ("stop while waiting", waits),
                         ("isready -> readyok", readies)):
        print("%-20s tries %3d  median %6.2f ms  worst %6.2f ms"
              % (name, len(values), statistics.median(values), max(values)))
    return 0 if max(stops + waits + (readies if args.hash else [])) < args.goal else 1


if __name__ == "__main__":
    sys.exit(main())
