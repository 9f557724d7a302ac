// The first network: architecture and file format, shared by the trainer and
// the engine's inference, so that a file written by one loads in the other.
//
// Inputs (768 per perspective)
// - Squares a1 = 0 .. h8 = 63 (the engine's numbering); piece kinds PAWN=1..KING=6
//   (the engine's PieceType).
// - For perspective p (WHITE = 0 or BLACK = 1) a piece of colour c and kind k on
//   square s is feature
//     index = ((c == p ? 0 : 1) * 6 + (k - 1)) * 64 + (p == WHITE ? s : s ^ 56).
// - Every piece on the board is one active feature (kings may be absent: horde,
//   giveaway; a giveaway king is a piece like any other). No king buckets.
// - Horizontal mirror, in networks of architecture ARCHITECTURE_MIRRORED: a
//   perspective whose side has exactly one king, on files e-h, sees the board
//   mirrored left to right (every square of its features has its file flipped,
//   s ^ 7), so that what the network learns of a king on one wing serves on
//   the other. A side with no king or several is never mirrored. A move that
//   takes such a king across the d/e line (or adds or removes a king) changes
//   every feature of that perspective: its accumulator is made afresh.
//
// Layers
// - Feature transformer, shared by both perspectives: weights [768][256], bias
//   [256]; accumulator of a perspective = bias + sum of the rows of its active
//   features.
// - Activation SCReLU: v = clamp(a, 0, 1)^2 in float; in integers
//   v = clamp(a, 0, QA)^2 with QA = 255.
// - Output: 512 weights (the side to move's 256 first, then the other side's
//   256), one bias. Output in float:
//     out = sum(v_stm * w[0..255]) + sum(v_other * w[256..511]) + b,
//   and the evaluation in centipawns (UCI scale, side to move's view) is
//   out * SCALE with SCALE = 400.
//
// Quantisation
// - Feature weights and biases: int16, round(float * QA), QA = 255.
// - Output weights: int16, round(float * QB), QB = 64; output bias int32,
//   round(float * QA * QB).
// - Integer evaluation: s = sum over both halves of clamp(acc, 0, QA)^2 * w (in
//   int32; (clamp * w) fits int16 when |w| <= 127, then times clamp again), then
//   s = s / QA + bias, cp = s * SCALE / (QA * QB) (integer division toward zero,
//   done in 64 bits).
//
// File (little-endian)
// - 4 bytes magic "TVNN", uint32 format version = 1.
// - uint32 header length H, then H bytes of UTF-8 text, lines "key=value\n": at
//   least architecture=768x256x2x1-screlu (or 768x256x2x1-screlu-hm, the
//   mirrored inputs; the layers are the same), qa=255, qb=64, scale=400, and what
//   the trainer knows: data (file names, positions, rule set, the data's command
//   and seed), passes, train_loss, validation_loss, lambda, date.
// - uint32 inputs (768), uint32 hidden (256).
// - int16 feature weights [768 * 256] (row of input 0 first), int16 feature
//   bias [256], int16 output weights [512], int32 output bias.
// - uint32 checksum: FNV-1a 32-bit of every byte before it.
// - A loader refuses (with a one-line reason) a wrong magic, version,
//   architecture, sizes, a short or long file, or a bad checksum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvolen::nnue {

constexpr int INPUTS = 768;
constexpr int HIDDEN = 256;
constexpr int OUTPUT_WEIGHTS = 2 * HIDDEN;

constexpr int QA = 255;
constexpr int QB = 64;
constexpr int SCALE = 400;

constexpr char MAGIC[4] = {'T', 'V', 'N', 'N'};
constexpr uint32_t FORMAT_VERSION = 1;
constexpr const char* ARCHITECTURE = "768x256x2x1-screlu";
constexpr const char* ARCHITECTURE_MIRRORED = "768x256x2x1-screlu-hm";

// Bytes of the file after the header text: inputs, hidden, the weights and
// biases, the checksum.
constexpr size_t BODY_BYTES = 4 + 4 + sizeof(int16_t) * INPUTS * HIDDEN + sizeof(int16_t) * HIDDEN +
                              sizeof(int16_t) * OUTPUT_WEIGHTS + sizeof(int32_t) + 4;
// Bytes before the header text: magic, version, header length.
constexpr size_t PREAMBLE_BYTES = 4 + 4 + 4;

// The input feature of a piece of colour `pieceColor` (0 white, 1 black) and
// kind `kind` (1 pawn .. 6 king) on square `square`, seen from `perspective`,
// mirrored left to right when that perspective is.
constexpr int featureIndex(int perspective, int pieceColor, int kind, int square,
                           bool mirrored = false) {
  return ((pieceColor == perspective ? 0 : 1) * 6 + (kind - 1)) * 64 +
         ((perspective == 0 ? square : square ^ 56) ^ (mirrored ? 7 : 0));
}

// Whether a side whose kings stand on `kings` (a set of squares) is seen
// mirrored: exactly one king, on files e-h.
constexpr bool mirroredFor(uint64_t kings) {
  return kings != 0 && (kings & (kings - 1)) == 0 && (__builtin_ctzll(kings) & 7) >= 4;
}

constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

// FNV-1a 32-bit of `size` bytes, continuing from `hash`.
inline uint32_t fnv1a(const void* data, size_t size, uint32_t hash = FNV_OFFSET) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
  return hash;
}

}  // namespace tarvolen::nnue
