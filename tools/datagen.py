#!/usr/bin/env python3
"""Training positions from self-play at a fixed node count, for the tuner.

Each worker is one engine process that plays games against itself with
"go nodes N", starting from a random opening: a few random legal plies, the
legal moves taken from the engine's own "perft 1". Every position reached in a
game is written with the search's score and the game's result, except the
positions where the side to move is in check and those whose best move is a
capture or a promotion (the tuner settles the quiet rest with a capture
search of its own).

A game ends when the engine finds no move ("bestmove (none)": its score says
who won), at the third repetition, at the fifty-move counter or at --max-plies
(both draws).

Format: text, one position per line,

    FEN;score;result

where score is the search score in centipawns from White's point of view (a
mate in n for White is 32000 - n, for Black -32000 + n) and result is the
game's result from White's point of view, 1, 0.5 or 0. The FEN is the engine's
own, with the rule set's extensions (pockets, check counters). Lines starting
with "#" are comments; the first one names the rule set: "# variant <name>",
then the settings of the run. A file whose name ends in ".gz" is gzipped.
The games of one file are written whole, in the order they end.

Progress goes to standard error every few seconds (games, positions,
positions per second, time left). Ctrl-C or SIGTERM stop at once: the games
still being played are dropped and the file is closed with every finished game
in it. The games are written to a temporary file beside the output, which
takes the output's name once the run ends with at least one game: an engine
that does not start (the run ends at once, exit status 1) or a run without a
finished game leaves an existing file as it was. --minutes and --positions stop starting new games once reached and
let the running ones finish.

  tools/datagen.py build/tarvolen --variant racingkings --workers 2 --minutes 5 \\
      --output /work/results/tune/racingkings.txt
  tools/datagen.py build/tarvolen --variant atomic --positions 200000 --nodes 3000 -o atomic.txt.gz
"""

import argparse
import gzip
import os
import random
import signal
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_process import (VARIANTS, EngineDied, Referee, halfmove_clock,  # noqa: E402
                            position_key)

MATE_SCORE = 32000


# ---------------------------------------------------------------- the format

def format_record(fen, score, result):
    """One line of the data file (without the line break)."""
    if ";" in fen or "\n" in fen:
        raise ValueError(f"not a FEN: {fen!r}")
    if result not in (0, 0.5, 1):
        raise ValueError(f"result {result!r} is not 0, 0.5 or 1")
    return f"{fen};{int(score)};{result:g}"


def parse_record(line):
    """(fen, score, result) from one line; ValueError when it is not a record."""
    fields = line.rstrip("\r\n").split(";")
    if len(fields) != 3 or not fields[0]:
        raise ValueError(f"not a record: {line!r}")
    result = float(fields[2])
    if result not in (0, 0.5, 1):
        raise ValueError(f"result {fields[2]!r} is not 0, 0.5 or 1")
    return fields[0], int(fields[1]), result


def open_data(path, mode, gzipped=None):
    """The file as text, through gzip when its name ends in ".gz" (or when
    gzipped says so)."""
    if path.endswith(".gz") if gzipped is None else gzipped:
        return gzip.open(path, mode + "t", encoding="ascii")
    return open(path, mode, encoding="ascii")


def read_data(path):
    """(variant, [(fen, score, result), ...]) of a data file."""
    variant, records = None, []
    with open_data(path, "r") as data:
        for line in data:
            if line.startswith("#"):
                words = line[1:].split()
                if len(words) == 2 and words[0] == "variant" and variant is None:
                    variant = words[1]
            elif line.strip():
                records.append(parse_record(line))
    return variant, records


class DataWriter:
    """Writes whole games under a lock; the header comes first.

    The games go to a temporary file beside the output, which takes the
    output's name only when close() finds at least one game in it: a run that
    ends without data leaves an existing file as it was."""

    def __init__(self, path, variant, settings):
        self.path = path
        folder, name = os.path.split(os.path.abspath(path))
        descriptor, self.temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=".partial",
                                                      dir=folder)
        os.close(descriptor)
        self.file = open_data(self.temporary, "w", gzipped=path.endswith(".gz"))
        self.lock = threading.Lock()
        self.positions = 0
        self.games = 0
        self.file.write(f"# variant {variant}\n")
        for line in settings:
            self.file.write(f"# {line}\n")

    def write_game(self, records, result):
        with self.lock:
            for fen, score in records:
                self.file.write(format_record(fen, score, result) + "\n")
            self.file.flush()
            self.positions += len(records)
            self.games += 1

    def close(self):
        """True when the games were kept under the output's name; False (and
        the temporary file removed) when there was no game to keep."""
        with self.lock:
            self.file.close()
            if self.games == 0:
                os.remove(self.temporary)
                return False
            umask = os.umask(0)
            os.umask(umask)
            os.chmod(self.temporary, 0o666 & ~umask)
            os.replace(self.temporary, self.path)
            return True


# ---------------------------------------------------------------- playing

def score_of(lines):
    """The last reported score as (kind, number), or None."""
    score = None
    for line in lines:
        if " score " in line:
            words = line.split(" score ")[1].split()
            score = (words[0], int(words[1]))
    return score


def centipawns(score):
    """A (kind, number) score as centipawns from the mover's point of view."""
    kind, number = score
    if kind == "mate":
        return MATE_SCORE - number if number > 0 else -MATE_SCORE - number
    return number


def board_of(fen):
    """Square name -> piece letter of the FEN's placement field."""
    squares = {}
    rows = fen.split()[0].split("[")[0].split("/")
    for row_index, row in enumerate(rows[:8]):
        file_index = 0
        for char in row:
            if char.isdigit():
                file_index += int(char)
            elif char.isalpha():
                squares["abcdefgh"[file_index] + str(8 - row_index)] = char
                file_index += 1
            # "~" marks a promoted piece in crazyhouse and takes no square
    return squares


def is_capture_or_promotion(fen, move):
    """Does the UCI move take a piece or promote? Drops do neither."""
    if "@" in move:
        return False
    if len(move) == 5:
        return True
    squares = board_of(fen)
    mover, target = squares.get(move[:2]), squares.get(move[2:4])
    if target is not None:
        # Castling is written as the king taking its own rook in Chess960.
        return mover is None or target.isupper() != mover.isupper()
    # En passant: a pawn moving to another file onto an empty square.
    return mover is not None and mover in "Pp" and move[0] != move[2]


class Player(Referee):
    """One engine process that plays a game against itself; the referee's
    questions (the legal moves of a position) are its own."""

    def fen_and_check(self, moves):
        self.position(moves)
        self.send("d")
        lines = self.read_until("Checkers:", 10)
        if lines is None:
            raise EngineDied(self.name)
        fen = next(line[5:] for line in lines if line.startswith("Fen: "))
        return fen, lines[-1].split(":", 1)[1].strip() != ""

    def search(self, moves, nodes):
        self.position(moves)
        self.send(f"go nodes {nodes}")
        lines = self.read_until("bestmove", 60)
        if lines is None:
            raise EngineDied(self.name)
        return lines[-1].split()[1], score_of(lines)


def play_game(player, rng, args, stop):
    """(records, result) of one game, or None when stopped or the opening ended the game."""
    player.send("ucinewgame")
    player.sync()
    moves = []
    for _ in range(args.random_plies):
        legal = player.legal_moves(moves)
        if not legal:
            return None
        moves.append(rng.choice(legal))
    records, seen = [], {}
    while not stop.is_set():
        fen, in_check = player.fen_and_check(moves)
        white_to_move = fen.split()[1] == "w"
        key = position_key(fen)
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3 or halfmove_clock(fen) >= 100 or len(moves) >= args.max_plies:
            return records, 0.5
        best, score = player.search(moves, args.nodes)
        if score is None:
            raise EngineDied(player.name)
        if best == "(none)":
            # The game is over: a positive mate score is a win for the mover.
            if score[0] == "mate":
                mover_won = score[1] > 0
                return records, 1 if mover_won == white_to_move else 0
            return records, 0.5
        if not in_check and not is_capture_or_promotion(fen, best):
            value = centipawns(score)
            records.append((fen, value if white_to_move else -value))
        moves.append(best)
    return None


class Progress:
    def __init__(self, writer, args):
        self.writer, self.args = writer, args
        self.start = time.monotonic()
        self.next_report = self.start + args.report_seconds

    def budget_spent(self):
        spent = self.args.minutes is not None and \
            time.monotonic() - self.start >= 60 * self.args.minutes
        return spent or (self.args.positions is not None and
                         self.writer.positions >= self.args.positions)

    def line(self):
        elapsed = max(time.monotonic() - self.start, 1e-9)
        rate = self.writer.positions / elapsed
        if self.args.minutes is not None:
            left = max(0.0, 60 * self.args.minutes - elapsed)
        elif self.args.positions is not None and rate > 0:
            left = max(0.0, (self.args.positions - self.writer.positions) / rate)
        else:
            left = float("nan")
        return (f"games {self.writer.games}  positions {self.writer.positions}  "
                f"{rate:.0f} positions/s  elapsed {elapsed:.0f} s  left {left:.0f} s")

    def tick(self):
        now = time.monotonic()
        if now >= self.next_report:
            self.next_report = now + self.args.report_seconds
            print(self.line(), file=sys.stderr, flush=True)


def worker(index, args, writer, progress, stop, failures):
    rng = random.Random(args.seed * 1000 + index if args.seed is not None else None)
    player = None
    try:
        player = Player(args.engine, f"worker {index}",
                        [("UCI_Variant", args.variant), ("Hash", args.hash), ("Threads", 1)])
        while not stop.is_set() and not progress.budget_spent():
            game = play_game(player, rng, args, stop)
            if game is not None and not stop.is_set():
                writer.write_game(*game)
    except EngineDied as died:
        failures.append(str(died))
    except Exception as error:  # noqa: BLE001 - told at the end, and the run fails
        failures.append(f"worker {index}: {type(error).__name__}: {error}")
    finally:
        if player is not None:
            player.close()


def at_least(least, kind=int):
    def parse(text):
        try:
            number = kind(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not a number") from None
        if not number >= least:  # also refuses NaN
            raise argparse.ArgumentTypeError(f"{text} is less than {least}")
        return number
    return parse


def above_zero(text):
    number = at_least(0, float)(text)
    if number == 0 or number == float("inf"):
        raise argparse.ArgumentTypeError(f"{text} is not a number above 0")
    return number


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine")
    parser.add_argument("--variant", default="chess", choices=VARIANTS)
    parser.add_argument("--workers", type=at_least(1), default=1, help="engine processes")
    parser.add_argument("--nodes", type=at_least(1), default=3000, help="nodes per move")
    parser.add_argument("--random-plies", type=at_least(0), default=8,
                        help="random plies of the opening")
    parser.add_argument("--max-plies", type=at_least(1), default=400,
                        help="a longer game is a draw")
    parser.add_argument("--minutes", type=above_zero, help="stop starting games after this time")
    parser.add_argument("--positions", type=at_least(1), help="stop starting games at this count")
    parser.add_argument("--hash", type=at_least(1), default=16, help="hash size in MB per worker")
    parser.add_argument("--seed", type=int,
                        help="seed of the random openings (default: a random one, written in "
                             "the file's header)")
    parser.add_argument("--report-seconds", type=above_zero, default=10,
                        help="progress every so often")
    parser.add_argument("-o", "--output", required=True,
                        help="data file (.gz for gzip); an existing one is replaced only once "
                             "a game has been written")
    args = parser.parse_args(argv)
    if args.minutes is None and args.positions is None:
        parser.error("give --minutes or --positions")
    folder = os.path.dirname(os.path.abspath(args.output))
    if os.path.isdir(args.output):
        parser.error(f"--output {args.output} is a folder")
    if not os.path.isdir(folder):
        parser.error(f"--output {args.output}: no folder {folder}")
    if not os.access(folder, os.W_OK):
        parser.error(f"--output {args.output}: the folder {folder} is not writable")
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1, 2 ** 31)
    return args


def main(argv=None):
    args = parse_arguments(argv)
    # One engine answers before anything is written: a path that does not
    # run is told at once, and no file is touched.
    try:
        Player(args.engine, "engine", [("UCI_Variant", args.variant), ("Hash", args.hash),
                                       ("Threads", 1)]).close()
    except EngineDied as died:
        print(f"datagen.py: cannot start the {died}; nothing written", file=sys.stderr)
        return 1
    stop = threading.Event()
    writer = DataWriter(args.output, args.variant,
                        [f"tarvolen datagen {time.strftime('%Y-%m-%d %H:%M:%S')}",
                         f"nodes {args.nodes}  random plies {args.random_plies}  "
                         f"workers {args.workers}  seed {args.seed}",
                         "FEN;score (centipawns, White's view);result (White's view)"])
    progress = Progress(writer, args)

    def on_signal(number, _frame):
        print(f"signal {number}: stopping", file=sys.stderr, flush=True)
        stop.set()
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)

    failures = []
    threads = [threading.Thread(target=worker, args=(i, args, writer, progress, stop, failures))
               for i in range(args.workers)]
    for thread in threads:
        thread.start()
    while any(thread.is_alive() for thread in threads):
        for thread in threads:
            thread.join(timeout=0.2)
        progress.tick()
    kept = writer.close()
    print("done: " + progress.line(), file=sys.stderr, flush=True)
    for failure in failures:
        print(f"engine died: {failure}", file=sys.stderr)
    if not kept:
        print(f"no game finished: {args.output} "
              f"{'left as it was' if os.path.exists(args.output) else 'not written'}",
              file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
