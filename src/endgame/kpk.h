// The king-and-pawn-versus-king table: for every placement of a white king and
// pawn (files a..d) against a black king and either side to move, whether
// White wins. Built once at start-up by retrograde classification, read-only
// afterwards.
#pragma once

#include "board/types.h"

namespace tarvolen {

void buildKpk();
// Preconditions: the pawn stands on files a..d and ranks 2..7.
bool probeKpk(Square whiteKing, Square pawn, Square blackKing, Color us);

}  // namespace tarvolen
