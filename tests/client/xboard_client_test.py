#!/usr/bin/env python3
"""Drives the engine through python-chess's XBoard client: short games to the
end in every variant board class the client has, analysis (with root moves),
pondering and option setting. Every move the engine plays is checked legal by
python-chess, and the client's "chess.engine" logger must record no warning.

Usage: xboard_client_test.py PATH_TO_ENGINE. Exits 77 (skipped) when the
shared folder with python-chess is missing."""

import logging
import os
import random
import sys

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLIENT_DIR = os.path.join(SOURCE_DIR, "..", "shared", "clients", "python-chess")
SKIPPED = 77

if not os.path.isdir(os.path.join(CLIENT_DIR, "chess")):
    print("python-chess not found beside the project; skipped")
    sys.exit(SKIPPED)
sys.path.insert(0, CLIENT_DIR)

import chess  # noqa: E402
import chess.engine  # noqa: E402
import chess.variant  # noqa: E402

# Positions a few moves from the end, one per board class.
GAMES = [
    (chess.Board, "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"),
    (chess.Board, chess.STARTING_FEN),
    (chess.variant.GiveawayBoard, "8/8/8/8/8/8/p7/1R6 w - - 0 1"),
    (chess.variant.AntichessBoard, "8/8/8/8/8/8/p7/1R6 w - - 0 1"),
    (chess.variant.SuicideBoard, "8/8/8/8/8/8/p7/1R6 w - - 0 1"),
    (chess.variant.AtomicBoard, "k7/1p6/8/8/8/8/8/KQ6 w - - 0 1"),
    (chess.variant.CrazyhouseBoard, "6k1/5ppp/8/8/8/8/5PPP/6K1[R] w - - 0 1"),
    (chess.variant.HordeBoard, "4k3/8/8/8/8/P3q3/8/8 b - - 0 1"),
    (chess.variant.KingOfTheHillBoard, "8/8/8/8/8/3K4/8/k7 w - - 0 1"),
    (chess.variant.RacingKingsBoard, "8/1K6/8/8/8/8/8/k7 w - - 0 1"),
    (chess.variant.ThreeCheckBoard, "4k3/8/8/8/8/8/8/4K2R w K - 1+3 0 1"),
]
PLY_CAP = 120
MOVE_TIME = chess.engine.Limit(time=0.03)


class WarningCollector(logging.Handler):
    def __init__(self):
        super().__init__(logging.WARNING)
        self.messages = []

    def emit(self, record):
        self.messages.append(record.getMessage())


def play_to_end(engine, board, cap=PLY_CAP, ponder=False, limit=MOVE_TIME):
    """The engine plays the side to move; the other side's moves are drawn at
    random and reach the engine as "usermove"."""
    chooser = random.Random(len(board.fen()))
    engine_side = board.turn
    for _ in range(cap):
        if board.is_game_over():
            return True
        if board.turn == engine_side:
            result = engine.play(board, limit, ponder=ponder)
            check(result.move in board.legal_moves, (board.fen(), result.move))
            board.push(result.move)
        else:
            board.push(chooser.choice(sorted(board.legal_moves, key=lambda m: m.uci())))
    return board.is_game_over()


def check(condition, text):
    if not condition:
        raise AssertionError(text)


def main():
    engine_path = sys.argv[1]
    collector = WarningCollector()
    logging.getLogger("chess.engine").addHandler(collector)

    engine = chess.engine.SimpleEngine.popen_xboard(engine_path)
    try:
        check(engine.id.get("name", "").startswith("Tarvolen "), engine.id)
        engine.configure({"memory": 32, "cores": 2, "Contempt": 0, "Syzygy50MoveRule": True})
        # Option names are read whole, and what XBoard sets by its own commands is not offered.
        check("Skill_Level" in engine.options and "Skill" not in engine.options, engine.options)
        check(not {"Hash", "Threads", "Ponder", "UCI_Variant"} & set(engine.options), engine.options)
        engine.configure({"Skill_Level": 20})
        # A node limit: "nps 1" and "st NODES".
        result = engine.play(chess.Board(), chess.engine.Limit(nodes=500), info=chess.engine.INFO_ALL)
        check(result.move in chess.Board().legal_moves, result)
        check(0 < result.info.get("nodes", 0) <= 600, result.info)

        for board_class, fen in GAMES:
            board = board_class(fen)
            ended = play_to_end(engine, board, cap=PLY_CAP if fen != chess.STARTING_FEN else 16)
            if fen != chess.STARTING_FEN:
                check(ended, f"{board_class.__name__} game did not end: {board.fen()}")

        # Chess960: castling rights in Shredder notation, a mate on the a-file.
        board = chess.Board("6k1/5ppp/8/8/8/8/5PPP/R5KR w HA - 0 1", chess960=True)
        check(play_to_end(engine, board), f"chess960 game did not end: {board.fen()}")
        board = chess.Board.from_chess960_pos(100)
        play_to_end(engine, board, cap=12)

        # Pondering ("hard", then "easy" before the next move): the engine thinks
        # on the reply between the moves, and the game goes on, on a fixed time
        # per move, on a clock, and to the end of a crazyhouse game.
        board = chess.Board()
        play_to_end(engine, board, cap=6, ponder=True)
        clock = chess.engine.Limit(white_clock=2, black_clock=2, white_inc=0.05, black_inc=0.05)
        board = chess.Board()
        play_to_end(engine, board, cap=6, ponder=True, limit=clock)
        board = chess.variant.CrazyhouseBoard("6k1/5ppp/8/8/8/8/5PPP/6K1[R] w - - 0 1")
        check(play_to_end(engine, board, ponder=True), f"crazyhouse game did not end: {board.fen()}")
        # The engine stays in step after pondering: a plain move is answered.
        result = engine.play(chess.Board(), MOVE_TIME)
        check(result.move in chess.Board().legal_moves, result)

        # Analysis: a mate found, and root moves respected.
        board = chess.Board("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1")
        info = engine.analyse(board, chess.engine.Limit(depth=4))
        check(info["score"].relative == chess.engine.Mate(1), info)
        check(info["pv"][0] == chess.Move.from_uci("d1d8"), info)
        only = chess.Move.from_uci("g2g3")
        info = engine.analyse(board, chess.engine.Limit(depth=3), root_moves=[only])
        check(info["pv"][0] == only, info)
        with engine.analysis(chess.variant.CrazyhouseBoard()) as analysis:
            for info in analysis:
                if info.get("depth", 0) >= 4:
                    break
        check(info.get("pv") and info["pv"][0] in chess.variant.CrazyhouseBoard().legal_moves, info)

        # UCI_ShowWDL puts the shares after the PV's moves, which the client still reads whole.
        engine.configure({"UCI_ShowWDL": True})
        info = engine.analyse(chess.Board(), chess.engine.Limit(depth=6))
        check(len(info.get("pv", [])) >= 4, info)
        engine.configure({"UCI_ShowWDL": False})
    finally:
        engine.quit()

    check(not collector.messages, collector.messages)
    print("ok")


if __name__ == "__main__":
    main()
