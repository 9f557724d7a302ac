#!/usr/bin/env python3
"""Search speed with several threads on one fixed position at a fixed time.

For each thread count the engine runs its benchmark on the position for the
given time ("bench <variant> <hash> <threads> <ms> <file> time") and reports
the nodes per second of the search (from its last "info" line) and the
speed-up over one thread.

  tools/thread_speedup.py build/tarvolen
  tools/thread_speedup.py build/tarvolen --threads 1,2,4,8,16 --ms 10000
"""

import argparse
import os
import subprocess
import sys
import tempfile

# A middlegame with many pieces and no forced line: every thread has work.
DEFAULT_FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10"


def measure(engine, variant, hash_mb, threads, ms, fen_file):
    result = subprocess.run([engine, "bench", variant, str(hash_mb), str(threads), str(ms),
                             fen_file, "time"], capture_output=True, text=True, timeout=ms / 1000 + 60)
    nodes = nps = 0
    for line in result.stdout.splitlines():
        if line.startswith("info depth") and " nps " in line:
            words = line.split()
            nodes = int(words[words.index("nodes") + 1])
            nps = int(words[words.index("nps") + 1])
    if not nps:
        sys.exit(f"no search report from {engine} with {threads} threads:\n{result.stderr}")
    return nodes, nps


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine")
    parser.add_argument("--fen", default=DEFAULT_FEN)
    parser.add_argument("--variant", default="chess")
    parser.add_argument("--ms", type=int, default=5000, help="search time per thread count")
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--hash", type=int, default=256)
    args = parser.parse_args()

    with tempfile.NamedTemporaryFile("w", suffix=".epd", delete=False) as positions:
        positions.write(args.fen + "\n")
    try:
        print(f"{args.variant} {args.fen}, {args.ms} ms, {args.hash} MB")
        print(f"{'threads':>7} {'nodes':>12} {'nodes/s':>10} {'speed-up':>8}")
        base = None
        for threads in [int(t) for t in args.threads.split(",")]:
            nodes, nps = measure(args.engine, args.variant, args.hash, threads, args.ms,
                                 positions.name)
            base = base or nps
            print(f"{threads:7} {nodes:12} {nps:10} {nps / base:8.2f}", flush=True)
    finally:
        os.unlink(positions.name)


if __name__ == "__main__":
    main()
