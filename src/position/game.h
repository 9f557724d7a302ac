// The records of the moves that led to a position, and the replay that
// rebuilds a Board from its start position and moves: the parts of a game that
// need no move generator. The Game (movegen/game.h) keeps a game in them.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "position/board.h"

namespace tarvolen {

// The UndoRecords of the moves that led to a position, the start position's
// first; their addresses never move while records are appended.
using GameRecords = std::deque<UndoRecord>;

// Sets the board to the start position and plays the moves on it, giving each
// move a record of its own appended to records, which is emptied first. The
// moves must be legal in turn (they are the game's own).
void replayGame(Board& board, GameRecords& records, const std::string& startFen, bool chess960,
                Variant variant, const std::vector<Move>& moves);

}  // namespace tarvolen
