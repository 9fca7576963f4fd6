#!/usr/bin/env python3
"""Self-play data generation against the engine program searching the same positions alone.

Runs `corvanth-tools datagen` on one thread for a few games, takes the positions it wrote
(datainfo), and has the engine answer `go nodes N` on each of them, from the moment the
command is written to its bestmove, once at the generator's soft limit and once at the nodes
the generator's searches took on average. Prints searches and nodes per second of both.

usage: datagen_speed.py --tools build/corvanth-tools --engine build/corvanth
                        [--games 10] [--nodes 5000] [--seed 1]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

from uciengine import Engine, EngineDied


def run_datagen(tools, games, nodes, seed, out):
    done = subprocess.run([tools, "datagen", "--out", out, "--threads", "1", "--games", str(games),
                           "--nodes", str(nodes), "--seed", str(seed)],
                          capture_output=True, text=True, check=True)
    report = done.stderr
    found = re.search(r"([\d.]+) positions/s", report)
    searches = re.search(r"(\d+) searches, (\d+) nodes each, (\d+) searches/s and (\d+) nodes/s",
                         report)
    if not found or not searches:
        sys.exit("datagen_speed.py: no report from datagen:\n" + report)
    return {"positions/s": float(found.group(1)), "searches": int(searches.group(1)),
            "nodes each": int(searches.group(2)), "searches/s": float(searches.group(3)),
            "nodes/s": float(searches.group(4))}


def positions_of(tools, path):
    info = subprocess.run([tools, "datainfo", path, "--fens", "1000000000"], capture_output=True,
                          text=True, check=True).stdout
    fens = []
    for line in info.splitlines():
        m = re.match(r"\s+(\S+ [wb] \S+ \S+ \d+ \d+)  score", line)
        if m:
            fens.append(m.group(1))
    return fens


def engine_speed(engine, fens, nodes):
    total_time = 0.0
    total_nodes = 0
    for fen in fens:
        engine.send("position fen " + fen)
        sent = engine.send("go nodes %d" % nodes)
        lines, stamp = engine.read_until("bestmove", 60)
        if stamp is None:
            raise EngineDied("no bestmove for " + fen)
        total_time += stamp - sent
        for line in reversed(lines):
            m = re.search(r" nodes (\d+)", line)
            if m:
                total_nodes += int(m.group(1))
                break
    return len(fens) / total_time, total_nodes / total_time


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--engine", required=True)
    ap.add_argument("--games", type=int, default=10)
    ap.add_argument("--nodes", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="corvanth-datagen-") as tmp:
        out = os.path.join(tmp, "games.bin")
        gen = run_datagen(args.tools, args.games, args.nodes, args.seed, out)
        fens = positions_of(args.tools, out)
    print("datagen, 1 thread: %.0f positions/s, %.0f searches/s, %.0f nodes/s, %d nodes a search"
          % (gen["positions/s"], gen["searches/s"], gen["nodes/s"], gen["nodes each"]))
    engine = Engine(args.engine)
    try:
        engine.handshake()
        for nodes in (args.nodes, gen["nodes each"]):
            engine.send("ucinewgame")
            engine.ready()
            rate, nps = engine_speed(engine, fens, nodes)
            print("engine, go nodes %d on the %d positions: %.0f searches/s, %.0f nodes/s; "
                  "datagen's searches/s are %.2f of it, its nodes/s %.2f"
                  % (nodes, len(fens), rate, nps, gen["searches/s"] / rate, gen["nodes/s"] / nps))
    finally:
        engine.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
