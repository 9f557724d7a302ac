// Text forms of squares, moves and values used in every line the engine
// writes, and the reading of a move in coordinate notation.
#pragma once

#include <cstdint>
#include <string>

#include "position/board.h"

namespace tarvolen {

std::string squareText(Square s);
std::string moveText(Move m, bool chess960);
std::string valueText(Value v);
// The legal move of the Board whose text equals the given one, or NO_MOVE.
Move moveFromText(const Board& board, std::string text);
// Reads the whole word as a decimal number ("12", "-3"); false when it is not
// one, has anything after its digits, or does not fit in 64 bits.
bool readWholeNumber(const std::string& word, int64_t& number);

}  // namespace tarvolen
