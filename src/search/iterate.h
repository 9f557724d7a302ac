// Iterative deepening: every Worker searches its root lines at depth 1, 2, 3,
// ... with aspiration windows, for one or several lines ("MultiPV"); secondary
// Workers skip some depths so that the Workers spread over different depths.
// The MainWorker also limits its strength ("Skill Level"), decides when to
// stop, and in finishSearch waits for the others, picks the Worker whose result
// it reports and prints the final report and the "bestmove" line.
//
// Each Worker sorts and updates only its own root lines; the MainWorker reads
// the other Workers' lines only after they have become idle.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"
#include "search/tt.h"
#include "search/worker.h"

namespace tarvolen {

// The iteration loop of one Worker, main or secondary.
void iterateDepths(Worker& worker);

// The MainWorker's whole search: time budget, draw scores, waking the others,
// its own iterations, the wait for the stop, the choice of the reported line
// and the "bestmove" line.
void finishSearch(MainWorker& main);

// Finds a reply to ponder on when the line has only its first move: the move
// the hash table holds for the position after it, if that move is legal
// there. True when the line then has at least two moves.
bool recoverPonderMove(RootLine& line, Board& board, HashTable& table);

// The move a weakened engine plays: each of the first `count` lines (sorted
// best first) gets a random push that grows with its distance from the best
// and with the weakness of the level; the highest pushed score wins. `state`
// is the xorshift generator's state, advanced once per line.
Move pickWeakMove(const std::vector<RootLine>& lines, int count, int level, uint64_t& state);

// The depth-skipping rule of secondary Workers (index >= 1).
bool skipsDepth(int workerIndex, int iterationDepth, int rootGamePly);

// The quick-move tracker: after a search it predicts the position two plies
// later and the best move there; when the game reaches that position and the
// next search keeps choosing that move, the search may stop early.
struct QuickMoveTracker {
  int stableCount = 0;
  HashKey expectedKey = 0;
  Move line[3] = {NO_MOVE, NO_MOVE, NO_MOVE};

  void clear() { *this = QuickMoveTracker(); }
  // Follows the best line after an iteration; the board is the root position.
  void update(const std::vector<Move>& bestLine, Board& board);
};

}  // namespace tarvolen
