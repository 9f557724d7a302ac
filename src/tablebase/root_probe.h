// Tablebases at the root of a search. At the start of each search the root
// setup ranks the root moves by their tablebase answers, keeps those that
// hold the best outcome, fixes the score the reports show for the root, and
// settles the limits under which the search then probes interior nodes.
// Nothing here is kept between calls: the caller stores the result.
#pragma once

#include <vector>

#include "position/board.h"

namespace tarvolen {

class Tablebases;

// The three tablebase options as the root setup reads them.
struct TablebaseOptions {
  int probeLimit = 6;            // "SyzygyProbeLimit"
  int probeDepth = 1;            // "SyzygyProbeDepth"
  bool useFiftyMoveRule = true;  // "Syzygy50MoveRule"
};

// What the root setup decides for one search.
struct RootTablebaseResult {
  int probeLimit = 0;  // largest piece count the search still probes; 0: none
  int probeDepth = 0;
  bool useFiftyMoveRule = true;
  bool rootInTablebase = false;
  Value rootTablebaseScore = 0;
};

// Value of an outcome -2..2 at the root: a win is worth 31871, a cursed win 2.
Value rootValueOfOutcome(int outcome);

// A root move with its tablebase rank.
struct RankedMove {
  Move move;
  int rank;
};

// Ranks the root moves by distance to zeroing, fixes the root score and
// keeps the moves that hold the outcome (in their order). False, with the
// list unchanged, when a probe fails. When the moves are only some of the legal
// ones (a search restricted to some moves), the score is that of the best of
// them, not of the position.
bool rankRootByDistance(const Tablebases& tables, Board& board, std::vector<RankedMove>& moves,
                        Value& score);
// The same by win/draw/loss values only, for tables without distance files.
bool rankRootByOutcome(const Tablebases& tables, Board& board, std::vector<RankedMove>& moves,
                       Value& score);

// The root setup: when the root is covered by the tables, filters the moves
// (keeping their order) and reports the root flag and score. The board is
// left as it was.
RootTablebaseResult filterRootMoves(const Tablebases& tables, Board& board,
                                    std::vector<Move>& rootMoves, const TablebaseOptions& settings);

// The same on the search's root lines: any list of records whose `line`
// starts with the root move.
template <class RootLineList>
RootTablebaseResult filterRootLines(const Tablebases& tables, const Board& board,
                                    RootLineList& lines, const TablebaseOptions& settings) {
  std::vector<Move> moves;
  for (const auto& entry : lines) moves.push_back(entry.line[0]);
  Board scratch = board;
  const RootTablebaseResult result = filterRootMoves(tables, scratch, moves, settings);
  RootLineList kept;
  for (Move m : moves)
    for (const auto& entry : lines)
      if (entry.line[0] == m) {
        kept.push_back(entry);
        break;
      }
  lines.swap(kept);
  return result;
}

}  // namespace tarvolen
