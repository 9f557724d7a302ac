"""The training data generator: its file format, the capture test on UCI moves
and, with the engine (TARVOLEN_ENGINE), a short real run."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import datagen  # noqa: E402

RECORDS = [
    ("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 31, 0.5),
    ("r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R[Pp] w KQkq - 0 4", -212, 0),
    ("8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1", 31997, 1),
]


class FormatTest(unittest.TestCase):
    def round_trip(self, name):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, name)
            writer = datagen.DataWriter(path, "crazyhouse", ["nodes 2000"])
            writer.write_game([(fen, score) for fen, score, _ in RECORDS[:2]], 0)
            writer.write_game([(RECORDS[2][0], RECORDS[2][1])], 1)
            writer.close()
            self.assertEqual((writer.games, writer.positions), (2, 3))
            variant, records = datagen.read_data(path)
        self.assertEqual(variant, "crazyhouse")
        self.assertEqual(records, [(fen, score, 0 if i < 2 else 1)
                                   for i, (fen, score, _) in enumerate(RECORDS)])

    def test_plain_and_gzip_files_round_trip(self):
        for name in ("data.txt", "data.txt.gz"):
            with self.subTest(name=name):
                self.round_trip(name)

    def test_lines_are_the_documented_format(self):
        self.assertEqual(datagen.format_record(RECORDS[0][0], 31, 0.5), RECORDS[0][0] + ";31;0.5")
        self.assertEqual(datagen.format_record(RECORDS[2][0], -40, 1), RECORDS[2][0] + ";-40;1")

    def test_bad_records_are_refused(self):
        for line in ("8/8/8/8/8/8/8/K6k w - - 0 1", "8/8/8/8/8/8/8/K6k w - - 0 1;3;2", ";3;1",
                     "8/8/8/8/8/8/8/K6k w - - 0 1;x;1", "a;1;1;1"):
            with self.subTest(line=line):
                with self.assertRaises(ValueError):
                    datagen.parse_record(line)
        with self.assertRaises(ValueError):
            datagen.format_record("8/8/8/8/8/8/8/K6k w - - 0 1", 0, 0.25)


class CaptureTest(unittest.TestCase):
    def test_captures_and_promotions(self):
        cases = [  # fen, move, capture or promotion
            ("4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1", "d1d5", True),
            ("4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1", "d1d4", False),
            ("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", True),     # en passant
            ("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", "e5e6", False),
            ("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", True),
            ("r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1", "e1h1", False),  # castling as king takes rook
            ("4k3/8/8/8/8/8/8/4K3[N] w - - 0 1", "N@d4", False),    # drop
            ("4k3/8/8/8/8/8/8/4K2n~[] w - - 0 1", "e1f1", False),
        ]
        for fen, move, expected in cases:
            with self.subTest(fen=fen, move=move):
                self.assertEqual(datagen.is_capture_or_promotion(fen, move), expected)

    def test_scores_from_white(self):
        self.assertEqual(datagen.centipawns(("cp", -35)), -35)
        self.assertEqual(datagen.centipawns(("mate", 3)), 31997)
        self.assertEqual(datagen.centipawns(("mate", -2)), -31998)


def run_datagen(*arguments):
    return subprocess.run([sys.executable, os.path.join(TOOLS, "datagen.py")] + list(arguments),
                          capture_output=True, text=True, timeout=60)


class ArgumentsTest(unittest.TestCase):
    def test_defaults(self):
        args = datagen.parse_arguments(["engine", "--positions", "10", "-o", "out.txt"])
        self.assertEqual(args.nodes, 3000)
        self.assertIsInstance(args.seed, int)  # chosen, so that the header can name it

    def test_bad_arguments_are_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out.txt")
            cases = [  # arguments after the engine, part of the message
                (["--positions", "0", "-o", out], "argument --positions: 0 is less than 1"),
                (["--positions", "5", "--nodes", "0", "-o", out], "argument --nodes"),
                (["--positions", "5", "--workers", "0", "-o", out], "argument --workers"),
                (["--minutes", "nan", "-o", out], "argument --minutes"),
                (["--minutes", "-1", "-o", out], "argument --minutes"),
                (["--positions", "5", "-o", folder], f"--output {folder} is a folder"),
                (["--positions", "5", "-o", os.path.join(folder, "no", "out.txt")],
                 "no folder"),
                (["-o", out], "give --minutes or --positions"),
            ]
            for extra, message in cases:
                with self.subTest(extra=extra):
                    done = run_datagen("engine", *extra)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn(message, done.stderr)
                    self.assertNotIn("Traceback", done.stderr)
            self.assertEqual(os.listdir(folder), [])


class KeepsTheOutputTest(unittest.TestCase):
    """An engine that does not start, or one that dies before a game ends,
    leaves an existing output as it was, says so and fails the run."""

    def test_engines_that_give_no_game(self):
        with tempfile.TemporaryDirectory() as folder:
            dies = os.path.join(folder, "dies.sh")
            with open(dies, "w") as script:  # answers the start, dies at the first question
                script.write("#!/bin/sh\nwhile read line; do case $line in\n"
                             "uci) echo uciok;; isready) echo readyok;; quit) exit 0;;\n"
                             "perft*) exit 1;; esac; done\n")
            os.chmod(dies, 0o755)
            cases = [  # engine, message
                ("/nonexistent/tarvolen", "cannot start the engine (/nonexistent/tarvolen)"),
                (dies, "no game finished: "),
            ]
            for engine, message in cases:
                for name in ("keep.txt", "keep.txt.gz"):
                    with self.subTest(engine=engine, name=name):
                        path = os.path.join(folder, name)
                        with open(path, "wb") as old:
                            old.write(b"38,778 bytes of earlier games")
                        done = run_datagen(engine, "--variant", "racingkings", "--positions",
                                           "100", "-o", path)
                        self.assertEqual(done.returncode, 1, done.stderr)
                        self.assertIn(message, done.stderr)
                        self.assertNotIn("Traceback", done.stderr)
                        with open(path, "rb") as kept:
                            self.assertEqual(kept.read(), b"38,778 bytes of earlier games")
                        self.assertEqual(sorted(os.listdir(folder)),
                                         sorted(["dies.sh", name]))  # no temporary file left
                        os.remove(path)


@unittest.skipUnless(os.environ.get("TARVOLEN_ENGINE"), "TARVOLEN_ENGINE not set")
class RunTest(unittest.TestCase):
    def test_short_run_writes_whole_games(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "threecheck.txt")
            done = subprocess.run(
                [sys.executable, os.path.join(TOOLS, "datagen.py"), os.environ["TARVOLEN_ENGINE"],
                 "--variant", "threecheck", "--positions", "30", "--nodes", "300", "--seed", "5",
                 "--max-plies", "120", "-o", path],
                capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("positions/s", done.stderr)
            variant, records = datagen.read_data(path)
        self.assertEqual(variant, "threecheck")
        self.assertGreaterEqual(len(records), 30)
        for fen, score, result in records:
            self.assertIn(result, (0, 0.5, 1))
            self.assertRegex(fen, r"^[1-8pnbrqkPNBRQK/]+ [wb] ")
            self.assertIn("+", fen)  # the check counters of the rule set


    def test_the_header_names_the_seed_and_nodes(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "rk.txt.gz")
            done = run_datagen(os.environ["TARVOLEN_ENGINE"], "--variant", "racingkings",
                               "--positions", "5", "--nodes", "100", "--max-plies", "60",
                               "-o", path)
            self.assertEqual(done.returncode, 0, done.stderr)
            with datagen.open_data(path, "r") as data:
                header = [line for line in data if line.startswith("#")]
            self.assertEqual(os.listdir(folder), ["rk.txt.gz"])
        self.assertEqual(header[0], "# variant racingkings\n")
        self.assertRegex("".join(header), r"# nodes 100 .* seed [0-9]+\n")


if __name__ == "__main__":
    unittest.main()
