#!/usr/bin/env python3
"""Plays a scripted UCI session against an engine command, pacing it like a GUI: after a
`go` it waits for `bestmove` before sending more (lines sent during a search are dropped by
design), except that `go infinite` and `go ponder` get their next line (stop, ponderhit)
while they run. Exits with the engine's exit status, or 1 when it misbehaves."""
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 3:
        print("usage: uci_session.py SESSION_FILE ENGINE [ARGS...]", file=sys.stderr)
        return 2
    with open(sys.argv[1]) as f:
        script = [line.rstrip("\n") for line in f if line.strip()]
    engine = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, bufsize=1)

    def send(line):
        engine.stdin.write(line + "\n")
        engine.stdin.flush()

    def wait_for(prefixes):
        while True:
            line = engine.stdout.readline()
            if not line:
                return False
            if line.startswith(prefixes):
                return True

    i = 0
    bestmoves = 0
    while i < len(script):
        line = script[i]
        send(line)
        i += 1
        if not line.startswith("go"):
            continue
        words = line.split()
        if "infinite" in words or "ponder" in words:
            time.sleep(0.5)
            if i < len(script):
                send(script[i])
                i += 1
        if not wait_for("bestmove"):
            print("no answer to: " + line, file=sys.stderr)
            engine.kill()
            return 1
        bestmoves += 1
    engine.stdin.close()
    status = engine.wait(timeout=600)
    print(f"session done: {bestmoves} searches answered, exit status {status}")
    return status


if __name__ == "__main__":
    sys.exit(main())
