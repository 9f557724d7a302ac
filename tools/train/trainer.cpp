/*
 * Reads positions into flat arrays of active inputs, trains a two-perspective network on them with
 * AdamW over several threads, and saves the result as a float checkpoint or an integer network
 * file. Text is first packed into records, and records become a DataSet whose offsets mark where
 * each position's features begin and end. For a batch the threads compute gradients against fixed
 * weights, meet at a barrier, update disjoint slices of the weights and meet again. The float and
 * the integer evaluation share the row mapping, so both must change together. Functions that can
 * fail with files return an error text, empty on success.
 */
#include "trainer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

#include "board/bitboard.h"
#include "eval/nnue.h"
#include "position/board.h"
#include "position/training_record.h"

namespace tarvolen::train {

namespace {

// Maps a score divided by its scale to an expected result between 0 and 1: 0 gives 0.5, 1 gives
// about 0.73.
inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Threads meet here between the phases of a batch.
class Barrier {
 public:
  // `count` must be the exact number of threads that call wait(); with fewer callers they would
  // sleep for good.
  explicit Barrier(int count) : count_(count) {}
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The round this thread belongs to, read under the lock. Waiting for the number to change
    // covers spurious wake-ups, and also a fast thread that enters the next round before the
    // sleepers of this one have woken.
    const uint64_t generation = generation_;
    if (++waiting_ == count_) {
      // Reset before the others are woken, so that the barrier is ready for its next round at
      // once.
      waiting_ = 0;
      ++generation_;
      changed_.notify_all();
    } else {
      changed_.wait(lock, [&] { return generation_ != generation; });
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_, waiting_ = 0;
  uint64_t generation_ = 0;
};

// The inputs of a White's-perspective feature in each perspective: a mirrored
// perspective sees a piece's square with its file flipped (the low three bits
// of the index); the extras never mirror.
inline int whiteRow(int feature, int mirrorBits) {
  // Bit 0 of mirrorBits is White's perspective. XOR with 7 reverses the file and keeps the rank:
  // file 4 becomes 3, file 7 becomes 0.
  return feature < INPUTS ? feature ^ (mirrorBits & 1) * 7 : feature;
}
inline int blackRow(int feature, int mirrorBits, InputSet set) {
  // Bit 1 is Black's perspective. The feature is first translated into Black's view and then
  // mirrored, independently of White's bit.
  return feature < INPUTS ? otherPerspective(feature) ^ (mirrorBits >> 1 & 1) * 7 : otherPerspective(feature, set);
}

// The two perspectives' accumulators of a position (`params` the whole array).
inline void accumulate(const float* __restrict params, InputSet set, const uint16_t* features, int count,
                       int mirrorBits, float* __restrict white, float* __restrict black) {
  // Both perspectives start from the same biases and add rows of the same weight matrix; they
  // differ in which row a feature selects.
  std::memcpy(white, params + B1_AT, HIDDEN * sizeof(float));
  std::memcpy(black, params + B1_AT, HIDDEN * sizeof(float));
  for (int n = 0; n < count; ++n) {
    const float* __restrict rowW = params + rowAt(whiteRow(features[n], mirrorBits));
    const float* __restrict rowB = params + rowAt(blackRow(features[n], mirrorBits, set));
    for (int i = 0; i < HIDDEN; ++i) white[i] += rowW[i];
    for (int i = 0; i < HIDDEN; ++i) black[i] += rowB[i];
  }
}

// The squared clipped activation: below 0 gives 0, 0.5 gives 0.25, above 1 gives 1.
inline float screlu(float a) {
  const float c = std::min(std::max(a, 0.0f), 1.0f);
  return c * c;
}

// The first HIDDEN output weights belong to the side to move and the second HIDDEN to the
// opponent, so callers choose the order of the accumulators and no sign is flipped. HIDDEN has to
// be a multiple of the 16 lanes.
inline float outputOf(const float* __restrict w2, float b2, const float* __restrict mover,
                      const float* __restrict other) {
  // Sixteen running sums, one per vector lane, so that the loop vectorises
  // without reordering any one sum.
  constexpr int LANES = 16;
  float lanes[LANES] = {};
  for (int i = 0; i < HIDDEN; i += LANES)
    for (int j = 0; j < LANES; ++j)
      lanes[j] += screlu(mover[i + j]) * w2[i + j] + screlu(other[i + j]) * w2[HIDDEN + i + j];
  float sum = 0;
  for (float lane : lanes) sum += lane;
  return sum + b2;
}

// Binary mode and one read of the whole file; `bytes` is left alone when the file cannot be
// opened.
bool readWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return true;
}

// Hashes the first `length` bytes, so that a reader can check a file up to the checksum stored at
// its end. The cast to uint8_t keeps bytes above 127 from being sign-extended.
uint32_t fnv1a(const std::string& bytes, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ uint8_t(bytes[i])) * 16777619u;
  return hash;
}

// Lowest byte first, whatever the machine's own order; u32At() reads it back.
void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
// A negative value is stored in two's complement: -2 becomes the bytes FE FF, which i16At() turns
// back into -2.
void putI16(std::string& out, int v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
// Does not check the length: the caller must have made sure that four bytes exist from `at`.
uint32_t u32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + i]);
  return v;
}
int16_t i16At(const std::string& bytes, size_t at) {
  return int16_t(uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)));
}

// Rounds v * factor to the nearest integer and clips it symmetrically. With factor 64 and limit
// 127, 0.3 gives 19 (from 19.2) and 2.5 gives 127 (from 160).
int quantise(float v, float factor, int limit) {
  return int(std::clamp<long>(std::lround(double(v) * factor), -long(limit), long(limit)));
}

}  // namespace

// ---------------------------------------------------------------- data

void DataSet::add(const std::vector<int>& whiteFeatures, bool blackMoves, int score, int result, int mirrorBits) {
  // The arrays run in parallel, one entry per position, except features and offsets: position i
  // owns the features from offsets[i] up to offsets[i + 1]. That needs a leading 0 in offsets,
  // which makes it one entry longer than the others.
  mirrors.push_back(uint8_t(mirrorBits));
  for (int f : whiteFeatures) features.push_back(uint16_t(f));
  // Pushed after the features, so it is this position's end and the next one's beginning.
  offsets.push_back(uint32_t(features.size()));
  blackToMove.push_back(blackMoves);
  // Stored in 16 bits; clamped first because a plain conversion of a larger score would wrap
  // around and could change its sign.
  scores.push_back(int16_t(std::clamp(score, -32768, 32767)));
  results.push_back(uint8_t(result));
}

void DataSet::append(const DataSet& other, size_t i) {
  // The offsets of `other` count within its own features, so they pick the range to copy, while
  // the new offset is taken from this set's size.
  features.insert(features.end(), other.features.begin() + other.offsets[i],
                  other.features.begin() + other.offsets[i + 1]);
  offsets.push_back(uint32_t(features.size()));
  blackToMove.push_back(other.blackToMove[i]);
  mirrors.push_back(other.mirrors[i]);
  scores.push_back(other.scores[i]);
  results.push_back(other.results[i]);
}

// The position in INPUT_SET_NAMES is the enum's value. `set` stays as it was when the name is
// unknown.
bool inputSetNamed(const std::string& name, InputSet& set) {
  for (int i = 0; i < nnue::INPUT_SETS; ++i)
    if (name == nnue::INPUT_SET_NAMES[i]) {
      set = InputSet(i);
      return true;
    }
  return false;
}

// The same features that readRecordFile() derives from a record, here from a Board: one per piece,
// from White's perspective, then the extras of the input set. A difference between the two would
// have a network evaluated on other inputs than it was trained on.
std::vector<int> boardFeatures(const Board& board, InputSet set) {
  std::vector<int> out;
  for (Bitboard rest = board.occupied(); rest;) {
    const Square s = popLowest(rest);
    const Piece p = board.pieceAt[s];
    out.push_back(featureIndex(WHITE, colorOf(p), kindOf(p), s));
  }
  int extras[nnue::MAX_EXTRA_INPUTS];
  const int count = nnue::extraFeatures(set, board, WHITE, extras);
  out.insert(out.end(), extras, extras + count);
  return out;
}

// Bit 0 for White's perspective and bit 1 for Black's, each decided by that side's own king;
// whiteRow() and blackRow() read them in this order.
int boardMirrors(const Board& board) {
  return (nnue::mirroredFor(board.pieces(WHITE, KING)) ? 1 : 0) | (nnue::mirroredFor(board.pieces(BLACK, KING)) ? 2 : 0);
}

// Adds a file's positions to `data` and its counts to `ruleSets`. Everything is collected in a
// local set first, so a bad record or a total that is too large leaves both untouched.
std::string readRecordFile(const std::string& path, DataSet& data, std::vector<size_t>& ruleSets, InputSet set) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return path + ": cannot be read";
  // Records have a fixed size and no header, so a remainder is the one sign of a cut file that the
  // length can give.
  if (bytes.size() % TRAINING_RECORD_SIZE != 0)
    return path + ": " + std::to_string(bytes.size()) + " bytes is not a whole number of " +
           std::to_string(TRAINING_RECORD_SIZE) + "-byte records (truncated?)";
  const size_t count = bytes.size() / TRAINING_RECORD_SIZE;
  DataSet read;
  std::vector<size_t> seen(VARIANT_COUNT);
  read.features.reserve(count * 32);
  std::vector<int> features;
  for (size_t n = 0; n < count; ++n) {
    TrainingRecord record;
    std::memcpy(record.bytes.data(), bytes.data() + n * TRAINING_RECORD_SIZE, TRAINING_RECORD_SIZE);
    if (std::string why = recordError(record); !why.empty())
      return path + ": record " + std::to_string(n) + ": " + why;
    features.clear();
    Bitboard kings[2] = {0, 0};
    int index = 0;
    // The record lists its pieces in the order of the occupied squares from the lowest, so `index`
    // must advance with each square taken from the bitboard.
    for (Bitboard rest = record.occupancy(); rest; ++index) {
      const Square s = popLowest(rest);
      const int code = record.pieceCode(index);
      features.push_back(featureIndex(WHITE, colorOf(code), kindOf(code), s));
      if (kindOf(code) == KING) kings[colorOf(code)] |= squareBit[s];
    }
    // The extras from the record's pockets (bytes 13-22) or checks given
    // (bits 12-15 of the word at 4); both are zero in the rule sets without them.
    if (set == InputSet::POCKETS) {
      for (int c = 0; c < 2; ++c)
        for (int kind = PAWN; kind <= QUEEN; ++kind) {
          // One feature for each piece held up to the cap, not one for the count: holding 3 sets
          // the steps 1, 2 and 3. The counts lie in two groups of five bytes, so the second
          // colour's begin at 13 + 5 = 18.
          const int held = std::min<int>(record.bytes[13 + c * 5 + kind - PAWN], nnue::POCKET_STEPS);
          for (int k = 1; k <= held; ++k) features.push_back(nnue::pocketFeature(WHITE, c, kind, k));
        }
    } else if (set == InputSet::CHECKS) {
      const unsigned word = unsigned(record.bytes[4]) | unsigned(record.bytes[5]) << 8;
      for (int c = 0; c < 2; ++c) {
        // Two bits per colour, 12-13 for the first and 14-15 for the second. As with the pockets,
        // 2 checks set both step 1 and step 2.
        const int given = std::min<int>((word >> (12 + 2 * c)) & 3, nnue::CHECK_STEPS);
        for (int k = 1; k <= given; ++k) features.push_back(nnue::checkFeature(WHITE, c, k));
      }
    }
    const int mirrorBits = (nnue::mirroredFor(kings[WHITE]) ? 1 : 0) | (nnue::mirroredFor(kings[BLACK]) ? 2 : 0);
    read.add(features, record.sideToMove() == BLACK, record.score(), record.result(), mirrorBits);
    ++seen[record.ruleSet()];
  }
  // The offsets are 32 bits wide, so the number of features over all files has to fit; tested
  // before `data` is changed.
  if (data.features.size() + read.features.size() > UINT32_MAX)
    return path + ": more pieces in all than the trainer indexes (about 150 million positions)";
  data.features.insert(data.features.end(), read.features.begin(), read.features.end());
  // Offsets in `read` begin at 0 and are shifted by what `data` already holds: with a base of 100,
  // a local end of 32 becomes 132. The loop starts at 1 because the local 0 is the base itself,
  // which is already there.
  const uint32_t base = data.offsets.back();
  for (size_t i = 1; i < read.offsets.size(); ++i) data.offsets.push_back(base + read.offsets[i]);
  data.blackToMove.insert(data.blackToMove.end(), read.blackToMove.begin(), read.blackToMove.end());
  data.mirrors.insert(data.mirrors.end(), read.mirrors.begin(), read.mirrors.end());
  data.scores.insert(data.scores.end(), read.scores.begin(), read.scores.end());
  data.results.insert(data.results.end(), read.results.begin(), read.results.end());
  // Lets a caller pass an empty vector; counts from earlier files are kept by the resize.
  ruleSets.resize(VARIANT_COUNT);
  for (int v = 0; v < VARIANT_COUNT; ++v) ruleSets[v] += seen[v];
  return "";
}

// Appends one record for each accepted line of FEN;score;result. A bad line is counted in
// `refused` and skipped, while an unreadable file, an unknown rule set or a failed write ends the
// conversion with an error text.
std::string convertTextFile(const std::string& path, const std::string& out, size_t& written, size_t& refused,
                            std::string& firstRefusal, std::string& comments) {
  const bool gzipped = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
  // A stream from popen must be closed with pclose and one from fopen with fclose, so each way out
  // below tests `gzipped` again.
  FILE* in = gzipped ? popen(("gzip -dc '" + path + "'").c_str(), "r") : std::fopen(path.c_str(), "r");
  if (!in) return path + ": cannot be read";
  std::ofstream output(out, std::ios::binary | std::ios::app);
  if (!output) {
    gzipped ? pclose(in) : std::fclose(in);
    return out + ": cannot be written";
  }
  int variant = CHESS;
  std::string line;
  size_t lineNumber = 0;
  char buffer[4096];
  // Keeps the reason for the first refusal alone, with its line number, and counts the rest.
  auto refuse = [&](const std::string& why) {
    if (refused++ == 0) firstRefusal = path + ":" + std::to_string(lineNumber) + ": " + why;
  };
  while (std::fgets(buffer, sizeof buffer, in)) {
    line = buffer;
    ++lineNumber;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      comments += line + "\n";
      // A line "# variant NAME" sets the rule set for the lines after it, until the next such
      // line; before the first one it is chess. Other comment lines are merely collected.
      const std::string tag = "# variant ";
      if (line.compare(0, tag.size(), tag) == 0) {
        const std::string name = line.substr(tag.size());
        variant = -1;
        for (int v = 0; v < VARIANT_COUNT; ++v)
          if (name == variantNames[v]) variant = v;
        if (variant < 0) {
          gzipped ? pclose(in) : std::fclose(in);
          return path + ":" + std::to_string(lineNumber) + ": unknown rule set " + name;
        }
      }
      continue;
    }
    // Exactly two semicolons are wanted. If the first is missing, the second search starts at npos
    // and finds nothing, where npos + 1 would wrap to 0.
    const size_t first = line.find(';'), second = line.find(';', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos || line.find(';', second + 1) != std::string::npos) {
      refuse("not FEN;score;result");
      continue;
    }
    const std::string fen = line.substr(0, first), scoreText = line.substr(first + 1, second - first - 1),
                      resultText = line.substr(second + 1);
    char* end = nullptr;
    const long score = std::strtol(scoreText.c_str(), &end, 10);
    // *end is non-zero when something follows the number, so "12.5" and "30cp" are refused. The
    // bounds are those of a 16-bit score.
    if (scoreText.empty() || *end || score < -32768 || score > 32767) {
      refuse("score " + scoreText + " is not a whole number of centipawns");
      continue;
    }
    // Results are held in half points: win 2, draw 1, loss 0. The spelling must match exactly, so
    // "1.0" is refused.
    const int whiteResult = resultText == "1" ? 2 : resultText == "0.5" ? 1 : resultText == "0" ? 0 : -1;
    if (whiteResult < 0) {
      refuse("result " + resultText + " is not 0, 0.5 or 1");
      continue;
    }
    if (std::string why = fenError(fen, false, variant); !why.empty()) {
      refuse(why);
      continue;
    }
    Board board;
    UndoRecord undo;
    board.setFromFen(fen, false, variant, &undo);
    const bool black = board.toMove == BLACK;
    TrainingRecord record;
    // The text has White's view and the record the mover's. With Black to move, a score of 50 and
    // a result of 1 become -50 and 0; a draw stays 1, since 2 - 1 = 1.
    if (std::string why = pack(board, black ? -int(score) : int(score), black ? 2 - whiteResult : whiteResult, record);
        !why.empty()) {
      refuse(why);
      continue;
    }
    output.write(reinterpret_cast<const char*>(record.bytes.data()), TRAINING_RECORD_SIZE);
    ++written;
  }
  gzipped ? pclose(in) : std::fclose(in);
  if (!output) return out + ": write failed";
  return "";
}

// Whole blocks of 256 neighbouring positions go to one side, the last block of each group of
// holdoutEvery being held out. With 20, block 19 is the first, positions 4864 to 5119. With 0
// nothing is held out, and the test of > 0 also keeps the modulo from dividing by zero.
void splitHoldout(const DataSet& all, int holdoutEvery, DataSet& train, DataSet& validation) {
  for (size_t i = 0; i < all.size(); ++i) {
    if (holdoutEvery > 0 && (i / 256) % size_t(holdoutEvery) == size_t(holdoutEvery - 1))
      validation.append(all, i);
    else
      train.append(all, i);
  }
}

// Random pieces on distinct squares, good for measuring speed but not legal chess: a side may have
// no king or several. maxPieces must not be below minPieces nor above 64, or the loop that looks
// for free squares would not end.
DataSet syntheticData(size_t positions, int minPieces, int maxPieces, uint64_t seed) {
  std::mt19937_64 rng(seed);
  DataSet data;
  std::vector<int> features;
  for (size_t n = 0; n < positions; ++n) {
    const int count = minPieces + int(rng() % uint64_t(maxPieces - minPieces + 1));
    Bitboard used = 0;
    features.clear();
    while (int(features.size()) < count) {
      const Square s = int(rng() % 64);
      // A square already taken is drawn again, so the position ends up with exactly `count`
      // pieces.
      if (used & squareBit[s]) continue;
      used |= squareBit[s];
      features.push_back(featureIndex(WHITE, int(rng() % 2), 1 + int(rng() % 6), s));
    }
    // Scores from -600 to 600 and results from 0 to 2, independent of the pieces.
    data.add(features, rng() % 2, int(rng() % 1201) - 600, int(rng() % 3));
  }
  return data;
}

// ---------------------------------------------------------------- network

void Network::randomise(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> first(-0.1f, 0.1f), second(-0.05f, 0.05f);
  for (size_t i = 0; i < size_t(INPUTS) * HIDDEN; ++i) params[W1_AT + i] = first(rng);
  // A small positive bias starts the accumulators around 0.1, inside the range from 0 to 1 where
  // the activation has a gradient. A unit at or below 0 for every position would not learn.
  for (int i = 0; i < HIDDEN; ++i) params[B1_AT + i] = 0.1f;
  for (int i = 0; i < 2 * HIDDEN; ++i) params[W2_AT + i] = second(rng);
  params[B2_AT] = 0;
  // The extras' rows after the rest, so that the pieces' start is the same for every input set.
  for (size_t i = EXTRA_AT; i < params.size(); ++i) params[i] = first(rng);
}

// One position's output in the network's own unit; multiplying by SCALE gives centipawns. A
// network without mirroring ignores the bits stored with the data.
float Network::forward(const uint16_t* features, int count, bool blackToMove, int mirrorBits) const {
  alignas(64) float white[HIDDEN], black[HIDDEN];
  accumulate(params.data(), inputs, features, count, mirrored ? mirrorBits : 0, white, black);
  return blackToMove ? outputOf(w2(), b2(), black, white) : outputOf(w2(), b2(), white, black);
}

// ---------------------------------------------------------------- training

Trainer::Trainer(const TrainOptions& o, Network& network) : options(o), net(network) {
  // Sized from the network as it is now, so its input set must be chosen before the Trainer is
  // built.
  adam.m.assign(net.params.size(), 0.0f);
  adam.v.assign(net.params.size(), 0.0f);
}

// Blends the game result with the search score, both from the mover's view and between 0 and 1.
// With lambda 0.5 and k 200, a win (2) and a score of 200 give 0.5 * 1 + 0.5 * 0.731 = 0.866.
float Trainer::target(int score, int result) const {
  return options.lambda * (result * 0.5f) + (1 - options.lambda) * sigmoid(float(score) / options.k);
}

// The mean squared error with the weights as they stand, which it does not change; 0 for an empty
// set.
double Trainer::loss(const DataSet& data) const {
  const int threads = std::max(1, options.threads);
  std::vector<double> sums(threads, 0.0);
  std::vector<std::thread> pool;
  const float outputScale = SCALE / options.k;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      double sum = 0;
      // Thread t takes positions t, t + threads, t + 2 * threads and so on, so no position is
      // counted twice and no counter is shared.
      for (size_t i = t; i < data.size(); i += threads) {
        const float out = net.forward(data.features.data() + data.offsets[i],
                                      int(data.offsets[i + 1] - data.offsets[i]), data.blackToMove[i], data.mirrors[i]);
        const float e = sigmoid(out * outputScale) - target(data.scores[i], data.results[i]);
        sum += double(e) * e;
      }
      // Summed in a local and stored once, so the threads do not keep writing to neighbouring
      // elements of `sums`.
      sums[t] = sum;
    });
  for (auto& th : pool) th.join();
  return data.size() ? std::accumulate(sums.begin(), sums.end(), 0.0) / double(data.size()) : 0.0;
}

std::vector<PassReport> Trainer::run(const DataSet& train, const DataSet& validation, int firstPass, int lastPass) {
  std::vector<PassReport> reports;
  const int threads = std::max(1, options.threads);
  const size_t batch = size_t(std::max(1, options.batch));
  // Rounded up, so the last batch may be short: 40000 positions in batches of 16384 make 3
  // batches, the last of 7232.
  const size_t batchesPerPass = (train.size() + batch - 1) / batch;
  // Spans the full schedule even if this call stops at lastPass, so a run done in parts follows
  // the same learning-rate curve.
  const int64_t totalSteps = int64_t(batchesPerPass) * options.passes;
  const size_t parameters = net.params.size();
  // Each thread has a full gradient of its own and needs no locks while adding to it; memory
  // therefore grows with threads times parameters.
  std::vector<std::vector<float>> gradients(threads, std::vector<float>(parameters, 0.0f));
  std::vector<double> lossSums(threads, 0.0);
  // A slice has at most parameters / threads + 1 elements: 10 parameters over 3 threads give
  // slices of 3, 3 and 4.
  std::vector<std::vector<float>> sliceSums(threads, std::vector<float>(parameters / threads + 2));
  std::vector<uint32_t> order(train.size());
  Barrier barrier(threads);
  std::atomic<size_t> nextChunk{0};
  constexpr size_t CHUNK = 64;
  const float outputScale = SCALE / options.k;
  const float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;

  const int endPass = lastPass >= 0 ? std::min(lastPass, options.passes) : options.passes;
  for (int pass = firstPass; pass < endPass; ++pass) {
    std::iota(order.begin(), order.end(), 0u);
    // The order is rebuilt from 0, 1, 2... and shuffled by seed and pass number alone, so a
    // resumed run sees a pass in the same order as an uninterrupted one.
    std::mt19937_64 shuffle(options.seed * 1000003u + uint64_t(pass));
    std::shuffle(order.begin(), order.end(), shuffle);
    const auto start = std::chrono::steady_clock::now();
    std::fill(lossSums.begin(), lossSums.end(), 0.0);

    auto work = [&](int t) {
      float* __restrict grad = gradients[t].data();
      alignas(64) float white[HIDDEN], black[HIDDEN], dMover[HIDDEN], dOther[HIDDEN];
      // The end of slice t is computed like the beginning of slice t + 1, so the slices cover the
      // parameters without gap or overlap.
      const size_t sliceBegin = parameters * t / threads, sliceEnd = parameters * (t + 1) / threads;
      for (size_t b = 0; b < batchesPerPass; ++b) {
        const size_t first = b * batch, last = std::min(train.size(), first + batch);
        // Phase 1: this thread's share of the batch into its own gradient.
        const float* __restrict all = net.params.data();
        // Read anew for each batch, after the second barrier. The weights stay constant for the
        // whole of phase 1.
        const float* __restrict w2 = net.w2();
        const float b2 = net.b2();
        double lossSum = 0;
        // Positions are taken in chunks, so that a thread the system holds
        // back leaves its share to the others.
        for (size_t chunk; (chunk = first + nextChunk.fetch_add(CHUNK, std::memory_order_relaxed)) < last;)
        for (size_t n = chunk; n < std::min(last, chunk + CHUNK); ++n) {
          const uint32_t i = order[n];
          const uint16_t* features = train.features.data() + train.offsets[i];
          const int count = int(train.offsets[i + 1] - train.offsets[i]);
          const bool blackMoves = train.blackToMove[i];
          const int mirrorBits = net.mirrored ? train.mirrors[i] : 0;
          accumulate(all, net.inputs, features, count, mirrorBits, white, black);
          const float* mover = blackMoves ? black : white;
          const float* other = blackMoves ? white : black;
          const float out = outputOf(w2, b2, mover, other);
          const float p = sigmoid(out * outputScale);
          const float e = p - target(train.scores[i], train.results[i]);
          lossSum += double(e) * e;
          // The derivative of e * e by the network's output: 2e from the square, p(1 - p) from the
          // sigmoid and outputScale from the factor inside it.
          const float g = 2 * e * p * (1 - p) * outputScale;
          float* __restrict gw2 = grad + W2_AT;
          float* __restrict gb1 = grad + B1_AT;
          for (int k = 0; k < HIDDEN; ++k) {
            const float cm = std::min(std::max(mover[k], 0.0f), 1.0f);
            const float co = std::min(std::max(other[k], 0.0f), 1.0f);
            gw2[k] += g * cm * cm;
            gw2[HIDDEN + k] += g * co * co;
            // d clamp(a, 0, 1)^2 / da = 2a inside (0, 1), else 0; cm is a clamped there.
            dMover[k] = (mover[k] > 0.0f && mover[k] < 1.0f) ? 2 * g * w2[k] * cm : 0.0f;
            dOther[k] = (other[k] > 0.0f && other[k] < 1.0f) ? 2 * g * w2[HIDDEN + k] * co : 0.0f;
            // The bias is shared by the two perspectives, so it takes the gradient of both.
            gb1[k] += dMover[k] + dOther[k];
          }
          grad[B2_AT] += g;
          // The derivatives were taken by mover and opponent, but the rows are chosen by colour,
          // so they are swapped back when Black is to move.
          const float* __restrict dWhite = blackMoves ? dOther : dMover;
          const float* __restrict dBlack = blackMoves ? dMover : dOther;
          for (int f = 0; f < count; ++f) {
            // The same row mapping as in accumulate(); a gradient added to another row would train
            // a weight that had no part in the output.
            float* __restrict rowW = grad + rowAt(whiteRow(features[f], mirrorBits));
            float* __restrict rowB = grad + rowAt(blackRow(features[f], mirrorBits, net.inputs));
            for (int k = 0; k < HIDDEN; ++k) rowW[k] += dWhite[k];
            for (int k = 0; k < HIDDEN; ++k) rowB[k] += dBlack[k];
          }
        }
        lossSums[t] += lossSum;
        // Phase 2 overwrites the weights and reads every thread's gradient, so no thread may still
        // be in phase 1.
        barrier.wait();
        // One thread resets the counter between the two barriers, when none draws chunks. Without
        // it the next batch would start beyond its end and skip positions.
        if (t == 0) nextChunk.store(0, std::memory_order_relaxed);
        // Phase 2: this thread's slice of the weights, from every thread's gradient.
        const int64_t step = adam.step + int64_t(b) + 1;
        const int64_t globalStep = int64_t(pass) * int64_t(batchesPerPass) + int64_t(b);
        const double progress = totalSteps > 1 ? double(globalStep) / double(totalSteps - 1) : 1.0;
        // A cosine from lr down to lr * lrEnd. With 0.001 and 0.05 it starts at 0.001, is 0.000525
        // halfway and ends at 0.00005.
        const float lr = float(options.lr * (options.lrEnd + (1 - options.lrEnd) * 0.5 * (1 + std::cos(M_PI * progress))));
        const float correction1 = 1.0f - float(std::pow(beta1, double(step)));
        const float correction2 = 1.0f - float(std::pow(beta2, double(step)));
        const float stepSize = lr / correction1;
        // The mean over the positions really in the batch, so a short last batch is not weakened.
        const float invBatch = 1.0f / float(last - first);
        const float decay = 1.0f - lr * options.weightDecay;
        float* __restrict params = net.params.data();
        float* __restrict m = adam.m.data();
        float* __restrict v = adam.v.data();
        const float rootCorrection2 = std::sqrt(correction2);
        // Sum the threads' gradients over the slice, a whole row at a time.
        const size_t sliceLength = sliceEnd - sliceBegin;
        float* __restrict sum = sliceSums[t].data();
        std::memset(sum, 0, sliceLength * sizeof(float));
        for (int u = 0; u < threads; ++u) {
          // Cleared right after it is added, so that each gradient is zero again for the next
          // batch; other threads work on other slices of it.
          float* __restrict g = gradients[u].data() + sliceBegin;
          for (size_t j = 0; j < sliceLength; ++j) sum[j] += g[j];
          std::memset(g, 0, sliceLength * sizeof(float));
        }
        for (size_t j = 0; j < sliceLength; ++j) {
          const float gj = sum[j] * invBatch;
          const size_t at = sliceBegin + j;
          m[at] = beta1 * m[at] + (1 - beta1) * gj;
          v[at] = beta2 * v[at] + (1 - beta2) * gj * gj;
          // AdamW: the decay is applied to the weight itself, apart from the gradient's moments.
          const float w = params[at] * decay - stepSize * m[at] / (std::sqrt(v[at]) / rootCorrection2 + epsilon);
          // The output weights have a limit of their own; everything else, the output bias
          // included, takes the features' limit.
          const float limit = (at >= W2_AT && at < B2_AT) ? OUTPUT_WEIGHT_LIMIT : FEATURE_WEIGHT_LIMIT;
          params[at] = std::clamp(w, -limit, limit);
        }
        // The next batch reads all the weights, so every slice has to be finished first.
        barrier.wait();
      }
    };
    std::vector<std::thread> pool;
    // The calling thread does the work of thread 0, so one thread fewer is started, and with a
    // single thread none is.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto& th : pool) th.join();
    // Advanced before the checkpoint below is written, so that a resumed run goes on with the
    // right step and pass.
    adam.step += int64_t(batchesPerPass);
    passesDone = pass + 1;

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The training loss is gathered during the pass, each batch against the weights it met, while
    // the validation loss uses the weights at the end. The time excludes the validation.
    PassReport report{pass + 1, std::accumulate(lossSums.begin(), lossSums.end(), 0.0) / double(std::max<size_t>(1, train.size())),
                      validation.size() ? loss(validation) : 0.0, seconds, double(train.size()) / seconds};
    reports.push_back(report);
    if (!options.quiet) {
      std::printf("pass %d  train loss %.6f  validation loss %.6f  %.1f s  %.0f positions/s\n", report.pass,
                  report.trainLoss, report.validationLoss, report.seconds, report.positionsPerSecond);
      std::fflush(stdout);
    }
    if (!options.checkpoint.empty()) {
      // A checkpoint that cannot be written is reported, and training goes on.
      if (std::string why = saveCheckpoint(options.checkpoint, net, *this); !why.empty())
        std::fprintf(stderr, "%s\n", why.c_str());
    }
  }
  return reports;
}

// ---------------------------------------------------------------- files

namespace {
constexpr char CHECKPOINT_MAGIC[4] = {'T', 'V', 'C', 'K'};
constexpr uint32_t CHECKPOINT_VERSION = 1;
constexpr char NETWORK_MAGIC[4] = {'T', 'V', 'N', 'N'};
}  // namespace

// Layout: 4 bytes of magic, version and parameter count (8), step and passes done (16), then the
// weights and the two moments as floats. It is written under another name and renamed, so an
// interrupted write leaves the previous checkpoint in place.
std::string saveCheckpoint(const std::string& path, const Network& net, const Trainer& trainer) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return path + ": cannot be written";
    out.write(CHECKPOINT_MAGIC, 4);
    const uint32_t header[2] = {CHECKPOINT_VERSION, uint32_t(net.params.size())};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    const int64_t counters[2] = {trainer.adam.step, trainer.passesDone};
    out.write(reinterpret_cast<const char*>(counters), sizeof counters);
    for (const std::vector<float>* block : {&net.params, &trainer.adam.m, &trainer.adam.v})
      out.write(reinterpret_cast<const char*>(block->data()), std::streamsize(block->size() * sizeof(float)));
    if (!out) return path + ": write failed";
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return path + ": cannot be written";
  return "";
}

// Fills the network and the trainer together, or neither when it returns an error. With `widen`, a
// checkpoint of the pieces alone is accepted for a network with extra inputs.
std::string loadCheckpoint(const std::string& path, Network& net, Trainer& trainer, bool widen) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return path + ": cannot be read";
  // At least 12 bytes, so that the version at 4 and the count at 8 can be read.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), CHECKPOINT_MAGIC, 4) != 0) return path + ": not a checkpoint";
  // The checkpoint's own count: the run's, or (widening) the pieces' alone.
  const size_t stored = u32At(bytes, 8), wanted = parametersOf(net.inputs);
  if (u32At(bytes, 4) != CHECKPOINT_VERSION || (stored != wanted && !(widen && stored == PARAMETERS)))
    return path + ": a checkpoint of another version or architecture (or input set)";
  // 28 bytes before the floats and then three blocks: a count of 1000 makes 28 + 12000 = 12028.
  // The exact match is what allows the copies below to go without checks.
  const size_t expected = 4 + 8 + 16 + 3 * stored * sizeof(float);
  if (bytes.size() != expected) return path + ": wrong size for a checkpoint";
  int64_t counters[2];
  std::memcpy(counters, bytes.data() + 12, sizeof counters);
  size_t at = 28;
  Network loaded;
  loaded.setInputs(net.inputs);
  AdamState state;
  // Sized for the run's network but filled from the stored count, so when widening the moments of
  // the extra inputs remain zero.
  state.m.assign(wanted, 0.0f);
  state.v.assign(wanted, 0.0f);
  for (std::vector<float>* block : {&loaded.params, &state.m, &state.v}) {
    std::memcpy(block->data(), bytes.data() + at, stored * sizeof(float));
    at += stored * sizeof(float);
  }
  state.step = counters[0];
  loaded.mirrored = net.mirrored;  // the layout is the run's option, not the checkpoint's
  // Assigned once everything has been read. The caller's object is overwritten, not replaced, so a
  // Trainer built on it sees the new weights.
  net = loaded;
  trainer.adam = state;
  trainer.passesDone = int(counters[1]);
  return "";
}

// Rounds the weights to integers and writes header, layer sizes, weights and checksum in the order
// readNetwork() expects.
std::string writeNetwork(const std::string& path, const Network& net, const std::string& header) {
  std::string out(NETWORK_MAGIC, 4);
  putU32(out, NETWORK_FORMAT_VERSION);
  putU32(out, uint32_t(header.size()));
  out += header;
  const int inputs = nnue::inputsOf(net.inputs);
  putU32(out, uint32_t(inputs));
  putU32(out, HIDDEN);
  // Feature weights and biases are scaled by QA, so that an activation of 1.0 becomes QA. The
  // output weights are scaled by QB and clipped to 127, though stored in 16 bits.
  for (int input = 0; input < inputs; ++input)
    for (int i = 0; i < HIDDEN; ++i) putI16(out, quantise(net.params[rowAt(input) + i], QA, 32767));
  for (int i = 0; i < HIDDEN; ++i) putI16(out, quantise(net.b1()[i], QA, 32767));
  for (int i = 0; i < 2 * HIDDEN; ++i) putI16(out, quantise(net.w2()[i], QB, 127));
  // Scaled by QA * QB, the unit the weighted sum has in evaluate() once it has been divided by QA.
  const long bias = std::lround(double(net.b2()) * QA * QB);
  putU32(out, uint32_t(int32_t(std::clamp<long>(bias, INT32_MIN, INT32_MAX))));
  // The checksum covers everything written so far, the magic and the header included, and so must
  // come last.
  putU32(out, fnv1a(out, out.size()));
  const std::string temporary = path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return path + ": cannot be written";
    file.write(out.data(), std::streamsize(out.size()));
    if (!file) return path + ": write failed";
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return path + ": cannot be written";
  return "";
}

// Checks magic, version, lengths, architecture, layer sizes and checksum before a weight is read;
// `result` is assigned only at the end.
std::string readNetwork(const std::string& path, QuantisedNetwork& result) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) return path + ": cannot be read";
  if (bytes.size() < 12) return path + ": too short for a network file";
  if (std::memcmp(bytes.data(), NETWORK_MAGIC, 4) != 0) return path + ": not a network file (magic)";
  if (u32At(bytes, 4) != NETWORK_FORMAT_VERSION)
    return path + ": network format version " + std::to_string(u32At(bytes, 4)) + " (this reads 1)";
  const size_t headerLength = u32At(bytes, 8);
  // The 8 bytes are the two layer sizes after the header, which are read before the full length
  // can be known.
  if (bytes.size() < 12 + headerLength + 8) return path + ": truncated";
  const std::string header = bytes.substr(12, headerLength);
  int set = -1;
  bool mirrored = false;
  std::string known;
  for (int i = 0; i < nnue::INPUT_SETS; ++i)
    for (int m = 0; m < 2; ++m) {
      // The newline is part of the search, so a name that merely begins another architecture's
      // name does not match it.
      if (header.find("architecture=" + std::string(nnue::ARCHITECTURES[i][m]) + "\n") != std::string::npos)
        set = i, mirrored = m == 1;
      known += std::string(known.empty() ? "" : ", ") + nnue::ARCHITECTURES[i][m];
    }
  if (set < 0) return path + ": not a network of a known architecture (" + known + ")";
  const int inputs = nnue::inputsOf(InputSet(set));
  // In bytes: two for each feature weight, bias and output weight, and four for the output bias.
  const size_t body = size_t(inputs) * HIDDEN * 2 + HIDDEN * 2 + 2 * HIDDEN * 2 + 4;
  size_t at = 12 + headerLength;
  if (u32At(bytes, at) != uint32_t(inputs) || u32At(bytes, at + 4) != HIDDEN) return path + ": wrong layer sizes";
  at += 8;
  if (bytes.size() < at + body + 4) return path + ": truncated";
  if (bytes.size() > at + body + 4) return path + ": longer than its network";
  if (u32At(bytes, at + body) != fnv1a(bytes, at + body)) return path + ": bad checksum";
  QuantisedNetwork q;
  q.header = header;
  q.mirrored = mirrored;
  q.inputs = InputSet(set);
  q.w1.resize(size_t(inputs) * HIDDEN);
  q.b1.resize(HIDDEN);
  q.w2.resize(2 * HIDDEN);
  // The order in which writeNetwork() stores the blocks; `at` runs through them and ends at the
  // output bias.
  for (auto* block : {&q.w1, &q.b1, &q.w2})
    for (int16_t& w : *block) {
      w = i16At(bytes, at);
      at += 2;
    }
  q.b2 = int32_t(u32At(bytes, at));
  result = q;
  return "";
}

// The integer counterpart of Network::forward(), giving centipawns from the mover's view.
int QuantisedNetwork::evaluate(const uint16_t* features, int count, bool blackToMove, int mirrorBits) const {
  if (!mirrored) mirrorBits = 0;
  int32_t white[HIDDEN], black[HIDDEN];
  for (int i = 0; i < HIDDEN; ++i) white[i] = black[i] = b1[i];
  for (int n = 0; n < count; ++n)
    for (int i = 0; i < HIDDEN; ++i) {
      white[i] += w1[size_t(whiteRow(features[n], mirrorBits)) * HIDDEN + i];
      black[i] += w1[size_t(blackRow(features[n], mirrorBits, inputs)) * HIDDEN + i];
    }
  const int32_t* mover = blackToMove ? black : white;
  const int32_t* other = blackToMove ? white : black;
  int64_t sum = 0;
  for (int i = 0; i < HIDDEN; ++i) {
    // The clamp to 0..QA is the float network's clamp to 0..1 in integer units.
    const int64_t cm = std::clamp(mover[i], 0, QA), co = std::clamp(other[i], 0, QA);
    sum += cm * cm * w2[i] + co * co * w2[HIDDEN + i];
  }
  // The squares carry QA twice and the weights QB, so one division by QA brings the sum to the
  // bias's unit QA * QB. The last line removes that and applies SCALE; both divisions round toward
  // zero.
  const int64_t s = sum / QA + b2;
  return int(s * SCALE / (QA * QB));
}

}  // namespace tarvolen::train
