#!/usr/bin/env python3
"""Plays a scripted UCI session against an engine command, pacing it like a GUI: after a
`go` it waits for `bestmove` before sending more (lines sent during a search are dropped by
design), except that `go infinite` and `go ponder` get the lines that follow them, up to the
`stop`, `ponderhit` or `quit` that ends them, while they run. A script that ends during such a
search closes the engine's input there: the engine must then quit without `bestmove`.
Exits with the engine's exit status, or 1 when it misbehaves.

With --answers FILE, the engine's answers are written to FILE for comparing two builds: every
line except search progress, line ends as "\\n", and "(timed)" for the moves of searches that
end by the clock or by stop, and of any search after one of those until `ucinewgame` (the hash
table they filled steers it)."""
import subprocess
import sys
import time

ENDS_SEARCH = ("stop", "ponderhit", "quit")


def fixed_search(words):
    """A search whose best move does not depend on timing."""
    return any(w in words for w in ("depth", "nodes", "mate")) and "infinite" not in words


def main():
    args = sys.argv[1:]
    answers_path = None
    if len(args) >= 2 and args[0] == "--answers":
        answers_path, args = args[1], args[2:]
    if len(args) < 2:
        print("usage: uci_session.py [--answers FILE] SESSION_FILE ENGINE [ARGS...]",
              file=sys.stderr)
        return 2
    with open(args[0]) as f:
        script = [line.rstrip("\n") for line in f if line.strip()]
    engine = subprocess.Popen(args[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, bufsize=1)
    answers = []

    def record(line, timed=False):
        line = line.rstrip("\r\n")
        if line.startswith("info") and not line.startswith("info string"):
            return
        if timed and line.startswith("bestmove"):
            line = "bestmove (timed)"
        answers.append(line)

    def send(line):
        engine.stdin.write(line + "\n")
        engine.stdin.flush()

    def wait_for(prefixes, timed=False):
        while True:
            line = engine.stdout.readline()
            if not line:
                return False
            record(line, timed)
            if line.startswith(prefixes):
                return True

    i = 0
    bestmoves = 0
    ended_in_search = False
    timing_counts = False
    while i < len(script):
        line = script[i]
        send(line)
        i += 1
        if line.startswith("ucinewgame"):
            timing_counts = False
        if not line.startswith("go"):
            continue
        words = line.split()
        timing_counts = timing_counts or not fixed_search(words)
        last = line
        if "infinite" in words or "ponder" in words:
            time.sleep(0.5)
            while i < len(script) and not last.startswith(ENDS_SEARCH):
                last = script[i]
                send(last)
                i += 1
            if not last.startswith(ENDS_SEARCH):
                ended_in_search = True  # input closes below, during the search
                break
            if last.startswith("quit"):
                break
        # A finished game answers bestmove 0000 after its "No legal move" line.
        if not wait_for("bestmove", timing_counts):
            print("no answer to: " + line, file=sys.stderr)
            engine.kill()
            return 1
        bestmoves += 1
    engine.stdin.close()
    for line in engine.stdout:
        record(line)
        if ended_in_search and line.startswith("bestmove"):
            print("bestmove after the input ended during a search", file=sys.stderr)
            engine.kill()
            return 1
    status = engine.wait(timeout=600)
    if answers_path:
        with open(answers_path, "w") as f:
            f.write("".join(a + "\n" for a in answers))
    print(f"session done: {bestmoves} searches answered, exit status {status}")
    return status


if __name__ == "__main__":
    sys.exit(main())
