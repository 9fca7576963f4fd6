"""A UCI engine as a child process, for the bench scripts (Python 3 standard library only)."""

import os
import queue
import subprocess
import tempfile
import threading
import time


class EngineDied(Exception):
    pass


class Engine:
    """Runs the engine in its own temporary working directory (it writes its log files there)
    and timestamps every output line as it arrives."""

    def __init__(self, path, name="engine"):
        self.name = name
        self.dir = tempfile.TemporaryDirectory(prefix="corvanth-bench-")
        command = [os.path.abspath(path)]
        if path.endswith(".exe") and os.name != "nt":
            command.insert(0, "wine")  # a Windows program measured on Linux
        elif path.endswith(".js"):
            command.insert(0, "node")  # the WebAssembly build
        self.proc = subprocess.Popen(
            command, cwd=self.dir.name, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            self.lines.put((time.monotonic(), raw.decode(errors="replace").rstrip("\r\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, line):
        """Writes one line; returns the moment it was handed to the pipe."""
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise EngineDied("%s: cannot write (exit status %s)" % (self.name, self.proc.poll()))
        return time.monotonic()

    def read_until(self, prefixes, timeout):
        """Lines up to the first that starts with one of the prefixes. Returns (lines, time of
        the last line), or (lines, None) on timeout. Raises EngineDied at end of output."""
        if isinstance(prefixes, str):
            prefixes = (prefixes,)
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return seen, None
            try:
                stamp, line = self.lines.get(timeout=left)
            except queue.Empty:
                return seen, None
            if line is None:
                self.proc.wait()
                raise EngineDied("%s: output ended (exit status %s)" % (self.name, self.proc.returncode))
            seen.append(line)
            if line.startswith(prefixes):
                return seen, stamp

    def handshake(self, options=()):
        self.send("uci")
        if self.read_until("uciok", 30)[1] is None:
            raise EngineDied("%s: no uciok" % self.name)
        for name, value in options:
            self.send("setoption name %s value %s" % (name, value))
        self.ready()

    def ready(self):
        self.send("isready")
        if self.read_until("readyok", 30)[1] is None:
            raise EngineDied("%s: no readyok" % self.name)

    def close(self):
        try:
            self.send("quit")
        except EngineDied:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.dir.cleanup()
        return self.proc.returncode
