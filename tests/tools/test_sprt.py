"""Statistics of the match tools: pentanomial counts, Elo with its error bar and the SPRT.

The expected numbers are worked out by hand in the comments, so a change of
formula (per game instead of per pair, a lost factor of two) shows."""

import math
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import sprt  # noqa: E402

# Ten pairs: one lost 0-2, two scored 0.5, three 1, two 1.5 and two 2 points.
# Per-game scores of the pairs: 0, 0.25, 0.5, 0.75, 1.
#   mean     = (0 + 2 * 0.25 + 3 * 0.5 + 2 * 0.75 + 2 * 1) / 10 = 0.55
#   variance = (0.55^2 + 2 * 0.3^2 + 3 * 0.05^2 + 2 * 0.2^2 + 2 * 0.45^2) / 10 = 0.0975
COUNTS = [1, 2, 3, 2, 2]


class BoundsTest(unittest.TestCase):
    def test_known_bounds(self):
        cases = [  # alpha, beta, lower, upper
            (0.05, 0.05, -2.944439, 2.944439),   # log(0.05 / 0.95), log(0.95 / 0.05)
            (0.05, 0.10, -2.251292, 2.890372),   # log(0.10 / 0.95), log(0.90 / 0.05)
            (0.01, 0.01, -4.595120, 4.595120),
        ]
        for alpha, beta, lower, upper in cases:
            with self.subTest(alpha=alpha, beta=beta):
                low, high = sprt.bounds(alpha, beta)
                self.assertAlmostEqual(low, lower, places=5)
                self.assertAlmostEqual(high, upper, places=5)

    def test_errors_outside_zero_and_one(self):
        for alpha, beta in ((0, 0.05), (0.05, 1), (-0.1, 0.05)):
            with self.subTest(alpha=alpha, beta=beta):
                with self.assertRaises(ValueError):
                    sprt.bounds(alpha, beta)


class LlrTest(unittest.TestCase):
    def test_hand_computed_llr(self):
        # s0 = 0.5; s1 = 1 / (1 + 10^(-5/400)) = 0.5071945
        # LLR = N (s1 - s0) (2 mean - s0 - s1) / (2 variance)
        #     = 10 * 0.0071945 * (1.1 - 1.0071945) / 0.195 = 0.034243
        self.assertAlmostEqual(sprt.llr(COUNTS, 0, 5), 0.034243, places=5)
        # elo0 = -5: s0 = 0.4928055, so 2 mean - s0 - s1 = 0.1 exactly
        #     = 10 * 0.014389 * 0.1 / 0.195 = 0.073796
        self.assertAlmostEqual(sprt.llr(COUNTS, -5, 5), 0.073796, places=5)

    def test_sign_follows_the_score(self):
        even = [5, 10, 20, 10, 5]
        self.assertLess(sprt.llr(even, 0, 5), 0)  # 50% lies nearer elo0
        self.assertGreater(sprt.llr(list(reversed([10, 40, 95, 45, 5])), 0, 5), 0)
        self.assertLess(sprt.llr([10, 40, 95, 45, 5], 0, 5), 0)

    def test_llr_grows_with_the_number_of_pairs(self):
        counts = [2, 10, 20, 12, 4]
        self.assertAlmostEqual(sprt.llr([4 * c for c in counts]), 4 * sprt.llr(counts))

    def test_empty_cells_still_give_a_finite_llr(self):
        self.assertEqual(sprt.llr([0, 0, 0, 0, 0]), 0.0)
        for counts in ([0, 0, 3, 0, 0], [0, 0, 0, 0, 3], [3, 0, 0, 0, 0]):
            with self.subTest(counts=counts):
                self.assertTrue(math.isfinite(sprt.llr(counts)))
        self.assertGreater(sprt.llr([0, 0, 0, 0, 3]), 0)
        self.assertLess(sprt.llr([3, 0, 0, 0, 0]), 0)

    def test_a_few_equal_pairs_decide_nothing(self):
        test = sprt.Sprt()
        for pairs in range(1, 6):
            with self.subTest(pairs=pairs):
                self.assertIsNone(test.verdict([0, 0, 0, 0, pairs]))
                self.assertIsNone(test.verdict([pairs, 0, 0, 0, 0]))
        # an engine that wins every pair still passes soon
        self.assertEqual(test.verdict([0, 0, 0, 0, 60]), "H1")


class VerdictTest(unittest.TestCase):
    def test_parse_and_verdicts(self):
        test = sprt.Sprt.parse(["elo0=0", "elo1=5", "alpha=0.05", "beta=0.05"])
        self.assertAlmostEqual(test.upper, 2.944439, places=5)
        self.assertIsNone(test.verdict(COUNTS))
        self.assertEqual(test.verdict([20, 100, 300, 150, 60]), "H1")  # 55%
        self.assertEqual(test.verdict([60, 150, 300, 100, 20]), "H0")  # 45%

    def test_defaults_and_bad_parameters(self):
        test = sprt.Sprt.parse([])
        self.assertEqual((test.elo0, test.elo1, test.alpha, test.beta), (0, 5, 0.05, 0.05))
        for words in (["elo2=3"], ["elo0"], ["elo0=5", "elo1=0"], ["alpha=x"], ["elo0=nan"],
                      ["elo1=nan"], ["elo1=inf"], ["elo0=-inf"], ["beta=nan"]):
            with self.subTest(words=words):
                with self.assertRaises(ValueError):
                    sprt.Sprt.parse(words)

    def test_report_names_every_figure(self):
        text = "\n".join(sprt.report(COUNTS, sprt.Sprt()))
        for part in ("pairs 10 (games 20)", "1 2 3 2 2", "score 55.0%", "elo +34.9",
                     "LLR 0.03 (-2.94, 2.94)", "no decision yet"):
            self.assertIn(part, text)


class EloTest(unittest.TestCase):
    def test_elo_of_a_score(self):
        cases = [(0.5, 0.0), (0.75, 190.8485), (0.25, -190.8485), (0.9, 381.6970),
                 (0.64, 99.9510)]  # -400 log10(1 / s - 1)
        for score, elo in cases:
            with self.subTest(score=score):
                self.assertAlmostEqual(sprt.elo_of_score(score), elo, places=3)
        self.assertEqual(sprt.elo_of_score(1.0), math.inf)
        self.assertEqual(sprt.elo_of_score(0.0), -math.inf)

    def test_error_bar_over_pairs(self):
        # standard error sqrt(0.0975 / 10) = 0.098742; 1.96 of them = 0.193535
        # score 0.55 -> +34.86; 0.356465 -> -102.62; 0.743535 -> +184.91
        elo, low, high = sprt.elo_interval(COUNTS)
        self.assertAlmostEqual(elo, 34.860, places=2)
        self.assertAlmostEqual(low, -102.622, places=2)
        self.assertAlmostEqual(high, 184.909, places=2)

    def test_pairs_that_always_split_have_no_spread(self):
        elo, low, high = sprt.elo_interval([0, 0, 7, 0, 0])
        self.assertEqual((elo, low, high), (0.0, 0.0, 0.0))

    def test_the_report_of_pairs_without_spread_keeps_an_interval(self):
        # Seven pairs that all split: with half a pair in each empty cell the
        # counts are 0.5 0.5 7 0.5 0.5, mean 0.5, variance
        # (0.5 * 0.25 + 0.5 * 0.0625) * 2 / 9 = 0.034722; the error is
        # 1.96 * sqrt(0.034722 / 9) = 0.121741, so 0.378259 .. 0.621741.
        text = "\n".join(sprt.report([0, 0, 7, 0, 0]))
        self.assertIn("every pair scored 1, so the pairs show no spread", text)
        self.assertIn("(95% with half a pair in each empty cell: -86.3 .. +86.3)", text)
        self.assertNotIn("+0.0 .. +0.0", text)
        cases = [  # counts, the pairs' score, the interval's ends
            ([0, 0, 0, 0, 4], "every pair scored 2", "elo +inf;"),
            ([5, 0, 0, 0, 0], "every pair scored 0", "elo -inf;"),
            ([0, 3, 0, 0, 0], "every pair scored 0.5", "score 25.0%"),
        ]
        for counts, scored, shown in cases:
            with self.subTest(counts=counts):
                text = "\n".join(sprt.report(counts))
                self.assertIn(scored, text)
                self.assertIn(shown, text)
                self.assertIn("half a pair in each empty cell", text)


class CommandLineTest(unittest.TestCase):
    def test_bad_parameters_are_refused(self):
        tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                            "sprt.py")
        cases = [  # arguments, part of the message
            (["1", "2", "3", "2", "-2"], "a count cannot be negative"),
            (["1", "2", "3", "2", "2", "--elo0", "nan"], "elo0 and elo1 must be finite"),
            (["1", "2", "3", "2", "2", "--elo1", "-1"], "elo1 must be above elo0"),
            (["1", "2", "3", "2", "2", "--alpha", "0"], "alpha and beta lie between 0 and 1"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run([sys.executable, tool] + arguments, capture_output=True,
                                      text=True, timeout=30)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)


class PentanomialTest(unittest.TestCase):
    def test_counts_of_pair_points(self):
        self.assertEqual(sprt.pentanomial([2, 1.5, 1, 1, 0.5, 0, 2]), [1, 1, 2, 1, 2])
        self.assertEqual(sprt.pentanomial([]), [0, 0, 0, 0, 0])

    def test_impossible_pair_scores(self):
        for points in (0.25, 2.5, -0.5):
            with self.subTest(points=points):
                with self.assertRaises(ValueError):
                    sprt.pentanomial([points])


if __name__ == "__main__":
    unittest.main()
