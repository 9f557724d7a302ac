// Perft: the number of leaf positions of the legal move tree to a depth.
#pragma once

#include <cstdint>

#include "position/board.h"

namespace tarvolen {

// Leaves of the legal move tree of the given depth (depth >= 2).
uint64_t perftCount(Board& board, int depth);

}  // namespace tarvolen
