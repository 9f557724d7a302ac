"""The tuner's command line (tarvolen_tune beside the engine binary): every bad
argument is refused at once, before any data is read or any tuning starts,
with exit status 2 and one line naming the argument; --help is no error; the
output file's path is written as it will be opened."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
ENGINE = os.environ.get("TARVOLEN_ENGINE", os.path.join(ROOT, "build", "tarvolen"))
TUNE = os.path.join(os.path.dirname(ENGINE), "tarvolen_tune")
DATA = os.path.join(HERE, "racingkings_positions.txt")


def run(arguments, cwd=None):
    return subprocess.run([TUNE] + arguments, capture_output=True, text=True, timeout=60, cwd=cwd)


@unittest.skipUnless(os.access(TUNE, os.X_OK), "tarvolen_tune not built")
class TuneArgumentsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def test_bad_arguments_are_refused_before_the_tuning(self):
        missing = os.path.join(self.folder, "missing")
        cases = [  # arguments after --data and --tables, start of the message
            (["--ridge", "-1"], "--ridge needs a number of at least 0"),
            (["--ridge", "nan"], "--ridge needs a number of at least 0"),
            (["--ridge", "inf"], "--ridge needs a number of at least 0"),
            (["--passes", "-1"], "--passes needs a whole number of at least 1"),
            (["--passes", "0"], "--passes needs a whole number of at least 1"),
            (["--passes", "3x"], "--passes needs a whole number of at least 1"),
            (["--max-change", "-5"], "--max-change needs a whole number of at least 1"),
            (["--min-positions", "-1"], "--min-positions needs a whole number of at least 0"),
            (["--limit", "-1"], "--limit needs a whole number of at least 1"),
            (["--limit", "99999999999999999999"], "--limit needs a whole number of at least 1"),
            (["--holdout-every", "0"], "--holdout-every needs a whole number of at least 2"),
            (["--holdout-every", "1"], "--holdout-every needs a whole number of at least 2"),
            (["--holdout-every", "-3"], "--holdout-every needs a whole number of at least 2"),
            (["--tables", "knight,knight"], "--tables names knight twice"),
            (["--tables", "knight,dragon"], "unknown piece kind 'dragon'"),
            (["--tables", ","], "--tables needs at least one piece kind"),
            (["--output", missing], f"--output {missing} is not a folder"),
            (["--output", DATA], f"--output {DATA} is not a folder"),
            (["--data", self.folder], f"--data {self.folder} is not a regular file"),
            (["--data", missing], f"--data {missing}: no such file"),
            (["--variant", "racingking"], "unknown rule set 'racingking' after --variant"),
            (["--frobnicate", "1"], "unknown argument --frobnicate"),
            (["--ridge"], "missing value after --ridge"),
        ]
        for extra, message in cases:
            with self.subTest(extra=extra):
                done = run(["--data", DATA, "--tables", "knight", "--output", self.folder] + extra)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertTrue(done.stderr.startswith("tarvolen_tune: " + message), done.stderr)
                self.assertIn("usage: tarvolen_tune", done.stderr)
                self.assertEqual(done.stdout, "")  # nothing read, nothing tuned
                self.assertEqual(os.listdir(self.folder), [])

    def test_help_is_no_error(self):
        for word in ("--help", "-h"):
            with self.subTest(word=word):
                done = run([word])
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("usage: tarvolen_tune", done.stdout)
                self.assertIn("--holdout-every", done.stdout)
                self.assertEqual(done.stderr, "")

    def test_data_without_a_rule_set_asks_for_one(self):
        plain = os.path.join(self.folder, "plain.txt")
        with open(DATA) as source, open(plain, "w") as target:
            target.writelines(line for line in source if not line.startswith("#"))
        done = run(["--data", plain, "--tables", "knight"])
        self.assertEqual(done.returncode, 2)
        self.assertIn('no "# variant" line names the rule set (give --variant)', done.stderr)

    def test_the_written_path_has_no_double_slash(self):
        for output in (self.folder + "/", self.folder + "//", self.folder):
            with self.subTest(output=output):
                done = run(["--data", DATA, "--tables", "knight", "--passes", "1",
                            "--output", output])
                self.assertEqual(done.returncode, 0, done.stderr)
                path = os.path.join(self.folder, "tuned_placement_racingkings.inc")
                self.assertIn(f"wrote {path}\n", done.stdout)
                self.assertTrue(os.path.isfile(path))
                with open(path) as tuned:
                    self.assertEqual(tuned.read().count("TUNED_RACING_KNIGHT"), 1)
                os.remove(path)

    def test_the_header_names_data_files_without_their_folder(self):
        # The generated file is committed: it must not carry the folders of the
        # machine it was made on.
        done = run(["--data", DATA, "--tables", "knight", "--passes", "1",
                    "--output", self.folder])
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.folder, "tuned_placement_racingkings.inc")) as tuned:
            header = [line for line in tuned.read().splitlines() if line.startswith("//")]
        name = os.path.basename(DATA)
        self.assertIn(f"// Data: {name}", header)
        self.assertFalse([line for line in header if os.path.dirname(DATA) in line], header)


if __name__ == "__main__":
    unittest.main()
