// Micro-benchmarks of the network's inference, per arithmetic path of this
// build (avx512, avx2, scalar): a full refresh of the accumulator, the
// incremental updates of a quiet move and of a capture (into a new
// accumulator, as a search keeps one per ply) and the output layer, and the
// output layer of a network with the pockets' inputs on a crazyhouse position
// with pieces in hand (the extras added from the Board first).
//   tarvolen_nnue_bench [Google Benchmark flags, e.g. --benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "eval/nnue.h"
#include "position/board.h"
#include "position/placement.h"

namespace {

using namespace tarvolen;
using nnue::Accumulator;
using nnue::Path;
using nnue::PieceChanges;

// A middlegame with 30 pieces: the refresh's usual load.
const char* const MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
// A crazyhouse middlegame with ten pieces in hand, eight kinds of counts.
const char* const HANDS = "r4rk1/pp3ppp/2n5/8/8/2N5/PP3PPP/R4RK1[QBNPPPqrbnp] w - - 0 20";

// The built-in network's weights with the pockets' inputs, their rows small
// numbers, as a file in memory.
std::vector<unsigned char> pocketsNetworkFile() {
  const nnue::Weights& w = nnue::builtinNetwork().weights();
  const std::string header = std::string("architecture=") + nnue::ARCHITECTURES[1][1] +
                             "\nqa=255\nqb=64\nscale=400\n";
  std::vector<unsigned char> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
  };
  auto i16 = [&](int v) {
    out.push_back(uint16_t(v) & 0xFF);
    out.push_back(uint16_t(v) >> 8);
  };
  out.insert(out.end(), nnue::MAGIC, nnue::MAGIC + 4);
  u32(nnue::FORMAT_VERSION);
  u32(uint32_t(header.size()));
  out.insert(out.end(), header.begin(), header.end());
  const int inputs = nnue::inputsOf(nnue::InputSet::POCKETS);
  u32(uint32_t(inputs));
  u32(nnue::HIDDEN);
  for (int i = 0; i < inputs * nnue::HIDDEN; ++i)
    i16(i < nnue::INPUTS * nnue::HIDDEN ? w.featureWeights[i] : i % 61 - 30);
  for (int16_t v : w.featureBias) i16(v);
  for (int16_t v : w.outputWeights) i16(v);
  u32(uint32_t(w.outputBias));
  u32(nnue::fnv1a(out.data(), out.size()));
  return out;
}

struct Fixture {
  Fixture() {
    initPlacementTables();
    initBitboards();
    initKeys();
    board.setFromFen(MIDDLEGAME, false, CHESS, &record);
    network().refresh(board, accumulator);
    const std::vector<unsigned char> file = pocketsNetworkFile();
    if (!pockets.load(file.data(), file.size()).empty()) std::abort();
    hands.setFromFen(HANDS, false, CRAZYHOUSE, &handsRecord);
    pockets.refresh(hands, handsAccumulator);
    quiet.move(WHITE_KNIGHT, SQ_F3, SQ_E5);
    capture.remove(BLACK_PAWN, SQ_D5);
    capture.move(WHITE_PAWN, SQ_C4, SQ_D5);
  }
  static const nnue::Network& network() { return nnue::builtinNetwork(); }
  Board board;
  UndoRecord record;
  Accumulator accumulator;
  PieceChanges quiet, capture;
  nnue::Network pockets;
  Board hands;
  UndoRecord handsRecord;
  Accumulator handsAccumulator;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void refresh(benchmark::State& state, Path path) {
  Fixture& f = fixture();
  Accumulator out;
  for (auto _ : state) {
    f.network().refresh(f.board, out, path);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

void update(benchmark::State& state, Path path, const PieceChanges* changes) {
  Fixture& f = fixture();
  Accumulator out;
  for (auto _ : state) {
    f.network().update(f.accumulator, *changes, out, path);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

void evaluate(benchmark::State& state, Path path) {
  Fixture& f = fixture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.network().evaluate(f.accumulator, WHITE, path));
    benchmark::ClobberMemory();
  }
}

void evaluateWithPockets(benchmark::State& state, Path path) {
  Fixture& f = fixture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.pockets.evaluate(f.handsAccumulator, f.hands, path));
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Fixture& f = fixture();
  for (Path path : {Path::AVX512, Path::AVX2, Path::SCALAR}) {
    if (!nnue::pathAvailable(path)) continue;
    const std::string name = nnue::pathName(path);
    benchmark::RegisterBenchmark(("refresh/" + name).c_str(), refresh, path);
    benchmark::RegisterBenchmark(("update_quiet/" + name).c_str(), update, path, &f.quiet);
    benchmark::RegisterBenchmark(("update_capture/" + name).c_str(), update, path, &f.capture);
    benchmark::RegisterBenchmark(("evaluate/" + name).c_str(), evaluate, path);
    benchmark::RegisterBenchmark(("evaluate_pockets/" + name).c_str(), evaluateWithPockets, path);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
