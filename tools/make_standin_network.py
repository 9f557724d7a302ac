#!/usr/bin/env python3
"""Writes the stand-in network built into the engine until a trained one replaces it.

The weights follow from a fixed 64-bit linear congruential generator, so the
file is the same on every run and machine. The network counts material, with
a little noise on every piece and square so that no two squares weigh the same:
its hidden units come in pairs over one bias, one counting the perspective's
material less the other side's, the other the reverse, and the squared
activations of a pair differ by a multiple of that balance, about 100
centipawns a pawn (knight and bishop 3, rook 5, queen 9, king 0). It plays no
chess worth the name; it exists so that the embedding, the loader and the
inference are built and tested with a real file and give scores of the right
sign and size.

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
        f"data=none (a material-counting stand-in from tools/make_standin_network.py, seed {SEED})\n"
        "passes=0\ntrain_loss=none\nvalidation_loss=none\nlambda=none\ndate=none\n"
    ).encode()
    body = bytearray(b"TVNN")
    body += struct.pack("<II", 1, len(header)) + header
    body += struct.pack("<II", INPUTS, HIDDEN)
    # Accumulator units per pawn of material, and each kind's worth in pawns.
    unit = 3
    worth = [1, 3, 3, 5, 9, 0]
    pairs = HIDDEN // 2
    features = []
    for feature in range(INPUTS):
        block = feature // 64
        own, kind = block < 6, block % 6
        balance = unit * worth[kind] * (1 if own else -1)
        for unit_index in range(HIDDEN):
            sign = 1 if unit_index < pairs else -1
            features.append(sign * balance + uniform(2))
    body += struct.pack(f"<{INPUTS * HIDDEN}h", *features)
    # The middle of the activation's range, where a pair's difference is linear.
    body += struct.pack(f"<{HIDDEN}h", *([QA // 2] * HIDDEN))
    # A pair contributes 2 * w * 4 * 127 * balance over both halves; 85 pairs at
    # 3 and 43 at 2 make a pawn 3 * 1016 * 341 * 400 / (QA * QA * QB) = 99.9 cp.
    weights = [3 if i < 85 else 2 for i in range(pairs)]
    stm = weights + [-w for w in weights]
    body += struct.pack(f"<{2 * HIDDEN}h", *(stm + [-w for w in stm]))
    body += struct.pack("<i", 0)
    body += struct.pack("<I", fnv1a(body))
    with open(out, "wb") as f:
        f.write(body)


if __name__ == "__main__":
    main()
