#!/usr/bin/env python3
# Drives the engine through python-chess's UCI client, the way game-playing
# bots and analysis programs do, and fails on anything that client rejects or
# complains about: short games to the end in every board class it has (chess,
# Chess960 starts and the variants), every move checked legal by its own rules
# before it is pushed, MultiPV analysis with every field, an open-ended
# analysis stopped by the client, settings the engine reports on, mate
# searches, play with pondering (ponder hits and misses), and the
# win/draw/loss shares of UCI_ShowWDL. The client's loggers must record no
# warning or error.
#
# Usage: uci_client_test.py ENGINE [--seed N]
# Exit status: 0 passed, 1 failed, 77 skipped (no shared client library).

import argparse
import logging
import os
import random
import sys
import threading
import time

SKIPPED = 77
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLIENT_DIR = os.path.join(os.path.dirname(SOURCE_DIR), "shared", "clients", "python-chess")

if not os.path.isdir(os.path.join(CLIENT_DIR, "chess")):
  print(f"SKIP: python-chess not found at {CLIENT_DIR}")
  sys.exit(SKIPPED)
sys.path.insert(0, CLIENT_DIR)

import chess  # noqa: E402
import chess.engine  # noqa: E402
import chess.variant  # noqa: E402

# The whole run must end well within this many seconds; a hung engine fails
# the test instead of stalling it.
WATCHDOG_SECONDS = 150
MOVE_CAP = 400  # plies; a game still running then is adjudicated unfinished
LOG_LINES_SHOWN = 20

# Board classes and the node limits of their games, one game per limit. The
# limits are small so that games end quickly; node limits keep them repeatable.
VARIANT_GAMES = [
  ("chess", chess.Board, (800, 3000)),
  ("giveaway", chess.variant.GiveawayBoard, (800, 3000)),
  ("antichess", chess.variant.AntichessBoard, (800, 3000)),
  ("suicide", chess.variant.SuicideBoard, (800, 3000)),
  ("atomic", chess.variant.AtomicBoard, (800, 3000)),
  ("crazyhouse", chess.variant.CrazyhouseBoard, (800, 3000)),
  ("horde", chess.variant.HordeBoard, (800, 3000)),
  ("kingofthehill", chess.variant.KingOfTheHillBoard, (800, 3000)),
  ("racingkings", chess.variant.RacingKingsBoard, (800, 3000)),
  ("3check", chess.variant.ThreeCheckBoard, (800, 3000)),
]
CHESS960_GAMES = 3
CHESS960_NODES = 1500


class Recorder(logging.Handler):
  """Keeps every warning and error the client logs."""

  def __init__(self):
    super().__init__(logging.WARNING)
    self.records = []

  def emit(self, record):
    self.records.append(record)


class Failures:
  """Collects the faults found; every section runs even after one fails."""

  def __init__(self):
    self.messages = []

  def add(self, where, message):
    self.messages.append(f"{where}: {message}")
    print(f"FAIL {where}: {message}", flush=True)

  def check(self, condition, where, message):
    if not condition:
      self.add(where, message)
    return condition


def outcome_text(board):
  outcome = board.outcome(claim_draw=True)
  if outcome is None:
    return "unfinished (move cap)"
  name = outcome.termination.name.lower().replace("_", " ")
  if outcome.winner is None:
    return f"draw by {name}"
  return f"{'white' if outcome.winner else 'black'} wins ({name})"


def legal(board, move):
  return move is not None and move in board.legal_moves


def check_reply(failures, where, board, move, ponder):
  """A played move must be legal, and its ponder move legal after it."""
  if not failures.check(legal(board, move), where, f"illegal move {move} in {board.fen()}"):
    return False
  if ponder is not None:
    after = board.copy(stack=False)
    after.push(move)
    failures.check(legal(after, ponder), where, f"illegal ponder move {ponder} after {move}")
  return True


def play_game(engine, failures, label, board, nodes):
  """Plays the engine against itself; returns the number of plies and the ending."""
  game = object()
  where = f"{label} game (nodes {nodes}) from {board.fen()}"
  while board.outcome(claim_draw=True) is None and board.ply() < MOVE_CAP:
    result = engine.play(board, chess.engine.Limit(nodes=nodes), game=game)
    if not check_reply(failures, f"{where}, ply {board.ply()}", board, result.move,
                       result.ponder):
      return board.ply(), "stopped by an illegal move"
    board.push(result.move)
  return board.ply(), outcome_text(board)


def sample_position(board_class, plies, seed):
  """A position a few random plies into a game, with at least three moves."""
  generator = random.Random(seed)
  while True:
    board = board_class()
    for _ in range(plies):
      moves = list(board.legal_moves)
      if not moves or board.is_game_over():
        break
      board.push(generator.choice(sorted(moves, key=lambda m: m.uci())))
    if not board.is_game_over() and board.legal_moves.count() >= 3:
      return board


def score_problem(board, score):
  """Why a reported score cannot be right for the side to move, or None."""
  if score is None:
    return "no score"
  relative = score.relative
  mate = relative.mate()
  if mate is None:
    if abs(relative.score()) > 20000:
      return f"centipawn score {relative} out of range"
    return None
  if mate == 0 and not board.is_game_over():
    return f"{relative} in a position that is not over"
  if abs(mate) > 300:
    return f"{relative} out of range"
  return None


def check_mate_in_one(failures, where, board, info):
  """A claimed mate in one must win the game with the first move of its line."""
  if info["score"].relative.mate() != 1 or not info.get("pv"):
    return
  after = board.copy(stack=False)
  after.push(info["pv"][0])
  outcome = after.outcome()
  failures.check(outcome is not None and outcome.winner == board.turn, where,
                 f"mate 1 claimed with {info['pv'][0]} in {board.fen()}, "
                 f"but the game then stands {outcome}")


def check_multipv(failures, engine, label, board):
  where = f"{label} analyse multipv=3 of {board.fen()}"
  infos = engine.analyse(board, chess.engine.Limit(depth=6), multipv=3,
                         info=chess.engine.INFO_ALL, game=object())
  expected = min(3, board.legal_moves.count())
  if not failures.check(len(infos) == expected, where, f"{len(infos)} lines, expected {expected}"):
    return
  first_moves = []
  scores = []
  for number, info in enumerate(infos, 1):
    line = f"{where}, line {number}"
    failures.check(info.get("multipv") == number, line, f"multipv field {info.get('multipv')}")
    for field in ("depth", "seldepth", "nodes", "time", "nps", "tbhits"):
      failures.check(field in info, line, f"no {field} field")
    pv = info.get("pv") or []
    if not failures.check(pv, line, "no principal variation"):
      continue
    # The client parses a line only as far as its moves are legal.
    replay = board.copy(stack=False)
    for move in pv:
      if not failures.check(legal(replay, move), line, f"illegal move {move} in the pv"):
        break
      replay.push(move)
    first_moves.append(pv[0])
    problem = score_problem(board, info.get("score"))
    if failures.check(problem is None, line, problem):
      scores.append(info["score"].relative)
      check_mate_in_one(failures, line, board, info)
  failures.check(len(set(first_moves)) == len(first_moves), where,
                 f"repeated first moves {[m.uci() for m in first_moves]}")
  # A search that finished its last depth lists its lines best first.
  failures.check(all(a >= b for a, b in zip(scores, scores[1:])), where,
                 f"lines not best first: {[str(s) for s in scores]}")


def check_finished_position(failures, engine, label, board):
  """A position with no move: a depth 0 report, then "bestmove (none)"."""
  where = f"{label} analyse of the finished position {board.fen()}"
  info = engine.analyse(board, chess.engine.Limit(depth=4), game=object())
  score = info.get("score")
  if failures.check(score is not None, where, "no score"):
    # The score's sign follows the result for the side to move: a won game
    # (giveaway without pieces) is a mate given, a lost one a mate received.
    outcome = board.outcome()
    mate = score.relative.mate()
    if outcome is None or outcome.winner is None:
      right = score.relative.score() == 0
    elif outcome.winner == board.turn:
      right = mate is not None and mate > 0
    else:
      right = mate is not None and mate <= 0
    failures.check(right, where, f"score {score.relative} for a finished game ({outcome})")


def check_open_analysis(failures, engine, label, board, wanted_depth):
  """Infinite analysis runs until the client stops it, then names a legal move."""
  where = f"{label} analysis of {board.fen()}"
  with engine.analysis(board, game=object()) as analysis:
    deepest = 0
    deadline = time.monotonic() + 10
    while deepest < wanted_depth and time.monotonic() < deadline:
      info = analysis.next()
      if not failures.check(info is not None, where, "ended before it was stopped"):
        return
      deepest = max(deepest, info.get("depth", 0))
    failures.check(deepest >= wanted_depth, where, f"reached only depth {deepest} in 10 s")
    # Having nothing more to say is no reason to end: wait, it must keep going.
    time.sleep(0.2)
    while not analysis.would_block():
      if not failures.check(analysis.next() is not None, where, "ended before it was stopped"):
        return
    analysis.stop()
    best = analysis.wait()
  check_reply(failures, where + " (bestmove after stop)", board, best.move, best.ponder)


def play_with_ponder(failures, engine, moves):
  """The engine plays white with pondering against a side that sometimes plays
  the expected reply (a ponder hit) and sometimes another move (a miss)."""
  board = chess.Board()
  game = object()
  limit = chess.engine.Limit(white_clock=2.0, black_clock=2.0, white_inc=0.02, black_inc=0.02)
  hits = misses = 0
  generator = random.Random(5)
  for number in range(moves):
    where = f"ponder game, move {number + 1}"
    result = engine.play(board, limit, game=game, ponder=True)
    if not check_reply(failures, where, board, result.move, result.ponder):
      break
    board.push(result.move)
    if board.is_game_over():
      break
    others = sorted((m for m in board.legal_moves if m != result.ponder), key=lambda m: m.uci())
    if result.ponder is not None and (number % 3 != 2 or not others):
      board.push(result.ponder)
      hits += 1
    else:
      board.push(generator.choice(others))
      misses += 1
    if board.is_game_over():
      break
  return hits, misses


def check_settings_and_limits(failures, engine):
  """Settings that the engine reports on (the tablebases found, the rule set
  chosen) must not reach the client between its commands, where it warns of
  unexpected output, nor land in the next search's info; the options GUIs
  send are taken; a mate search ends whether or not there is a mate."""
  tables = os.path.join(os.path.dirname(SOURCE_DIR), "shared", "tb", "regular")
  where = "settings"
  if os.path.isdir(tables):
    engine.configure({"SyzygyPath": tables})
    engine.ping()
  boards = [chess.Board(), chess.variant.AtomicBoard(), chess.variant.CrazyhouseBoard(),
            chess.Board("8/8/8/8/8/2K5/7R/k7 w - - 0 1")]
  for board in boards:
    info = engine.analyse(board, chess.engine.Limit(depth=3), game=object())
    failures.check("string" not in info, f"{where}: analyse of {board.fen()}",
                   f"info string {info.get('string')!r} in the analysis")
    engine.ping()
  opponent = chess.engine.Opponent("Gary Kasparov", "GM", 2800, False)
  result = engine.play(chess.Board(), chess.engine.Limit(depth=2), game=object(),
                       opponent=opponent)
  check_reply(failures, f"{where}: play against a named opponent", chess.Board(), result.move,
              result.ponder)
  mate_in_two = chess.Board("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1")
  for board, mate in ((chess.Board(), 1), (chess.Board(), 2), (mate_in_two, 2)):
    where = f"mate {mate} search of {board.fen()}"
    started = time.monotonic()
    info = engine.analyse(board, chess.engine.Limit(mate=mate), game=object())
    failures.check(time.monotonic() - started < 10, where,
                   f"took {time.monotonic() - started:.1f} s")
    found = info.get("score") and info["score"].relative.mate()
    if board is mate_in_two:
      failures.check(found == 2, where, f"score {info.get('score')}, expected mate 2")
    else:
      failures.check(info.get("depth") == 2 * mate, where,
                     f"ended at depth {info.get('depth')}, expected {2 * mate}")


def check_wdl(failures, engine):
  """With UCI_ShowWDL every line's score comes with win/draw/loss shares that
  the client reads: they sum to 1000, lean the way the score does, and are
  certain for a mate or a finished game."""
  engine.configure({"UCI_ShowWDL": True})
  cases = [
    ("chess start", chess.Board(), 3, None),
    ("crazyhouse start", chess.variant.CrazyhouseBoard(), 2, None),
    ("chess, queen up", chess.Board("4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1"), 1, None),
    ("chess, mate in one", chess.Board("7k/8/6K1/8/8/8/8/R7 w - - 0 1"), 1, (1000, 0, 0)),
    ("chess, checkmated", chess.Board(
      "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"), 1, (0, 0, 1000)),
    ("chess, stalemate", chess.Board("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), 1, (0, 1000, 0)),
  ]
  for label, board, lines, certain in cases:
    where = f"wdl of {label}"
    infos = engine.analyse(board, chess.engine.Limit(depth=6), multipv=lines, game=object())
    for info in infos:
      wdl, score = info.get("wdl"), info.get("score")
      if not failures.check(wdl is not None and score is not None, where, f"no wdl in {info}"):
        continue
      wdl, score = wdl.relative, score.relative
      shares = (wdl.wins, wdl.draws, wdl.losses)
      failures.check(sum(shares) == 1000 and min(shares) >= 0, where, f"shares {shares}")
      lean = (wdl.wins > wdl.losses) - (wdl.wins < wdl.losses)
      sign = (score > chess.engine.Cp(0)) - (score < chess.engine.Cp(0))
      failures.check(lean == sign or (lean == 0 and abs(score.score(mate_score=10**6)) < 5),
                     where, f"shares {shares} for score {score}")
      if certain is not None:
        failures.check(shares == certain, where, f"shares {shares}, expected {certain}")
  engine.configure({"UCI_ShowWDL": False})
  info = engine.analyse(chess.Board(), chess.engine.Limit(depth=3), game=object())
  failures.check("wdl" not in info, "wdl switched off", f"still there: {info}")


def open_engine(path):
  engine = chess.engine.SimpleEngine.popen_uci(path)
  name = engine.id.get("name", "")
  if not name.startswith("Tarvolen"):
    raise RuntimeError(f"engine name {name!r}")
  return engine


def run_section(failures, state, name, action):
  """Runs one part of the test; an exception fails it and the engine is restarted."""
  try:
    action(state["engine"])
  except Exception as error:  # pylint: disable=broad-except
    failures.add(name, f"{type(error).__name__}: {error}")
    try:
      state["engine"].quit()
    except Exception:  # pylint: disable=broad-except
      state["engine"].close()
    state["engine"] = open_engine(state["path"])


def main():
  parser = argparse.ArgumentParser()
  parser.add_argument("engine")
  parser.add_argument("--seed", type=int, default=960,
                      help="draws the Chess960 start positions")
  args = parser.parse_args()

  watchdog = threading.Timer(WATCHDOG_SECONDS, lambda: (
    print(f"FAIL: no end after {WATCHDOG_SECONDS} s; the engine or the client hangs", flush=True),
    os._exit(1)))
  watchdog.daemon = True
  watchdog.start()

  recorder = Recorder()
  for logger_name in ("chess", "asyncio"):
    logging.getLogger(logger_name).addHandler(recorder)
  failures = Failures()
  started = time.monotonic()
  state = {"path": args.engine, "engine": open_engine(args.engine)}
  summary = []

  def games(label, boards_and_limits):
    def action(engine):
      for board, nodes in boards_and_limits:
        plies, ending = play_game(engine, failures, label, board, nodes)
        summary.append(f"{label:14} nodes {nodes:5}: {plies:3} plies, {ending}")
    return action

  for label, board_class, limits in VARIANT_GAMES:
    run_section(failures, state, f"{label} games",
                games(label, [(board_class(), nodes) for nodes in limits]))
  starts = random.Random(args.seed).sample(range(960), CHESS960_GAMES)
  run_section(failures, state, "chess960 games",
              games("chess960", [(chess.Board.from_chess960_pos(n), CHESS960_NODES)
                                 for n in starts]))
  print("\n".join(summary))
  print(f"chess960 start positions {starts} (seed {args.seed})")

  for label, board_class, _ in VARIANT_GAMES:
    def analyse(engine, label=label, board_class=board_class):
      check_multipv(failures, engine, label, board_class())
      check_multipv(failures, engine, label, sample_position(board_class, 12, len(label)))
    run_section(failures, state, f"{label} multipv analysis", analyse)
  run_section(failures, state, "chess960 multipv analysis",
              lambda engine: check_multipv(failures, engine, "chess960",
                                           chess.Board.from_chess960_pos(starts[0])))

  def few_moves(engine):
    # One legal move, then two (captures are compulsory in giveaway): the
    # engine lists only the lines there are.
    check_multipv(failures, engine, "chess", chess.Board("7k/8/8/8/8/8/6q1/K7 w - - 0 1"))
    check_multipv(failures, engine, "chess", chess.Board("k7/8/8/8/8/8/r7/4K3 w - - 0 1"))
    check_multipv(failures, engine, "giveaway",
                  chess.variant.GiveawayBoard("8/8/8/8/8/2p1p3/3P4/8 w - - 0 1"))
  run_section(failures, state, "multipv with few moves", few_moves)

  def finished(engine):
    check_finished_position(failures, engine, "chess (checkmate)", chess.Board(
      "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"))
    check_finished_position(failures, engine, "chess (stalemate)",
                            chess.Board("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"))
    check_finished_position(failures, engine, "giveaway (no pieces left)",
                            chess.variant.GiveawayBoard("8/8/8/8/8/8/8/7R b - - 0 1"))
  run_section(failures, state, "finished positions", finished)
  run_section(failures, state, "win/draw/loss", lambda engine: check_wdl(failures, engine))

  def open_analysis(engine):
    check_open_analysis(failures, engine, "chess", chess.Board(), 6)
    check_open_analysis(failures, engine, "crazyhouse", chess.variant.CrazyhouseBoard(), 5)
    # A mate in one, whose tree is soon searched through: after the first
    # depth the engine has nothing new to say, and must still go on.
    check_open_analysis(failures, engine, "chess", chess.Board("7k/8/6K1/8/8/8/8/R7 w - - 0 1"), 1)
  run_section(failures, state, "open analysis", open_analysis)

  def settings_and_limits(engine):
    check_settings_and_limits(failures, engine)
  run_section(failures, state, "settings and mate limits", settings_and_limits)

  ponder = []
  run_section(failures, state, "ponder game",
              lambda engine: ponder.extend(play_with_ponder(failures, engine, 10)))
  if ponder:
    print(f"ponder game: {ponder[0]} ponder hits, {ponder[1]} misses")

  state["engine"].quit()
  for record in recorder.records[:LOG_LINES_SHOWN]:
    failures.add(f"client log ({record.name}, {record.levelname})", record.getMessage())
  if len(recorder.records) > LOG_LINES_SHOWN:
    failures.add("client log", f"{len(recorder.records) - LOG_LINES_SHOWN} more records")
  print(f"{time.monotonic() - started:.1f} s")
  if failures.messages:
    print(f"{len(failures.messages)} failures:")
    print("\n".join(failures.messages))
    return 1
  print("passed")
  return 0


if __name__ == "__main__":
  sys.exit(main())
