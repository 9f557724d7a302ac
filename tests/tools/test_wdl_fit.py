"""The win/draw/loss fitting tool: the material it reads from a FEN (the
engine counts the same, see tests/search/wdl_test.cpp), the per-mille shares
of its model, and, where numpy is at hand (Debian's /usr/bin/python3), a fit
that recovers the model that drew a synthetic data set."""

import gzip
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import wdl_fit  # noqa: E402

MODEL = (10.0, 70.0, [math.log(150.0), -1.0], [math.log(120.0), 0.5])


def numpy_python():
    """A python3 with numpy: this one, or Debian's."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and os.path.exists(candidate) and subprocess.run(
                [candidate, "-c", "import numpy"], capture_output=True).returncode == 0:
            return candidate
    return None


class MaterialTest(unittest.TestCase):
    def test_pieces_on_the_board_only(self):
        cases = [
            ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78),
            ("4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0),
            ("4k3/8/8/3q4/8/2N5/1B6/R3K3 w - - 0 1", 20),
            ("4k3/8/8/8/8/8/8/4K2Q~[QRBNPqrbnp] w - - 0 1", 9),
            ("4k3/8/8/8/8/8/8/4K2Q/QRBNPqrbnp w - - 0 1", 9),
            ("rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1", 75),
            ("rnbqkbnr/ppp1pppp/8/1B1p4/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 2+3 1 2", 78),
        ]
        for fen, material in cases:
            self.assertEqual(wdl_fit.material_of_fen(fen), material, fen)


class ReadTest(unittest.TestCase):
    def test_games_sides_and_the_ply_cap(self):
        lines = [
            "# variant chess",
            # A game won by White: positions at plies 10 and 11, scores turned to the mover's view.
            "4k3/8/8/8/8/8/8/R3K3 w - - 0 6;300;1",
            "4k3/8/8/8/8/8/8/R3K3 b - - 1 6;310;1",
            # A new game (the ply count falls), drawn at the ply cap: left out.
            "4k3/8/8/8/8/8/8/4K3 w - - 0 5;0;0.5",
            "4k3/8/8/8/8/8/8/4K3 w - - 0 199;0;0.5",
            # A drawn game that ends early, with a mate score left out.
            "4k3/8/8/8/8/8/8/Q3K3 b - - 0 5;-150;0.5",
            "4k3/8/8/8/8/8/8/Q3K3 w - - 0 7;31990;0.5",
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "chess.txt.gz")
            with gzip.open(path, "wt", encoding="ascii") as out:
                out.write("\n".join(lines) + "\n")
            rows, header, cut = wdl_fit.read_games(path)
        self.assertEqual(header, ["variant chess"])
        self.assertEqual(cut, 1)
        self.assertEqual(rows, [(300, 2, 5, 0), (-310, 0, 5, 0), (150, 1, 9, 2)])


class ModelTest(unittest.TestCase):
    def test_shares_sum_lean_and_mirror(self):
        for material in (0, 30, 78):
            previous = None
            for score in range(-2000, 2001, 13):
                w, d, l = wdl_fit.per_mille(MODEL, score, material)
                self.assertEqual(w + d + l, 1000)
                self.assertTrue(min(w, d, l) >= 0)
                self.assertEqual(wdl_fit.per_mille(MODEL, -score, material), (l, d, w))
                if previous:
                    self.assertGreaterEqual(w, previous[0])
                    self.assertLessEqual(l, previous[2])
                previous = (w, d, l)

    def test_no_draws_when_the_centre_is_tiny(self):
        # Both shares rounded up would pass 1000: the favoured side keeps its share.
        model = (0.0, 78.0, [-30.0], [math.log(100.0)])
        for score in range(-300, 301):
            w, d, l = wdl_fit.per_mille(model, score, 40)
            self.assertEqual((w + d + l, d), (1000, 0), score)


class IncludeTest(unittest.TestCase):
    def test_the_include_reads_back_as_written(self):
        models = {name: (float(i), 70.5, [5.0 + i / 7, -1.0 / 3, 0.25], [4.0, 1e-3 * i, -2.5])
                  for i, name in enumerate(wdl_fit.VARIANTS)}

        class Group:
            def __init__(self, names):
                self.names = names
        groups = [Group(["giveaway", "suicide"])] + \
            [Group([n]) for n in wdl_fit.VARIANTS if n not in ("giveaway", "suicide")]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "model.inc")
            wdl_fit.write_include(path, models, groups, ["made by a test"])
            back = wdl_fit.read_include(path)
            with open(path, encoding="ascii") as text:
                include = text.read()
        for name, (low, high, centre, scale) in models.items():
            self.assertEqual(back[name], (low, high, centre + [0.0], scale + [0.0]), name)
        self.assertIn("// giveaway (shared: giveaway, suicide)", include)
        self.assertIn("// made by a test", include)


def write_synthetic(path, variant, model, games, seed):
    """One position a game, its result drawn from the model."""
    rng = random.Random(seed)
    with gzip.open(path, "wt", encoding="ascii") as out:
        out.write(f"# variant {variant}\n# tarvolen datagen synthetic\n# nodes 0  seed {seed}\n")
        for _ in range(games):
            pawns = rng.randint(0, 16)
            rooks = rng.randint(0, 4)
            fen = ("4k3/" + "p" * min(pawns, 8) + str(8 - min(pawns, 8)).replace("0", "") +
                   "/8/8/8/8/" + "P" * max(pawns - 8, 0) + str(8 - max(pawns - 8, 0)).replace("0", "") +
                   "/" + "R" * rooks + str(4 - rooks).replace("0", "") + "K3 w - - 0 20")
            score = rng.randint(-600, 600)
            win, draw, _ = wdl_fit.probabilities(model, score, wdl_fit.material_of_fen(fen))
            u = rng.random()
            result = 1 if u < win else 0.5 if u < win + draw else 0
            out.write(f"{fen};{score};{result:g}\n")


@unittest.skipUnless(numpy_python(), "needs numpy")
class FitTest(unittest.TestCase):
    def test_fit_recovers_the_model_and_writes_the_include(self):
        folder = tempfile.mkdtemp()
        try:
            for index, variant in enumerate(wdl_fit.VARIANTS):
                write_synthetic(os.path.join(folder, variant + ".txt.gz"), variant, MODEL,
                                30000 if variant == "chess" else 2000, index)
            output = os.path.join(folder, "model.inc")
            run = subprocess.run([numpy_python(), os.path.join(TOOLS, "wdl_fit.py"), folder,
                                  "-o", output, "--degree", "1", "--no-sharing"],
                                 capture_output=True, text=True, timeout=100)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(output, encoding="ascii") as text:
                include = text.read()
            self.assertIn("constexpr PerEachRuleSet<WdlModel> WDL_MODELS = perRuleSet<WdlModel>({", include)
            self.assertIn("chess: 30000 positions, 30000 games", include)
            rows = [line for line in include.splitlines() if line.startswith("    {") and "{" in line[5:]]
            self.assertEqual(len(rows), 12)
            # Each row is labelled with the engine's name of its rule set, in rule-set order.
            self.assertEqual([row.split(",")[0].strip(" {") for row in rows],
                             [wdl_fit.ENUM_NAMES[name] for name in wdl_fit.VARIANTS])
            # The chess row: "{CHESS, {low, high, {centre...}," -- the exponents at both ends of
            # the material range are those of the model that drew the data.
            numbers = [float(t) for t in rows[0].split(",", 1)[1].replace("{", " ").replace("}", " ")
                       .replace(",", " ").split()]
            low, high, centre = numbers[0], numbers[1], numbers[2:6]
            for material in (15, 30):
                x = material / 78.0
                fitted = wdl_fit.polynomial(centre, x)
                drawn = wdl_fit.polynomial(MODEL[2], x)
                self.assertAlmostEqual(math.exp(fitted), math.exp(drawn), delta=25)
            self.assertTrue(0 <= low < high <= 78)
            self.assertIn("constexpr WdlCheck WDL_CHECKS[] = {", include)
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
