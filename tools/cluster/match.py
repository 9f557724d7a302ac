#!/usr/bin/python3
"""Matches and sequential tests between two engine binaries on a Dask cluster.

The games are those of tools/selfplay.py, played by its game loop with its
referee, from the openings it draws for the same --seed: every task is one
pair of games from one opening with the colours swapped. The pairs are
handed out a few more than the cluster has threads, so that no worker waits;
results are taken in the order the pairs finish, each pair once. Every game
is written as it comes to OUT.log (selfplay's --log line) and OUT.pgn.

With --sprt the pentanomial counts of the finished pairs decide the test
(generalised SPRT in logistic Elo, see tools/sprt.py); once it decides, the
pairs still out are cancelled and not counted. Without --sprt, --games games
per rule set are played. The exit status is that of tools/selfplay.py: 0
(H1, or a match without faults), 2 (H0), 3 (no decision by --max-games), 1
(an engine crashed, played an illegal move or lost on time, or a task
failed), 4 (an argument, an engine or the cluster cannot be used).

  tools/cluster/match.py new/tarvolen old/tarvolen --variants chess --nodes 4000 \\
      --sprt elo0=0 elo1=5 alpha=0.05 beta=0.05 --max-games 20000 --out results/new-old
  tools/cluster/match.py new/tarvolen old/tarvolen --scheduler tcp://head:8786 --tc 10+0.1 \\
      --variants chess,atomic --games 1000 --out results/new-old-10s
"""

import datetime
import itertools
import os
import random
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cluster  # noqa: E402
import selfplay  # noqa: E402
import sprt  # noqa: E402
import tasks  # noqa: E402
import xboard_match  # noqa: E402
from engine_process import EngineDied  # noqa: E402

PROG = "tools/cluster/match.py"

# What play_game reads of the arguments, sent with every task.
GAME_SETTINGS = ("threads", "hash", "option", "second_option", "nodes", "base", "inc",
                 "second_base", "second_inc", "max_plies")


def say(text):
    print(text, file=sys.stderr, flush=True)


def parse_arguments(argv):
    count = selfplay.count_at_least
    parser = selfplay.ArgumentParser(prog=PROG, description=__doc__.split("\n\n")[0])
    selfplay.add_game_arguments(parser, "without --sprt: games per rule set, in pairs")
    parser.add_argument("--out", required=True, help="file stem of the .log and .pgn written")
    parser.add_argument("--queued", type=count(0), default=None,
                        help="pairs handed out beyond the cluster's threads (default: as many "
                             "as it has threads)")
    cluster.add_arguments(parser)
    args = parser.parse_args(argv)
    args.variant_list, args.test = selfplay.read_game_arguments(parser, args)
    return args


def pairs_of(args, referees):
    """The games of selfplay's run with the same arguments, a pair at a time:
    lists of (variant, opening, first is white, game) with the pair's number."""
    rng = random.Random(args.seed)
    if args.test:
        jobs = selfplay.sprt_jobs(args, args.variant_list, rng, referees)
    else:
        jobs = iter(selfplay.fixed_jobs(args, args.variant_list, rng))
    for pair, games in itertools.groupby(jobs, key=lambda job: job[4]):
        yield pair, [job[:4] for job in games]


def pgn_text(args, game, variant, opening, first_is_white, points, reason, moves):
    names = [os.path.basename(args.engine1) + " (first)",
             os.path.basename(args.engine2 or args.engine1) + " (second)"]
    white, black = names if first_is_white else names[::-1]
    white_points = points if first_is_white else 1.0 - points
    result = {1.0: "1-0", 0.0: "0-1", 0.5: "1/2-1/2"}[white_points]
    # TimeControl as PGN writes it ("-" for none: the node limit has a tag of its own).
    limit = [("TimeControl", "-"), ("NodesPerMove", str(args.nodes))] if args.nodes else [
        ("TimeControl", f"{args.base:g}+{args.inc:g}")]
    if not args.nodes and args.second_tc:
        limit.append(("SecondTimeControl", f"{args.second_base:g}+{args.second_inc:g}"))
    headers = [("Event", f"{variant} match"), ("Site", socket.gethostname()),
               ("Date", datetime.date.today().strftime("%Y.%m.%d")), ("Round", str(game + 1)),
               ("White", white), ("Black", black), ("Result", result), ("Variant", variant)]
    headers += limit + [("Opening", " ".join(opening)), ("Termination", reason)]
    san = xboard_match.san_moves(variant, moves)
    body = " ".join(san) if san is not None else "{" + " ".join(moves) + "}"
    lines = [f'[{key} "{value}"]' for key, value in headers]
    return "\n".join(lines) + "\n\n" + xboard_match.wrap(body + " " + result) + "\n\n"


class Results:
    """The counted games and pairs, and the files they are written to as they come."""

    def __init__(self, args):
        self.args = args
        self.tallies = {variant: selfplay.Tally() for variant in args.variant_list}
        self.pair_points = []
        self.counted = set()  # pairs taken in
        self.log = open(args.out + ".log", "w")
        self.pgn = open(args.out + ".pgn", "w")

    def take(self, pair, games, results):
        if pair in self.counted:
            return False
        self.counted.add(pair)
        by_game = {game: (variant, opening, white) for variant, opening, white, game in games}
        points_of_pair = 0.0
        for game, points, reason, faults, moves in sorted(results):
            variant, opening, first_is_white = by_game[game]
            tally = self.tallies[variant]
            tally.results.append(points)
            tally.wins += points == 1.0
            tally.draws += points == 0.5
            tally.losses += points == 0.0
            for kind, counter in (("crash", tally.crashes), ("illegal", tally.illegal),
                                  ("time", tally.time_losses)):
                if faults[kind] is not None:
                    counter[faults[kind]] += 1
            colour = "white" if first_is_white else "black"
            line = (f"game {game + 1} {variant} first={colour} points={points} "
                    f"plies={len(moves)} ({reason}) moves {' '.join(moves)}")
            self.log.write(line + "\n")
            self.pgn.write(pgn_text(self.args, game, variant, opening, first_is_white, points,
                                    reason, moves))
            if any(f is not None for f in faults.values()):
                say("  fault: " + line[:200])
            points_of_pair += points
        self.log.flush()
        self.pgn.flush()
        if len(results) == 2:
            self.pair_points.append(points_of_pair)
        return True

    def games(self):
        return sum(len(t.results) for t in self.tallies.values())

    def counts(self):
        return sprt.pentanomial(self.pair_points)

    def close(self):
        self.log.close()
        self.pgn.close()

    def report(self, test):
        args = self.args
        limit = f"{args.nodes} nodes per move" if args.nodes else f"{args.tc} s"
        if not args.nodes and args.second_tc:
            limit += f" (second engine {args.second_tc} s)"
        print(f"{args.engine1} against {args.engine2 or 'itself'}, {limit}, "
              f"{args.threads} thread(s)")
        print(f"{'rule set':14} {'games':>5} {'W':>4} {'D':>4} {'L':>4}  score (first engine)"
              f"{'':18} crashes illegal time-losses (first/second)")
        total = selfplay.Tally()
        for variant in args.variant_list:
            t = self.tallies[variant]
            total.add(t)
            if t.results:
                print(f"{variant:14} {len(t.results):5} {t.wins:4} {t.draws:4} {t.losses:4}  "
                      f"{t.score_text():38} {t.crashes[0]}/{t.crashes[1]:<5} "
                      f"{t.illegal[0]}/{t.illegal[1]:<5} {t.time_losses[0]}/{t.time_losses[1]}")
        print(f"{'total':14} {len(total.results):5} {total.wins:4} {total.draws:4} "
              f"{total.losses:4}  {total.score_text():38} {total.crashes[0]}/{total.crashes[1]:<5} "
              f"{total.illegal[0]}/{total.illegal[1]:<5} "
              f"{total.time_losses[0]}/{total.time_losses[1]}")
        if self.pair_points:
            print("\n".join(sprt.report(self.counts(), test)))
        return sum(total.crashes) + sum(total.illegal) + sum(total.time_losses)


def play(client, args, engines, results):
    """Hands out the pairs and takes them in as they finish; returns the
    verdict (or None) and the errors of tasks."""
    import distributed
    settings = {name: getattr(args, name) for name in GAME_SETTINGS}
    # Pairs out at once: the cluster's threads and --queued more, counted
    # again now and then, as workers come and go.
    window = {"pairs": 0, "counted": -1e9}

    def pairs_out():
        now = progress.elapsed()
        if now - window["counted"] >= 10:
            threads = cluster.worker_threads(client)
            window["pairs"] = threads + (threads if args.queued is None else args.queued)
            window["counted"] = now
        return window["pairs"]

    referees = {}
    source = pairs_of(args, referees)
    token = os.urandom(4).hex()
    out = {}  # future -> (pair, games)
    running = distributed.as_completed()
    test = args.test
    total_games = args.max_games if test else args.games * len(args.variant_list)
    progress = cluster.Progress()
    errors = []
    verdict = None

    def hand_out():
        try:
            pair, games = next(source)
        except StopIteration:
            return False
        future = client.submit(tasks.play_pair, engines, settings, games,
                               key=f"tarvolen-pair-{pair}-{token}", pure=False)
        out[future] = (pair, games)
        running.add(future)
        return True

    try:
        while len(out) < pairs_out() and hand_out():
            pass
        for future in running:
            pair, games = out.pop(future)
            try:
                played = future.result()
            except Exception as error:  # noqa: BLE001 - the run stops and says why
                errors.append(f"pair {pair + 1}: {type(error).__name__}: {error}")
                break
            results.take(pair, games, played)
            counts = results.counts()
            text = (f"pairs {len(results.pair_points)} (games {results.games()}), "
                    f"{results.games() * 3600 / max(progress.elapsed(), 1e-9):.0f} games/h")
            if test and results.pair_points:
                text += f", LLR {test.llr(counts):.2f} ({test.lower:.2f}, {test.upper:.2f})"
                verdict = test.verdict(counts)
            rate = results.games() / max(progress.elapsed(), 1e-9)
            left = (total_games - results.games()) / max(rate, 1e-9)
            text += (", at most " if test else ", ") + f"{cluster.duration(left)} left"
            progress.show(text, force=verdict is not None or not out)
            if verdict:
                break
            while len(out) < pairs_out() and hand_out():
                pass
    except KeyboardInterrupt:
        errors.append("stopped by the user")
    except EngineDied as died:
        errors.append(f"the referee that draws the openings died: {died}")
    finally:
        if out:
            client.cancel(list(out))
        for referee in referees.values():
            referee.close()
        progress.end()
    return verdict, errors, len(out)


def main(argv=None):
    args = parse_arguments(argv)
    try:
        cluster.import_distributed()
    except cluster.ClusterError as error:
        say(f"{PROG}: {error}")
        return 4
    problem = selfplay.check_engines(args, args.variant_list[0])
    if problem:
        say(f"{PROG}: {problem}; no game played")
        return 4
    try:
        results = Results(args)
    except OSError as error:
        say(f"{PROG}: cannot write {args.out}.log or .pgn: {error}")
        return 4
    try:
        with cluster.connect(args, say) as client:
            engines = cluster.ship_engines(client, [args.engine1, args.engine2],
                                           args.engine_on_workers)
            verdict, errors, cancelled = play(client, args, engines, results)
    except cluster.ClusterError as error:
        say(f"{PROG}: {error}")
        return 4
    finally:
        results.close()
    faults = results.report(args.test)
    if verdict:
        print(f"the test decided {verdict} after {results.games()} games "
              f"(LLR {args.test.llr(results.counts()):.2f}); {cancelled} pairs still out "
              "were cancelled and not counted")
    for error in errors:
        say(f"stopped by an error: {error}")
    if faults or errors:
        return 1
    if args.test:
        return {"H1": 0, "H0": 2, None: 3}[verdict]
    return 0


if __name__ == "__main__":
    sys.exit(main())
