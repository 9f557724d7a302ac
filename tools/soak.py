#!/usr/bin/env python3
"""Long soak of one engine binary: fast self-play games with random protocol traffic.

Each session starts two engine processes and a referee (the same binary) and
plays a few games with them in rule sets and thread counts that change between
games ("setoption", "ucinewgame" and stray "position" commands in between).
Every search is one of several kinds: a clock search, a "go" followed at once
by "stop", a move time, a node or depth limit, "go infinite" stopped after a
random delay, or pondering: the engine ponders on the reply it predicted with
its last "bestmove ... ponder" and gets "ponderhit" when the opponent played
it, "stop" otherwise (then searches the real position). "isready" is sent at
random moments while engines search.

Checks, per search: exactly one "bestmove" per "go", none before the
"stop"/"ponderhit" of an infinite or ponder search, a move from the referee's
"perft 1" list ("(none)" only when that list is empty, also within
"searchmoves"), a legal ponder move and legal first moves in the "info ... pv"
lines, "readyok" for every "isready", a "bestmove" within the clock (or the
move time, or after "stop"/"ponderhit") plus a tolerance, the clock never
overrun, the process alive. Faults end the game and restart the session's
processes; each one leaves a file with the commands that led to it.

  tools/soak.py build/tarvolen --games 2016 --concurrency 5
  tools/soak.py build/tarvolen --games 48 --variants chess,atomic --tc 0.3+0.03
"""

import argparse
import collections
import os
import random
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_process import (VARIANTS, EngineDied, EngineProcess, Referee,  # noqa: E402
                            halfmove_clock, position_key)
from selfplay import parse_time_control, random_opening  # noqa: E402

THREAD_COUNTS = (1, 4)

# Relative weights of the search kinds.
SEARCH_KINDS = {"clock": 40, "ponder": 20, "stop-after-go": 8, "movetime": 8, "nodes": 7,
                "infinite": 8, "depth": 4, "repeat-go": 3, "searchmoves": 2}


class Fault(Exception):
    """A fault that ends the game: kind is crash, hang, illegal or time."""

    def __init__(self, kind, detail, engine=None):
        super().__init__(f"{kind}: {detail}")
        self.kind, self.detail, self.engine = kind, detail, engine


class SoakEngine(EngineProcess):
    """An engine process that keeps every command it was sent and its last output lines."""

    def __init__(self, path, name, keep_lines=4000):
        self.path = path
        self.started = time.monotonic()
        self.sent = []                      # (seconds since start, command)
        self.received = collections.deque(maxlen=keep_lines)
        super().__init__(path, name, keep_stderr=200)

    def heard(self, line):
        self.received.append((self.last_arrival - self.started, line))

    def send(self, line):
        now = time.monotonic()
        self.sent.append((now - self.started, line))
        super().send(line)
        return now


def position_command(moves):
    return "position startpos moves " + " ".join(moves) if moves else "position startpos"


def search_delay(rng):
    """How long to let an infinite or ponder search run before "stop"/"ponderhit"."""
    r = rng.random()
    if r < 0.15:
        return 0.0
    if r < 0.5:
        return rng.uniform(0.0, 0.05)
    if r < 0.9:
        return rng.uniform(0.05, 0.4)
    return rng.uniform(0.4, 1.2)


def isready_plan(rng, horizon, probability=0.4):
    """A few "isready" at random moments of the first horizon seconds of a search."""
    plan = []
    if rng.random() < probability:
        for _ in range(rng.randint(1, 3)):
            plan.append((0.0 if rng.random() < 0.2 else rng.uniform(0.0, horizon), "isready"))
    return plan


class Stats:
    """Figures of one rule set and thread count."""

    def __init__(self):
        self.games = self.plies = self.searches = 0
        self.crashes = self.hangs = self.illegal = self.time_losses = 0
        self.anomalies = 0
        self.kinds = collections.Counter()
        self.isready = 0
        self.ready_latency = []
        self.stops = 0
        self.stop_latency = []
        self.ponderhits = 0
        self.ponder_misses = 0
        self.nomove_searches = 0
        self.min_margin = None     # smallest clock left after a clock move, seconds
        self.max_used_share = 0.0  # largest part of the clock one move took
        self.movetime_overrun = 0.0  # seconds beyond "go movetime", at most
        self.results = collections.Counter()

    def add(self, other):
        for name in ("games", "plies", "searches", "crashes", "hangs", "illegal", "time_losses",
                     "anomalies", "isready", "stops", "ponderhits", "ponder_misses",
                     "nomove_searches"):
            setattr(self, name, getattr(self, name) + getattr(other, name))
        self.kinds.update(other.kinds)
        self.results.update(other.results)
        self.ready_latency += other.ready_latency
        self.stop_latency += other.stop_latency
        if other.min_margin is not None:
            self.min_margin = (other.min_margin if self.min_margin is None
                               else min(self.min_margin, other.min_margin))
        self.max_used_share = max(self.max_used_share, other.max_used_share)
        self.movetime_overrun = max(self.movetime_overrun, other.movetime_overrun)


class Session:
    """Two engines and a referee that play a few games in a row."""

    def __init__(self, soak, jobs, seed):
        self.soak, self.args, self.jobs = soak, soak.args, jobs
        self.rng = random.Random(seed)
        self.engines = [None, None]
        self.referee = None
        self.threads = None
        self.variant = None
        self.options = []
        self.stats = None
        self.game_label = ""
        self.current_moves = []

    # -- processes ---------------------------------------------------------

    def start(self):
        rng = self.rng
        self.options = [("Hash", rng.choice([16] * 8 + [1, 64]))]
        if rng.random() < 0.5:
            self.options.append(("Ponder", "true"))
        if rng.random() < 0.08:
            self.options.append(("MultiPV", 3))
        if rng.random() < 0.08:
            self.options.append(("Skill Level", rng.randint(0, 19)))
        if rng.random() < 0.1:
            self.options.append(("Contempt", rng.randint(-100, 100)))
        self.threads = self.variant = None
        self.referee = Referee(self.args.engine, "referee", [])
        self.engines = [None, None]
        for i in range(2):
            engine = SoakEngine(self.args.engine, f"engine{i + 1}")
            self.engines[i] = engine
            engine.send("uci")
            if engine.read_until("uciok", 10) is None:
                raise Fault("hang", "no uciok", engine)
            for name, value in self.options:
                engine.send(f"setoption name {name} value {value}")
            self.sync(engine)

    def stop_processes(self, kill=False):
        for process in self.engines + [self.referee]:
            if process is None:
                continue
            if kill:
                process.process.kill()
                process.process.wait()
            else:
                process.close()
        self.engines = [None, None]
        self.referee = None

    def sync(self, engine, before=None):
        """Sends isready and reads up to readyok; any bestmove or search report on the way is
        reported as left over from a finished search."""
        engine.send("isready")
        sent = time.monotonic()
        while True:
            item = engine.get(sent + self.args.tolerance - time.monotonic())
            if item is None:
                raise Fault("hang", "no readyok after a search or a set-up command", engine)
            line = item[1]
            if line == "readyok":
                return
            if line.startswith("bestmove"):
                self.anomaly("second bestmove for one go", f"{line!r} after {before!r}", engine)
            elif line.startswith("info") and not line.startswith("info string"):
                self.anomaly("search output after bestmove", f"{line!r} after {before!r}", engine)

    def set_up_game(self, variant, threads):
        rng = self.rng
        for engine in self.engines:
            if self.threads != threads:
                engine.send(f"setoption name Threads value {threads}")
            if self.variant != variant or rng.random() < 0.1:
                engine.send(f"setoption name UCI_Variant value {variant}")
            if self.variant is None or rng.random() < 0.85:
                engine.send("ucinewgame")
            if rng.random() < 0.15:
                engine.send(rng.choice(["position startpos",
                                        "position startpos moves " + " ".join(rng.sample(
                                            ["e2e4", "d2d4", "g1f3", "e7e5", "d7d5"], 2)),
                                        "position fen 8/8/8/8/8/8/8/8 w - - 0 1"]))
            self.sync(engine)
        if self.variant != variant:
            self.referee.send(f"setoption name UCI_Variant value {variant}")
            self.referee.sync()
        self.threads, self.variant = threads, variant

    # -- records -----------------------------------------------------------

    def anomaly(self, kind, detail, engine=None):
        self.stats.anomalies += 1
        self.soak.record_anomaly(kind, f"{self.game_label}: {detail}", engine, self)

    # -- one search --------------------------------------------------------

    def search(self, engine, position, go, plan, legal, allowed=None, limit=None, clock=None,
               waits=False, sync=True):
        """Sends position (unless None) and go, then the timed commands of plan (offset
        seconds, command) while the search runs; checks the output and returns the bestmove
        with its times. limit: seconds after go for the bestmove (None: only after stop or
        ponderhit); clock: seconds for the bestmove after a ponderhit; waits: the search
        must not end before stop/ponderhit."""
        args = self.args
        allowed = legal if allowed is None else allowed
        if position is not None:
            engine.send(position)
        started = engine.send(go)
        self.stats.searches += 1
        events = sorted((started + offset, command) for offset, command in plan)
        ready = []
        best = None
        stop_time = ponderhit_time = None
        deadline = started + limit + args.tolerance if limit is not None else None
        while best is None or ready:
            now = time.monotonic()
            while events and events[0][0] <= now:
                _, command = events.pop(0)
                if best is not None:
                    continue
                sent = engine.send(command)
                if command == "isready":
                    ready.append(sent)
                    self.stats.isready += 1
                elif command == "stop":
                    self.stats.stops += 1
                    if stop_time is None:
                        stop_time = sent
                    end = sent + args.tolerance
                    deadline = end if deadline is None else min(deadline, end)
                elif command == "ponderhit" and waits and ponderhit_time is None:
                    self.stats.ponderhits += 1
                    ponderhit_time = sent
                    deadline = sent + (clock or 0) + args.tolerance
            wake = []
            if events and best is None:
                wake.append(events[0][0])
            if deadline is not None and best is None:
                wake.append(deadline)
            if ready:
                wake.append(ready[0] + args.tolerance)
            timeout = min(wake) - now if wake else args.tolerance
            item = engine.get(timeout)
            if item is None:
                now = time.monotonic()
                if ready and now >= ready[0] + args.tolerance:
                    raise Fault("hang", f"no readyok {now - ready[0]:.2f}s after isready during "
                                f"{go!r}", engine)
                if best is None and deadline is not None and now >= deadline:
                    since = ("stop" if stop_time else "ponderhit" if ponderhit_time else "go")
                    raise Fault("hang", f"no bestmove for {go!r} by the deadline "
                                f"({since} + limit + {args.tolerance}s)", engine)
                if best is None and deadline is None and not events:
                    raise Fault("hang", f"no bestmove for {go!r}", engine)
                continue
            arrived, line = item
            if line == "readyok":
                if ready:
                    latency = arrived - ready.pop(0)
                    self.stats.ready_latency.append(latency)
                    if latency > args.slow:
                        self.anomaly("slow readyok", f"{latency:.3f}s during {go!r}", engine)
                else:
                    self.anomaly("readyok without isready", f"during {go!r}", engine)
            elif line.startswith("bestmove"):
                if best is not None:
                    self.anomaly("second bestmove for one go", f"{line!r} for {go!r}", engine)
                    continue
                best = (arrived, line)
                if waits and stop_time is None and ponderhit_time is None:
                    self.anomaly("bestmove before stop/ponderhit",
                                 f"{line!r} {arrived - started:.3f}s after {go!r}", engine)
                if stop_time is not None:
                    self.stats.stop_latency.append(arrived - stop_time)
                    if arrived - stop_time > args.slow and ponderhit_time is None:
                        self.anomaly("slow stop", f"bestmove {arrived - stop_time:.3f}s after "
                                     f"stop during {go!r}", engine)
            elif line.startswith("info"):
                if " pv " in line:
                    first = line.split(" pv ", 1)[1].split()
                    if not first or first[0] not in allowed:
                        self.anomaly("illegal move in info pv", f"{line!r} for {go!r}", engine)
                elif line.startswith("info depth 0") and legal:
                    self.anomaly("depth 0 report with legal moves", f"{line!r}", engine)
            else:
                self.anomaly("unexpected output during a search", f"{line!r} for {go!r}", engine)
        if sync:
            # "position" waits for the search to end, so a later bestmove would come before
            # the readyok.
            if position is not None:
                engine.send(position)
            self.sync(engine, go)
        words = best[1].split()
        move = words[1] if len(words) > 1 else ""
        ponder = words[3] if len(words) > 3 and words[2] == "ponder" else None
        if move == "(none)":
            if legal:
                raise Fault("illegal", f"bestmove (none) with {len(legal)} legal moves for "
                            f"{go!r}", engine)
        elif move not in allowed:
            raise Fault("illegal", f"{best[1]!r} not legal for {go!r} (allowed: "
                        f"{' '.join(allowed[:40])})", engine)
        return {"move": move, "ponder": ponder, "started": started, "arrived": best[0],
                "stop": stop_time, "ponderhit": ponderhit_time}

    # -- one turn ----------------------------------------------------------

    def clock_go(self, clock, white_mover, mover, prefix="go"):
        inc = int(self.args.inc * 1000)
        mine, theirs = int(clock[mover] * 1000), int(clock[1 - mover] * 1000)
        w, b = (mine, theirs) if white_mover else (theirs, mine)
        return f"{prefix} wtime {w} btime {b} winc {inc} binc {inc}"

    def play_turn(self, game, mover):
        """Runs the searches of one turn of the engine to move; returns the last one's result."""
        rng, args = self.rng, self.args
        engine = self.engines[mover]
        moves, legal, clock = game["moves"], game["legal"], game["clock"]
        white_mover = game["white_to_move"]
        position = position_command(moves)
        kind = rng.choices(list(SEARCH_KINDS), weights=list(SEARCH_KINDS.values()))[0]
        self.stats.kinds[kind] += 1

        if kind == "ponder":
            prediction = game["prediction"][mover]
            if prediction and prediction[0] == len(moves) - 1 and prediction[1] != moves[-1]:
                # A wrong guess: ponder on the predicted reply, stop, then search for real.
                self.stats.ponder_misses += 1
                pondered = moves[:-1] + [prediction[1]]
                ponder_legal = self.referee.legal_moves(pondered)
                delay = search_delay(rng)
                plan = [(delay, "stop")] + isready_plan(rng, delay + 0.01)
                self.search(engine, position_command(pondered),
                            self.clock_go(clock, white_mover, mover, "go ponder"),
                            plan, ponder_legal, waits=True)
                kind = "clock" if rng.random() < 0.8 else "stop-after-go"
            else:
                delay = search_delay(rng)
                plan = [(delay, "ponderhit")] + isready_plan(rng, delay + 0.05)
                if rng.random() < 0.05:
                    plan.append((delay + rng.uniform(0.0, 0.02), "stop"))
                result = self.search(engine, position,
                                     self.clock_go(clock, white_mover, mover, "go ponder"),
                                     plan, legal, clock=clock[mover], waits=True)
                if result["ponderhit"] is not None:
                    self.charge(game, mover, result["arrived"] - result["ponderhit"], result)
                return result
        if kind in ("clock", "stop-after-go"):
            plan = isready_plan(rng, 0.05)
            if kind == "stop-after-go":
                plan.append((0.0 if rng.random() < 0.5 else rng.uniform(0.0, 0.03), "stop"))
            if rng.random() < 0.02:
                plan.append((rng.uniform(0.0, 0.02), "ponderhit"))  # stray: must change nothing
            result = self.search(engine, position, self.clock_go(clock, white_mover, mover),
                                 plan, legal, limit=clock[mover])
            self.charge(game, mover, result["arrived"] - result["started"], result)
            return result
        if kind == "movetime":
            ms = rng.choice([1, 5, 10, 20, 50, 100])
            result = self.search(engine, position, f"go movetime {ms}",
                                 isready_plan(rng, ms / 1000), legal, limit=ms / 1000)
            overrun = result["arrived"] - result["started"] - ms / 1000
            self.stats.movetime_overrun = max(self.stats.movetime_overrun, overrun)
            return result
        if kind == "nodes":
            nodes = int(10 ** rng.uniform(0, 4.5))
            return self.search(engine, position, f"go nodes {nodes}", isready_plan(rng, 0.03),
                               legal, limit=60)
        if kind == "depth":
            depth = rng.randint(1, 6)
            return self.search(engine, position, f"go depth {depth}", isready_plan(rng, 0.03),
                               legal, limit=60)
        if kind == "infinite":
            delay = search_delay(rng)
            plan = [(delay, "stop")] + isready_plan(rng, delay + 0.01, 0.6)
            if rng.random() < 0.1:
                plan.append((delay + rng.uniform(0.0, 0.01), "stop"))
            return self.search(engine, position, "go infinite", plan, legal, waits=True)
        if kind == "searchmoves":
            subset = rng.sample(legal, min(len(legal), rng.randint(1, 3)))
            if rng.random() < 0.5:
                delay = search_delay(rng)
                return self.search(engine, position, "go infinite searchmoves " + " ".join(subset),
                                   [(delay, "stop")] + isready_plan(rng, delay), legal,
                                   allowed=subset, waits=True)
            return self.search(engine, position, "go movetime 20 searchmoves " + " ".join(subset),
                               isready_plan(rng, 0.02), legal, allowed=subset, limit=0.02)
        # repeat-go: a second "go" on the same position without a new "position".
        ms = rng.choice([1, 10, 30])
        self.search(engine, position, f"go movetime {ms}", [], legal, limit=ms / 1000,
                    sync=False)
        self.sync(engine, "go movetime (first of two)")
        return self.search(engine, None, f"go movetime {ms}", isready_plan(rng, 0.01), legal,
                           limit=ms / 1000 + 2 * args.tolerance)

    def charge(self, game, mover, used, result):
        clock = game["clock"]
        share = used / clock[mover] if clock[mover] > 0 else 0.0
        self.stats.max_used_share = max(self.stats.max_used_share, share)
        if used > clock[mover]:
            raise Fault("time", f"{used:.3f}s used of {clock[mover]:.3f}s", self.engines[mover])
        clock[mover] -= used
        margin = clock[mover]
        if self.stats.min_margin is None or margin < self.stats.min_margin:
            self.stats.min_margin = margin
        clock[mover] += self.args.inc

    def no_move_search(self, game, mover):
        """A search of a finished position: "(none)" must come, after stop/ponderhit too."""
        rng = self.rng
        engine = self.engines[mover]
        position = position_command(game["moves"])
        self.stats.nomove_searches += 1
        choice = rng.randint(0, 3)
        if choice == 0:
            self.search(engine, position, self.clock_go(game["clock"], game["white_to_move"],
                                                        mover), [], [], limit=game["clock"][mover])
        elif choice == 1:
            self.search(engine, position, "go infinite", [(search_delay(rng), "stop")], [],
                        waits=True)
        elif choice == 2:
            self.search(engine, position,
                        self.clock_go(game["clock"], game["white_to_move"], mover, "go ponder"),
                        [(search_delay(rng), "ponderhit")], [], clock=game["clock"][mover],
                        waits=True)
        else:
            self.search(engine, position, "go depth 3", isready_plan(rng, 0.01), [], limit=30)

    # -- one game ----------------------------------------------------------

    def play_game(self, job):
        variant, threads, first_is_white, opening_seed = job
        referee = self.referee
        self.set_up_game(variant, threads)
        opening = random_opening(referee, self.args, random.Random(opening_seed))
        game = {"moves": list(opening), "clock": [self.args.base, self.args.base],
                "prediction": [None, None], "legal": None, "white_to_move": True}
        moves = game["moves"]
        self.current_moves = moves
        seen = collections.Counter()
        fen = referee.fen(moves)
        seen[position_key(fen)] += 1
        pending_ponder = None
        while True:
            legal = referee.legal_moves(moves)
            game["legal"] = legal
            if pending_ponder is not None and pending_ponder[1] not in legal:
                self.anomaly("illegal ponder move", f"bestmove {moves[-1]} ponder "
                             f"{pending_ponder[1]} after {position_command(moves[:-1])}",
                             self.engines[pending_ponder[0]])
                game["prediction"][pending_ponder[0]] = None
            pending_ponder = None
            white_to_move = fen.split()[1] == "w"
            game["white_to_move"] = white_to_move
            mover = 0 if white_to_move == first_is_white else 1
            if not legal:
                if self.rng.random() < 0.5:
                    self.no_move_search(game, mover)
                outcome = referee.outcome_of_last_move(moves) if moves else 0
                return "no moves: " + ("draw" if outcome == 0 else "decided"), moves
            if seen[position_key(fen)] >= 3:
                return "repetition", moves
            if halfmove_clock(fen) >= 100:
                return "fifty moves", moves
            if len(moves) >= self.args.max_plies:
                return "length limit", moves
            result = self.play_turn(game, mover)
            move = result["move"]
            self.stats.plies += 1
            if result["ponder"]:
                game["prediction"][mover] = (len(moves) + 1, result["ponder"])
                pending_ponder = (mover, result["ponder"])
            else:
                game["prediction"][mover] = None
            moves.append(move)
            fen = referee.fen(moves)
            seen[position_key(fen)] += 1

    def run(self):
        for job in self.jobs:
            variant, threads = job[0], job[1]
            self.stats = Stats()
            self.stats.games = 1
            self.game_label = f"game {job[4]} {variant} threads={threads}"
            reason, moves = "not played", []
            self.current_moves = moves
            fault = None
            try:
                if self.referee is None:
                    self.start()
                reason, moves = self.play_game(job[:4])
            except Fault as caught:
                fault = caught
            except EngineDied as died:
                process = next((p for p in self.engines + [self.referee]
                                if p is not None and p.name == str(died)), None)
                try:
                    if process is not None:
                        process.process.wait(timeout=2)
                except subprocess.TimeoutExpired:
                    pass
                if process is not None and process.process.poll() is None:
                    fault = Fault("hang", f"{died} did not answer a set-up command", process)
                else:
                    fault = Fault("crash", f"{died} ended", process)
            except Exception as error:  # the harness itself: report, do not hide
                fault = Fault("harness", f"{type(error).__name__}: {error}")
            if fault is not None:
                moves = self.current_moves
                reason = f"{fault.kind}: {fault.detail}"
                if fault.kind == "hang" and fault.engine is not None:
                    fault.detail += self.probe(fault.engine)
                if fault.kind == "crash" and fault.engine is not None:
                    try:
                        fault.engine.process.wait(timeout=5)
                    except Exception:
                        pass
                counter = {"crash": "crashes", "hang": "hangs", "illegal": "illegal",
                           "time": "time_losses"}.get(fault.kind)
                if counter:
                    setattr(self.stats, counter, getattr(self.stats, counter) + 1)
                self.soak.record_fault(fault, self, moves)
                self.stop_processes(kill=True)
            self.stats.results[reason.split(":")[0] if fault is None else fault.kind] += 1
            self.soak.finish_game(variant, threads, self.stats, self.game_label, reason, moves)
        if self.referee is not None:
            self.stop_processes()

    def probe(self, engine):
        """Whether a hung engine still answers isready, and whether its process lives."""
        if not engine.alive():
            return f"; process ended with status {engine.process.returncode}"
        try:
            engine.send("isready")
            answered = engine.read_until("readyok", 3) is not None
        except EngineDied:
            return "; process ended"
        return "; the command loop still answers isready" if answered else \
            "; the command loop does not answer isready either"


class Soak:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.stats = {}
        self.anomalies = collections.Counter()
        self.anomaly_lines = []
        self.faults = []
        self.done = 0
        self.total = 0
        self.log = open(args.log, "w") if args.log else None
        os.makedirs(args.fault_dir, exist_ok=True)

    def transcript(self, engine, session, header):
        lines = [header, f"binary: {self.args.engine}",
                 f"session options: {session.options}", ""]
        if isinstance(engine, SoakEngine):
            lines.append(f"process status: {engine.process.poll()}")
            lines.append("# stderr (last lines)")
            lines += list(engine.stderr)
            lines.append("# commands sent (seconds since the process started)")
            lines += [f"{t:9.3f} > {c}" for t, c in engine.sent]
            lines.append("# output (last lines)")
            lines += [f"{t:9.3f} < {c}" for t, c in engine.received]
        return "\n".join(lines) + "\n"

    def dump(self, name, engine, session, header):
        path = os.path.join(self.args.fault_dir, name)
        with open(path, "w") as out:
            out.write(self.transcript(engine, session, header))
        if isinstance(engine, SoakEngine):
            with open(path[:-4] + ".uci", "w") as out:
                out.write("".join(c + "\n" for _, c in engine.sent))
        return path

    def record_anomaly(self, kind, detail, engine, session):
        with self.lock:
            self.anomalies[kind] += 1
            number = self.anomalies[kind]
            self.anomaly_lines.append(f"{kind}: {detail}")
        print(f"  anomaly: {kind}: {detail}"[:300], flush=True)
        if number <= 3:
            slug = kind.replace(" ", "-").replace("/", "-")
            self.dump(f"anomaly-{slug}-{number}.txt", engine, session, f"{kind}: {detail}")

    def record_fault(self, fault, session, moves):
        with self.lock:
            number = len(self.faults) + 1
            self.faults.append(f"{session.game_label}: {fault.kind}: {fault.detail}")
        header = (f"{session.game_label}: {fault.kind}: {fault.detail}\n"
                  f"game moves: {position_command(moves)}")
        path = self.dump(f"fault-{number}-{fault.kind}.txt", fault.engine, session, header)
        print(f"  FAULT: {session.game_label}: {fault.kind}: {fault.detail} ({path})", flush=True)

    def finish_game(self, variant, threads, stats, label, reason, moves):
        with self.lock:
            self.stats.setdefault((variant, threads), Stats()).add(stats)
            self.done += 1
            if self.log:
                self.log.write(f"{label} plies={len(moves)} ({reason}) "
                               f"{position_command(moves)}\n")
                self.log.flush()
            print(f"\r{self.done}/{self.total} games", end="", file=sys.stderr, flush=True)


def percentile(values, share):
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def report(soak, variants, seconds):
    args = soak.args
    print()
    print(f"{args.engine}: {args.tc} s clocks (and other limits), tolerance {args.tolerance}s, "
          f"{seconds / 60:.1f} min")
    print(f"{'rule set':14} {'thr':>3} {'games':>5} {'plies':>6} {'searches':>8} {'crash':>5} "
          f"{'hang':>4} {'illegal':>7} {'time':>4} {'anomal':>6}  {'isready':>7} "
          f"{'max ms':>6} {'stops':>5} {'max ms':>6} {'p-hits':>6} {'misses':>6} "
          f"{'(none)':>6} {'min clock':>9} {'mt over':>7}")
    total = Stats()
    for variant in variants:
        for threads in THREAD_COUNTS:
            s = soak.stats.get((variant, threads))
            if s is None:
                continue
            total.add(s)
            print_row(f"{variant:14} {threads:3}", s)
    for threads in THREAD_COUNTS:
        part = Stats()
        for (variant, t), s in soak.stats.items():
            if t == threads:
                part.add(s)
        print_row(f"{'all':14} {threads:3}", part)
    print_row(f"{'total':14} {'':3}", total)
    print()
    print("search kinds: " + ", ".join(f"{k} {v}" for k, v in total.kinds.most_common()))
    print("game ends: " + ", ".join(f"{k} {v}" for k, v in total.results.most_common()))
    print(f"readyok latency: median {1000 * percentile(total.ready_latency, 0.5):.1f} ms, "
          f"99% {1000 * percentile(total.ready_latency, 0.99):.1f} ms, max "
          f"{1000 * max(total.ready_latency or [0]):.1f} ms over {len(total.ready_latency)}")
    print(f"bestmove after stop: median {1000 * percentile(total.stop_latency, 0.5):.1f} ms, "
          f"99% {1000 * percentile(total.stop_latency, 0.99):.1f} ms, max "
          f"{1000 * max(total.stop_latency or [0]):.1f} ms over {len(total.stop_latency)}")
    print(f"largest share of the clock one move took: {100 * total.max_used_share:.1f}%")
    if soak.anomalies:
        print("anomalies: " + ", ".join(f"{k} {v}" for k, v in soak.anomalies.most_common()))
        for line in soak.anomaly_lines[:20]:
            print("  " + line[:300])
    if soak.faults:
        print("faults:")
        for line in soak.faults:
            print("  " + line[:300])
    print(f"fault and anomaly transcripts: {args.fault_dir}")
    return total


def print_row(label, s):
    margin = f"{1000 * s.min_margin:7.0f}ms" if s.min_margin is not None else "        -"
    print(f"{label} {s.games:5} {s.plies:6} {s.searches:8} {s.crashes:5} {s.hangs:4} "
          f"{s.illegal:7} {s.time_losses:4} {s.anomalies:6}  {s.isready:7} "
          f"{1000 * max(s.ready_latency or [0]):6.1f} {s.stops:5} "
          f"{1000 * max(s.stop_latency or [0]):6.1f} {s.ponderhits:6} {s.ponder_misses:6} "
          f"{s.nomove_searches:6} {margin} {1000 * s.movetime_overrun:5.0f}ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine")
    parser.add_argument("--variants", default="all", help="comma-separated rule sets or 'all'")
    parser.add_argument("--games", type=int, default=2016,
                        help="games in all, spread evenly over rule sets and thread counts")
    parser.add_argument("--tc", default="0.3+0.03", help="seconds per game + increment per move")
    parser.add_argument("--concurrency", type=int, default=5, help="sessions at once")
    parser.add_argument("--session-games", type=int, default=6,
                        help="most games one set of processes plays")
    parser.add_argument("--tolerance", type=float, default=3.0,
                        help="seconds beyond the limit before a missing answer is a hang")
    parser.add_argument("--slow", type=float, default=0.5,
                        help="seconds after which a readyok or a stopped bestmove is noted as slow")
    parser.add_argument("--opening-min", type=int, default=2)
    parser.add_argument("--opening-max", type=int, default=6)
    parser.add_argument("--max-plies", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--log", help="one line per game")
    parser.add_argument("--fault-dir", default="soak-faults",
                        help="where transcripts of faults and anomalies go")
    args = parser.parse_args()
    args.base, args.inc = parse_time_control(args.tc)
    variants = VARIANTS if args.variants == "all" else args.variants.split(",")
    for variant in variants:
        if variant not in VARIANTS:
            parser.error(f"unknown rule set {variant}")

    rng = random.Random(args.seed)
    cells = [(v, t) for v in variants for t in THREAD_COUNTS]
    jobs = []
    for i in range(args.games):
        variant, threads = cells[i % len(cells)]
        jobs.append((variant, threads, rng.random() < 0.5, rng.getrandbits(32)))
    rng.shuffle(jobs)
    jobs = [job + (i + 1,) for i, job in enumerate(jobs)]
    sessions = []
    while jobs:
        size = rng.randint(1, args.session_games)
        sessions.append((jobs[:size], rng.getrandbits(32)))
        jobs = jobs[size:]

    soak = Soak(args)
    soak.total = args.games
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=args.concurrency) as pool:
        for future in [pool.submit(Session(soak, part, seed).run) for part, seed in sessions]:
            future.result()
    print(file=sys.stderr)
    total = report(soak, variants, time.monotonic() - started)
    faults = total.crashes + total.hangs + total.illegal + total.time_losses
    return 1 if faults or soak.faults or soak.anomalies else 0


if __name__ == "__main__":
    sys.exit(main())
