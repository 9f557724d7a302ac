// The reports a search writes to a UCI GUI: the "info" lines of the principal
// variations, the "bestmove" line and the report of a root without moves. The
// texts are built here without the output lock; the UCI reporter writes each
// one as one block. It is the reporter of every search unless a front end
// installs its own.
#pragma once

#include <string>

#include "board/types.h"
#include "search/search_report.h"

namespace tarvolen {

// One "info" line per reported line, joined by line ends (no final one).
std::string pvReport(const IterationReport& report);

// Whether two reports show the same lines: the same moves, scores, bounds
// and tablebase marks, whatever their depths and totals.
bool sameLines(const IterationReport& a, const IterationReport& b);

// The reporter that writes these texts under the output lock; a report that
// shows the same lines as the last one written is held back, and the last one
// held is written just before the best move; the command
// loop installs it at start-up (setSearchReporter in search/pool.h).
SearchReporter& uciSearchReporter();

// "bestmove <move>", with " ponder <reply>" when the reply is not NO_MOVE.
std::string bestMoveText(Move best, Move ponder, bool chess960);

// The first line of the report of a root without moves: "info depth 0 score ...".
std::string noMovesReportText(Value value);

}  // namespace tarvolen
