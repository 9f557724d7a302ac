// The tree search: searchNode, the fail-soft principal-variation alpha-beta
// search with its pruning, reduction and extension rules, and quiescence,
// which continues it through captures (and at its first ply quiet checks)
// until the position is quiet. Both run on one Worker's own Board, frames and
// statistics and share only their engine's hash table and stop flag. Each exists as
// separate instances per node kind (and, for quiescence, per in-check state)
// so that the tests on them vanish at compile time.
//
// Also here: the reduction and late-move tables, filled once at start-up, and
// the draw scores, which the MainWorker sets at the start of every search.
#pragma once

#include "board/types.h"
#include "position/board.h"
#include "search/search_params.h"
#include "search/worker.h"

namespace tarvolen {

enum NodeKind : int { NON_PV_NODE, PV_NODE };

// Late-move reductions [kind][improving][depth][moves tried], both indices
// 1..63 (index 0 stays zero).
extern int ReductionTable[2][2][REDUCTION_INDEX_LIMIT + 1][REDUCTION_INDEX_LIMIT + 1];
// Moves tried after which quiet moves are pruned [improving][depth 0..15].
extern int LateMoveCounts[2][MOVE_COUNT_DEPTH];
void initSearchTables();

// Sets the value of a draw for each colour: -(Contempt * 248 / 100) for the
// side to move at the root, the opposite for the other side.
void setDrawScores(Value drawScore[2], Color rootSideToMove, int contempt);

// Captures, promotions and en passant (racingkings: also a king step that does
// not go backward); castling and drops are quiet.
bool isCaptureOrPromotion(const Board& board, Move m);

// The null-move reduction for a depth and eval - beta >= 0.
constexpr Depth nullMoveReduction(Depth depth, Value evalMargin) {
  const int evalSteps = evalMargin / NULL_MOVE_EVAL_STEP;
  return (NULL_MOVE_BASE + NULL_MOVE_PER_DEPTH * depth) / NULL_MOVE_DIVISOR +
         (evalSteps < NULL_MOVE_EVAL_CAP ? evalSteps : NULL_MOVE_EVAL_CAP);
}

// The depth of the internal deepening search at a node of this depth.
constexpr Depth internalDeepeningDepth(Depth depth) {
  return INTERNAL_DEEPENING_NUMERATOR * depth / INTERNAL_DEEPENING_DENOMINATOR -
         INTERNAL_DEEPENING_REDUCTION;
}

// Searches the Worker's Board to the depth (>= 1) in the window; the frame is
// this node's, with frames -4 .. +2 around it valid. The root is the PV node
// whose previous frame has ply 0; it searches the Worker's root lines from
// pvIndex on and writes their scores and lines. Returns 0 at once when the
// stop flag is raised; the caller then ignores the value.
template <NodeKind kind>
Value searchNode(Worker& w, SearchFrame* frame, Value alpha, Value beta, Depth depth, bool cutNode,
                 bool skipEarlyPruning);

// The quiescence search from depth 0 downward; inCheck tells whether the
// move that led here gives check.
template <NodeKind kind, bool inCheck>
Value quiescence(Worker& w, SearchFrame* frame, Value alpha, Value beta, Depth depth);

extern template Value searchNode<PV_NODE>(Worker&, SearchFrame*, Value, Value, Depth, bool, bool);
extern template Value searchNode<NON_PV_NODE>(Worker&, SearchFrame*, Value, Value, Depth, bool,
                                              bool);
extern template Value quiescence<PV_NODE, false>(Worker&, SearchFrame*, Value, Value, Depth);
extern template Value quiescence<PV_NODE, true>(Worker&, SearchFrame*, Value, Value, Depth);
extern template Value quiescence<NON_PV_NODE, false>(Worker&, SearchFrame*, Value, Value, Depth);
extern template Value quiescence<NON_PV_NODE, true>(Worker&, SearchFrame*, Value, Value, Depth);

}  // namespace tarvolen
