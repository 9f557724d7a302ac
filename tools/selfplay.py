#!/usr/bin/env python3
"""Fast games between two engine binaries (or one binary against itself).

Every game is played through the engines' own UCI commands ("position",
"go"). A third process of the first binary is the referee: after every move it
lists the legal moves with "perft 1" and checks the bestmove against them, and
it adjudicates a finished game by asking for the value of the last move with
"go depth 2 searchmoves <move>" from the position before it (a root without
moves reports "mate 1" for a win of the mover and "mate -1" for a loss; a draw
reports a "cp" score). Repetitions, the fifty-move counter of the FEN and a
length limit end the other games as draws.

Games come in pairs from the same random opening with the colours swapped.
The report gives, per rule set and in total, the first engine's score with a
95% error bar and the crashes, illegal moves and time losses of each engine,
and the pentanomial counts of the pairs (0, 0.5, 1, 1.5 or 2 points) with the
Elo and its 95% interval measured over pairs.

With --sprt the games go on, from new openings taken in turn from the rule
sets, until a sequential test over the pairs decides whether the first engine
gains elo1 over the second or not (generalised SPRT in logistic Elo, see
sprt.py), or until --max-games. The exit status is then 0 when the gain is
shown (H1), 2 when it is rejected (H0), 3 without a decision and 1, as without
the test, when an engine crashed, played an illegal move or lost on time.
Before any game each engine is started once with its options: an argument
that cannot be used or an engine that does not start ends the run at once
with a message and exit status 4.

  tools/selfplay.py build/tarvolen                      # itself, every rule set
  tools/selfplay.py new/tarvolen old/tarvolen --tc 1+0.1 --games 20
  tools/selfplay.py build/tarvolen --nodes 20000 --variants chess,atomic
  tools/selfplay.py new/tarvolen old/tarvolen --variants chess --nodes 4000 \\
      --sprt elo0=0 elo1=5 alpha=0.05 beta=0.05 --max-games 20000
"""

import argparse
import math
import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sprt  # noqa: E402
# The engine processes (engine_process.py); the names stay reachable here for
# whatever still takes them from this module.
from engine_process import (VARIANTS, Engine, EngineDied, EngineProcess,  # noqa: E402,F401
                            Referee, halfmove_clock, position_key)


class Tally:
    def __init__(self):
        self.wins = self.draws = self.losses = 0
        self.crashes = [0, 0]
        self.illegal = [0, 0]
        self.time_losses = [0, 0]
        self.results = []  # first engine's points per game

    def add(self, other):
        self.wins += other.wins
        self.draws += other.draws
        self.losses += other.losses
        self.results += other.results
        for i in range(2):
            self.crashes[i] += other.crashes[i]
            self.illegal[i] += other.illegal[i]
            self.time_losses[i] += other.time_losses[i]

    def score_text(self):
        """Score with a 95% error bar, and the Elo, over single games. When
        every game had the same result the games show no spread; the bar is
        then that of the results with half a game added to each result that
        did not occur, and the text ends in "(no spread)"."""
        n = len(self.results)
        if n == 0:
            return "no games"
        mean = sum(self.results) / n
        variance = sum((r - mean) ** 2 for r in self.results) / n
        spread = variance > 0
        if spread:
            error = 1.96 * math.sqrt(variance / n)
        else:
            cells = [(1.0, self.wins or 0.5), (0.5, self.draws or 0.5), (0.0, self.losses or 0.5)]
            count = sum(c for _, c in cells)
            padded = sum(p * c for p, c in cells) / count
            error = 1.96 * math.sqrt(sum(c * (p - padded) ** 2 for p, c in cells) / count / count)
        text = f"{100 * mean:5.1f}% +- {100 * error:4.1f}%"
        if 0 < mean < 1:
            elo = -400 * math.log10(1 / mean - 1) + 0.0  # no "-0.0"
            low, high = max(mean - error, 1e-6), min(mean + error, 1 - 1e-6)
            elo_error = (-400 * math.log10(1 / high - 1) + 400 * math.log10(1 / low - 1)) / 2
            text += f"  elo {elo:+6.1f} +- {elo_error:5.1f}"
        return text + ("" if spread else " (no spread)")


def play_game(args, variant, opening, first_is_white, game_id):
    """Plays one game; returns (first engine's points, reason, faults, moves)."""
    names = ["first", "second"]
    paths = [args.engine1, args.engine2 or args.engine1]
    options = [("Threads", args.threads), ("Hash", args.hash), ("UCI_Variant", variant)]
    options += args.option
    per_engine = [options, options + args.second_option]
    engines = [None, None]
    referee = None
    faults = {"crash": None, "illegal": None, "time": None}
    moves = list(opening)
    try:
        referee = Referee(args.engine1, "referee", [("UCI_Variant", variant)])
        for i in range(2):
            try:
                engines[i] = Engine(paths[i], names[i], per_engine[i])
                engines[i].send("ucinewgame")
            except EngineDied:
                faults["crash"] = i
                return (0.0 if i == 0 else 1.0), f"{names[i]} did not start", faults, moves

        # Seconds left and increments, by engine index (the second engine may
        # have a clock of its own: time odds).
        second_base = getattr(args, "second_base", None)
        bases = [args.base, args.base if second_base is None else second_base]
        incs = [args.inc, args.inc if second_base is None else args.second_inc]
        clock = list(bases)
        seen = {}
        fen = referee.fen(moves)
        seen[position_key(fen)] = 1
        while True:
            legal = referee.legal_moves(moves)
            white_to_move = fen.split()[1] == "w"
            mover = 0 if white_to_move == first_is_white else 1
            if not legal:
                outcome = referee.outcome_of_last_move(moves) if moves else 0
                if outcome == 0:
                    return 0.5, "no moves: draw", faults, moves
                winner = 1 - mover if outcome > 0 else mover
                return (1.0 if winner == 0 else 0.0), "no moves: decided", faults, moves
            if seen[position_key(fen)] >= 3:
                return 0.5, "repetition", faults, moves
            if halfmove_clock(fen) >= 100:
                return 0.5, "fifty moves", faults, moves
            if len(moves) >= args.max_plies:
                return 0.5, "length limit", faults, moves

            engine = engines[mover]
            lost = 0.0 if mover == 0 else 1.0
            try:
                engine.send(f"position startpos moves {' '.join(moves)}" if moves
                            else "position startpos")
                if args.nodes:
                    go = f"go nodes {args.nodes}"
                    limit = 60.0
                else:
                    white, black = (0, 1) if first_is_white else (1, 0)
                    go = (f"go wtime {int(clock[white] * 1000)} btime {int(clock[black] * 1000)} "
                          f"winc {int(incs[white] * 1000)} binc {int(incs[black] * 1000)}")
                    limit = clock[mover] + 5.0
                started = time.monotonic()
                engine.send(go)
                lines = engine.read_until("bestmove", limit)
                used = time.monotonic() - started
            except EngineDied:
                faults["crash"] = mover
                return lost, f"{names[mover]} crashed", faults, moves
            if lines is None:
                faults["crash"] = mover
                return lost, f"{names[mover]} hung", faults, moves
            words = lines[-1].split()
            move = words[1] if len(words) > 1 else ""
            if move not in legal:
                faults["illegal"] = mover
                return lost, f"{names[mover]} played illegal {move!r}", faults, moves
            if not args.nodes:
                if used > clock[mover]:
                    faults["time"] = mover
                    return (lost, f"{names[mover]} lost on time ({used:.3f}s used of "
                            f"{clock[mover]:.3f}s)", faults, moves)
                clock[mover] -= used
                clock[mover] += incs[mover]
            moves.append(move)
            fen = referee.fen(moves)
            seen[position_key(fen)] = seen.get(position_key(fen), 0) + 1
    except EngineDied as died:
        # The referee is the first binary too: its death counts against it.
        faults["crash"] = 0
        return 0.0, f"{died} crashed", faults, moves
    finally:
        for engine in engines + [referee]:
            if engine is not None:
                engine.close()


def random_opening(referee, args, rng):
    """A few random legal plies that do not end the game."""
    for _ in range(100):
        moves = []
        for _ in range(rng.randint(args.opening_min, args.opening_max)):
            legal = referee.legal_moves(moves)
            if not legal:
                break
            moves.append(rng.choice(legal))
        if referee.legal_moves(moves):
            return moves
    return []


def fixed_jobs(args, variants, rng):
    """--games games per rule set, in pairs: (variant, opening, first is white, game, pair)."""
    jobs = []
    pair = 0
    for variant in variants:
        referee = Referee(args.engine1, "referee", [("UCI_Variant", variant)])
        for index in range((args.games + 1) // 2):
            opening = random_opening(referee, args, rng)
            jobs.append((variant, opening, True, len(jobs), pair))
            if 2 * index + 1 < args.games:
                jobs.append((variant, opening, False, len(jobs), pair))
            pair += 1
        referee.close()
    return jobs


def sprt_jobs(args, variants, rng, referees):
    """Pairs of games from new openings, the rule sets in turn, up to --max-games."""
    game = 0
    pair = 0
    while game + 2 <= args.max_games:
        variant = variants[pair % len(variants)]
        # One referee per rule set for the whole run (setdefault would start a
        # new engine for every pair and leave it running).
        if variant not in referees:
            referees[variant] = Referee(args.engine1, "referee", [("UCI_Variant", variant)])
        referee = referees[variant]
        opening = random_opening(referee, args, rng)
        yield (variant, opening, True, game, pair)
        yield (variant, opening, False, game + 1, pair)
        game += 2
        pair += 1


def parse_time_control(text):
    """(base, increment) in seconds from "BASE+INC" or "BASE"; ValueError otherwise."""
    base, _, inc = text.partition("+")
    base, inc = float(base), float(inc or 0)
    if not (math.isfinite(base) and math.isfinite(inc) and base > 0 and inc >= 0):
        raise ValueError(text)
    return base, inc


def clock_argument(parser, flag, text):
    """(base, increment) of a clock option's text, (None, None) for an option
    not given; a bad text ends the run through parser.error."""
    if text is None:
        return None, None
    try:
        return parse_time_control(text)
    except ValueError:
        parser.error(f"{flag} {text!r} is not BASE+INCREMENT in seconds (BASE above 0)")


class ArgumentParser(argparse.ArgumentParser):
    """Refuses bad arguments with exit status 4: 2 and 3 are verdicts of the test."""

    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(4, f"{self.prog}: error: {message}\n")


def option_pair(text):
    """("NAME", "VALUE") from "NAME=VALUE"."""
    name, equals, value = text.partition("=")
    if not equals or not name.strip():
        raise argparse.ArgumentTypeError(f"{text!r} is not NAME=VALUE")
    return name.strip(), value


def count_at_least(least):
    def parse(text):
        try:
            number = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
        if number < least:
            raise argparse.ArgumentTypeError(f"{number} is less than {least}")
        return number
    return parse


def check_engines(args, variant):
    """Starts each engine once with its options before any game, so that a
    path that does not run or an engine that does not answer is told at once.
    What an engine answers to its options is shown; None when all is well,
    else the reason."""
    checks = [(args.engine1, "first engine", args.option)]
    if args.engine2:
        checks.append((args.engine2, "second engine", args.option + args.second_option))
    elif args.second_option:
        checks.append((args.engine1, "second engine", args.option + args.second_option))
    for path, name, extra in checks:
        options = [("Threads", args.threads), ("Hash", args.hash), ("UCI_Variant", variant)]
        try:
            engine = Engine(path, name, options + extra)
        except EngineDied as died:
            return f"cannot start the {died}"
        for line in engine.replies:
            if not line.startswith("info string variant "):
                print(f"{name} says: {line}", file=sys.stderr)
        engine.close()
    return None


def add_game_arguments(parser, games_help):
    """The engines, the games and the test: the arguments this tool shares with
    tools/cluster/match.py."""
    parser.add_argument("engine1")
    parser.add_argument("engine2", nargs="?", help="default: engine1 against itself")
    parser.add_argument("--variants", default="all", help="comma-separated rule sets or 'all'")
    parser.add_argument("--games", type=count_at_least(1), default=20, help=games_help)
    parser.add_argument("--tc", default="1+0.1", help="seconds per game + increment per move")
    parser.add_argument("--second-tc", help="the second engine's own clock, BASE+INCREMENT "
                        "(time odds); default the --tc of both")
    parser.add_argument("--nodes", type=count_at_least(0), default=0,
                        help="fixed nodes per move instead of a clock")
    parser.add_argument("--threads", type=count_at_least(1), default=1)
    parser.add_argument("--hash", type=count_at_least(1), default=16)
    parser.add_argument("--option", action="append", default=[], type=option_pair,
                        help="NAME=VALUE for both engines")
    parser.add_argument("--second-option", action="append", default=[], type=option_pair,
                        help="NAME=VALUE for the second engine only (after --option)")
    parser.add_argument("--opening-min", type=count_at_least(0), default=2)
    parser.add_argument("--opening-max", type=count_at_least(0), default=6)
    parser.add_argument("--max-plies", type=count_at_least(1), default=400)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sprt", nargs="*", metavar="KEY=VALUE",
                        help="sequential test: elo0=0 elo1=5 alpha=0.05 beta=0.05 (defaults)")
    parser.add_argument("--max-games", type=count_at_least(2), default=20000,
                        help="with --sprt: stop without a decision after so many games")


def read_game_arguments(parser, args):
    """Reads the clocks into args (base, inc, second_base, second_inc) and checks
    the openings and rule sets; returns (rule sets, the test or None). A bad
    argument ends the run through parser.error."""
    args.base, args.inc = clock_argument(parser, "--tc", args.tc)
    args.second_base, args.second_inc = clock_argument(parser, "--second-tc", args.second_tc)
    if args.opening_min > args.opening_max:
        parser.error("--opening-min is above --opening-max")
    variants = VARIANTS if args.variants == "all" else args.variants.split(",")
    for variant in variants:
        if variant not in VARIANTS:
            parser.error(f"unknown rule set {variant}")
    test = None
    if args.sprt is not None:
        try:
            test = sprt.Sprt.parse(args.sprt)
        except ValueError as error:
            parser.error(str(error))
    return variants, test


def main():
    parser = ArgumentParser(description=__doc__.split("\n\n")[0])
    add_game_arguments(parser, "games per rule set, played in pairs from one opening with the "
                               "colours swapped")
    parser.add_argument("--concurrency", type=count_at_least(1),
                        default=max(1, (os.cpu_count() or 3) // 3),
                        help="games at once (each runs two engines and a referee)")
    parser.add_argument("--log", help="write one line per game to this file")
    args = parser.parse_args()
    variants, test = read_game_arguments(parser, args)

    rng = random.Random(args.seed)
    problem = check_engines(args, variants[0])
    if problem:
        print(f"{parser.prog}: {problem}; no game played", file=sys.stderr)
        return 4
    referees = {}
    try:
        source = (sprt_jobs(args, variants, rng, referees) if test
                  else iter(fixed_jobs(args, variants, rng)))
    except EngineDied as died:
        print(f"{parser.prog}: the referee died: {died}; no game played", file=sys.stderr)
        return 1
    total_games = args.max_games if test else args.games * len(variants)

    tallies = {variant: Tally() for variant in variants}
    log = open(args.log, "w") if args.log else None
    lock = threading.Lock()
    done = [0]
    halves = {}  # pair -> first engine's points of the finished games
    pair_points = []
    decision = {"stop": False, "verdict": None, "games": 0, "llr": 0.0}

    def run(job):
        variant, opening, first_is_white, game_id, pair = job
        points, reason, faults, moves = play_game(args, variant, opening, first_is_white, game_id)
        with lock:
            tally = tallies[variant]
            tally.results.append(points)
            if points == 1.0:
                tally.wins += 1
            elif points == 0.0:
                tally.losses += 1
            else:
                tally.draws += 1
            for kind, counter in (("crash", tally.crashes), ("illegal", tally.illegal),
                                  ("time", tally.time_losses)):
                if faults[kind] is not None:
                    counter[faults[kind]] += 1
            done[0] += 1
            colour = "white" if first_is_white else "black"
            line = (f"game {game_id + 1} {variant} first={colour} points={points} "
                    f"plies={len(moves)} ({reason}) moves {' '.join(moves)}")
            if log:
                log.write(line + "\n")
                log.flush()
            if any(f is not None for f in faults.values()):
                print("  fault: " + line[:200], flush=True)
            halves.setdefault(pair, []).append(points)
            if len(halves[pair]) == 2:
                pair_points.append(sum(halves.pop(pair)))
                if test and not decision["stop"]:
                    counts = sprt.pentanomial(pair_points)
                    verdict = test.verdict(counts)
                    if verdict:
                        decision.update(stop=True, verdict=verdict, games=2 * len(pair_points),
                                        llr=test.llr(counts))
            progress = f"\r{done[0]}/{total_games} games"
            if test:
                progress += f", LLR {test.llr(sprt.pentanomial(pair_points)):.2f}"
            print(progress, end="", file=sys.stderr, flush=True)

    errors = []  # a fault of this tool or its engines outside any game stops the run

    def worker():
        try:
            while True:
                with lock:
                    job = None if decision["stop"] else next(source, None)
                if job is None:
                    return
                run(job)
        except Exception as error:  # noqa: BLE001 - told below, and the run fails
            with lock:
                errors.append(f"{type(error).__name__}: {error}")
                decision["stop"] = True

    threads = [threading.Thread(target=worker) for _ in range(args.concurrency)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for referee in referees.values():
        referee.close()
    print(file=sys.stderr)

    limit = f"{args.nodes} nodes per move" if args.nodes else f"{args.tc} s"
    if not args.nodes and args.second_tc:
        limit += f" (second engine {args.second_tc} s)"
    print(f"{args.engine1} against {args.engine2 or 'itself'}, {limit}, {args.threads} thread(s)")
    print(f"{'rule set':14} {'games':>5} {'W':>4} {'D':>4} {'L':>4}  score (first engine)"
          f"{'':18} crashes illegal time-losses (first/second)")
    total = Tally()
    for variant in variants:
        t = tallies[variant]
        total.add(t)
        print(f"{variant:14} {len(t.results):5} {t.wins:4} {t.draws:4} {t.losses:4}  "
              f"{t.score_text():38} {t.crashes[0]}/{t.crashes[1]:<5} {t.illegal[0]}/{t.illegal[1]:<5}"
              f" {t.time_losses[0]}/{t.time_losses[1]}")
    print(f"{'total':14} {len(total.results):5} {total.wins:4} {total.draws:4} {total.losses:4}  "
          f"{total.score_text():38} {total.crashes[0]}/{total.crashes[1]:<5} "
          f"{total.illegal[0]}/{total.illegal[1]:<5} {total.time_losses[0]}/{total.time_losses[1]}")
    if pair_points:
        print("\n".join(sprt.report(sprt.pentanomial(pair_points), test)))
    if decision["verdict"]:
        print(f"the test decided {decision['verdict']} after {decision['games']} games "
              f"(LLR {decision['llr']:.2f}); games already running were played out")
    if any("(no spread)" in tallies[v].score_text() for v in variants):
        print("(no spread): every game had the same result; the error bar counts half a game "
              "in each result that did not occur")
    for error in errors:
        print(f"stopped by an error: {error}", file=sys.stderr)
    faults = sum(total.crashes) + sum(total.illegal) + sum(total.time_losses)
    if faults or errors:
        return 1
    if test:
        return {"H1": 0, "H0": 2, None: 3}[decision["verdict"]]
    return 0

if __name__ == "__main__":
    sys.exit(main())
