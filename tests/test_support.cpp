/*
 * Supports the tests with process-wide tables, shared data paths, network files built in memory,
 * and games set up from a FEN. The table set-up runs once per process, before the first test and
 * again on request from the helpers that need it. The network builders change or relabel a set of
 * weights, serialise them through one writer and load the bytes back, so each result has passed
 * the engine's own loader. Refusals are reported as test failures, not thrown.
 */
#include "test_support.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "board/bitboard.h"
#include "endgame/kpk.h"
#include "engine/notation.h"
#include "eval/eval_caches.h"
#include "eval/pawns.h"
#include "position/placement.h"
#include "position/board.h"

namespace tarvolen::testing {

void initTables() {
  static std::once_flag once;
  // Callers on other threads wait here until the first call has finished, so none sees half-filled
  // tables.
  std::call_once(once, [] {
    initPlacementTables();
    initBitboards();
    initKeys();
    buildKpk();
    initConnectedBonus();
  });
}

std::string sharedPath(const std::string& relative) {
  return std::string(TARVOLEN_SOURCE_DIR) + "/../shared/" + relative;
}

namespace {
// Every test process fills the tables before its first test, whichever test
// runs alone.
class TablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { initTables(); }
};
// The pointer exists so that registration runs during static initialisation, ahead of the tests;
// GoogleTest owns and deletes the environment.
const ::testing::Environment* const tablesEnvironment =
    ::testing::AddGlobalTestEnvironment(new TablesEnvironment);
}  // namespace

bool sharedAvailable() {
  struct stat info;
  return stat(sharedPath("").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<unsigned char> networkFile(const nnue::Weights& w, const std::string& header,
                                       uint32_t inputs, uint32_t hidden) {
  std::vector<unsigned char> out;
  auto u32 = [&](uint32_t v) {
    // Lowest byte first, whatever the host's order: 768 (0x300) becomes 00 03 00 00.
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
  };
  auto i16 = [&](int16_t v) {
    out.push_back(uint16_t(v) & 0xFF);
    out.push_back(uint16_t(v) >> 8);
  };
  for (char c : nnue::MAGIC) out.push_back(static_cast<unsigned char>(c));
  u32(nnue::FORMAT_VERSION);
  u32(uint32_t(header.size()));
  out.insert(out.end(), header.begin(), header.end());
  u32(inputs);
  u32(hidden);
  // The rows of the inputs named (as many as the weights hold).
  const size_t rows = std::min<size_t>(inputs, nnue::MAX_INPUTS);
  // The cap keeps an overstated input count from reading past the weights. The hidden size given
  // alters only its field, never the rows written.
  for (size_t i = 0; i < rows * nnue::HIDDEN; ++i) i16(w.featureWeights[i]);
  for (int16_t v : w.featureBias) i16(v);
  for (int16_t v : w.outputWeights) i16(v);
  u32(uint32_t(w.outputBias));
  // Must come last: the checksum covers every byte before it, and is computed before its own four
  // are appended.
  u32(nnue::fnv1a(out.data(), out.size()));
  return out;
}

nnue::Network networkInLayout(const nnue::Network& n, bool mirrored) {
  const std::string header = std::string("architecture=") +
                             (mirrored ? nnue::ARCHITECTURE_MIRRORED : nnue::ARCHITECTURE) +
                             "\nqa=255\nqb=64\nscale=400\ndata=test\n";
  const std::vector<unsigned char> file = networkFile(n.weights(), header);
  nnue::Network out;
  const std::string refusal = out.load(file.data(), file.size());
  EXPECT_EQ(refusal, "");
  return out;
}

nnue::Network networkWithInputs(const nnue::Network& n, nnue::InputSet set, bool mirrored,
                                uint32_t seed, int limit) {
  auto w = std::make_unique<nnue::Weights>(n.weights());
  uint32_t state = seed;
  for (int i = nnue::INPUTS * nnue::HIDDEN; i < nnue::inputsOf(set) * nnue::HIDDEN; ++i) {
    state = state * 1664525u + 1013904223u;
    // With limit 60 the remainder is 0 to 120, shifted to -60 to 60. Seed 1 gives 15496 first, and
    // 15496 % 121 - 60 = -52.
    w->featureWeights[i] = int16_t(int(state >> 16) % (2 * limit + 1) - limit);
  }
  const std::string header = std::string("architecture=") +
                             nnue::ARCHITECTURES[int(set)][mirrored ? 1 : 0] +
                             "\nqa=255\nqb=64\nscale=400\ndata=test\n";
  const std::vector<unsigned char> file = networkFile(*w, header, uint32_t(nnue::inputsOf(set)));
  nnue::Network out;
  const std::string refusal = out.load(file.data(), file.size());
  EXPECT_EQ(refusal, "");
  return out;
}

EvalCaches& evalCaches() {
  initTables();
  // One set per thread, so threads never share entries, but contents persist between calls on the
  // same thread.
  thread_local EvalCaches caches;
  return caches;
}

TestGame::TestGame(const std::string& fen, int ruleSet, const std::vector<std::string>& moves,
                   bool chess960) {
  initTables();
  const std::string refusal = setPosition(fen, chess960, Variant(ruleSet));
  EXPECT_EQ(refusal, "") << fen;
  playMoves(moves);
}

bool TestGame::play(const std::string& move) {
  // The inner call takes a Move and so reaches Game::play, not this overload.
  const bool played = play(moveFromText(board(), move));
  EXPECT_TRUE(played) << move << " in " << board().toFen();
  return played;
}

bool TestGame::playMoves(const std::vector<std::string>& moves) {
  for (const std::string& move : moves)
    if (!play(move)) return false;
  return true;
}

}  // namespace tarvolen::testing
