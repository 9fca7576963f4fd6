#!/usr/bin/env python3
"""Overshoot of `go movetime N`: the time from sending `go` to receiving `bestmove`, minus N,
as a GUI sees it. Prints the figures per movetime; exits 1 when any overshoot is above the
goal."""

import argparse
import statistics
import sys

from latency import POSITIONS
from uciengine import Engine, EngineDied


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--engine", default="build/corvanth", help="engine program")
    ap.add_argument("--movetimes", default="10,50,100,250,500,1000",
                    help="comma-separated movetimes in ms")
    ap.add_argument("--repeat", type=int, default=2, help="runs per position and movetime")
    ap.add_argument("--goal", type=float, default=20.0, help="largest overshoot allowed, ms")
    args = ap.parse_args()

    engine = Engine(args.engine)
    worst = 0.0
    try:
        engine.handshake()
        for movetime in [int(t) for t in args.movetimes.split(",")]:
            overs = []
            for _ in range(args.repeat):
                for pos in POSITIONS:
                    engine.send("position " + pos)
                    engine.ready()
                    sent = engine.send("go movetime %d" % movetime)
                    _, stamp = engine.read_until("bestmove", movetime / 1000 + 10)
                    if stamp is None:
                        raise EngineDied("no bestmove within 10 s of the movetime")
                    overs.append((stamp - sent) * 1000 - movetime)
            worst = max(worst, max(overs))
            print("movetime %5d ms: runs %3d  median overshoot %6.2f ms  worst %6.2f ms"
                  % (movetime, len(overs), statistics.median(overs), max(overs)))
    except EngineDied as err:
        print("error:", err)
        return 2
    finally:
        engine.close()
    print("worst overshoot %.2f ms (goal %.0f ms)" % (worst, args.goal))
    return 0 if worst <= args.goal else 1


if __name__ == "__main__":
    sys.exit(main())
