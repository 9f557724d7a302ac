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
// Extra inputs (after the 768, never mirrored), for the rule sets whose state
// is more than the pieces; the input set is part of the architecture's name:
// - Pieces: no extras, 768 inputs (architectures 768x256x2x1-screlu[-hm]).
// - Pockets (crazyhouse, bughouse, loop): 80 extras, 848 inputs
//   (768+80x256x2x1-screlu[-hm]). For perspective p, the pieces in hand of
//   colour c, kind k (PAWN .. QUEEN) activate "at least n in hand" for
//   n = 1 .. min(count, 8):
//     index = 768 + (c == p ? 0 : 1) * 40 + (k - 1) * 8 + (n - 1).
//   Promoted marks are no input (a promoted piece on the board is the piece it
//   became; what it leaves in hand when taken shows in the pocket after).
// - Checks (threecheck): 4 extras, 772 inputs (768+4x256x2x1-screlu[-hm]).
//   For perspective p, colour c having given at least n checks, n = 1, 2
//   (the third ends the game):
//     index = 768 + (c == p ? 0 : 1) * 2 + (n - 1).
// A rule set without pockets (or without counted checks) activates none of
// the extras. The extras are not kept in the accumulator: the evaluation adds
// their rows from the Board (see nnue.h).
//
// Layers
// - Feature transformer, shared by both perspectives: weights [inputs][256], bias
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
//   mirrored inputs, or one of the four with extra inputs above; the layers
//   after the inputs are the same), qa=255, qb=64, scale=400, and what
//   the trainer knows: data (file names, positions, rule set, the data's command
//   and seed), passes, train_loss, validation_loss, lambda, date.
// - uint32 inputs (768, 848 or 772, as the architecture has), uint32 hidden (256).
// - int16 feature weights [inputs * 256] (row of input 0 first), int16 feature
//   bias [256], int16 output weights [512], int32 output bias.
// - uint32 checksum: FNV-1a 32-bit of every byte before it.
// - A loader refuses (with a one-line reason) a wrong magic, version,
//   architecture, sizes, a short or long file, or a bad checksum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvolen::nnue {

// The piece-square inputs (every architecture's first).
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

// The input sets: the pieces alone, or with the pockets' or the checks' extras.
enum class InputSet { PIECES, POCKETS, CHECKS };
constexpr int INPUT_SETS = 3;
// Hand counts up to this are told apart ("at least 1" .. "at least 8").
constexpr int POCKET_STEPS = 8;
constexpr int POCKET_KINDS = 5;  // pawn .. queen
// Check counts told apart: 1 .. CHECK_STEPS (the counted rule set's checks to win, less one).
constexpr int CHECK_STEPS = 2;
constexpr int EXTRA_INPUTS[INPUT_SETS] = {0, 2 * POCKET_KINDS * POCKET_STEPS, 2 * CHECK_STEPS};
constexpr int MAX_INPUTS = INPUTS + 2 * POCKET_KINDS * POCKET_STEPS;
constexpr int inputsOf(InputSet set) { return INPUTS + EXTRA_INPUTS[int(set)]; }
// The architecture names, by input set, plain and mirrored.
constexpr const char* ARCHITECTURES[INPUT_SETS][2] = {
    {"768x256x2x1-screlu", "768x256x2x1-screlu-hm"},
    {"768+80x256x2x1-screlu", "768+80x256x2x1-screlu-hm"},
    {"768+4x256x2x1-screlu", "768+4x256x2x1-screlu-hm"},
};
// The option's names of the input sets (the trainer's --inputs).
constexpr const char* INPUT_SET_NAMES[INPUT_SETS] = {"pieces", "pockets", "checks"};

// Bytes of the file after the header text: inputs, hidden, the weights and
// biases, the checksum.
constexpr size_t bodyBytes(int inputs) {
  return 4 + 4 + sizeof(int16_t) * size_t(inputs) * HIDDEN + sizeof(int16_t) * HIDDEN +
         sizeof(int16_t) * OUTPUT_WEIGHTS + sizeof(int32_t) + 4;
}
constexpr size_t BODY_BYTES = bodyBytes(INPUTS);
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

// The extra input "colour `pieceColor` holds at least `atLeast` (1 ..
// POCKET_STEPS) pieces of kind `kind` (PAWN .. QUEEN) in hand", seen from `perspective`.
constexpr int pocketFeature(int perspective, int pieceColor, int kind, int atLeast) {
  return INPUTS + (pieceColor == perspective ? 0 : 1) * POCKET_KINDS * POCKET_STEPS +
         (kind - 1) * POCKET_STEPS + (atLeast - 1);
}
// The extra input "colour `side` has given at least `atLeast` (1 ..
// CHECK_STEPS) checks", seen from `perspective`.
constexpr int checkFeature(int perspective, int side, int atLeast) {
  return INPUTS + (side == perspective ? 0 : 1) * CHECK_STEPS + (atLeast - 1);
}
// The same input seen by the other perspective (own and other side swapped,
// and for a piece the board turned over).
constexpr int otherPerspectiveOf(int index, InputSet set) {
  if (index < INPUTS) return (index >= 384 ? index - 384 : index + 384) ^ 56;
  const int half = EXTRA_INPUTS[int(set)] / 2;
  return index < INPUTS + half ? index + half : index - half;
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
