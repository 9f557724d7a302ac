// Text forms of squares, moves and values used in every line the engine
// writes, and the reading of a move in coordinate notation.
#pragma once

#include <string>

#include "position/board.h"

namespace tarvolen {

std::string squareText(Square s);
std::string moveText(Move m, bool chess960);
std::string valueText(Value v);
// The legal move of the Board whose text equals the given one, or NO_MOVE.
Move moveFromText(const Board& board, std::string text);

}  // namespace tarvolen
