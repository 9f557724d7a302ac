"""The self-play tool's refusals: an argument it cannot use or an engine that
does not start ends the run before any game with one message and exit status
4 (2 and 3 are verdicts of the sequential test); and the report of a build
against itself says what the games can tell, not a certainty.

The runs need the engine (TARVOLEN_ENGINE, or build/tarvolen beside the
tests)."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SELFPLAY = os.path.join(ROOT, "tools", "selfplay.py")
ENGINE = os.environ.get("TARVOLEN_ENGINE", os.path.join(ROOT, "build", "tarvolen"))

sys.path.insert(0, os.path.join(ROOT, "tools"))
import selfplay  # noqa: E402


def run(*arguments, timeout=60):
    return subprocess.run([sys.executable, SELFPLAY] + list(arguments), capture_output=True,
                          text=True, timeout=timeout)


class ParsingTest(unittest.TestCase):
    def test_options_and_time_controls(self):
        self.assertEqual(selfplay.option_pair("Threads=4"), ("Threads", "4"))
        self.assertEqual(selfplay.option_pair("SyzygyPath="), ("SyzygyPath", ""))
        self.assertEqual(selfplay.option_pair("Skill Level=3"), ("Skill Level", "3"))
        self.assertEqual(selfplay.parse_time_control("10+0.1"), (10.0, 0.1))
        self.assertEqual(selfplay.parse_time_control("2"), (2.0, 0.0))
        for text in ("abc", "0+1", "-1+0", "nan", "inf", "1+-0.5", "1+x"):
            with self.subTest(tc=text):
                with self.assertRaises(ValueError):
                    selfplay.parse_time_control(text)


class ScoreTextTest(unittest.TestCase):
    def tally(self, results):
        tally = selfplay.Tally()
        for points in results:
            tally.results.append(points)
            tally.wins += points == 1.0
            tally.draws += points == 0.5
            tally.losses += points == 0.0
        return tally

    def test_games_without_spread_keep_an_error_bar(self):
        # Six draws, with half a win and half a loss added: mean 0.5, variance
        # (0.5 * 0.25 * 2) / 7 = 0.035714, error 1.96 * sqrt(0.035714 / 7) = 0.14.
        text = self.tally([0.5] * 6).score_text()
        self.assertIn(" 50.0% +- 14.0%", text)
        self.assertTrue(text.endswith("(no spread)"), text)
        self.assertNotIn("+- 0.0", text)
        for results in ([1.0] * 4, [0.0] * 3):
            with self.subTest(results=results):
                self.assertTrue(self.tally(results).score_text().endswith("(no spread)"))
        # Games that differ have a spread of their own: 1 0 1 0 gives 50% +- 49%.
        text = self.tally([1.0, 0.0, 1.0, 0.0]).score_text()
        self.assertIn(" 50.0% +- 49.0%", text)
        self.assertNotIn("no spread", text)


@unittest.skipUnless(os.access(ENGINE, os.X_OK), f"no engine at {ENGINE}")
class RefusalTest(unittest.TestCase):
    def test_bad_arguments_end_the_run_before_any_game(self):
        cases = [  # arguments after the first engine, part of the message
            (["/nonexistent/tarvolen"], "cannot start the second engine (/nonexistent/tarvolen)"),
            (["/nonexistent/tarvolen", "--sprt"], "cannot start the second engine"),
            (["--option", "Threads"], "argument --option: 'Threads' is not NAME=VALUE"),
            (["--option", "=3"], "argument --option: '=3' is not NAME=VALUE"),
            (["--second-option", "Hash"], "argument --second-option: 'Hash' is not NAME=VALUE"),
            (["--concurrency", "0"], "argument --concurrency: 0 is less than 1"),
            (["--threads", "0"], "argument --threads: 0 is less than 1"),
            (["--hash", "0"], "argument --hash: 0 is less than 1"),
            (["--games", "0"], "argument --games: 0 is less than 1"),
            (["--nodes", "-5"], "argument --nodes: -5 is less than 0"),
            (["--max-games", "1", "--sprt"], "argument --max-games: 1 is less than 2"),
            (["--sprt", "elo0=nan"], "elo0 and elo1 must be finite numbers"),
            (["--sprt", "elo1=inf"], "elo0 and elo1 must be finite numbers"),
            (["--sprt", "elo0=x"], "test parameter 'elo0=x' is not a number"),
            (["--sprt", "alpha=nan"], "alpha and beta lie between 0 and 1"),
            (["--sprt", "elo0=5", "elo1=0"], "elo1 must be above elo0"),
            (["--tc", "abc"], "--tc 'abc' is not BASE+INCREMENT"),
            (["--tc", "0+0.1"], "--tc '0+0.1' is not BASE+INCREMENT"),
            (["--opening-min", "7", "--opening-max", "3"], "--opening-min is above --opening-max"),
            (["--variants", "chess,atomc"], "unknown rule set atomc"),
        ]
        for extra, message in cases:
            with self.subTest(extra=extra):
                done = run(ENGINE, *extra, "--games", "2", "--nodes", "50")
                self.assertEqual(done.returncode, 4, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertEqual(done.stdout, "")  # no report: nothing was played

    def test_a_first_engine_that_does_not_run(self):
        done = run("/nonexistent/first", ENGINE, "--games", "2")
        self.assertEqual(done.returncode, 4)
        self.assertIn("cannot start the first engine (/nonexistent/first)", done.stderr)

    def test_what_an_engine_says_to_its_options_is_shown(self):
        done = run(ENGINE, "--option", "NoSuchOption=3", "--variants", "chess", "--games", "2",
                   "--nodes", "50", "--concurrency", "1")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("first engine says: ", done.stderr)
        self.assertIn("NoSuchOption", done.stderr)

    def test_one_build_against_itself_is_no_certainty(self):
        # Games of one deterministic build from one opening with the colours
        # swapped score alike, so every pair scores 1.
        done = run(ENGINE, "--variants", "chess", "--games", "4", "--nodes", "200",
                   "--concurrency", "2")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("pentanomial 0/0.5/1/1.5/2: 0 0 2 0 0", done.stdout)
        self.assertIn("every pair scored 1, so the pairs show no spread", done.stdout)
        self.assertNotIn("+0.0 .. +0.0", done.stdout)
        self.assertIn("1 thread(s)", done.stdout)


if __name__ == "__main__":
    unittest.main()
