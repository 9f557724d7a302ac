// Draws by the fifty-move rule and by repetition. The fifty-move rule asks
// whether the side in check has a move, so these sit above the move generator.
#pragma once

#include "position/board.h"

namespace tarvolen {

// Is the position drawn by the fifty-move rule or by repetition? ply is the
// distance from the search root: a repetition inside the searched line is
// enough, one reaching back before the root takes two earlier occurrences.
bool isDraw(const Board& board, int ply);

}  // namespace tarvolen
