#!/usr/bin/env python3
"""Match statistics over game pairs: pentanomial counts, Elo and a sequential test.

Games are played in pairs from one opening with the colours swapped, so the
unit of measurement is the pair. A pair scores 0, 0.5, 1, 1.5 or 2 points for
the first engine; the five counts of those outcomes are the pentanomial. The
pairs' spread is smaller than that of single games when openings favour one
side, which makes the error bar honest and a little narrower.

The sequential test is the generalised SPRT in logistic Elo: the mean score
per game is taken as normally distributed with the variance measured over the
pairs, and the log-likelihood ratio of the scores expected at elo1 and at
elo0 is

    LLR = N (s1 - s0) (2 mean - s0 - s1) / (2 variance)

with N the number of pairs, mean and variance the per-game score of a pair
over the pairs, and s = 1 / (1 + 10^(-elo / 400)). Empty pentanomial cells
count as half a pair: a short run of equal pairs then has a spread, and a few
2-0 pairs do not decide the test (with tiny cells they would: the variance
would be near zero). Over hundreds of pairs the half pairs do not matter.
The test stops when the LLR leaves (log(beta / (1 - alpha)),
log((1 - beta) / alpha)): below the lower bound the change is rejected (H0,
no gain of elo1), above the upper bound it is kept (H1).

  python3 tools/sprt.py 10 40 95 45 12 --elo0 0 --elo1 5   # LLR of five counts
"""

import argparse
import math
import sys

PAIR_POINTS = (0.0, 0.5, 1.0, 1.5, 2.0)
EMPTY_CELL = 0.5


def expected_score(elo):
    """Expected score per game of a side that is elo points stronger."""
    return 1.0 / (1.0 + 10.0 ** (-elo / 400.0))


def elo_of_score(score):
    """Logistic Elo of a score per game in (0, 1); infinite at the ends."""
    if score <= 0.0:
        return -math.inf
    if score >= 1.0:
        return math.inf
    return -400.0 * math.log10(1.0 / score - 1.0)


def pentanomial(pair_points):
    """Counts of pairs that scored 0, 0.5, 1, 1.5 and 2 points."""
    counts = [0] * 5
    for points in pair_points:
        index = int(round(points * 2))
        if not 0 <= index <= 4 or abs(points * 2 - index) > 1e-9:
            raise ValueError(f"a pair cannot score {points}")
        counts[index] += 1
    return counts


def mean_and_variance(counts):
    """Mean and variance of the per-game score of a pair, over the pairs."""
    total = sum(counts)
    if total <= 0:
        raise ValueError("no pairs")
    mean = sum(c * p / 2 for c, p in zip(counts, PAIR_POINTS)) / total
    variance = sum(c * (p / 2 - mean) ** 2 for c, p in zip(counts, PAIR_POINTS)) / total
    return mean, variance


def padded_counts(counts):
    """The counts with every empty cell taken as half a pair."""
    return [c if c > 0 else EMPTY_CELL for c in counts]


def llr(counts, elo0=0.0, elo1=5.0):
    """Log-likelihood ratio of elo1 against elo0 for pentanomial counts."""
    if sum(counts) <= 0:
        return 0.0
    cells = padded_counts(counts)
    mean, variance = mean_and_variance(cells)
    s0, s1 = expected_score(elo0), expected_score(elo1)
    return sum(cells) * (s1 - s0) * (2 * mean - s0 - s1) / (2 * variance)


def bounds(alpha=0.05, beta=0.05):
    """Lower and upper LLR bounds of the test."""
    if not (0 < alpha < 1 and 0 < beta < 1):
        raise ValueError("alpha and beta lie between 0 and 1")
    return math.log(beta / (1 - alpha)), math.log((1 - beta) / alpha)


def elo_interval(counts, z=1.96):
    """(Elo, low, high) of the per-game score with a z-sigma interval over pairs.

    The ends are clipped where the interval leaves (0, 1)."""
    mean, variance = mean_and_variance(counts)
    error = z * math.sqrt(variance / sum(counts))
    return elo_of_score(mean), elo_of_score(mean - error), elo_of_score(mean + error)


class Sprt:
    """The test's parameters and its verdict on pentanomial counts."""

    def __init__(self, elo0=0.0, elo1=5.0, alpha=0.05, beta=0.05):
        if not (math.isfinite(elo0) and math.isfinite(elo1)):
            raise ValueError("elo0 and elo1 must be finite numbers")
        if elo1 <= elo0:
            raise ValueError("elo1 must be above elo0")
        self.elo0, self.elo1, self.alpha, self.beta = elo0, elo1, alpha, beta
        self.lower, self.upper = bounds(alpha, beta)

    @classmethod
    def parse(cls, words):
        """From words such as ["elo0=0", "elo1=5", "alpha=0.05", "beta=0.05"]."""
        values = {}
        for word in words:
            key, equals, value = word.partition("=")
            if not equals or key not in ("elo0", "elo1", "alpha", "beta"):
                raise ValueError(f"unknown test parameter {word!r}")
            try:
                values[key] = float(value)
            except ValueError:
                raise ValueError(f"test parameter {word!r} is not a number") from None
        return cls(**values)

    def llr(self, counts):
        return llr(counts, self.elo0, self.elo1)

    def verdict(self, counts):
        """"H1" above the upper bound (a gain), "H0" below the lower one, else None."""
        value = self.llr(counts)
        if value >= self.upper:
            return "H1"
        if value <= self.lower:
            return "H0"
        return None

    def describe(self):
        return (f"elo0={self.elo0:g} elo1={self.elo1:g} alpha={self.alpha:g} "
                f"beta={self.beta:g}")


def report(counts, test=None):
    """Lines that sum up pentanomial counts: games, counts, Elo, and the test."""
    pairs = sum(counts)
    lines = [f"pairs {pairs} (games {2 * pairs}), pentanomial 0/0.5/1/1.5/2: "
             + " ".join(str(c) for c in counts)]
    if pairs:
        mean, variance = mean_and_variance(counts)
        if variance > 0:
            elo, low, high = elo_interval(counts)
            lines.append(f"score {100 * mean:.1f}%, elo {format_elo(elo)} "
                         f"(95%: {format_elo(low)} .. {format_elo(high)}, "
                         f"+- {format_elo((high - low) / 2, sign=False)})")
        else:
            # Every pair scored alike: the pairs show no spread, which says
            # little about a few pairs. The interval is then that of the counts
            # with half a pair in each empty cell, as the test counts them.
            _, low, high = elo_interval(padded_counts(counts))
            points = PAIR_POINTS[next(i for i, c in enumerate(counts) if c)]
            lines.append(f"score {100 * mean:.1f}%, elo {format_elo(elo_of_score(mean))}; "
                         f"every pair scored {points:g}, so the pairs show no spread "
                         f"(95% with half a pair in each empty cell: {format_elo(low)} .. "
                         f"{format_elo(high)})")
    if test is not None:
        value = test.llr(counts)
        verdict = test.verdict(counts)
        text = {"H1": "H1 accepted (gain shown)", "H0": "H0 accepted (no gain)",
                None: "no decision yet"}[verdict]
        lines.append(f"SPRT {test.describe()}: LLR {value:.2f} "
                     f"({test.lower:.2f}, {test.upper:.2f}) {text}")
    return lines


def format_elo(value, sign=True):
    if math.isinf(value) or math.isnan(value):
        return ("+" if value > 0 else "-") + "inf" if sign else "inf"
    value += 0.0  # no "-0.0"
    return f"{value:+.1f}" if sign else f"{value:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("counts", type=int, nargs=5, help="pairs that scored 0 0.5 1 1.5 2")
    parser.add_argument("--elo0", type=float, default=0.0)
    parser.add_argument("--elo1", type=float, default=5.0)
    parser.add_argument("--alpha", type=float, default=0.05)
    parser.add_argument("--beta", type=float, default=0.05)
    args = parser.parse_args()
    if any(c < 0 for c in args.counts):
        parser.error("a count cannot be negative")
    try:
        test = Sprt(args.elo0, args.elo1, args.alpha, args.beta)
    except ValueError as error:
        parser.error(str(error))
    print("\n".join(report(args.counts, test)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
