"""The Dask cluster the cluster tools run their shards on, seen from the client.

By default the tool starts a local cluster (one worker process per processor,
or --workers N, each with one thread) and stops it when it ends; with
--scheduler tcp://HOST:PORT it uses a running cluster of dask-scheduler and
dask-worker processes and leaves it running. The engine binaries go to the
workers as bytes (see tasks.py), unless --engine-on-workers says that the
engine paths given are paths every worker sees.

Dask (Debian's python3-distributed, for /usr/bin/python3) is imported only
here, when a cluster is asked for; without it the tools stop with one line.
"""

import contextlib
import logging
import os
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..")
for folder in (HERE, TOOLS):
    if folder not in sys.path:
        sys.path.insert(0, folder)
import engine_process  # noqa: E402
import selfplay  # noqa: E402
import sprt  # noqa: E402
import tasks  # noqa: E402

NO_DASK = ("Dask is not installed for this Python ({python}): apt-get install python3-distributed "
           "and run the tool with /usr/bin/python3; tools/selfplay.py and the engine's datagen "
           "need no Dask")


class ClusterError(Exception):
    """The cluster cannot be used: Dask is missing or the scheduler does not answer."""


def import_distributed():
    try:
        import distributed
    except ImportError:
        raise ClusterError(NO_DASK.format(python=sys.executable)) from None
    return distributed


def add_arguments(parser):
    group = parser.add_argument_group("cluster")
    group.add_argument("--scheduler", metavar="tcp://HOST:PORT",
                       help="a running Dask scheduler (default: a local cluster started here)")
    group.add_argument("--workers", type=selfplay.count_at_least(1),
                       help="workers of the local cluster, one thread each (default: one per "
                            "processor)")
    group.add_argument("--engine-on-workers", action="store_true",
                       help="the engine paths are paths every worker sees; do not ship the "
                            "binaries")


@contextlib.contextmanager
def connect(args, say):
    """A Dask client on the cluster the arguments ask for; the local cluster
    it starts is stopped on leaving."""
    distributed = import_distributed()
    # The tasks' code goes with them: workers need nothing of this project.
    import cloudpickle
    for module in (tasks, selfplay, engine_process, sprt):
        cloudpickle.register_pickle_by_value(module)
    import dask
    logging.getLogger("distributed").setLevel(logging.ERROR)  # the tool says what matters
    with dask.config.set({"temporary-directory": tempfile.gettempdir()}):
        if args.scheduler:
            if args.workers:
                raise ClusterError("--workers is for the local cluster; the workers of "
                                   f"{args.scheduler} are those started there")
            try:
                client = distributed.Client(args.scheduler, timeout=20)
            except (OSError, TimeoutError, ValueError) as error:
                raise ClusterError(f"cannot reach the scheduler {args.scheduler}: {error}") from None
            cluster = None
        else:
            workers = args.workers or os.cpu_count() or 1
            # The workers ignore Ctrl-C (it reaches the whole process group):
            # the tool stops them itself, after it has said what is done.
            interrupt = signal.signal(signal.SIGINT, signal.SIG_IGN)
            # Their log goes no further than errors (read when they start).
            os.environ.setdefault("DASK_LOGGING__DISTRIBUTED", "error")
            try:
                cluster = distributed.LocalCluster(
                    n_workers=workers, threads_per_worker=1, processes=True, memory_limit=0,
                    dashboard_address=":0", silence_logs=logging.ERROR, host="127.0.0.1")
            finally:
                signal.signal(signal.SIGINT, interrupt)
            client = distributed.Client(cluster)
        try:
            threads = sum(client.nthreads().values())
            where = f"scheduler {client.scheduler.address}"
            link = client.dashboard_link if dashboard_running(client) else None
            say(f"cluster: {where}, {len(client.nthreads())} workers, {threads} threads; "
                + (f"dashboard {link}" if link
                   else "no dashboard (its pages need bokeh where the scheduler runs)"))
            yield client
        finally:
            client.close()
            if cluster is not None:
                cluster.close()


def dashboard_running(client):
    """Whether the scheduler serves the dashboard's pages (they need bokeh
    where the scheduler runs)."""
    try:
        return ("dashboard" in client.scheduler_info().get("services", {})
                and client.run_on_scheduler(tasks.has_bokeh))
    except Exception:  # noqa: BLE001 - only for the message
        return False


def worker_threads(client):
    return max(1, sum(client.nthreads().values()))


def ship_engines(client, paths, on_workers):
    """References the tasks resolve to engine paths on each worker (see
    tasks.engine_path); the binaries are installed on every worker, those that
    join later too."""
    if on_workers:
        return [("path", os.path.abspath(path)) if path else None for path in paths]
    files = {}
    references = []
    for path in paths:
        if not path:
            references.append(None)
            continue
        with open(path, "rb") as binary:
            data = binary.read()
        digest = tasks.file_digest(data)
        files[digest] = data
        references.append(("shipped", digest))
    client.register_worker_plugin(tasks.EngineFiles(files))
    return references


class Progress:
    """A progress line on standard error: rewritten in place on a terminal,
    one line every interval otherwise."""

    def __init__(self, interval=10.0):
        self.terminal = sys.stderr.isatty()
        self.interval = 1.0 if self.terminal else interval
        self.last = 0.0
        self.started = time.monotonic()

    def elapsed(self):
        return time.monotonic() - self.started

    def show(self, text, force=False):
        now = time.monotonic()
        if not force and now - self.last < self.interval:
            return
        self.last = now
        if self.terminal:
            print("\r" + text + "\033[K", end="", file=sys.stderr, flush=True)
        else:
            print(text, file=sys.stderr, flush=True)

    def end(self):
        if self.terminal:
            print(file=sys.stderr, flush=True)


def duration(seconds):
    seconds = int(max(0, seconds))
    if seconds >= 3600:
        return f"{seconds // 3600} h {seconds % 3600 // 60:02d} min"
    if seconds >= 60:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds} s"
