// Micro-benchmarks of the network's inference, per arithmetic path of this
// build (avx512, avx2, scalar): a full refresh of the accumulator, the
// incremental updates of a quiet move and of a capture (into a new
// accumulator, as a search keeps one per ply) and the output layer.
//   tarvolen_nnue_bench [Google Benchmark flags, e.g. --benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <string>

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

struct Fixture {
  Fixture() {
    initPlacementTables();
    initBitboards();
    initKeys();
    board.setFromFen(MIDDLEGAME, false, CHESS, &record);
    network().refresh(board, accumulator);
    quiet.move(WHITE_KNIGHT, SQ_F3, SQ_E5);
    capture.remove(BLACK_PAWN, SQ_D5);
    capture.move(WHITE_PAWN, SQ_C4, SQ_D5);
  }
  static const nnue::Network& network() { return nnue::builtinNetwork(); }
  Board board;
  UndoRecord record;
  Accumulator accumulator;
  PieceChanges quiet, capture;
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
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
