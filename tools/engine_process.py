"""Engine processes for the tools: the process behind pipes, a UCI engine set up
with its options, and the referee that answers rule questions with the
engine's own commands ("perft 1", "d", "go depth 2 searchmoves").

Every tool that runs an engine imports this module: selfplay.py, datagen.py,
xboard_match.py, soak.py and game_review.py.
"""

import collections
import queue
import subprocess
import threading
import time

VARIANTS = ["chess", "giveaway", "atomic", "crazyhouse", "horde", "kingofthehill", "losers",
            "racingkings", "threecheck", "suicide", "bughouse", "loop"]


class EngineDied(Exception):
    pass


class EngineProcess:
    """An engine process behind pipes; its lines are read by a helper thread
    and queued with the moment they arrived. With keep_stderr the last that
    many lines of its standard error are kept in stderr; without, it is
    thrown away."""

    def __init__(self, path, name, cwd=None, env=None, keep_stderr=0):
        self.name = name
        self.lines = queue.Queue()
        self.last_arrival = None  # when the line being heard arrived
        self.stderr = collections.deque(maxlen=keep_stderr)
        try:
            self.process = subprocess.Popen(
                [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE if keep_stderr else subprocess.DEVNULL, text=True,
                bufsize=1, cwd=cwd, env=env)
        except OSError as error:
            raise EngineDied(f"{name} ({path}): {error.strerror or error}") from None
        threading.Thread(target=self._read, daemon=True).start()
        if keep_stderr:
            threading.Thread(target=self._read_errors, daemon=True).start()

    def heard(self, line):
        """Called on the reading thread for every line the engine writes
        (last_arrival tells when it came)."""

    def _read(self):
        try:
            for line in self.process.stdout:
                now = time.monotonic()
                line = line.rstrip("\r\n")
                self.last_arrival = now
                self.heard(line)
                self.lines.put((now, line))
        except (OSError, ValueError):
            pass  # closed by close()
        self.lines.put((time.monotonic(), None))

    def _read_errors(self):
        try:
            for line in self.process.stderr:
                self.stderr.append(line.rstrip("\r\n"))
        except (OSError, ValueError):
            pass  # closed by close()

    def send(self, line):
        try:
            self.process.stdin.write(line + "\n")
            self.process.stdin.flush()
        except (BrokenPipeError, OSError, ValueError):
            raise EngineDied(self.name)

    def get(self, timeout):
        """(arrival time, line), or None on timeout; EngineDied once the output
        has ended (and on every later call)."""
        try:
            item = self.lines.get(timeout=max(0.0, timeout))
        except queue.Empty:
            return None
        if item[1] is None:
            self.lines.put(item)
            raise EngineDied(self.name)
        return item

    def read_until(self, done, timeout):
        """All lines up to the first that starts with done (a text) or for which
        done(line) holds (a function); None on timeout."""
        finished = done if callable(done) else (lambda line: line.startswith(done))
        deadline = time.monotonic() + timeout
        collected = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            item = self.get(left)
            if item is None:
                return None
            collected.append(item[1])
            if finished(item[1]):
                return collected

    def alive(self):
        return self.process.poll() is None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        try:
            self.process.wait(timeout=5)
        except Exception:
            pass

    def close(self):
        try:
            self.send("quit")
            self.process.wait(timeout=5)
        except Exception:
            self.kill()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                if stream is not None:
                    stream.close()
            except OSError:
                pass


class Engine(EngineProcess):
    """One UCI engine process, set up with its options."""

    def __init__(self, path, name, options):
        super().__init__(path, name)
        self.path, self.options = path, options
        self.replies = []  # what the engine said to its options, "readyok" left out
        try:
            self.send("uci")
            if self.read_until("uciok", 10) is None:
                raise EngineDied(f"{name} ({path}): no uciok within 10 s")
            for option, value in options:
                self.send(f"setoption name {option} value {value}")
            self.send("isready")
            lines = self.read_until("readyok", 10)
            if lines is None:
                raise EngineDied(f"{name} ({path}): no readyok within 10 s")
            self.replies = lines[:-1]
        except EngineDied:
            self.close()
            raise

    def sync(self, timeout=10):
        self.send("isready")
        if self.read_until("readyok", timeout) is None:
            raise EngineDied(self.name)


class Referee(Engine):
    """Answers rule questions with the engine's own commands."""

    def position(self, moves):
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))

    def legal_moves(self, moves):
        self.position(moves)
        self.send("perft 1")
        self.send("isready")
        lines = self.read_until("readyok", 30)
        if lines is None:
            raise EngineDied(self.name)
        return [line[:-3] for line in lines if line.endswith(": 1")]

    def fen(self, moves):
        self.position(moves)
        self.send("d")
        lines = self.read_until("Fen: ", 10)
        if lines is None:
            raise EngineDied(self.name)
        return lines[-1][5:]

    def outcome_of_last_move(self, moves):
        """1 when the last move won for its mover, -1 when it lost, 0 for a draw.

        Depth 2 makes the position after the move a main-search node, which
        scores a root without moves by the rules (a quiescence node would
        stand pat in a stalemate)."""
        self.position(moves[:-1])
        self.send(f"go depth 2 searchmoves {moves[-1]}")
        lines = self.read_until("bestmove", 30)
        if lines is None:
            raise EngineDied(self.name)
        score = ""
        for line in lines:
            if " score " in line:
                score = line.split(" score ")[1].split()[:2]
        if score and score[0] == "mate":
            return 1 if int(score[1]) > 0 else -1
        return 0


def position_key(fen):
    """The FEN without its move counters: equal keys are repetitions."""
    fields = fen.split()
    return " ".join(fields[:4] + [f for f in fields[4:] if "+" in f])


def halfmove_clock(fen):
    numbers = [f for f in fen.split()[4:] if f.isdigit()]
    return int(numbers[0]) if numbers else 0
