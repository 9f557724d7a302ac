// Move generators of every generation kind for every rule set, the legal move
// list and the pseudo-legality test of stored moves. Generators read the Board
// and its current UndoRecord and never change them; they write moves in a fixed
// order that the move selector relies on for ties.
#pragma once

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

struct ScoredMove {
  Move move;
  int32_t score;
};

enum GenKind : int { TACTICAL, QUIET, QUIET_CHECK, EVASION, ALL_PSEUDO, ALL_LEGAL };

// Writes the moves of the kind from `start` on and returns the new end.
ScoredMove* generateMoves(const Board& board, GenKind kind, ScoredMove* start);

// Does the side to move have a legal move?
bool hasAnyLegalMove(const Board& board);

// Could the move have been generated in this position?
bool isPseudoLegal(const Board& board, Move m);

// The legal moves of a position, in the order the legal filter leaves them.
struct LegalMoveList {
  explicit LegalMoveList(const Board& board)
      : last(generateMoves(board, ALL_LEGAL, moves)) {}
  const ScoredMove* begin() const { return moves; }
  const ScoredMove* end() const { return last; }
  int size() const { return int(last - moves); }
  bool contains(Move m) const {
    for (const ScoredMove* it = moves; it != last; ++it)
      if (it->move == m) return true;
    return false;
  }

  ScoredMove moves[MOVE_BUFFER_SIZE];
  ScoredMove* last;
};

}  // namespace tarvolen
