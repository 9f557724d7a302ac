/*
 * Turns search results into UCI text and decides when a progress report is worth printing. Each
 * iteration is compared with the one before it, and a repeat is only remembered. The call that
 * ends a search, with a best move or with no moves, clears that memory, so the next search's first
 * report is printed even if its lines are the same.
 */
#include "engine/report.h"

#include "engine/notation.h"
#include "engine/output.h"
#include "engine/wdl_text.h"

namespace tarvolen {


void UciReporter::iteration(const IterationReport& report) {
  const bool repeats = written_ && sameLines(report, last_);
  // Replaced even when nothing is printed: if depth 20 is written and depths 21 and 22 repeat it,
  // both are held and bestMove prints depth 22.
  last_ = report;
  written_ = true;
  held_ = repeats;
  if (!repeats) writeBlock(pvReport(report, showWdl));
}

void UciReporter::noMoves(Value value) {
  forget();
  writeBlock(noMovesReportText(value, showWdl));
}

void UciReporter::bestMove(Move best, Move ponder, bool chess960) {
  // A held report must go out before forget clears the flag.
  if (held_) writeBlock(pvReport(last_, showWdl));
  forget();
  writeBlock(bestMoveText(best, ponder, chess960));
}

void UciReporter::message(const std::string& text) { writeBlock("info string " + text); }

bool sameLines(const IterationReport& a, const IterationReport& b) {
  if (a.lines.size() != b.lines.size()) return false;
  // Lines are compared place by place, so the same lines in another order count as new.
  for (size_t i = 0; i < a.lines.size(); ++i) {
    const ReportedLine& x = a.lines[i];
    const ReportedLine& y = b.lines[i];
    if (x.multiPv != y.multiPv || x.value != y.value || x.bound != y.bound ||
        x.fromTablebase != y.fromTablebase || x.pv != y.pv)
      return false;
  }
  return true;
}

std::string pvReport(const IterationReport& report, bool showWdl) {
  std::string text;
  for (const ReportedLine& line : report.lines) {
    if (!text.empty()) text += "\n";
    text += "info depth " + std::to_string(line.depth) + " seldepth " +
            std::to_string(line.selectiveDepth) + " multipv " + std::to_string(line.multiPv) +
            " score " + valueText(line.value);
    if (line.bound == ScoreBound::LOWER) text += " lowerbound";
    if (line.bound == ScoreBound::UPPER) text += " upperbound";
    text += wdlText(report, line.value, showWdl);
    text += " nodes " + std::to_string(report.nodes) + " nps " +
            std::to_string(report.nodesPerSecond);
    // A negative value means there is no figure and leaves the word out; 0 is still printed.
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

std::string noMovesReportText(Value value, bool showWdl) {
  return "info depth 0 score " + valueText(value) + finishedGameWdlText(value, showWdl);
}

}  // namespace tarvolen
