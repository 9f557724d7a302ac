#include "engine/report.h"

#include "engine/notation.h"
#include "engine/output.h"
#include "engine/wdl_text.h"
#include "search/pool.h"

namespace tarvolen {

namespace {

class UciReporter : public SearchReporter {
 public:
  void iteration(const IterationReport& report) override { writeBlock(pvReport(report)); }
  void noMoves(Value value) override { writeBlock(noMovesReportText(value)); }
  void bestMove(Move best, Move ponder, bool chess960) override {
    writeBlock(bestMoveText(best, ponder, chess960));
  }
  void message(const std::string& text) override { writeBlock("info string " + text); }
};

}  // namespace

SearchReporter& uciSearchReporter() {
  static UciReporter reporter;
  return reporter;
}

std::string pvReport(const IterationReport& report) {
  std::string text;
  for (const ReportedLine& line : report.lines) {
    if (!text.empty()) text += "\n";
    text += "info depth " + std::to_string(line.depth) + " seldepth " +
            std::to_string(line.selectiveDepth) + " multipv " + std::to_string(line.multiPv) +
            " score " + valueText(line.value);
    if (line.bound == ScoreBound::LOWER) text += " lowerbound";
    if (line.bound == ScoreBound::UPPER) text += " upperbound";
    text += wdlText(report, line.value);
    text += " nodes " + std::to_string(report.nodes) + " nps " +
            std::to_string(report.nodesPerSecond);
    if (report.hashfullPermille >= 0)
      text += " hashfull " + std::to_string(report.hashfullPermille);
    text += " tbhits " + std::to_string(report.tablebaseHits) + " time " +
            std::to_string(report.elapsed) + " pv";
    for (Move m : line.pv) text += " " + moveText(m, report.chess960);
  }
  return text;
}

std::string bestMoveText(Move best, Move ponder, bool chess960) {
  std::string text = "bestmove " + moveText(best, chess960);
  if (ponder != NO_MOVE) text += " ponder " + moveText(ponder, chess960);
  return text;
}

std::string noMovesReportText(Value value) {
  return "info depth 0 score " + valueText(value) + finishedGameWdlText(value);
}

}  // namespace tarvolen
