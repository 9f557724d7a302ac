"""The XBoard match tool: how the opponent's answers are judged and how games are recorded.

The games against a scripted stand-in opponent (fake_xboard.py) need our
engine as referee and player: build/tarvolen beside the tests, or the path in
TARVOLEN_ENGINE; they are skipped without it."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import xboard_match  # noqa: E402

ENGINE = os.environ.get("TARVOLEN_ENGINE", os.path.join(ROOT, "build", "tarvolen"))
FAKE = os.path.join(HERE, "fake_xboard.py")


class OpponentWordsTest(unittest.TestCase):
    def test_claims_and_resignations(self):
        lines = ["move e2e4", "1-0 {White mates}", "0-1", "1/2-1/2 {Draw by repetition}",
                 "resign", "tellics resign", "12 -130 0 1000 e4 d5", "Illegal move: e2e5"]
        self.assertEqual(xboard_match.claims_in(lines),
                         ["1-0", "0-1", "1/2-1/2", "resign", "resign"])

    def test_castling_written_as_o_o(self):
        white = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
        black = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"
        no_rook = "r3k2r/8/8/8/8/8/8/R3K3 w Qkq - 0 1"
        cases = [  # move, position, legal moves, the move taken
            ("O-O", white, ["e1g1", "e1c1", "a1b1"], "e1g1"),
            ("O-O-O", white, ["e1g1", "e1c1"], "e1c1"),
            ("0-0", white, ["e1g1", "e1c1"], "e1g1"),
            ("O-O", black, ["e8g8", "e8c8"], "e8g8"),
            ("0-0-0", black, ["e8g8", "e8c8"], "e8c8"),
            ("O-O", no_rook, ["e1c1", "e1f1"], "O-O"),  # not legal: left for the check
            ("e1g1", white, ["e1g1"], "e1g1"),
            ("a1b1", white, ["a1b1"], "a1b1"),
        ]
        for move, fen, legal, taken in cases:
            with self.subTest(move=move, fen=fen):
                self.assertEqual(xboard_match.coordinate_move(move, fen, legal), taken)

    def test_insufficient_material(self):
        cases = [  # position, no mate possible
            ("8/8/4k3/8/8/4K3/8/8 w - - 0 1", True),
            ("8/8/4k3/8/8/4K3/8/6N1 w - - 0 1", True),
            ("8/8/4k3/8/8/4K3/8/5b2 b - - 0 1", True),
            ("8/3b4/4k3/8/8/4K3/8/5B2 w - - 0 1", True),   # d7 and f1: one colour
            ("8/2b5/4k3/8/8/4K3/8/5B2 w - - 0 1", False),  # c7 and f1: both colours
            ("8/8/4k3/8/8/4K3/8/5NN1 w - - 0 1", False),
            ("8/8/4k3/8/8/4K3/4P3/8 w - - 0 1", False),
            ("8/8/4k3/8/8/4K3/8/7R w - - 0 1", False),
        ]
        for fen, insufficient in cases:
            with self.subTest(fen=fen):
                self.assertEqual(xboard_match.insufficient_material(fen), insufficient)

    def test_refusals(self):
        self.assertTrue(xboard_match.rejected(["Illegal move: e2e5"]))
        self.assertTrue(xboard_match.rejected(["Illegal move (no matching move): e2e5"]))
        self.assertTrue(xboard_match.rejected(["Error (unknown command): e9"]))
        self.assertFalse(xboard_match.rejected(["move e7e5", "pong 3"]))

    def test_claims_while_the_game_goes_on(self):
        cases = [  # claim, ours white, forfeit
            ("resign", True, None), ("1-0", True, None), ("0-1", False, None),
            ("0-1", True, "claim"), ("1-0", False, "claim"), ("1/2-1/2", True, "claim"),
        ]
        for claim, ours_white, forfeit in cases:
            with self.subTest(claim=claim, ours_white=ours_white):
                self.assertEqual(xboard_match.judge_claim(claim, ours_white)["forfeit"],
                                 forfeit)


class VariantNameTest(unittest.TestCase):
    def test_the_name_the_opponent_offers(self):
        fairymax = ['feature variants="normal,nocastle,king-of-the-hill,fairy" done=1']
        sjaak = ['feature variants="3check,suicide,crazyhouse,kingofthehill,'
                 'king-of-the-hill,normal"', "feature done=1"]
        sjeng = ['feature variants="normal,bughouse,crazyhouse,suicide,giveaway,losers"']
        cases = [  # rule set, the opponent's feature lines, the name sent (None: refused)
            ("kingofthehill", fairymax, "king-of-the-hill"),
            ("kingofthehill", sjaak, "kingofthehill"),
            ("kingofthehill", sjeng, None),
            ("threecheck", sjaak, "3check"),
            ("threecheck", fairymax, None),
            ("crazyhouse", sjaak, "crazyhouse"),
            ("losers", sjeng, "losers"),
            ("losers", sjaak, None),
            ("chess", sjaak, "normal"),
            ("threecheck", ["feature ping=1 done=1"], "3check"),  # no list: the common name
        ]
        for variant, features, name in cases:
            with self.subTest(variant=variant, features=features[0][:40]):
                self.assertEqual(xboard_match.xboard_variant_name(variant, features), name)


def record(pair, ours_white, points, forfeit=None, fault=None, reason="no moves: decided"):
    return {"pair": pair, "ours_white": ours_white, "points": points, "forfeit": forfeit,
            "fault": fault, "reason": reason, "opening": ["e2e3", "b7b5"],
            "moves": ["e2e3", "b7b5", "f1b5"]}


class RecordTest(unittest.TestCase):
    def test_log_line_round_trip(self):
        original = record(4, False, 0.5, forfeit="time", reason="opponent lost on time (x)")
        line = xboard_match.log_line(10, 4, False, original)
        parsed = xboard_match.parse_log_line(line)
        for key in ("pair", "ours_white", "points", "forfeit", "fault", "reason", "opening",
                    "moves"):
            self.assertEqual(parsed[key], original[key], key)
        self.assertEqual(parsed["game"], 10)
        self.assertIsNone(xboard_match.parse_log_line("3/200 games; last: fifty moves"))

    def test_old_lines_read_a_claim_of_our_win_as_resignation(self):
        line = ("game 1 pair 0 ours=white points=1.0 forfeit=claim fault=- plies=3 "
                "opening=e2e3 (opponent claimed ['1-0'] instead of moving) moves e2e3 b7b5 f1b5")
        self.assertIsNone(xboard_match.parse_log_line(line)["forfeit"])
        false_claim = line.replace("'1-0'", "'0-1'")
        self.assertEqual(xboard_match.parse_log_line(false_claim)["forfeit"], "claim")

    def test_summary_keeps_forfeits_apart(self):
        records = [record(0, True, 1.0), record(0, False, 0.5),
                   record(1, True, 1.0), record(1, False, 1.0, forfeit="illegal"),
                   record(2, True, 0.0, fault="time"), record(2, False, 0.0)]
        text = xboard_match.summary(records)
        self.assertIn("games 6: real results 5 (ours +2 =1 -2)", text)
        self.assertIn("illegal 1", text)
        self.assertIn("our faults: time 1", text)
        # pairs with two real results: 1.5 and 0 points; the pair with a forfeit is left out
        self.assertIn("pentanomial 0/0.5/1/1.5/2: 1 0 0 1 0", text)

    def test_summary_counts_pairs_one_colour_won_twice(self):
        records = [record(0, True, 1.0), record(0, False, 0.0),   # white won both
                   record(1, True, 0.0), record(1, False, 1.0),   # black won both
                   record(2, True, 1.0), record(2, False, 0.0),   # white again
                   record(3, True, 0.0), record(3, False, 0.5),   # a loss of another kind
                   record(4, True, 1.0), record(4, False, 1.0),
                   record(5, True, 0.0)]                          # a pair still open
        text = xboard_match.summary(records)
        self.assertIn("pairs one colour won twice: 3 of 5 (white 2, black 1); "
                      "our losses in other pairs: 2", text)

    def test_time_odds_give_our_engine_its_own_clock_and_increment(self):
        class Ours:
            def __init__(self):
                self.sent = []

            def send(self, line):
                self.sent.append(line)

            def read_until(self, word, seconds):
                return ["bestmove e2e3"]

        args = argparse.Namespace(base=10.0, inc=0.1, our_base=30.0, our_inc=0.3)
        self.assertEqual(xboard_match.our_clock(args), (30.0, 0.3))
        for ours_white, go in ((True, "go wtime 30000 btime 10000 winc 300 binc 100"),
                               (False, "go wtime 10000 btime 30000 winc 100 binc 300")):
            ours = Ours()
            move, fault, _, _ = xboard_match.our_move(args, ours, [], {"ours": 30.0,
                                                                      "opponent": 10.0},
                                                      ours_white)
            self.assertEqual((move, fault), ("e2e3", None))
            self.assertEqual(ours.sent[-1], go)
        even = argparse.Namespace(base=10.0, inc=0.1)  # no --our-tc: the same clock
        self.assertEqual(xboard_match.our_clock(even), (10.0, 0.1))
        args.variant = even.variant = "losers"
        text = xboard_match.pgn_text(args, 3, False, record(1, False, 1.0))
        self.assertIn('[WhiteTimeControl "10+0.1"]\n[BlackTimeControl "30+0.3"]', text)
        self.assertNotIn("WhiteTimeControl", xboard_match.pgn_text(even, 3, False,
                                                                   record(1, False, 1.0)))

    def test_pgn_in_san_for_losers(self):
        args = argparse.Namespace(variant="losers", base=10.0, inc=0.1)
        text = xboard_match.pgn_text(args, 3, True, record(1, True, 1.0))
        self.assertIn('[Result "1-0"]', text)
        self.assertIn('[White "Tarvolen"]', text)
        if xboard_match.san_moves("losers", ["e2e3"]) is not None:
            self.assertIn("1. e3 b5 2. Bxb5 1-0", text)


@unittest.skipUnless(os.access(ENGINE, os.X_OK), f"no engine at {ENGINE}")
class ScriptedOpponentTest(unittest.TestCase):
    def play(self, *script):
        with tempfile.TemporaryDirectory() as folder:
            opponent = os.path.join(folder, "opponent.sh")
            with open(opponent, "w") as wrapper:
                wrapper.write(f"#!/bin/sh\nexec {sys.executable} {FAKE} {' '.join(script)}\n")
            os.chmod(opponent, 0o755)
            args = argparse.Namespace(engine=ENGINE, opponent=opponent, variant="losers",
                                      hash=1, option=[], base=1.0, inc=0.01, max_plies=100,
                                      transcripts=None)
            return xboard_match.play_game(args, [], False)  # the opponent has white

    def test_an_illegal_move_forfeits(self):
        result = self.play("'move e2e4'", "'move e2e4'")  # the pawn has left e2
        self.assertEqual((result["forfeit"], result["points"]), ("illegal", 1.0))
        self.assertEqual(result["moves"][0], "e2e4")
        self.assertEqual(len(result["moves"]), 2)

    def test_a_false_draw_claim_forfeits(self):
        result = self.play("'1/2-1/2 {Draw}'")
        self.assertEqual((result["forfeit"], result["points"]), ("claim", 1.0))

    def test_a_rule_set_the_opponent_does_not_offer_plays_no_game(self):
        with tempfile.TemporaryDirectory() as folder:
            opponent = os.path.join(folder, "opponent.sh")
            with open(opponent, "w") as wrapper:
                wrapper.write(f"#!/bin/sh\nexec {sys.executable} {FAKE}\n")
            os.chmod(opponent, 0o755)
            cases = [  # rule set, opponent, message
                ("threecheck", opponent, "the opponent does not offer threecheck (as 3check)"),
                ("losers", "/nonexistent/sjeng", "cannot start the opponent"),
            ]
            for variant, path, message in cases:
                with self.subTest(variant=variant, path=path):
                    out = os.path.join(folder, "match")
                    done = subprocess.run(
                        [sys.executable, os.path.join(ROOT, "tools", "xboard_match.py"), ENGINE,
                         path, "--variant", variant, "--games", "2", "--out", out],
                        capture_output=True, text=True, timeout=60)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn(message, done.stderr)
                    self.assertNotIn("Traceback", done.stderr)
                    self.assertFalse(os.path.exists(out + ".log"))

    def test_claiming_our_win_resigns(self):
        result = self.play("'move e2e4'", "'0-1 {Black mates}'")
        self.assertIsNone(result["forfeit"])
        self.assertEqual(result["points"], 1.0)
        self.assertIn("resigned", result["reason"])


if __name__ == "__main__":
    unittest.main()
