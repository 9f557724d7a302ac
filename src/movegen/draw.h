// Draws by the fifty-move rule and by repetition. The fifty-move rule asks
// whether the side in check has a move, so these sit above the move generator.
#pragma once

#include "position/board.h"

namespace tarvolen {

// Is the position drawn by the fifty-move rule or by repetition? ply is the
// distance from the search root: a repetition inside the searched line is
// enough, one reaching back before the root takes two earlier occurrences.
bool isDraw(const Board& board, int ply);

// How a game stands on the board: not ended, ended by a rule of its rule set
// (a king on the hill, three checks, ...), by mate or stalemate, or drawn by
// the fifty-move rule or a repetition. The board must link the records of the
// whole game for the repetition test.
enum class GameEnding { NONE, RULE_SET, MATE, STALEMATE, FIFTY_MOVES, REPETITION };
// The ending, and the game's value for the side to move in `value` (0 for a
// draw or a game that goes on).
GameEnding gameEnding(const Board& board, Value& value);

}  // namespace tarvolen
