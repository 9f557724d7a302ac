"""What runs on a Dask worker: the engine binaries shipped to it, one shard of
data generation, and one pair of games.

A worker needs Python 3 with Dask and nothing of this project: the client
sends this module and the modules it uses (selfplay.py, engine_process.py,
sprt.py) with every task, pickled by value, and the engine binaries once per
worker through a worker plugin (EngineFiles). The plugin writes each binary to
a cache folder on the worker's machine, named by the binary's SHA-256, so
workers on one machine share one copy, a worker that joins later gets the
binaries when it connects, and a rerun with the same build copies nothing.

The binary must run on the worker's machine: same processor family and a
C++ runtime at least as new as the one it was built against.
"""

import ctypes
import hashlib
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
if TOOLS not in sys.path:
    sys.path.insert(0, TOOLS)
import selfplay  # noqa: E402

RECORD_SIZE = 64  # bytes of one training record


def cache_folder():
    return os.path.join(tempfile.gettempdir(), f"tarvolen-cluster-{os.getuid()}")


def file_digest(data):
    return hashlib.sha256(data).hexdigest()


def install(data, digest):
    """Writes the binary into the cache unless a whole copy is there; returns its path."""
    folder = cache_folder()
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, digest)
    try:
        with open(path, "rb") as existing:
            if file_digest(existing.read()) == digest and os.access(path, os.X_OK):
                return path
    except OSError:
        pass
    temporary = f"{path}.{os.getpid()}.{time.monotonic_ns()}.part"
    with open(temporary, "wb") as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.chmod(temporary, 0o755)
    os.replace(temporary, path)  # whole or not at all, whoever else writes it
    return path


class EngineFiles:
    """A worker plugin that installs engine binaries on every worker, those
    that join later included (the scheduler keeps the plugin and hands it to
    each new worker)."""

    def __init__(self, files):
        self.files = files  # digest -> bytes
        self.name = "tarvolen-engines-" + "-".join(sorted(d[:12] for d in files))

    def setup(self, worker=None):
        for digest, data in self.files.items():
            install(data, digest)

    def teardown(self, worker=None):
        pass

    def transition(self, key, start, finish, **kwargs):
        pass


def engine_path(reference):
    """The path of an engine on this worker: ("shipped", digest) is the cached
    binary, ("path", path) a path every worker sees."""
    kind, value = reference
    if kind == "path":
        return value
    path = os.path.join(cache_folder(), value)
    if not os.access(path, os.X_OK):
        raise RuntimeError(f"the engine {value[:12]} was not installed on {socket.gethostname()}")
    return path


def has_bokeh():
    """Whether this process could serve the dashboard's pages."""
    import importlib.util
    return importlib.util.find_spec("bokeh") is not None


def die_with_parent():
    """Run in the engine's child process: the kernel kills it when the worker
    that started it dies, so a lost worker leaves no engine running."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except Exception:  # noqa: BLE001 - not Linux: the engine then ends on its own
        pass


def datagen_command(settings, games, seed, output):
    """The engine's own generator with one thread: options first, then datagen."""
    lines = [f"setoption name {name} value {value}" for name, value in settings["options"]]
    words = ["datagen", settings["variant"], "games", str(games), "output", output,
             "threads", "1", "seed", str(seed)]
    for key in ("nodes", "randomplies", "hash", "syzygypath"):
        if settings.get(key) is not None:
            words += [key, str(settings[key])]
    return lines + [" ".join(words)]


SUMMARY = re.compile(r"^datagen: .*, games (\d+), positions (\d+),.*, done$")


def run_shard(engine, settings, shard, seed):
    """Plays one shard: settings["shard_games"] games from the seed, with one
    thread. Returns the records and what the manifest keeps of them."""
    started = time.monotonic()
    path = engine_path(engine)
    with tempfile.TemporaryDirectory(prefix="tarvolen-shard-") as folder:
        output = os.path.join(folder, "shard.bin")
        commands = datagen_command(settings, settings["shard_games"], seed, output)
        process = subprocess.run([path], input="\n".join(commands) + "\n", capture_output=True,
                                 text=True, cwd=folder, preexec_fn=die_with_parent)
        summary = [line for line in process.stderr.splitlines() if SUMMARY.match(line)]
        refusals = [line for line in process.stdout.splitlines()
                    if line.startswith("info string")]
        if process.returncode != 0 or not summary or not os.path.exists(output):
            told = (refusals + process.stderr.splitlines()[-2:]) or [f"exit {process.returncode}"]
            raise RuntimeError(f"shard {shard}: the engine's datagen failed: {' | '.join(told)}")
        games, positions = map(int, SUMMARY.match(summary[-1]).groups())
        with open(output, "rb") as records:
            data = records.read()
    if len(data) != positions * RECORD_SIZE:
        raise RuntimeError(f"shard {shard}: {len(data)} bytes for {positions} positions")
    return {"shard": shard, "seed": seed, "games": games, "positions": positions,
            "sha256": file_digest(data), "data": data, "seconds": time.monotonic() - started,
            "worker": socket.gethostname()}


def play_pair(engines, options, games):
    """Plays the games of one pair (one opening, the colours swapped) with
    selfplay's game loop; returns (game, points, reason, faults, moves) each."""
    args = selfplay.argparse.Namespace(**options)
    args.engine1 = engine_path(engines[0])
    args.engine2 = engine_path(engines[1]) if engines[1] else None
    results = []
    for variant, opening, first_is_white, game in games:
        points, reason, faults, moves = selfplay.play_game(args, variant, opening,
                                                           first_is_white, game)
        results.append((game, points, reason, faults, moves))
    return results
