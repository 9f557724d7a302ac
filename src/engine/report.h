// The reports a search writes to a UCI GUI: the "info" lines of the principal
// variations, the "bestmove" line and the report of a root without moves. The
// texts are built here without the output lock; the UCI reporter writes each
// one as one block. The UCI command loop hands its reporter to every search it
// starts.
#pragma once

#include <string>

#include "board/types.h"
#include "search/search_report.h"

namespace tarvolen {

// One "info" line per reported line, joined by line ends (no final one); with
// showWdl each score is followed by its "wdl W D L" words.
std::string pvReport(const IterationReport& report, bool showWdl = false);

// Whether two reports show the same lines: the same moves, scores, bounds
// and tablebase marks, whatever their depths and totals.
bool sameLines(const IterationReport& a, const IterationReport& b);

// The reporter that writes these texts under the output lock. A report whose
// lines show the same moves, scores and bounds as the last one written says
// nothing new to a user (once a forced mate is found, every further iteration
// of an infinite search repeats it): it is held back, and the last one held is
// written before the best move, so that the final depth and totals are still
// seen.
class UciReporter : public SearchReporter {
 public:
  void iteration(const IterationReport& report) override;
  void noMoves(Value value) override;
  void bestMove(Move best, Move ponder, bool chess960) override;
  void message(const std::string& text) override;

  // Whether scores carry their "wdl" words ("UCI_ShowWDL"); set by the
  // command loop before each search.
  bool showWdl = false;

 private:
  void forget() { written_ = held_ = false; }

  // Only the MainWorker's thread reports, one search at a time.
  IterationReport last_;
  bool written_ = false;
  bool held_ = false;
};

// "bestmove <move>", with " ponder <reply>" when the reply is not NO_MOVE.
std::string bestMoveText(Move best, Move ponder, bool chess960);

// The first line of the report of a root without moves: "info depth 0 score ...".
std::string noMovesReportText(Value value, bool showWdl = false);

}  // namespace tarvolen
