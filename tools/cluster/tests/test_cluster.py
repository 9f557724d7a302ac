#!/usr/bin/python3
"""The cluster tools on a cluster of their own: a Dask scheduler and two
workers on 127.0.0.1, as separate processes. A data generation and short
sequential tests run through them while one worker is killed; every shard and
every pair must be counted once, and the data and games must equal those of
the one-machine tools with the same seeds. A data generation whose client is
killed is finished by a rerun. Also the refusals: Dask missing, a
folder made with other settings, a shard that does not match its checksum.

The runs need the engine (TARVOLEN_ENGINE, or build/tarvolen) and Dask for
this Python; without Dask the test is skipped (exit status 77)."""

import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
DATAGEN = os.path.join(ROOT, "tools", "cluster", "datagen.py")
MATCH = os.path.join(ROOT, "tools", "cluster", "match.py")
SELFPLAY = os.path.join(ROOT, "tools", "selfplay.py")
ENGINE = os.path.abspath(os.environ.get("TARVOLEN_ENGINE", os.path.join(ROOT, "build", "tarvolen")))

sys.path.insert(0, os.path.join(ROOT, "tools", "cluster"))
import datagen  # noqa: E402  (the cluster tool, not tools/datagen.py)

# Small work: each shard a few tenths of a second, each game about as long.
SHARDS, SHARD_GAMES, NODES = 10, 3, 1500
GAME_NODES = 300


def tool(script, *arguments, env=None, timeout=120):
    return subprocess.run([sys.executable, script] + [str(a) for a in arguments],
                          capture_output=True, text=True, timeout=timeout, env=env)


def unique_pairs_hook(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise AssertionError(f"a key twice in the manifest: {keys}")
    return dict(pairs)


def read_manifest(folder):
    with open(os.path.join(folder, "manifest.json")) as text:
        return json.load(text, object_pairs_hook=unique_pairs_hook)


def local_shard(seed, games, nodes, folder):
    """The engine's own datagen on this machine, one thread: the records."""
    path = os.path.join(folder, f"local-{seed}.bin")
    subprocess.run([ENGINE, "datagen", "chess", "games", str(games), "output", path,
                    "threads", "1", "nodes", str(nodes), "seed", str(seed)],
                   capture_output=True, check=True, timeout=60)
    with open(path, "rb") as records:
        return records.read()


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


class Cluster:
    """A scheduler and workers on 127.0.0.1, each a process of its own."""

    def __init__(self, folder):
        self.folder = folder
        self.workers = {}
        scheduler_file = os.path.join(folder, "scheduler.json")
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
             "--port", "0", "--no-dashboard", "--scheduler-file", scheduler_file],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(scheduler_file) and os.path.getsize(scheduler_file) > 0,
                 30, "the scheduler")
        time.sleep(0.1)
        with open(scheduler_file) as text:
            self.address = json.load(text)["address"]

    def start_worker(self, name):
        self.workers[name] = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", self.address, "--nthreads", "1",
             "--no-nanny", "--no-dashboard", "--name", name, "--local-directory",
             os.path.join(self.folder, name)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def client(self):
        import distributed
        if not hasattr(self, "_client"):
            self._client = distributed.Client(self.address, timeout=30)
        return self._client

    def wait_for_workers(self, count):
        self.client().wait_for_workers(count, timeout=30)

    def busy(self, name):
        """Whether the scheduler has given the worker a task it has not finished."""
        client = self.client()
        addresses = [address for address, worker in client.scheduler_info()["workers"].items()
                     if worker["name"] == name]
        return bool(addresses) and bool(client.processing(addresses)[addresses[0]])

    def kill(self, name):
        self.workers[name].send_signal(signal.SIGKILL)
        self.workers[name].wait(timeout=10)

    def stop(self):
        if hasattr(self, "_client"):
            self._client.close()
        for process in list(self.workers.values()) + [self.scheduler]:
            if process.poll() is None:
                process.terminate()
        for process in list(self.workers.values()) + [self.scheduler]:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class ClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tarvolen-cluster-test-")
        cls.cluster = Cluster(cls.folder)
        cls.cluster.start_worker("a")
        cls.cluster.start_worker("b")
        cls.cluster.wait_for_workers(2)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def ensure_two_workers(self, name):
        """Starts a worker in place of a killed one."""
        alive = [w for w in self.cluster.workers.values() if w.poll() is None]
        if len(alive) < 2:
            self.cluster.start_worker(name)
            self.cluster.wait_for_workers(2)

    def test_1_data_generation_survives_a_lost_worker_and_equals_a_local_run(self):
        out = os.path.join(self.folder, "data")
        command = [sys.executable, DATAGEN, "run", ENGINE, "--out", out, "--shards", str(SHARDS),
                   "--shard-games", str(SHARD_GAMES), "--nodes", str(NODES), "--seed", "5",
                   "--scheduler", self.cluster.address]
        run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def shards_done():
            try:
                return len(read_manifest(out)["shards"])
            except (OSError, ValueError):
                return 0
        # Kill a worker while it plays a shard: after the first two shards
        # have been written, well before the last.
        wait_for(lambda: shards_done() >= 2 and self.cluster.busy("a"), 60,
                 "two shards and a busy worker")
        done_at_kill = shards_done()
        self.cluster.kill("a")
        _, errors = run.communicate(timeout=120)
        self.assertEqual(run.returncode, 0, errors)
        self.assertLess(done_at_kill, SHARDS, "the worker was killed after the run")

        manifest = read_manifest(out)
        self.assertEqual(sorted(manifest["shards"], key=int), [str(k) for k in range(SHARDS)])
        self.assertEqual(sorted(os.listdir(out)),
                         [".lock", "manifest.json"] + [datagen.shard_name(k) for k in range(SHARDS)])
        local = []
        for k in range(SHARDS):
            entry = manifest["shards"][str(k)]
            with self.subTest(shard=k):
                self.assertEqual(entry["seed"], datagen.shard_seed(5, k))
                expected = local_shard(entry["seed"], SHARD_GAMES, NODES, self.folder)
                with open(os.path.join(out, entry["file"]), "rb") as records:
                    self.assertEqual(records.read(), expected)
                self.assertEqual(entry["positions"] * 64, len(expected))
                self.assertEqual(entry["games"], SHARD_GAMES)
                local.append(expected)
        self.assertEqual(len(set(datagen.shard_seed(5, k) for k in range(SHARDS))), SHARDS)

        # The training file is the shards in order.
        joined = os.path.join(self.folder, "joined.bin")
        result = tool(DATAGEN, "concat", out, joined)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(joined, "rb") as records:
            self.assertEqual(records.read(), b"".join(local))

        # A rerun skips what the manifest lists; a shard missing from it (its
        # file left behind, as after a crash between the two writes) is played
        # again, and only it.
        self.ensure_two_workers("c")
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"{SHARDS} of {SHARDS} shards already done, 0 to play", result.stderr)
        self.assertEqual(read_manifest(out), manifest)
        del manifest["shards"]["3"]
        datagen.save_manifest(out, manifest)
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"{SHARDS - 1} of {SHARDS} shards already done, 1 to play", result.stderr)
        again = read_manifest(out)
        self.assertEqual(sorted(again["shards"], key=int), [str(k) for k in range(SHARDS)])
        with open(os.path.join(out, datagen.shard_name(3)), "rb") as records:
            self.assertEqual(records.read(), local[3])

    def test_4_a_run_whose_client_was_killed_is_finished_by_a_rerun(self):
        self.ensure_two_workers("rerun-worker")
        out = os.path.join(self.folder, "rerun")
        shards = 6
        command = [sys.executable, DATAGEN, "run", ENGINE, "--out", out, "--shards", str(shards),
                   "--shard-games", str(SHARD_GAMES), "--nodes", str(NODES), "--seed", "6",
                   "--scheduler", self.cluster.address]
        run = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(os.path.join(out, "manifest.json"))
                 and len(read_manifest(out)["shards"]) >= 2, 60, "two shards")
        run.kill()
        run.wait()
        done = len(read_manifest(out)["shards"])
        self.assertLess(done, shards, "the client was killed after the run")
        result = subprocess.run(command, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"{done} of {shards} shards already done", result.stderr)
        manifest = read_manifest(out)
        self.assertEqual(sorted(manifest["shards"], key=int), [str(k) for k in range(shards)])
        self.assertEqual(sorted(os.listdir(out)),
                         [".lock", "manifest.json"] + [datagen.shard_name(k) for k in range(shards)])
        for k in range(shards):
            with self.subTest(shard=k):
                with open(os.path.join(out, datagen.shard_name(k)), "rb") as records:
                    self.assertEqual(records.read(), local_shard(datagen.shard_seed(6, k),
                                                                 SHARD_GAMES, NODES, self.folder))

    def reference_games(self):
        """selfplay.py's games for the same seed, one pair at a time on this machine."""
        if not hasattr(ClusterTest, "reference"):
            log = os.path.join(self.folder, "selfplay.log")
            result = tool(SELFPLAY, ENGINE, "--variants", "chess", "--nodes", GAME_NODES,
                          "--sprt", "elo0=0", "elo1=5", "--max-games", 24, "--concurrency", 2,
                          "--log", log)
            self.assertEqual(result.returncode, 3, result.stdout + result.stderr)
            with open(log) as lines:
                ClusterTest.reference = {line.split()[1]: line for line in lines}
            self.assertEqual(len(ClusterTest.reference), 24)
        return ClusterTest.reference

    def run_match(self, name, elo1, max_games, kill):
        self.ensure_two_workers(name + "-worker")
        out = os.path.join(self.folder, name)
        command = [sys.executable, MATCH, ENGINE, "--variants", "chess", "--nodes", GAME_NODES,
                   "--sprt", "elo0=0", f"elo1={elo1}", "--max-games", max_games,
                   "--scheduler", self.cluster.address, "--out", out]
        run = subprocess.Popen([str(c) for c in command], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)

        def games_logged():
            try:
                with open(out + ".log") as log:
                    return sum(1 for _ in log)
            except OSError:
                return 0
        wait_for(lambda: (games_logged() >= 2 and self.cluster.busy(kill)) or run.poll() is not None,
                 60, "a pair and a busy worker")
        killed_before_end = run.poll() is None
        self.cluster.kill(kill)
        report, errors = run.communicate(timeout=120)
        self.assertTrue(killed_before_end, "the worker was killed after the run")
        with open(out + ".log") as log:
            lines = log.readlines()
        games = [line.split()[1] for line in lines]
        self.assertEqual(len(games), len(set(games)), "a game counted twice")
        pairs = {(int(game) - 1) // 2 for game in games}
        self.assertEqual(len(games), 2 * len(pairs), "a pair counted without both games")
        with open(out + ".pgn") as pgn:
            self.assertEqual(pgn.read().count("[Event "), len(games))
        reference = self.reference_games()
        for line in lines:
            with self.subTest(game=line.split()[1]):
                self.assertEqual(line, reference[line.split()[1]])
        return run.returncode, report, pairs

    def test_2_undecided_test_plays_every_pair_once_as_selfplay_does(self):
        status, report, pairs = self.run_match("undecided", 5, 16, kill="b")
        self.assertEqual(status, 3, report)
        self.assertEqual(pairs, set(range(8)))
        self.assertIn("pairs 8 (games 16)", report)

    def test_3_decided_test_cancels_the_pairs_still_out(self):
        # Every pair of the engine against itself scores 1: with elo1 = 100
        # the test rejects the gain after eight pairs.
        status, report, pairs = self.run_match("decided", 100, 200, kill="c")
        self.assertEqual(status, 2, report)
        self.assertEqual(len(pairs), 8)
        self.assertIn("the test decided H0 after 16 games", report)


class RefusalTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tarvolen-cluster-refusal-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_without_dask_each_tool_says_so_in_one_line(self):
        hidden = os.path.join(self.folder, "hidden", "distributed")
        os.makedirs(hidden)
        with open(os.path.join(hidden, "__init__.py"), "w") as module:
            module.write("raise ImportError('no Dask here')\n")
        env = dict(os.environ, PYTHONPATH=os.path.dirname(hidden))
        for script, arguments in ((DATAGEN, ["run", ENGINE, "--out", self.folder, "--shards", 1]),
                                  (MATCH, [ENGINE, "--out", os.path.join(self.folder, "m")])):
            with self.subTest(tool=os.path.basename(script)):
                result = tool(script, *arguments, env=env)
                self.assertEqual(result.returncode, 4)
                self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                self.assertIn("Dask is not installed", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "manifest.json")))

    def test_a_damaged_manifest_is_refused_and_left_as_it_was(self):
        out = os.path.join(self.folder, "data")
        os.makedirs(out)
        path = os.path.join(out, "manifest.json")
        for text in ("not json", "[]", '{"format": 1, "settings": {}, "shards": {"0": {"shard": "x"}}}',
                     '{"format": 1, "settings": {}, "shards": {"0": {"shard": 1, "seed": 1, '
                     '"games": 1, "positions": 1, "sha256": "", "file": "shard-000001.bin"}}}'):
            with open(path, "w") as manifest:
                manifest.write(text)
            for arguments in (["run", ENGINE, "--out", out, "--shards", 1],
                              ["concat", out, os.path.join(self.folder, "joined.bin")]):
                with self.subTest(manifest=text, command=arguments[0]):
                    result = tool(DATAGEN, *arguments)
                    self.assertEqual(result.returncode, 4)
                    self.assertIn("cannot read", result.stderr)
                    self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                    with open(path) as manifest:
                        self.assertEqual(manifest.read(), text)
        self.assertEqual(sorted(os.listdir(self.folder)), ["data"])

    def test_match_arguments_it_cannot_use_end_it_before_any_game(self):
        for arguments in (["--sprt", "elo1=x"], ["--games", 0], ["--variants", "shogi"],
                          ["--out", os.path.join(self.folder, "missing", "m")]):
            with self.subTest(arguments=arguments):
                if "--out" not in arguments:
                    arguments = arguments + ["--out", os.path.join(self.folder, "m")]
                result = tool(MATCH, ENGINE, *arguments)
                self.assertEqual(result.returncode, 4, result.stderr)
        self.assertEqual(os.listdir(self.folder), [])

    def test_a_folder_of_other_settings_or_a_damaged_shard_is_refused(self):
        out = os.path.join(self.folder, "data")
        result = tool(DATAGEN, "run", ENGINE, "--out", out, "--shards", 2, "--shard-games", 1,
                      "--nodes", 500, "--workers", 1)
        self.assertEqual(result.returncode, 0, result.stderr)
        before = read_manifest(out)
        for change in (["--nodes", 600], ["--shard-games", 2], ["--seed", 2],
                       ["--variant", "atomic"]):
            with self.subTest(change=change):
                arguments = ["run", ENGINE, "--out", out, "--shards", 2, "--shard-games", 1,
                             "--nodes", 500, "--workers", 1]
                index = arguments.index(change[0]) if change[0] in arguments else len(arguments)
                arguments[index:index + 2] = change
                result = tool(DATAGEN, *arguments)
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertIn("other settings", result.stderr)
                self.assertEqual(read_manifest(out), before)
        # A second run on a folder that one is writing.
        with open(os.path.join(out, datagen.LOCK), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            result = tool(DATAGEN, "run", ENGINE, "--out", out, "--shards", 3, "--shard-games", 1,
                          "--nodes", 500, "--workers", 1)
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn("another run is writing", result.stderr)
        self.assertEqual(read_manifest(out), before)
        # A flipped byte in a shard: concat writes nothing.
        path = os.path.join(out, datagen.shard_name(1))
        with open(path, "r+b") as shard:
            first = shard.read(1)
            shard.seek(0)
            shard.write(bytes([first[0] ^ 1]))
        joined = os.path.join(self.folder, "joined.bin")
        result = tool(DATAGEN, "concat", out, joined)
        self.assertEqual(result.returncode, 1)
        self.assertIn("does not match its checksum", result.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), ["data"])


if __name__ == "__main__":
    warnings.simplefilter("ignore", DeprecationWarning)  # Dask's own, on its event loop
    try:
        import distributed  # noqa: F401,F811
    except ImportError:
        print(f"SKIP: Dask is not installed for {sys.executable} (python3-distributed)")
        sys.exit(77)
    if not os.access(ENGINE, os.X_OK):
        print(f"SKIP: no engine at {ENGINE}")
        sys.exit(77)
    unittest.main()
