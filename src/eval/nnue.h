// The learned evaluation's inference: the quantised network, its loader, the
// accumulators that hold the first layer for both perspectives and the output
// layer that turns them into centipawns (eval/nnue_format.h describes the
// network and its file).
//
// The first layer is kept incrementally: a move changes a few pieces (a piece
// moved, one captured, a promotion, castling's two, a drop, an atomic
// explosion's several), each change adds or subtracts one row of the feature
// weights per perspective. All arithmetic on the accumulator is int16 with
// wrap-around, so that any order of adds and subtracts, and a full refresh,
// give the same values. The output layer sums clamp(a, 0, QA)^2 * w exactly per
// term and adds the terms with 32-bit wrap-around, so that the scalar path and
// the vector paths (AVX-512, AVX2, chosen by the compiler's target macros)
// give the same integer for every accumulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/types.h"
#include "eval/nnue_format.h"

namespace tarvolen {
class Board;
}

namespace tarvolen::nnue {

// The weights of a network, laid out as in the file, every array 64-byte aligned.
struct alignas(64) Weights {
  // Rows of the architecture's inputs (the 768 pieces first, then its
  // extras); the rows past them are zero.
  alignas(64) int16_t featureWeights[MAX_INPUTS * HIDDEN];
  alignas(64) int16_t featureBias[HIDDEN];
  alignas(64) int16_t outputWeights[OUTPUT_WEIGHTS];
  int32_t outputBias;
};

// The first layer of a position for both perspectives (indexed by Color), and
// whether each perspective sees the board mirrored (always false in a network
// without the mirror).
struct alignas(64) Accumulator {
  alignas(64) int16_t values[2][HIDDEN];
  bool mirrored[2] = {false, false};
};
// The same values and the same mirroring (padding aside).
bool operator==(const Accumulator& a, const Accumulator& b);
inline bool operator!=(const Accumulator& a, const Accumulator& b) { return !(a == b); }

// The pieces a move changed: each entry puts a piece on a square, takes it off
// or moves it. These are the Board's three piece primitives, and a move of any
// rule set is a short list of them, so the primitives that keep the placement
// score as a move is made are the places that will note each change here for
// the accumulator (pockets and checks given are never in the accumulator: a
// network with their inputs adds them at evaluation).
struct PieceChanges {
  // Room for the difference of any two boards (every square's piece taken off
  // and another put there); a move needs at most ten (an atomic capture takes
  // off the capturer, the captured piece and up to eight neighbours).
  static constexpr int CAPACITY = 128;
  struct Change {
    uint8_t piece;  // a Piece
    uint8_t from;   // NO_SQUARE when the piece is put on the board
    uint8_t to;     // NO_SQUARE when the piece is taken off
  };
  void put(Piece piece, Square s) {
    entries[count++] = {uint8_t(piece), uint8_t(NO_SQUARE), uint8_t(s)};
  }
  void remove(Piece piece, Square s) {
    entries[count++] = {uint8_t(piece), uint8_t(s), uint8_t(NO_SQUARE)};
  }
  void move(Piece piece, Square from, Square to) {
    entries[count++] = {uint8_t(piece), uint8_t(from), uint8_t(to)};
  }
  void clear() { count = 0; }

  Change entries[CAPACITY];
  int count = 0;
};

// The changes that turn the pieces of `before` into those of `after` (pockets
// and every other field aside): a square whose piece differs is a removal of
// the old piece and a put of the new one.
PieceChanges changesBetween(const Board& before, const Board& after);

// The extra inputs (eval/nnue_format.h) of input set `set` active for
// perspective `perspective` of the board, written to `out`; their number.
constexpr int MAX_EXTRA_INPUTS = MAX_INPUTS - INPUTS;
int extraFeatures(InputSet set, const Board& board, Color perspective, int* out);

// The arithmetic paths. BEST is the widest this build has; a path the build
// lacks (compiled without its instructions) runs as SCALAR. All give the same
// integers; the choice exists for tests and benchmarks.
enum class Path { BEST, SCALAR, AVX2, AVX512 };
// Whether this build has the path's instructions (SCALAR and BEST always).
bool pathAvailable(Path path);
const char* pathName(Path path);

// A network: its weights and the text of its file's header. A network that
// has not loaded a file has all weights zero and evaluates every position as 0.
class Network {
 public:
  Network();
  Network(const Network& other);
  Network& operator=(const Network& other);

  // Reads a network file from memory or from a path. On success the network
  // holds it and the result is empty; otherwise the result is a one-line
  // reason and the network is unchanged.
  std::string load(const void* data, size_t size);
  std::string loadFile(const std::string& path);

  // The header text of the loaded file ("key=value" lines), empty before the first load.
  const std::string& headerText() const { return header_; }
  // The value of a key of the header, or an empty text when the header has none.
  std::string headerValue(const std::string& key) const;
  const Weights& weights() const { return *weights_; }

  // Whether the network's inputs are mirrored left to right by the king's wing.
  bool mirrors() const { return mirrors_; }
  // The network's inputs: the pieces alone or with the pockets' or the checks' extras.
  InputSet inputSet() const { return inputSet_; }
  // Whether perspective `side` of the board sees it mirrored.
  bool mirroredFor(const Board& board, Color side) const;
  // Whether a change of one piece (from or to NO_SQUARE for a piece taken off
  // or put) may change how a perspective is mirrored: a king across the d/e
  // line, or a king put or taken off. Such changes cannot be applied
  // incrementally; the accumulator is made afresh from the Board.
  bool changesMirroring(Piece piece, Square from, Square to) const {
    return mirrors_ && kindOf(piece) == KING &&
           (from == NO_SQUARE || to == NO_SQUARE || (fileOf(from) >= 4) != (fileOf(to) >= 4));
  }
  // Whether any of `count` changes (anything with piece, from and to) does.
  template <class Change>
  bool changesMirroring(const Change* changes, int count) const {
    if (!mirrors_) return false;
    for (int i = 0; i < count; ++i)
      if (changesMirroring(Piece(changes[i].piece), Square(changes[i].from), Square(changes[i].to)))
        return true;
    return false;
  }
  bool changesMirroring(const PieceChanges& changes) const {
    return changesMirroring(changes.entries, changes.count);
  }

  // The accumulator of the Board's pieces, computed from scratch.
  void refresh(const Board& board, Accumulator& acc, Path path = Path::BEST) const;
  // The accumulator of `from` changed by `changes`, written to `to` (which may
  // be `from`). The changes must not change the mirroring (changesMirroring).
  void update(const Accumulator& from, const PieceChanges& changes, Accumulator& to,
              Path path = Path::BEST) const;
  // Single changes in place, for both perspectives (none that changes the mirroring).
  void addPiece(Accumulator& acc, Piece piece, Square s) const;
  void removePiece(Accumulator& acc, Piece piece, Square s) const;
  void movePiece(Accumulator& acc, Piece piece, Square from, Square to) const;
  // The accumulator of `after` from that of `before`, the Board one move (or
  // any number of moves) earlier; a perspective whose mirroring differs is
  // made afresh.
  void applyMove(Accumulator& acc, const Board& before, const Board& after) const;

  // The evaluation in centipawns from the side to move's view, of the
  // accumulator alone (the piece inputs; a network with extra inputs sees
  // them all inactive).
  int evaluate(const Accumulator& acc, Color sideToMove, Path path = Path::BEST) const;
  // The evaluation of the board whose pieces' accumulator is `acc`: the rows
  // of the extra inputs active on the board (pockets, checks given) are added
  // to a copy of it first (for each count one row: the sum of its first n
  // rows, made when the file is loaded). The sum is formed in 32 bits and saturated to int16
  // (the activation clamps to 0 .. QA, so the saturation changes nothing), so
  // that no count of extras can wrap. Equal to the other form for a network
  // of the pieces alone.
  int evaluate(const Accumulator& acc, const Board& board, Path path = Path::BEST) const;
  // The accumulator with the board's active extra inputs added (the copy the
  // evaluation scores); `acc` itself when the network has no extras.
  void addExtras(const Accumulator& acc, const Board& board, Accumulator& out) const;

 private:
  void update(const Accumulator& from, const PieceChanges& changes, Accumulator& to, Path path,
              bool fromBias) const;
  // Perspective `side` of the accumulator made afresh from the board.
  void refreshSide(const Board& board, Accumulator& acc, Color side, Path path) const;

  std::unique_ptr<Weights> weights_;
  std::string header_;
  // Whether every output weight w has |QA * w| within int16, so that the
  // vector paths may form clamp * w in 16 bits (otherwise they run as SCALAR).
  bool narrowOutput_ = true;
  bool mirrors_ = false;
  InputSet inputSet_ = InputSet::PIECES;
  // For each run of extras ("at least 1 .. n" of one count), the sums of its
  // first 1 .. n rows in 32 bits, run by run: [run][count - 1][HIDDEN].
  std::vector<int32_t> runSums_;
  // The same in 16 bits where the sums of all runs together fit them, lane by
  // lane (else empty): the extras are then summed in 16 bits and saturated
  // onto the accumulator once.
  std::vector<int16_t> narrowRunSums_;
};

// The chess network built into the executable, loaded on first use.
const Network& builtinNetwork();
// The bytes of the built-in chess network file.
const unsigned char* builtinNetworkData();
size_t builtinNetworkSize();

// A network file built into the executable and the rule set it plays (by the
// rule set's name).
struct EmbeddedNetwork {
  const char* ruleSet;
  const unsigned char* data;
  size_t size;
};
const EmbeddedNetwork* builtinNetworkFiles(size_t& count);
// The network built into the executable for a rule set, or null where none
// has been (Chess960 plays by the chess network).
const Network* builtinNetwork(Variant ruleSet);

// The rule set a network file was trained for: the one that gave most of the
// positions of its data (the header's "rule_set" counts), chess where the
// header names none; -1 where it names no rule set this program knows.
int trainedRuleSet(const Network& network);

}  // namespace tarvolen::nnue
