// Perft: the number of leaf positions of the legal move tree to a depth, the
// per-move breakdown of the "perft" command, and a speed benchmark of move
// generation and move making. Every count follows the legal move list in its
// generation order; moves are made with their gives-check flag, exactly as
// the search makes them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "position/board.h"

namespace tarvolen {

// Leaves of the legal move tree of the given depth (depth >= 2; depth 1 gives
// the number of legal moves and depth 0 gives 1). The board is restored.
uint64_t perftCount(Board& board, int depth);

struct PerftEntry {
  Move move;
  uint64_t count;
};

// One entry per legal move of the position, in the legal list's order: the
// leaves below that move (1 each at depth 1 or less).
std::vector<PerftEntry> perftDivide(Board& board, int depth);

// Times perft 6 of the chess start position and perft 4 of the crazyhouse
// and atomic benchmark lists on one thread and prints the leaves per second.
void runPerftSpeedBenchmark(std::ostream& out);

}  // namespace tarvolen
