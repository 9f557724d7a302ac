"""The game replay tool: it says whose view its scores are and what "*"
marks, takes the rule set from a self-play log line, and refuses what it
cannot use with one line. Needs the engine (TARVOLEN_ENGINE, or build/tarvolen
beside the tests)."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
TOOL = os.path.join(ROOT, "tools", "game_review.py")
ENGINE = os.environ.get("TARVOLEN_ENGINE", os.path.join(ROOT, "build", "tarvolen"))

# A self-play log line: White's third move takes the king's neighbour f7 with
# the queen, which blows up the black king in atomic.
LOG = ("game 7 atomic first=white points=1.0 plies=5 (no moves: decided) "
       "moves e2e3 a7a6 d1h5 a6a5 h5f7\n")


@unittest.skipUnless(os.access(ENGINE, os.X_OK), f"no engine at {ENGINE}")
class GameReviewTest(unittest.TestCase):
    def setUp(self):
        handle, self.log = tempfile.mkstemp(suffix=".log")
        with os.fdopen(handle, "w") as log:
            log.write(LOG)
        self.addCleanup(os.remove, self.log)

    def review(self, *extra):
        return subprocess.run([sys.executable, TOOL, ENGINE, self.log, "--nodes", "2000"]
                              + list(extra), capture_output=True, text=True, timeout=60)

    def test_the_legend_and_the_marks(self):
        done = self.review("--game", "7")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertTrue(lines[0].startswith("game 7, atomic, 2000 nodes"), lines[0])
        self.assertIn("from the view of the side to move before each ply", lines[0])
        self.assertIn("* marks a move that is not our engine's best move", lines[0])
        self.assertEqual(len(lines), 6)
        # a7a6 is not Black's best, and the winning h5f7 is White's.
        self.assertIn("1... a7a6   * ours:", lines[2])
        self.assertRegex(lines[5], r"^  3\. h5f7     ours: mate 1 ")

    def test_refusals(self):
        cases = [  # arguments, exit status, part of the message
            (["--game", "7", "--variant", "chess"], 2, "game 7 of the log is atomic, not chess"),
            (["--game", "8"], 1, "game 8 is not in"),
            (["--game", "7", "--nodes", "0"], 2, "--nodes must be at least 1"),
        ]
        for extra, status, message in cases:
            with self.subTest(extra=extra):
                done = self.review(*extra)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)


if __name__ == "__main__":
    unittest.main()
