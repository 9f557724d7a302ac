// The static evaluation: the value of a position for the side to move, and the
// term-by-term breakdown printed by the "eval" command.
#pragma once

#include <string>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

Value evaluate(const Board& board);
std::string traceEvaluation(const Board& board);

}  // namespace tarvolen
