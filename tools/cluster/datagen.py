#!/usr/bin/python3
"""Training data from the engine's own generator, in shards on a Dask cluster.

  run ENGINE --out FOLDER --shards N [--shard-games G] [--variant V] [--nodes N] ...
  concat FOLDER OUTPUT

"run" splits the work into shards by seed: shard k plays --shard-games games
with the engine's "datagen" command, one thread, from a seed of its own made
from --seed and k (the manifest names it; the same seed gives the same
games). Each shard is a task; as a shard finishes, its records are written to
FOLDER/shard-K.bin (under a temporary name first, renamed when whole) and
then entered in FOLDER/manifest.json with its seed, games, positions and
SHA-256. The manifest is the only record of what is done: a rerun of the same
command skips the shards it lists, runs the others (a shard file without an
entry is played again), and refuses a folder made with other settings or
another build, or one that another run is writing. A shard lost with its worker runs again on another; only its
one finished result is written. More shards can be added later by a rerun
with a larger --shards.

"concat" checks every listed shard against its checksum and writes them, in
shard order, as one training file.

The exit status is 0 when every shard asked for is done, 1 when a shard failed
or the run was stopped (a rerun finishes it), 4 when the arguments, the engine
or the cluster cannot be used.

  tools/cluster/datagen.py run build/tarvolen --variant chess --nodes 5000 --seed 1 \\
      --shards 200 --shard-games 100 --out data/chess-s1
  tools/cluster/datagen.py concat data/chess-s1 chess-s1.bin
"""

import datetime
import fcntl
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cluster  # noqa: E402
import selfplay  # noqa: E402
import tasks  # noqa: E402
from engine_process import VARIANTS  # noqa: E402

MANIFEST = "manifest.json"
LOCK = ".lock"  # held by the run that writes the folder
MANIFEST_FORMAT = 1
PROG = "tools/cluster/datagen.py"


class ManifestError(Exception):
    pass


def say(text):
    print(text, file=sys.stderr, flush=True)


def shard_seed(seed, shard):
    """The seed of a shard: splitmix64 of the run's seed and the shard's
    number, in the engine's seed range (0 .. 2^63 - 1). Well-mixed seeds keep
    the shards' games apart from one another."""
    mask = (1 << 64) - 1
    z = (seed + (shard + 1) * 0x9E3779B97F4A7C15) & mask
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
    return (z ^ (z >> 31)) & ((1 << 63) - 1)


def shard_name(shard):
    return f"shard-{shard:06d}.bin"


def write_whole(path, data):
    """Writes data under a temporary name beside path, then renames it: path
    is either as it was or whole."""
    folder, name = os.path.split(path)
    temporary = os.path.join(folder, f".{name}.part")
    with open(temporary, "wb") as out:
        out.write(data)
        out.flush()
        os.fsync(out.fileno())
    os.replace(temporary, path)


def read_manifest(folder):
    """The manifest of a folder, or None when there is none."""
    path = os.path.join(folder, MANIFEST)
    if not os.path.exists(path):
        return None
    try:
        with open(path) as text:
            manifest = json.load(text)
        if (not isinstance(manifest, dict) or manifest.get("format") != MANIFEST_FORMAT
                or not isinstance(manifest.get("settings"), dict)
                or not isinstance(manifest.get("shards"), dict)):
            raise ValueError("not a manifest of this tool")
        for key, entry in manifest["shards"].items():
            fields = {"shard": int, "seed": int, "games": int, "positions": int, "sha256": str}
            if (not isinstance(entry, dict)
                    or any(type(entry.get(f)) is not t for f, t in fields.items())
                    or key != str(entry["shard"]) or entry.get("file") != shard_name(entry["shard"])):
                raise ValueError(f"shard entry {key!r} is not one this tool writes")
        return manifest
    except (OSError, ValueError) as error:
        raise ManifestError(f"cannot read {path}: {error}") from None


def save_manifest(folder, manifest):
    write_whole(os.path.join(folder, MANIFEST),
                (json.dumps(manifest, indent=1, sort_keys=True) + "\n").encode())


def settings_of(args, engine_digest):
    return {"variant": args.variant, "shard_games": args.shard_games, "seed": args.seed,
            "nodes": args.nodes, "randomplies": args.randomplies, "hash": args.hash,
            "syzygypath": args.syzygypath, "options": [list(pair) for pair in args.option],
            "engine_sha256": engine_digest}


def check_engine(args):
    """None when the engine starts and takes the options, else why not."""
    commands = [f"setoption name {name} value {value}" for name, value in args.option]
    try:
        process = subprocess.run([args.engine], input="\n".join(commands + ["isready"]) + "\n",
                                 capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"cannot run the engine {args.engine}: {error}"
    if "readyok" not in process.stdout:
        return f"the engine {args.engine} did not answer isready"
    complaints = [line for line in process.stdout.splitlines() if line.startswith("info string")]
    if complaints:
        return f"the engine refused an option: {complaints[0]}"
    return None


def done_shards(folder, manifest):
    """The manifest's shards whose file is there with the size it lists;
    entries whose file is gone or cut are dropped (and said)."""
    kept = {}
    for key, entry in manifest["shards"].items():
        path = os.path.join(folder, entry["file"])
        size = os.path.getsize(path) if os.path.exists(path) else -1
        if size == entry["positions"] * tasks.RECORD_SIZE:
            kept[key] = entry
        else:
            say(f"shard {key}: {entry['file']} is missing or cut; it is played again")
    return kept


def run(args):
    try:
        cluster.import_distributed()
    except cluster.ClusterError as error:
        say(f"{PROG}: {error}")
        return 4
    if not os.path.isfile(args.engine) or not os.access(args.engine, os.X_OK):
        say(f"{PROG}: {args.engine} is not an executable file")
        return 4
    problem = check_engine(args)
    if problem:
        say(f"{PROG}: {problem}; nothing run")
        return 4
    with open(args.engine, "rb") as binary:
        digest = tasks.file_digest(binary.read())
    settings = settings_of(args, digest)
    try:
        os.makedirs(args.out, exist_ok=True)
        lock = open(os.path.join(args.out, LOCK), "a")
    except OSError as error:
        say(f"{PROG}: cannot use the folder {args.out}: {error.strerror or error}")
        return 4
    with lock:
        # One run at a time writes a folder's manifest.
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            say(f"{PROG}: another run is writing {args.out}; nothing run")
            return 4
        return run_in_folder(args, settings)


def run_in_folder(args, settings):
    try:
        manifest = read_manifest(args.out)
    except ManifestError as error:
        say(f"{PROG}: {error}")
        return 4
    if manifest is None:
        manifest = {"format": MANIFEST_FORMAT, "settings": settings, "shards": {}}
    elif manifest["settings"] != settings:
        differ = [key for key in settings if manifest["settings"].get(key) != settings[key]]
        say(f"{PROG}: {args.out} holds shards made with other settings ({', '.join(differ)}); "
            "give another folder or the same settings")
        return 4
    manifest["shards"] = done_shards(args.out, manifest)
    manifest["planned_shards"] = max(args.shards, manifest.get("planned_shards", 0))
    try:
        save_manifest(args.out, manifest)
    except OSError as error:
        say(f"{PROG}: cannot write the manifest in {args.out}: {error.strerror or error}")
        return 4
    todo = [k for k in range(args.shards) if str(k) not in manifest["shards"]]
    say(f"{len(manifest['shards'])} of {args.shards} shards already done, {len(todo)} to play "
        f"({args.variant}, {args.shard_games} games a shard)")
    if not todo:
        return 0

    try:
        with cluster.connect(args, say) as client:
            [engine] = cluster.ship_engines(client, [args.engine], args.engine_on_workers)
            return play_shards(client, args, engine, settings, manifest, todo)
    except cluster.ClusterError as error:
        say(f"{PROG}: {error}")
        return 4


def play_shards(client, args, engine, settings, manifest, todo):
    import distributed
    token = os.urandom(4).hex()
    futures = {}
    for k in todo:
        future = client.submit(tasks.run_shard, engine, settings, k, shard_seed(args.seed, k),
                               key=f"tarvolen-shard-{k}-{token}", pure=False)
        futures[future] = k
    progress = cluster.Progress()
    finished = positions = games = 0
    failures = []
    stopped = False
    try:
        for future in distributed.as_completed(list(futures)):
            k = futures.pop(future)
            try:
                result = future.result()
            except Exception as error:  # noqa: BLE001 - told at the end; a rerun retries
                failures.append(f"shard {k}: {type(error).__name__}: {error}")
                continue
            finally:
                future.release()  # the cluster may forget the records once they are here
            key = str(k)
            if key in manifest["shards"]:
                continue  # one result per shard, whatever the cluster sends
            data = result.pop("data")
            if tasks.file_digest(data) != result["sha256"] or result["shard"] != k:
                failures.append(f"shard {k}: its records changed on the way")
                continue
            result["file"] = shard_name(k)
            result["finished"] = datetime.datetime.now(datetime.timezone.utc).isoformat(
                timespec="seconds")
            result["seconds"] = round(result["seconds"], 2)
            try:
                write_whole(os.path.join(args.out, result["file"]), data)
                manifest["shards"][key] = result
                save_manifest(args.out, manifest)
            except OSError as error:
                manifest["shards"].pop(key, None)
                failures.append(f"shard {k}: cannot write it: {error}")
                stopped = True
                client.cancel(list(futures))
                break
            finished += 1
            positions += result["positions"]
            games += result["games"]
            elapsed = max(progress.elapsed(), 1e-9)
            left = (len(todo) - finished) * elapsed / finished
            progress.show(f"shards {finished}/{len(todo)}, games {games}, positions {positions}, "
                          f"{positions / elapsed:.0f} positions/s, "
                          f"{cluster.duration(left)} left", force=finished == len(todo))
    except KeyboardInterrupt:
        stopped = True
        client.cancel(list(futures))
    progress.end()
    elapsed = max(progress.elapsed(), 1e-9)
    done = len(manifest["shards"])
    say(f"{finished} shards played here: {games} games, {positions} positions in "
        f"{cluster.duration(elapsed)} ({positions / elapsed:.0f} positions/s); "
        f"{done} of {args.shards} shards done in {args.out}")
    for failure in failures[:10]:
        say(f"  failed: {failure}")
    if stopped or failures:
        say("rerun the same command to play the shards that are not done")
        return 1
    return 0


def concat(args):
    try:
        manifest = read_manifest(args.folder)
    except ManifestError as error:
        say(f"{PROG}: {error}")
        return 4
    if manifest is None:
        say(f"{PROG}: {args.folder} has no {MANIFEST}")
        return 4
    shards = sorted(manifest["shards"].values(), key=lambda entry: entry["shard"])
    temporary = os.path.join(os.path.dirname(os.path.abspath(args.output)),
                             f".{os.path.basename(args.output)}.part")
    positions = games = 0
    try:
        with open(temporary, "wb") as out:
            for entry in shards:
                with open(os.path.join(args.folder, entry["file"]), "rb") as shard:
                    data = shard.read()
                if tasks.file_digest(data) != entry["sha256"]:
                    raise ValueError(f"{entry['file']} does not match its checksum")
                out.write(data)
                positions += entry["positions"]
                games += entry["games"]
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, args.output)
    except (OSError, ValueError) as error:
        if os.path.exists(temporary):
            os.remove(temporary)
        say(f"{PROG}: {error}; {args.output} not written")
        return 1
    planned = manifest.get("planned_shards", len(shards))
    say(f"{args.output}: {len(shards)} shards ({planned - len(shards)} of {planned} not done), "
        f"{games} games, {positions} positions")
    return 0


def main(argv=None):
    parser = selfplay.ArgumentParser(prog=PROG, description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    generate = commands.add_parser("run", help="play the shards that are not done")
    generate.add_argument("engine")
    generate.add_argument("--out", required=True, help="the folder of the shards and manifest")
    generate.add_argument("--shards", type=selfplay.count_at_least(1), required=True)
    generate.add_argument("--shard-games", type=selfplay.count_at_least(1), default=100)
    generate.add_argument("--variant", default="chess", choices=VARIANTS)
    generate.add_argument("--seed", type=selfplay.count_at_least(0), default=1)
    generate.add_argument("--nodes", type=selfplay.count_at_least(1),
                          help="nodes a move (default: the engine's)")
    generate.add_argument("--randomplies", type=selfplay.count_at_least(0))
    generate.add_argument("--hash", type=selfplay.count_at_least(1))
    generate.add_argument("--syzygypath", help="tablebases, a path every worker sees")
    generate.add_argument("--option", action="append", default=[], type=selfplay.option_pair,
                          help="NAME=VALUE set before datagen (paths must be seen by every "
                               "worker)")
    cluster.add_arguments(generate)
    join = commands.add_parser("concat", help="write the shards as one training file")
    join.add_argument("folder")
    join.add_argument("output")
    args = parser.parse_args(argv)
    return run(args) if args.command == "run" else concat(args)


if __name__ == "__main__":
    sys.exit(main())
