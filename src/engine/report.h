// The reports a search writes to the GUI: the "info" lines of the principal
// variations, the "bestmove" line and the report of a root without moves. The
// texts are built here without the output lock; the caller writes each one as
// one block.
#pragma once

#include <string>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

// One "info" line per searched line of the Worker owning the board, joined by
// line ends (no final one). alpha and beta are the window of the line being
// searched, which marks its score as a lower or upper bound.
std::string pvReport(const Board& board, Depth depth, Value alpha, Value beta);

// "bestmove <move>", with " ponder <reply>" when the reply is not NO_MOVE.
std::string bestMoveText(Move best, Move ponder, bool chess960);

// The first line of the report of a root without moves: "info depth 0 score ...".
std::string noMovesReportText(Value value);

}  // namespace tarvolen
