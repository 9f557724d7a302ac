#include "engine/report.h"

#include "engine/notation.h"
#include "engine/output.h"
#include "engine/wdl_text.h"
#include "search/pool.h"

namespace tarvolen {


namespace {

// A report whose lines show the same moves, scores and bounds as the last
// one written says nothing new to a user (once a forced mate is found, every
// further iteration of an infinite search repeats it): it is held back, and
// the last one held is written before the best move, so that the final depth
// and totals are still seen.
class UciReporter : public SearchReporter {
 public:
  void iteration(const IterationReport& report) override {
    const bool repeats = written_ && sameLines(report, last_);
    last_ = report;
    written_ = true;
    held_ = repeats;
    if (!repeats) writeBlock(pvReport(report));
  }
  void noMoves(Value value) override {
    forget();
    writeBlock(noMovesReportText(value));
  }
  void bestMove(Move best, Move ponder, bool chess960) override {
    if (held_) writeBlock(pvReport(last_));
    forget();
    writeBlock(bestMoveText(best, ponder, chess960));
  }
  void message(const std::string& text) override { writeBlock("info string " + text); }

 private:
  void forget() { written_ = held_ = false; }

  // Only the MainWorker's thread reports, one search at a time.
  IterationReport last_;
  bool written_ = false;
  bool held_ = false;
};

}  // namespace

bool sameLines(const IterationReport& a, const IterationReport& b) {
  if (a.lines.size() != b.lines.size()) return false;
  for (size_t i = 0; i < a.lines.size(); ++i) {
    const ReportedLine& x = a.lines[i];
    const ReportedLine& y = b.lines[i];
    if (x.multiPv != y.multiPv || x.value != y.value || x.bound != y.bound ||
        x.fromTablebase != y.fromTablebase || x.pv != y.pv)
      return false;
  }
  return true;
}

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
