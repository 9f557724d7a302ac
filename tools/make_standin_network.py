#!/usr/bin/env python3
"""Writes the stand-in network built into the engine until a trained one replaces it.

The weights are drawn from a fixed 64-bit linear congruential generator, so the
file is the same on every run and machine: small random feature weights and
biases, and output weights of both signs within the range the vector paths form
in 16 bits. It plays no chess worth the name; it exists so that the embedding,
the loader and the inference are built and tested with a real file.

Usage: make_standin_network.py [OUTPUT]   (default nets/default.tvnn)
"""
import struct
import sys

INPUTS, HIDDEN = 768, 256
QA, QB, SCALE = 255, 64, 400
SEED = 20270102


def draws(seed):
    state = seed
    while True:
        state = (state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        yield state >> 33


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "nets/default.tvnn"
    rng = draws(SEED)

    def uniform(limit):  # an integer in [-limit, limit]
        return next(rng) % (2 * limit + 1) - limit

    header = (
        "architecture=768x256x2x1-screlu\n"
        f"qa={QA}\nqb={QB}\nscale={SCALE}\n"
        f"data=none (deterministic stand-in from tools/make_standin_network.py, seed {SEED})\n"
        "passes=0\ntrain_loss=none\nvalidation_loss=none\nlambda=none\ndate=none\n"
    ).encode()
    body = bytearray(b"TVNN")
    body += struct.pack("<II", 1, len(header)) + header
    body += struct.pack("<II", INPUTS, HIDDEN)
    body += struct.pack(f"<{INPUTS * HIDDEN}h", *(uniform(24) for _ in range(INPUTS * HIDDEN)))
    body += struct.pack(f"<{HIDDEN}h", *(uniform(40) + 40 for _ in range(HIDDEN)))
    body += struct.pack(f"<{2 * HIDDEN}h", *(uniform(64) for _ in range(2 * HIDDEN)))
    body += struct.pack("<i", uniform(QA * QB))
    body += struct.pack("<I", fnv1a(body))
    with open(out, "wb") as f:
        f.write(body)


if __name__ == "__main__":
    main()
