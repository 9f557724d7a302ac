#!/usr/bin/env python3
"""Plays the engine against itself in XBoard under a virtual X server (Xvfb),
one game per rule set XBoard can show, all at once, and checks each game's
result as XBoard saved it (its PGN file) against two referees that replay the
moves XBoard passed between the engines (its debug log): python-chess, where
it has a board for the rule set, and the engine itself, told the moves in
XBoard mode (losers and loop have no python-chess board). A game that did not
end by a rule of its rule set must be a draw XBoard called by repetition, the
fifty-move rule or lack of material; a forfeit, a false claim or a game cut
short fails.

Usage: xboard_gui_test.py PATH_TO_ENGINE [VARIANT ...]. Exits 77 (skipped) when
xboard, Xvfb or python-chess are missing, unless TARVOLEN_REQUIRE_GUI is set
(as CI does), when that is a failure. KEEP_GUI_FILES=1 keeps the folder with
the PGN files and logs and names it."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLIENT_DIR = os.path.join(SOURCE_DIR, "..", "shared", "clients", "python-chess")
SKIPPED = 77

# XBoard's name of each rule set, with the XBoard settings a user needs for it
# (see the README): in horde XBoard takes White without pieces for stalemate.
# Bughouse needs a partner board.
VARIANTS = {
    "normal": [],
    "fischerandom": ["-defaultFrcPosition", "100"],  # the same start every run
    "giveaway": [],
    "antichess": [],
    "suicide": [],
    "atomic": [],
    "crazyhouse": [],
    "losers": [],
    "kingofthehill": [],
    "horde": ["-checkMates", "false"],
    "racingkings": [],
    "3check": [],
    "loop": [],
}
# Each side searches to this depth with a clock that never runs short: games
# take seconds and repeat from run to run.
DEPTH = "5"
GAME_SECONDS = 150
DRAW_CALLS = ("repetition", "50", "fifty", "move rule", "material", "insufficient")


def skip(reason):
    if os.environ.get("TARVOLEN_REQUIRE_GUI"):
        print("FAIL: " + reason + " (TARVOLEN_REQUIRE_GUI is set)")
        sys.exit(1)
    print("SKIP: " + reason)
    sys.exit(SKIPPED)


def find_program(name, *folders):
    found = shutil.which(name)
    for folder in folders:
        path = os.path.join(folder, name)
        if not found and os.access(path, os.X_OK):
            found = path
    return found


def python_chess_board(variant, fen):
    """python-chess's board for the rule set from the start position, or None."""
    import chess
    import chess.variant
    boards = {
        "normal": chess.Board,
        "giveaway": chess.variant.GiveawayBoard,
        "antichess": chess.variant.AntichessBoard,
        "suicide": chess.variant.SuicideBoard,
        "atomic": chess.variant.AtomicBoard,
        "crazyhouse": chess.variant.CrazyhouseBoard,
        "kingofthehill": chess.variant.KingOfTheHillBoard,
        "horde": chess.variant.HordeBoard,
        "racingkings": chess.variant.RacingKingsBoard,
        "3check": chess.variant.ThreeCheckBoard,
    }
    if variant == "fischerandom":
        return chess.Board(fen, chess960=True)
    if variant not in boards:
        return None
    return boards[variant](fen) if fen else boards[variant]()


def python_chess_result(variant, fen, moves):
    """The result python-chess gives the game ("*" while it goes on), or None
    without a board for the rule set."""
    board = python_chess_board(variant, fen)
    if board is None:
        return None
    for move in moves:
        # Chess960 castling comes as "O-O" and "O-O-O".
        board.push_san(move) if move.startswith("O-O") else board.push_uci(move)
    # The engine ends a game at the third repetition, as XBoard does.
    outcome = board.outcome(claim_draw=True)
    return outcome.result() if outcome else "*"


def engine_result(engine, variant, fen, moves):
    """The result the engine announces after the moves ("*" while the game
    goes on): it is told the game in force mode, then to move."""
    script = ["xboard", "protover 2", "new", "variant " + variant, "force"]
    if fen:
        script.append("setboard " + fen)
    script += ["usermove " + move for move in moves]
    script += ["sd 1", "go", "ping 1", "quit"]
    output = subprocess.run([engine], input="\n".join(script) + "\n", capture_output=True,
                            text=True, timeout=60).stdout
    tail = output[output.rfind("feature done=1"):]
    for line in tail.splitlines():
        line = line.removeprefix("telluser ")
        if line == "offer draw":
            return "1/2-1/2"
        for score in ("1-0", "0-1", "1/2-1/2"):
            if line.startswith(score + " {"):
                return score
        if line.startswith("move "):
            return "*"
    return "no answer"


def play(xboard, display, engine, variant, folder, results):
    os.makedirs(folder)
    pgn, debug = os.path.join(folder, "game.pgn"), os.path.join(folder, "xboard.debug")
    command = [xboard, "-fcp", engine, "-scp", engine, "-fd", folder, "-sd", folder,
               "-variant", variant, "-matchMode", "true", "-matchGames", "1",
               "-tc", "5", "-inc", "0", "-depth", DEPTH, "-ponderNextMove", "false",
               "-saveGameFile", pgn, "-debug", "-nameOfDebugFile", debug,
               "-popupExitMessage", "false", "-soundProgram", "", "-size", "small",
               # XBoard's defaults, whatever the user's settings file says, and
               # that file left as it is.
               "-testLegality", "true", "-testClaims", "true", "-checkMates", "true",
               "-saveSettingsOnExit", "false"]
    command += VARIANTS[variant]
    env = dict(os.environ, DISPLAY=display)
    started = time.monotonic()
    try:
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=GAME_SECONDS)
    except subprocess.TimeoutExpired:
        results[variant] = ("XBoard did not end the game in %d s" % GAME_SECONDS, None)
        return
    results[variant] = (None, time.monotonic() - started)


def judge(engine, variant, folder):
    """None when XBoard's result is right, else what is wrong; and a summary."""
    pgn_path, debug_path = os.path.join(folder, "game.pgn"), os.path.join(folder, "xboard.debug")
    if not os.path.exists(pgn_path):
        return "no PGN saved", ""
    pgn = open(pgn_path, errors="replace").read()
    log = open(debug_path, errors="replace").read() if os.path.exists(debug_path) else ""
    moves = re.findall(r"<(?:first |second): move (\S+)", log)
    result = re.search(r'\[Result "([^"]*)"\]', pgn)
    comments = re.findall(r"\{([^{}]*)\}", pgn)
    reason = comments[-1] if comments else ""
    pgn_result = result.group(1) if result else "?"
    # A start position of its own (Chess960) is in the FEN tag.
    fen = re.search(r'\[FEN "([^"]*)"\]', pgn) if variant == "fischerandom" else None
    fen = fen.group(1) if fen else None
    summary = "%s after %d plies {%s}" % (pgn_result, len(moves), reason)
    for bad in ("Forfeit", "False", "illegal", "Illegal", "xboard exit"):
        if bad in reason:
            return "XBoard ended the game with '%s'" % reason, summary
    by_engine = engine_result(engine, variant, fen, moves)
    by_client = python_chess_result(variant, fen, moves)
    if by_client is not None and by_client != by_engine:
        return ("the referees differ: python-chess %s, the engine %s" %
                (by_client, by_engine)), summary
    if by_engine in ("1-0", "0-1", "1/2-1/2"):
        if pgn_result != by_engine:
            return "XBoard scored %s, the rules %s" % (pgn_result, by_engine), summary
        return None, summary
    if by_engine == "*" and pgn_result == "1/2-1/2" and any(call in reason.lower()
                                                            for call in DRAW_CALLS):
        return None, summary
    return "the game is not over by its rules (engine: %s) but XBoard scored %s" % (
        by_engine, pgn_result), summary


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    engine = os.path.abspath(sys.argv[1])
    chosen = sys.argv[2:] or list(VARIANTS)
    xboard = find_program("xboard", "/usr/games")
    xvfb = find_program("Xvfb")
    if not xboard or not xvfb:
        skip("xboard and Xvfb are needed (Debian packages xboard, xvfb)")
    if not os.path.isdir(os.path.join(CLIENT_DIR, "chess")):
        skip("python-chess not found beside the project")
    sys.path.insert(0, CLIENT_DIR)

    root = tempfile.mkdtemp(prefix="tarvolen_xboard_gui_")
    # Xvfb picks a free display and writes its number to the pipe.
    read_end, write_end = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        skip("Xvfb did not start")
    display = ":" + number
    failures = []
    try:
        results = {}
        threads = [threading.Thread(target=play, args=(xboard, display, engine, variant,
                                                       os.path.join(root, variant), results))
                   for variant in chosen]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for variant in chosen:
            problem, seconds = results[variant]
            summary = ""
            if problem is None:
                problem, summary = judge(engine, variant, os.path.join(root, variant))
            print("%-14s %s%s" % (variant, summary,
                                  " (%.0f s)" % seconds if seconds is not None else ""))
            if problem:
                failures.append("%s: %s" % (variant, problem))
    finally:
        server.terminate()
        server.wait()
        if os.environ.get("KEEP_GUI_FILES"):
            print("files kept in " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
