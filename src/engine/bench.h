// The "bench" and "perft" commands: one routine runs a fixed list of positions
// per rule set with fixed limits (or counts perft leaves) and reports totals on
// standard error.
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "board/per_rule_set.h"
#include "engine/options.h"
#include "position/board.h"
#include "search/search_report.h"

namespace tarvolen {

class Engine;

extern const PerEachRuleSet<int> benchDepths;
// The built-in positions of a rule set (losers: the chess list, then its own).
std::vector<std::string> benchPositionsOf(int variant);

// Reads "[variant|all] [hash] [threads] [limit] [default|current|file] [kind]"
// from the stream and runs them on the engine, with the table's options (its
// "Hash" and "Threads" take the words' sizes), the searches reporting to the
// reporter. When stopRequested turns true (a "stop" or
// "quit" came in) the benchmark ends after the search or perft move it is
// busy with and prints the totals so far. A word it cannot use (an unknown
// rule set or limit kind, a hash size, thread count or limit out of range, a
// position file it cannot read) gets one line, no run and no summary, and
// changes no option; false is returned then.
bool runBenchmark(Engine& engine, OptionTable& options, SearchReporter& reporter,
                  const Board& commandBoard, std::istream& words,
                  const std::function<bool()>& stopRequested = nullptr);

// The longest line a position file may hold, in bytes.
constexpr size_t POSITION_LINE_LIMIT = 4096;
// Reads the FEN lines of a position file (every non-empty line, a trailing
// carriage return dropped). Only a regular file is read, and no line may be
// longer than POSITION_LINE_LIMIT; otherwise the one-line reason is returned.
std::string readPositionFile(const std::string& fileName, std::vector<std::string>& fens);

}  // namespace tarvolen
