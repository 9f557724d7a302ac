// The "bench" and "perft" commands: one routine runs a fixed list of positions
// per rule set with fixed limits (or counts perft leaves) and reports totals on
// standard error.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "position/board.h"

namespace tarvolen {

extern const std::array<int, VARIANT_COUNT> benchDepths;
// The built-in positions of a rule set (losers: the chess list, then its own).
std::vector<std::string> benchPositionsOf(int variant);

// Reads "[variant|all] [hash] [threads] [limit] [default|current|file] [kind]"
// from the stream and runs them.
void runBenchmark(const Board& commandBoard, std::istream& words);

}  // namespace tarvolen
