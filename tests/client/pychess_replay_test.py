#!/usr/bin/env python3
# Replays the UCI conversations PyChess 1.0.3 held with the engine in real
# games, one game per rule set (tests/client/pychess/<name>.txt, recorded with
# pychess/record_wrapper.py in front of the engine). Each line PyChess sent is
# sent again in order, and the replay waits where PyChess waited: until the
# engine has given as many uciok, readyok and bestmove answers as it had given
# in the game before PyChess went on. The clocks and move times of every "go"
# are cut to a thousandth so that a game replays in well under a second; two
# conversations replay at a time.
#
# Every answer is checked: each bestmove is legal in the position PyChess sent
# and each pv a line of legal moves from it (python-chess's board of that rule
# set is the referee, which also checks PyChess's own moves; losers, which
# python-chess has no board for, is chess where a capture is compulsory
# whenever there is one), "bestmove (none)" comes only where the game is over;
# no "info string" line reports
# an illegal move, an invalid FEN or anything unknown, no "No such option" and
# no "Unknown command" is written, and the engine leaves at "quit" with exit
# status 0.
#
# Usage: pychess_replay_test.py ENGINE [CONVERSATION...]
#        pychess_replay_test.py --from-raw RAW_LOG CONVERSATION [--note TEXT]
# Exit status: 0 passed, 1 failed, 77 skipped (no shared client library).

import argparse
import concurrent.futures
import glob
import os
import queue
import re
import subprocess
import sys
import threading
import time

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
CLIENT_DIR = os.path.join(os.path.dirname(SOURCE_DIR), "shared", "clients", "python-chess")
LOG_DIR = os.path.join(HERE, "pychess")

ANSWER_TIMEOUT = 20.0  # seconds the engine may take for one awaited answer
CLOCK_DIVISOR = 1000
WORKERS = 2
ERROR_WORDS = re.compile(r"illegal|invalid|unknown|error|no such", re.IGNORECASE)
# The answers PyChess waits for, and those kept in a converted log for reference.
AWAITED = ("uciok", "readyok", "bestmove")
KEPT = AWAITED + ("id", "info string")


def convert(raw_path, out_path, note):
  """Turns a record_wrapper.py log into a conversation: PyChess's lines and,
  for reference, the engine's answers other than options and search lines."""
  lines = ["# Recorded from PyChess 1.0.3 with tests/client/pychess/record_wrapper.py."]
  if note:
    lines += ["# " + part for part in note.split("\n")]
  for raw in open(raw_path, encoding="utf-8"):
    fields = raw.split(None, 2)
    if len(fields) < 2 or fields[1] not in "<>":
      continue
    text = fields[2].rstrip("\n") if len(fields) > 2 else ""
    if fields[1] == ">":
      lines.append("> " + text)
    elif any(text == word or text.startswith(word + " ") for word in KEPT):
      lines.append("< " + text)
  with open(out_path, "w", encoding="utf-8") as out:
    out.write("\n".join(lines) + "\n")


def load(path):
  """PyChess's lines, each with the awaited answer counts reached before it
  was sent, and the counts at the end of the game."""
  sends, counts = [], dict.fromkeys(AWAITED, 0)
  for raw in open(path, encoding="utf-8"):
    if raw.startswith("< "):
      word = raw[2:].split()[:1]
      if word and word[0] in counts:
        counts[word[0]] += 1
    elif raw.startswith("> "):
      sends.append((raw[2:].rstrip("\n"), dict(counts)))
  return sends, counts


def shorter_clocks(line):
  words = line.split()
  for k in range(1, len(words) - 1):
    if words[k] in ("wtime", "btime", "movetime") and re.fullmatch(r"-?\d+", words[k + 1]):
      words[k + 1] = str(max(int(words[k + 1]) // CLOCK_DIVISOR, 1))
  return " ".join(words)


class Referee:
  """The position PyChess has set up, in python-chess's board of the rule set."""

  def __init__(self, chess):
    import chess.variant as variant
    self.chess = chess
    self.classes = {
      "chess": chess.Board, "losers": chess.Board, "crazyhouse": variant.CrazyhouseBoard,
      "atomic": variant.AtomicBoard, "horde": variant.HordeBoard,
      "kingofthehill": variant.KingOfTheHillBoard, "racingkings": variant.RacingKingsBoard,
      "threecheck": variant.ThreeCheckBoard, "3check": variant.ThreeCheckBoard,
      "suicide": variant.SuicideBoard, "giveaway": variant.GiveawayBoard,
      "antichess": variant.AntichessBoard,
    }
    self.variant, self.chess960 = "chess", False
    self.board = None

  def option(self, name, value):
    if name == "UCI_Variant":
      self.variant = value
    elif name == "UCI_Chess960":
      self.chess960 = value == "true"

  def position(self, words):
    board_class = self.classes[self.variant]
    if words[1] == "startpos":
      board, rest = board_class(chess960=self.chess960), words[2:]
    else:
      end = words.index("moves") if "moves" in words else len(words)
      board, rest = board_class(" ".join(words[2:end]), chess960=self.chess960), words[end:]
    for text in rest[1:]:
      move = self.chess.Move.from_uci(text)
      if move not in self.legal_moves(board):
        raise ValueError(f"PyChess's move {text} is not legal in {board.fen()}")
      board.push(move)
    self.board = board

  def legal_moves(self, board):
    legal = list(board.legal_moves)
    if self.variant == "losers" and any(board.is_capture(m) for m in legal):
      legal = [m for m in legal if board.is_capture(m)]
    return legal

  def legal(self, board, text):
    """Why the bestmove is not legal on the board, or None. "(none)" is the
    answer where the game is over."""
    if text in ("(none)", "0000"):
      return None if not self.legal_moves(board) or board.is_variant_end() else "no move named"
    try:
      move = self.chess.Move.from_uci(text)
    except ValueError:
      return "unreadable move"
    return None if move in self.legal_moves(board) else "not legal in " + board.fen()

  def line(self, board, texts):
    """Why a pv is not a sequence of legal moves from the board, or None."""
    board = board.copy(stack=False)
    for text in texts:
      if board.is_variant_end():
        return None
      try:
        move = self.chess.Move.from_uci(text)
      except ValueError:
        return f"unreadable move {text}"
      if move not in self.legal_moves(board):
        return f"{text} not legal in {board.fen()}"
      board.push(move)
    return None


def replay(engine, path, referee):
  """Returns the faults found in one conversation."""
  name = os.path.basename(path)
  faults = []
  sends, final_counts = load(path)
  process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, bufsize=1)
  lines = queue.Queue()

  def pump():
    for line in process.stdout:
      lines.put(line.rstrip("\n"))
    lines.put(None)

  threading.Thread(target=pump, daemon=True).start()
  counts = dict.fromkeys(AWAITED, 0)
  searches = []  # boards of the searches not yet answered, oldest first
  ended = False

  def read_one(deadline):
    nonlocal ended
    line = lines.get(timeout=max(deadline - time.time(), 0.01))
    if line is None:
      ended = True
      return
    words = line.split()
    if not words:
      return
    if words[0] in counts:
      counts[words[0]] += 1
    if words[0] == "bestmove":
      if not searches:
        faults.append(f"{name}: a bestmove without a search: {line}")
        return
      board = searches.pop(0)
      if len(words) < 2:
        faults.append(f"{name}: {line!r} names no move")
      elif board is not None:  # None: the referee could not set the position up
        why = referee.legal(board, words[1])
        if why:
          faults.append(f"{name}: {line}: {why}")
    elif words[0] == "info" and words[1:2] != ["string"] and "pv" in words and searches and searches[0]:
      why = referee.line(searches[0], words[words.index("pv") + 1:])
      if why:
        faults.append(f"{name}: pv {' '.join(words[words.index('pv') + 1:])}: {why}")
    is_info_string = words[:2] == ["info", "string"]
    if (is_info_string and ERROR_WORDS.search(line)) or line.startswith("Unknown command"):
      faults.append(f"{name}: {line}")

  def wait_for(needed):
    deadline = time.time() + ANSWER_TIMEOUT
    while not ended and any(counts[k] < needed[k] for k in AWAITED):
      try:
        read_one(deadline)
      except queue.Empty:
        faults.append(f"{name}: no answer within {ANSWER_TIMEOUT:.0f} s (awaited {needed}, had {counts})")
        return False
    return not ended

  for line, needed in sends:
    if not wait_for(needed):
      break
    words = line.split()
    if words[:1] == ["setoption"] and "value" in words:
      at = words.index("value")
      referee.option(" ".join(words[2:at]), " ".join(words[at + 1:]))
    elif words[:1] == ["position"]:
      try:
        referee.position(words)
      except ValueError as error:
        faults.append(f"{name}: the referee cannot set up '{line}': {error}")
        referee.board = None
    elif words[:1] == ["go"]:
      searches.append(referee.board.copy() if referee.board else None)
      line = shorter_clocks(line)
    try:
      process.stdin.write(line + "\n")
      process.stdin.flush()
    except BrokenPipeError:
      faults.append(f"{name}: the engine left before '{line}'")
      break
  if not ended and sends and sends[-1][0] != "quit":
    wait_for(final_counts)
    process.stdin.write("quit\n")
    process.stdin.flush()
  try:
    status = process.wait(timeout=ANSWER_TIMEOUT)
  except subprocess.TimeoutExpired:
    process.kill()
    faults.append(f"{name}: the engine did not leave at quit")
    return faults
  while True:
    try:
      read_one(time.time() + 1)
    except queue.Empty:
      break
    if ended:
      break
  if status != 0:
    faults.append(f"{name}: exit status {status}")
  if counts["bestmove"] < final_counts["bestmove"]:
    faults.append(f"{name}: {counts['bestmove']} bestmoves, the game had {final_counts['bestmove']}")
  return faults


def replay_timed(engine, path):
  import chess
  started = time.time()
  found = replay(engine, path, Referee(chess))
  return found, time.time() - started


def main():
  parser = argparse.ArgumentParser(description=__doc__)
  parser.add_argument("engine", nargs="?")
  parser.add_argument("logs", nargs="*")
  parser.add_argument("--from-raw", nargs=2, metavar=("RAW_LOG", "OUT_LOG"))
  parser.add_argument("--note", default="")
  args = parser.parse_args()
  if args.from_raw:
    convert(args.from_raw[0], args.from_raw[1], args.note)
    return 0
  if not args.engine:
    parser.error("the engine binary is needed")
  if not os.path.isdir(os.path.join(CLIENT_DIR, "chess")):
    print(f"SKIP: python-chess not found at {CLIENT_DIR}")
    return SKIPPED
  sys.path.insert(0, CLIENT_DIR)
  paths = args.logs or sorted(glob.glob(os.path.join(LOG_DIR, "*.txt")))
  if not paths:
    print(f"FAIL: no conversations in {LOG_DIR}")
    return 1
  faults = []
  with concurrent.futures.ProcessPoolExecutor(max_workers=WORKERS) as pool:
    runs = [pool.submit(replay_timed, args.engine, path) for path in paths]
    for path, run in zip(paths, runs):
      found, seconds = run.result()
      print(f"{'FAIL' if found else 'ok  '} {os.path.basename(path)} ({seconds:.1f} s)", flush=True)
      faults += found
  for fault in faults:
    print("FAIL " + fault)
  print(f"{len(paths)} conversations, {len(faults)} faults")
  return 1 if faults else 0


if __name__ == "__main__":
  sys.exit(main())
