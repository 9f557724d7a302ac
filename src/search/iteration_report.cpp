#include "search/iteration_report.h"

#include <algorithm>
#include <cstdlib>

#include "search/shared_search.h"
#include "search/time.h"
#include "search/tt.h"
#include "search/wdl.h"

namespace tarvolen {

namespace {

// Tablebase root scores replace search scores that are not already tablebase or
// mate scores: those at most one below the smallest value reported as a mate.
constexpr Value TB_ROOT_SCORE_LIMIT = TB_WIN_VALUE - 1;
// The hash fullness sample is taken only after the first second.
constexpr int64_t HASHFULL_AFTER = 1000;

}  // namespace

IterationReport iterationReport(const Worker& worker, Depth depth, Value alpha, Value beta) {
  const Board& board = worker.board;
  const SharedSearch& shared = worker.shared;
  const RootTablebaseResult& tablebases = shared.tablebases;
  IterationReport report;
  // Never below 1: the nodes per second divide by it.
  report.elapsed = std::max<int64_t>(1, elapsedMeasure(shared) + 1);
  report.nodes = shared.totalNodes();
  report.nodesPerSecond = report.nodes * 1000 / uint64_t(report.elapsed);
  if (report.elapsed > HASHFULL_AFTER) report.hashfullPermille = shared.hashTable.usagePermille();
  report.tablebaseHits =
      shared.totalTablebaseHits() + (tablebases.rootInTablebase ? worker.rootLines.size() : 0);
  report.chess960 = board.shuffleCastling;
  report.variant = board.subVariant();
  report.material = wdlMaterial(board);

  const size_t lineCount =
      std::min(size_t(std::max(1, shared.settings.multiPv)), worker.rootLines.size());
  for (size_t i = 0; i < lineCount; ++i) {
    const bool updated = int(i) <= worker.pvIndex;
    if (depth == 1 && !updated) continue;

    const RootLine& root = worker.rootLines[i];
    // A line the interrupted iteration has not finished still holds -INFINITE
    // (it failed low under an earlier line's search): it shows its score of the
    // previous iteration, and is left out when it has none.
    const bool finished = updated && root.score != -INFINITE_VALUE;
    if (!finished && (root.previousScore == -INFINITE_VALUE || depth <= 1)) continue;
    ReportedLine line;
    line.multiPv = int(i) + 1;
    line.depth = finished ? depth : depth - 1;
    line.selectiveDepth = worker.highestPly;
    line.value = finished ? root.score : root.previousScore;
    line.fromTablebase = tablebases.rootInTablebase && std::abs(line.value) <= TB_ROOT_SCORE_LIMIT;
    if (line.fromTablebase) line.value = tablebases.rootTablebaseScore;
    if (int(i) == worker.pvIndex && finished && !line.fromTablebase)
      line.bound = line.value >= beta    ? ScoreBound::LOWER
                   : line.value <= alpha ? ScoreBound::UPPER
                                         : ScoreBound::EXACT;
    line.pv = root.line;
    report.lines.push_back(std::move(line));
  }
  return report;
}

}  // namespace tarvolen
