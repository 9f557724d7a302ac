#include "engine/report.h"

#include <algorithm>
#include <cstdlib>

#include "engine/notation.h"
#include "engine/options.h"
#include "search/pool.h"
#include "search/search_shared.h"
#include "search/time.h"
#include "search/tt.h"

namespace tarvolen {

namespace {

// Tablebase root scores replace search scores that are not already tablebase or mate scores.
constexpr Value TB_ROOT_SCORE_LIMIT = 31871;
// The hash fullness sample is printed only after the first second.
constexpr int64_t HASHFULL_AFTER = 1000;

}  // namespace

std::string pvReport(const Board& board, Depth depth, Value alpha, Value beta) {
  const Worker& worker = *board.worker;
  // Never below 1: the nodes per second divide by it.
  const int64_t elapsed = std::max<int64_t>(1, elapsedMeasure() + 1);
  const size_t lineCount =
      std::min(size_t(std::max(1, asInt(options["MultiPV"]))), worker.rootLines.size());
  const uint64_t nodes = totalNodes();
  const uint64_t tbHits = totalTablebaseHits() + (rootInTablebase ? worker.rootLines.size() : 0);

  std::string text;
  for (size_t i = 0; i < lineCount; ++i) {
    const bool updated = int(i) <= worker.pvIndex;
    if (depth == 1 && !updated) continue;

    const RootLine& line = worker.rootLines[i];
    // A line the interrupted iteration has not finished still holds -INFINITE
    // (it failed low under an earlier line's search): it shows its score of the
    // previous iteration, and is left out when it has none.
    const bool finished = updated && line.score != -INFINITE_VALUE;
    if (!finished && (line.previousScore == -INFINITE_VALUE || depth <= 1)) continue;
    const Depth shownDepth = finished ? depth : depth - 1;
    Value value = finished ? line.score : line.previousScore;
    const bool tablebaseLine = rootInTablebase && std::abs(value) <= TB_ROOT_SCORE_LIMIT;
    if (tablebaseLine) value = rootTablebaseScore;

    if (!text.empty()) text += "\n";
    text += "info depth " + std::to_string(shownDepth) + " seldepth " +
            std::to_string(worker.highestPly) + " multipv " + std::to_string(i + 1) + " score " +
            valueText(value);
    if (int(i) == worker.pvIndex && finished && !tablebaseLine)
      text += value >= beta ? " lowerbound" : value <= alpha ? " upperbound" : "";
    text += " nodes " + std::to_string(nodes) + " nps " +
            std::to_string(nodes * 1000 / uint64_t(elapsed));
    if (elapsed > HASHFULL_AFTER) text += " hashfull " + std::to_string(hashTable.usagePermille());
    text += " tbhits " + std::to_string(tbHits) + " time " + std::to_string(elapsed) + " pv";
    for (Move m : line.line) text += " " + moveText(m, board.shuffleCastling);
  }
  return text;
}

std::string bestMoveText(Move best, Move ponder, bool chess960) {
  std::string text = "bestmove " + moveText(best, chess960);
  if (ponder != NO_MOVE) text += " ponder " + moveText(ponder, chess960);
  return text;
}

std::string noMovesReportText(Value value) { return "info depth 0 score " + valueText(value); }

}  // namespace tarvolen
