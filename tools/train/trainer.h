// The network trainer's parts: training data as sparse feature lists, the
// float network 768 (+ the extras of pockets or checks) -> 256 (x2
// perspectives, SCReLU) -> 1 (its piece inputs mirrored left to right by the
// king's wing, or not), its multithreaded
// training with Adam, checkpoints, and the quantised network file.
//
// Loss: the mean over positions of (sigmoid(out_cp / K) - target)^2, where
// out_cp is the network's score in centipawns (its output times SCALE) and
//   target = lambda * result + (1 - lambda) * sigmoid(score_cp / K),
// result being 0, 0.5 or 1 from the side to move's view and score_cp the
// search score. K = 200 by default, the engine's own scale: on chess
// self-play at 5,000 nodes a move the hand-written evaluation predicts the
// games best as sigmoid(cp / 200) (held-out loss 0.0196 against 0.0269 at
// K = 400), and a network trained with K = 200 gives a material edge about the
// centipawns the hand-written evaluation gives it.
// lambda = 0.5 by default (half the game's result, half the search's score).
//
// Threads: every batch is split among the threads; each accumulates the
// gradient of its part into buffers of its own (the first layer's rows only
// for the features its positions hold), then the threads reduce the buffers
// and apply Adam (AdamW with --weight-decay), each to its own slice of the weights. The learning rate
// falls along a cosine from --lr to --lr * --lr-end over the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/types.h"
#include "eval/nnue_format.h"

namespace tarvolen {
class Board;
}

namespace tarvolen::train {

// The network's sizes, scales and file identity are the engine's own, so that a
// file the trainer writes is one the engine loads.
using nnue::ARCHITECTURE;
using nnue::HIDDEN;
using nnue::INPUTS;
using nnue::QA;
using nnue::QB;
using nnue::SCALE;
constexpr uint32_t NETWORK_FORMAT_VERSION = nnue::FORMAT_VERSION;
// Output weights stay within what the integer evaluation's int16 product holds.
constexpr float OUTPUT_WEIGHT_LIMIT = 127.0f / QB;
constexpr float FEATURE_WEIGHT_LIMIT = 32767.0f / QA;

using nnue::featureIndex;
using nnue::InputSet;
// The same piece's input seen by the other perspective.
constexpr int otherPerspective(int index) { return (index >= 384 ? index - 384 : index + 384) ^ 56; }
// The same input (a piece's or an extra) seen by the other perspective.
constexpr int otherPerspective(int index, InputSet set) { return nnue::otherPerspectiveOf(index, set); }
// The input set of a name ("pieces", "pockets", "checks"); false for another name.
bool inputSetNamed(const std::string& name, InputSet& set);

// Positions as lists of White's-perspective features (the pieces', then the
// active extras' of the input set the data was read for).
struct DataSet {
  std::vector<uint16_t> features;
  std::vector<uint32_t> offsets{0};  // position i holds features[offsets[i] .. offsets[i + 1])
  std::vector<uint8_t> blackToMove;
  std::vector<int16_t> scores;   // centipawns, side to move's view
  std::vector<uint8_t> results;  // 0 loss, 1 draw, 2 win, side to move's view
  // Bit 0: White's perspective would be mirrored by its king's wing; bit 1:
  // Black's (used by a network with the mirror).
  std::vector<uint8_t> mirrors;
  size_t size() const { return blackToMove.size(); }
  void add(const std::vector<int>& whiteFeatures, bool blackMoves, int score, int result, int mirrorBits = 0);
  void append(const DataSet& other, size_t index);
};

// The pieces of a board as White's-perspective features, and the extra
// inputs of `set` active on it (pockets, checks given).
std::vector<int> boardFeatures(const Board& board, InputSet set = InputSet::PIECES);
// The board's mirror bits (DataSet::mirrors).
int boardMirrors(const Board& board);

// Reads files of training records (64 bytes each) into the data set. Returns an
// empty text, or why a file is refused (missing, not a whole number of records,
// a record out of range: its number and reason); then the data set is unchanged.
// ruleSets[v] counts the positions of rule set v read. Each position has the
// extra inputs of `set` formed from the record's pockets or check counters.
std::string readRecordFile(const std::string& path, DataSet& data, std::vector<size_t>& ruleSets,
                           InputSet set = InputSet::PIECES);

// Converts a text data file (lines FEN;score;result, White's view, "# variant
// NAME" naming the rule set) to training records appended to out. Returns an
// empty text or why the file cannot be read; lines that are not records are
// counted in `refused` and the first reason kept in `firstRefusal`; the file's
// comment lines (how the data was made) are added to `comments`.
std::string convertTextFile(const std::string& path, const std::string& out, size_t& written, size_t& refused,
                            std::string& firstRefusal, std::string& comments);

// Every weight in one array: feature weights [768][256] (row of input 0
// first), feature bias [256], output weights [512] (side to move's half
// first), output bias, and then the extra inputs' rows [extras][256] (none in
// a network of the pieces alone, whose layout, and checkpoint, is as it was
// before the extras).
constexpr size_t W1_AT = 0, B1_AT = size_t(INPUTS) * HIDDEN, W2_AT = B1_AT + HIDDEN, B2_AT = W2_AT + 2 * HIDDEN;
constexpr size_t PARAMETERS = B2_AT + 1;
constexpr size_t EXTRA_AT = PARAMETERS;
constexpr size_t parametersOf(InputSet set) { return PARAMETERS + size_t(nnue::EXTRA_INPUTS[int(set)]) * HIDDEN; }
// Where the first-layer row of an input starts in the array.
constexpr size_t rowAt(int input) {
  return input < INPUTS ? W1_AT + size_t(input) * HIDDEN : EXTRA_AT + size_t(input - INPUTS) * HIDDEN;
}

struct Network {
  std::vector<float> params = std::vector<float>(PARAMETERS);
  // Inputs mirrored by the king's wing (the file's ARCHITECTURE_MIRRORED).
  bool mirrored = false;
  // The input set; setInputs sizes the array to it (new rows zero).
  InputSet inputs = InputSet::PIECES;
  void setInputs(InputSet set) {
    inputs = set;
    params.resize(parametersOf(set), 0.0f);
  }
  const char* architecture() const { return nnue::ARCHITECTURES[int(inputs)][mirrored ? 1 : 0]; }
  float* w1() { return params.data() + W1_AT; }
  float* b1() { return params.data() + B1_AT; }
  float* w2() { return params.data() + W2_AT; }
  const float* w1() const { return params.data() + W1_AT; }
  const float* b1() const { return params.data() + B1_AT; }
  const float* w2() const { return params.data() + W2_AT; }
  float b2() const { return params[B2_AT]; }
  void randomise(uint64_t seed);
  // The network's output (times SCALE gives centipawns, side to move's view);
  // the position's mirror bits count only in a mirrored network.
  float forward(const uint16_t* features, int count, bool blackToMove, int mirrorBits = 0) const;
};

struct TrainOptions {
  int threads = 1;
  int passes = 10;
  int batch = 16384;
  float lr = 0.001f;
  float lrEnd = 0.05f;  // the last batch's rate, as a fraction of lr
  float lambda = 0.5f;
  float k = 200.0f;
  float weightDecay = 0.0f;  // AdamW's decoupled decay, per unit of learning rate
  uint64_t seed = 1;
  int holdoutEvery = 20;  // blocks of 256 positions; every N-th block is held out
  std::string checkpoint;  // written after every pass when not empty
  bool quiet = false;
};

struct AdamState {
  std::vector<float> m, v;
  int64_t step = 0;
};

struct PassReport {
  int pass;
  double trainLoss, validationLoss, seconds, positionsPerSecond;
};

class Trainer {
 public:
  Trainer(const TrainOptions& options, Network& network);
  // Trains from pass `firstPass` (0, or a checkpoint's) to options.passes, or
  // only to `lastPass` when it is smaller (the schedule stays that of the whole run).
  std::vector<PassReport> run(const DataSet& train, const DataSet& validation, int firstPass = 0, int lastPass = -1);
  // Mean loss over a data set, with the current weights.
  double loss(const DataSet& data) const;
  float target(int score, int result) const;
  AdamState adam;
  int passesDone = 0;

 private:
  const TrainOptions options;
  Network& net;
};

// Splits data into training and held-out positions (every holdoutEvery-th block of 256).
void splitHoldout(const DataSet& all, int holdoutEvery, DataSet& train, DataSet& validation);

// Float state: the network, Adam's moments and the passes done. A checkpoint
// loads into a network of its own input set; with `widen`, a checkpoint of
// the pieces alone loads into a network with extras too, their rows (and
// moments) zero, so that it starts as the network it was.
std::string saveCheckpoint(const std::string& path, const Network& net, const Trainer& trainer);
std::string loadCheckpoint(const std::string& path, Network& net, Trainer& trainer, bool widen = false);

// The quantised network file (the inputs and rows of the network's input
// set); `header` holds "key=value" lines.
std::string writeNetwork(const std::string& path, const Network& net, const std::string& header);

struct QuantisedNetwork {
  std::vector<int16_t> w1, b1, w2;
  int32_t b2 = 0;
  std::string header;
  bool mirrored = false;
  InputSet inputs = InputSet::PIECES;
  // The integer evaluation in centipawns, side to move's view (in 32 bits
  // throughout, as the engine forms the extras' sum).
  int evaluate(const uint16_t* features, int count, bool blackToMove, int mirrorBits = 0) const;
};
// Reads a network file; an empty text, or why the file is refused.
std::string readNetwork(const std::string& path, QuantisedNetwork& out);

// Synthetic positions for the benchmark and the tests: `count` pieces on
// distinct random squares with random kinds and colours.
DataSet syntheticData(size_t positions, int minPieces, int maxPieces, uint64_t seed);

}  // namespace tarvolen::train
