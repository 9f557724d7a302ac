#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "eval/eval_weights.h"
#include "eval/evaluate.h"
#include "position/placement.h"
#include "movegen/draw.h"
#include "movegen/movegen.h"
#include "search/move_selector.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "search/search_params.h"
#include "search/shared_search.h"
#include "search/time.h"
#include "search/tt.h"

namespace tarvolen {

int ReductionTable[2][2][REDUCTION_INDEX_LIMIT + 1][REDUCTION_INDEX_LIMIT + 1];
int LateMoveCounts[2][MOVE_COUNT_DEPTH];

void initSearchTables() {
  for (int improving = 0; improving < 2; ++improving)
    for (int d = 1; d <= REDUCTION_INDEX_LIMIT; ++d)
      for (int m = 1; m <= REDUCTION_INDEX_LIMIT; ++m) {
        const int r =
            int(std::lround(std::log(double(d)) * std::log(double(m)) / REDUCTION_LOG_DIVISOR));
        ReductionTable[NON_PV_NODE][improving][d][m] = r;
        ReductionTable[PV_NODE][improving][d][m] = std::max(r - 1, 0);
        // A node whose evaluation is falling is reduced more outside the PV.
        if (!improving && r >= 2) ReductionTable[NON_PV_NODE][improving][d][m] = r + 1;
      }

  for (int improving = 0; improving < 2; ++improving)
    for (int d = 0; d < MOVE_COUNT_DEPTH; ++d)
      LateMoveCounts[improving][d] =
          int(LateMoveBase[improving] +
              LateMoveScale[improving] *
                  std::pow(d + LateMoveDepthOffset[improving], LATE_MOVE_EXPONENT));
}

void setDrawScores(Value drawScore[2], Color rootSideToMove, int contempt) {
  const Value shift = contempt * CONTEMPT_SCALE / 100;
  drawScore[rootSideToMove] = -shift;
  drawScore[~rootSideToMove] = shift;
}

bool isCaptureOrPromotion(const Board& board, Move m) {
  const Square to = moveTo(m);
  if (board.rules().gameEnd == GameEnd::KING_RACE) {
    if (board.pieceAt[to] != EMPTY) return true;
    const Square from = moveFrom(m);
    return !isDrop(m) && kindOf(board.pieceAt[from]) == KING && rankOf(to) >= rankOf(from);
  }
  switch (moveKind(m)) {
    case PLAIN_MOVE: return board.pieceAt[to] != EMPTY;
    case PROMOTION_MOVE:
    case KING_PROMOTION_MOVE:
    case EN_PASSANT_MOVE: return true;
    default: return false;
  }
}

namespace {

inline bool stopRequested(const Worker& w) { return w.shared.stop.load(std::memory_order_relaxed); }

// May a stored value stand in for the true one on this side of the pivot? A
// value above (or, strictly = false, at) the pivot needs a lower bound, one
// below it an upper bound.
inline bool boundAllows(BoundKind stored, Value value, Value pivot, bool strictly) {
  const bool above = strictly ? value > pivot : value >= pivot;
  return stored & (above ? LOWER_BOUND : UPPER_BOUND);
}

// A pawn move from the mover's fifth rank on (en passant included), or a pawn drop.
inline bool isAdvancedPawnMove(const Board& board, Move m) {
  if (kindOf(board.movedPiece(m)) != PAWN) return false;
  return isDrop(m) || relativeRank(board.toMove, moveFrom(m)) >= ADVANCED_PAWN_RANK;
}

// The late-move reduction of a move, its indices capped at the table's last entry.
inline int reductionOf(NodeKind kind, bool improving, Depth depth, int movesTried) {
  return ReductionTable[kind][improving][std::min(depth, REDUCTION_INDEX_LIMIT)]
                       [std::min(movesTried, REDUCTION_INDEX_LIMIT)];
}

// line = move followed by the child's line (which may be absent).
inline void writeLine(Move* line, Move move, const Move* childLine) {
  *line++ = move;
  if (childLine)
    while (*childLine) *line++ = *childLine++;
  *line = NO_MOVE;
}

RootLine* findRootLine(Worker& w, Move m, size_t from) {
  for (size_t i = from; i < w.rootLines.size(); ++i)
    if (w.rootLines[i].line[0] == m) return &w.rootLines[i];
  return nullptr;
}

// The rule sets whose quiescence search takes every compulsory capture instead
// of standing pat (only where captures are compulsory; measured in losers).
// clang-format off
constexpr PerRuleSet<bool> QUIESCENCE_FORCED_CAPTURES = perRuleSet<bool>({
    {CHESS,            false},
    {GIVEAWAY,         false},
    {ATOMIC,           false},
    {CRAZYHOUSE,       false},
    {HORDE,            false},
    {KING_OF_THE_HILL, false},
    {LOSERS,           true},
    {RACING_KINGS,     false},
    {THREE_CHECK,      false},
});
// clang-format on

// In the rule sets where captures are compulsory, is one there for the side
// to move (not in check)? The quiescence search may then not stand pat.
inline bool mustCaptureInQuiescence(const Board& board) {
  switch (board.rules().compulsoryCaptures) {
    case CaptureDuty::ANY_CAPTURE: return QUIESCENCE_FORCED_CAPTURES[board.variant()] && board.canCapture();
    case CaptureDuty::LEGAL_CAPTURE:
      return QUIESCENCE_FORCED_CAPTURES[board.variant()] && board.canCaptureLegally();
    default: return false;
  }
}

// Kept out of line so that its move list does not weigh on every node's stack.
__attribute__((noinline)) bool hasSingleLegalMove(const Board& board) {
  return LegalMoveList(board).size() == 1;
}

// Once per NODE_CHECK_INTERVAL nodes of a Worker (or fewer under a
// small node limit) the limits are tested; the Worker whose countdown runs out
// makes every Worker start its countdown afresh.
inline void countDownNodeCheck(Worker& w) {
  if (w.resetNodeCheck.load(std::memory_order_relaxed) && w.resetNodeCheck.exchange(false)) {
    const uint64_t nodeLimit = w.shared.limits.nodeLimit;
    w.nodeCheckCounter =
        nodeLimit
            ? int(std::min<uint64_t>(nodeLimit / NODE_CHECK_LIMIT_DIVISOR, NODE_CHECK_INTERVAL))
            : NODE_CHECK_INTERVAL;
  }
  if (--w.nodeCheckCounter <= 0) {
    for (Worker* t : w.shared.workers) t->resetNodeCheck.exchange(true);
    pollLimits(w.shared);
    // A limit reached before the MainWorker has finished its first iteration
    // stops nothing until it has; the other Workers wait for that rather than
    // search on past the limit (a node limit would be overrun by thousands).
    if (w.index != 0) {
      SharedSearch& shared = w.shared;
      while (shared.stopPending && !shared.firstIterationDone && !shared.stop) std::this_thread::yield();
    }
  }
}

// The cut search (probcut): a capture that still beats beta by a
// margin at a reduced depth, when the static exchange already promises that
// much, lets the node fail high at once. Returns NO_VALUE when nothing cuts.
__attribute__((noinline)) Value cutSearch(Worker& w, SearchFrame* frame, Move hashMove, Value beta,
                                          Depth depth, bool cutNode) {
  Board& board = w.board;
  const Value cutBeta = std::min(beta + CutMargin[board.variant()], INFINITE_VALUE);
  MoveSelector selector(board, hashMove, cutBeta - frame->staticEvaluation);
  UndoRecord record;
  for (Move m; (m = selector.nextMove());) {
    if (!board.isLegal(m)) continue;
    frame->move = m;
    frame->pairRow = &w.statistics->pairHistory[board.movedPiece(m)][moveTo(m)];
    w.countNode();
    board.doMove(m, record, board.givesCheck(m));
    const Value value = -searchNode<NON_PV_NODE>(w, frame + 1, -cutBeta, -cutBeta + 1,
                                                 depth - CUT_SEARCH_REDUCTION, !cutNode, false);
    board.undoMove(m);
    if (value >= cutBeta) return value;
  }
  return NO_VALUE;
}

// The static evaluation of a node not in check, written into the frame, and
// the value the node's pruning works with. A found entry gives its stored
// evaluation (evaluated afresh when it holds none), which the stored value
// replaces where its bound allows. Without an entry the node evaluates, or
// after a null move takes the parent's value seen from this side, the tempo
// moving over to the side now to move.
inline Value staticValueOf(Worker& w, SearchFrame* frame, const HashEntry* entry, bool found,
                           Value ttValue) {
  if (found) {
    const Value stored = entry->eval;
    const Value eval = frame->staticEvaluation =
        stored == NO_VALUE ? evaluate(w.board, w.caches) : stored;
    return ttValue != NO_VALUE && boundAllows(entry->bound(), ttValue, eval, true) ? ttValue : eval;
  }
  return frame->staticEvaluation =
             (frame - 1)->move == NULL_MOVE
                 ? -(frame - 1)->staticEvaluation + 2 * TempoBonus[w.board.variant()]
                 : evaluate(w.board, w.caches);
}

// The quiescence value after a move, in the form chosen by its check.
template <NodeKind kind>
inline Value quiescenceAfter(Worker& w, SearchFrame* child, bool givesCheck, Value alpha,
                             Value beta) {
  return givesCheck ? quiescence<kind, true>(w, child, alpha, beta, 0)
                    : quiescence<kind, false>(w, child, alpha, beta, 0);
}

}  // namespace

// ------------------------------------------------------------ main search

template <NodeKind kind>
Value searchNode(Worker& w, SearchFrame* frame, Value alpha, Value beta, Depth depth, bool cutNode,
                 bool skipEarlyPruning) {
  constexpr bool isPv = kind == PV_NODE;
  const bool isRoot = isPv && (frame - 1)->ply == 0;
  Board& board = w.board;
  SearchStatistics& stats = *w.statistics;
  const Color us = board.toMove;
  const Variant variant = board.variant();
  const RuleSet& rules = board.rules();
  const bool inCheck = board.inCheck();

  // Node start.
  frame->ply = (frame - 1)->ply + 1;
  frame->movesTried = 0;
  frame->historyScore = 0;
  const int ply = frame->ply;
  int movesTried = 0;
  Value bestValue = -INFINITE_VALUE;
  Move bestMove = NO_MOVE;

  // The periodic test of the limits.
  countDownNodeCheck(w);

  // Selective depth.
  if (isPv && ply > w.highestPly) w.highestPly = ply;

  // Finished games, draws, the ply limit and mate-distance pruning.
  if (!isRoot) {
    if (board.ruleSetGameOver()) return board.ruleSetOutcomeValue(ply, w.shared.drawScore[us]);
    if (stopRequested(w) || isDraw(board, ply) || ply >= PLY_LIMIT)
      return ply >= PLY_LIMIT && !inCheck ? evaluate(board, w.caches) : w.shared.drawScore[us];

    // No line from here can be better than mating at the next ply or worse
    // than being mated now.
    alpha = std::max(matedIn(ply), alpha);
    beta = std::min(mateIn(ply + 1), beta);
    if (alpha >= beta) return alpha;
  }

  // Reset what the nodes below read from this one.
  frame->move = NO_MOVE;
  (frame + 1)->excluded = NO_MOVE;
  (frame + 2)->killer1 = (frame + 2)->killer2 = NO_MOVE;
  frame->pairRow = neutralPairRow(stats);
  const Square prevSquare = moveTo((frame - 1)->move);

  // Hash lookup; a singular test searches under its own key.
  const Move excluded = frame->excluded;
  const HashKey key = board.undoTop->positionHash ^ HashKey(excluded);
  bool found;
  HashEntry* entry = w.hashTable.lookup(key, found);
  const Value ttValue = found ? valueFromStorage(entry->value, ply) : NO_VALUE;
  Move hashMove = isRoot ? w.rootLines[w.pvIndex].line[0] : found ? Move(entry->move) : NO_MOVE;

  // Hash cutoff outside the PV, with the statistics the cutoff implies.
  if (!isPv && found && entry->depth >= depth && ttValue != NO_VALUE &&
      boundAllows(entry->bound(), ttValue, beta, false)) {
    if (hashMove) {
      if (ttValue >= beta) {
        if (!isCaptureOrPromotion(board, hashMove))
          recordQuietSuccess(stats, board, frame, hashMove, nullptr, 0, historyBonus(depth));
        // The previous move was the first tried there and is refuted at once.
        if ((frame - 1)->movesTried == 1 && board.undoTop->captured == EMPTY)
          adjustPairHistories(frame - 1, board.pieceAt[prevSquare], prevSquare,
                              -historyBonus(depth + REFUTED_PRIOR_EXTRA_DEPTH));
      } else if (!isCaptureOrPromotion(board, hashMove)) {
        const int malus = -historyBonus(depth);
        updateHistoryEntry(historyOf(stats, us, hashMove), malus);
        adjustPairHistories(frame, board.movedPiece(hashMove), moveTo(hashMove), malus);
      }
    }
    return ttValue;
  }

  // Tablebase probe: a stored win, draw or loss ends the node.
  const RootTablebaseResult& tablebases = w.shared.tablebases;
  const int probeLimit = tablebases.probeLimit;
  if (!isRoot && probeLimit && rules.tablebases != TablebaseFamily::NONE) {
    const int pieceCount = board.pieceTally[WHITE * 8] + board.pieceTally[BLACK * 8];
    if ((pieceCount < probeLimit || (pieceCount == probeLimit && depth >= tablebases.probeDepth)) &&
        board.undoTop->reversibleMoves == 0 && board.undoTop->castleRights == NO_CASTLING) {
      ProbeStatus status = PROBE_SUCCESS;
      const int wdl = probeWdl(w.shared.tablebaseFiles, board, status);
      if (status != PROBE_FAILED) {
        w.tablebaseHits.store(w.tablebaseHits.load(std::memory_order_relaxed) + 1,
                              std::memory_order_relaxed);
        const int drawBand = tablebases.useFiftyMoveRule ? 1 : 0;
        const Value value = wdl > drawBand    ? TB_WIN_VALUE - ply
                            : wdl < -drawBand ? ply - TB_WIN_VALUE
                                              : 2 * wdl * drawBand;
        w.hashTable.store(entry, key, valueForStorage(value, ply), EXACT_BOUND,
                        std::min(depth + TABLEBASE_ENTRY_EXTRA_DEPTH, PLY_LIMIT - 1), NO_MOVE,
                        NO_VALUE);
        return value;
      }
    }
  }

  // Static evaluation; a stored bound may sharpen it. A new position keeps
  // its evaluation in the table at once.
  Value eval = NO_VALUE;
  if (inCheck) {
    frame->staticEvaluation = NO_VALUE;
  } else {
    eval = staticValueOf(w, frame, entry, found, ttValue);
    if (!found) w.hashTable.store(entry, key, NO_VALUE, NO_BOUND, NO_DEPTH, NO_MOVE, eval);
  }

  // A mate search ("go mate N") searches every move to its full depth, so that
  // a search of depth 2N without a mate in N shows there is none: no early
  // pruning, no pruning in the move loop and no reductions. (Hash entries of
  // an earlier search, which pruned, may still cut a line short.)
  const bool proving = w.provingMate;

  // The early pruning, left as a block so that any of its rules can hand over to the
  // move loop.
  do {
    if (inCheck) break;

    // No early pruning where captures are compulsory: the static
    // value says little when the side to move must give material away.
    const bool capturesCompulsory =
        (rules.compulsoryCaptures == CaptureDuty::ANY_CAPTURE && board.canCapture()) ||
        (rules.compulsoryCaptures == CaptureDuty::LEGAL_CAPTURE && board.canCaptureLegally());
    if (capturesCompulsory || skipEarlyPruning || proving) break;

    // Razoring: far below alpha, only the captures can save the node.
    if (!isPv && depth <= RAZOR_DEPTH && eval + RazorMargin[variant][depth] <= alpha) {
      if (depth <= 1) return quiescence<NON_PV_NODE, false>(w, frame, alpha, alpha + 1, 0);
      const Value razorAlpha = alpha - RazorMargin[variant][depth];
      const Value value = quiescence<NON_PV_NODE, false>(w, frame, razorAlpha, razorAlpha + 1, 0);
      if (value <= razorAlpha) return value;
    }

    // Futility at the node: so far above beta that a few plies of
    // quiet play will not bring it down.
    const bool hasPieces = board.undoTop->heavyMaterial[us] != 0 || rules.pawnHorde;
    if (!isRoot && depth < CHILD_FUTILITY_DEPTH &&
        eval - depth * ChildFutilityMargin[variant] >= beta && eval < KNOWN_WIN_VALUE && hasPieces)
      return eval;

    // Null move: even passing keeps the value above beta. Never in
    // horde; in crazyhouse not when winning outright, nor from depth 5 on
    // while the opponent holds a piece in hand (a drop is a threat of its own).
    const bool nullMoveRuleSet =
        rules.nullMove && !(rules.drops && (eval >= CRAZYHOUSE_NULL_MOVE_EVAL_LIMIT ||
                                            (depth >= CRAZYHOUSE_NULL_MOVE_POCKET_DEPTH &&
                                             board.pocket[(~us) * 8] != 0)));
    const bool tryNullMove =
        !isPv && nullMoveRuleSet && eval >= beta &&
        (frame->staticEvaluation >=
             beta - NULL_MOVE_MARGIN_PER_DEPTH * (depth - NULL_MOVE_MARGIN_DEPTH) ||
         depth >= NULL_MOVE_ANY_EVAL_DEPTH) &&
        board.undoTop->heavyMaterial[us] != 0;
    if (tryNullMove) {
      const Depth reduction = nullMoveReduction(depth, eval - beta);
      frame->move = NULL_MOVE;
      frame->pairRow = neutralPairRow(stats);
      UndoRecord record;
      board.doNullMove(record);
      prefetchAddress(w.hashTable.clusterOf(board.undoTop->positionHash));
      Value value = depth - reduction < 1
                        ? -quiescence<NON_PV_NODE, false>(w, frame + 1, -beta, -beta + 1, 0)
                        : -searchNode<NON_PV_NODE>(w, frame + 1, -beta, -beta + 1,
                                                   depth - reduction, !cutNode, true);
      board.undoNullMove();

      if (value >= beta) {
        // A mate found after passing proves nothing about the real moves.
        if (value >= MATE_BOUND_VALUE) value = beta;
        if (depth < NULL_MOVE_VERIFY_DEPTH && std::abs(beta) < KNOWN_WIN_VALUE) return value;
        // Deep nodes confirm with a reduced search of their own (zugzwang).
        const Value verified =
            depth - reduction < 1
                ? quiescence<NON_PV_NODE, false>(w, frame, beta - 1, beta, 0)
                : searchNode<NON_PV_NODE>(w, frame, beta - 1, beta, depth - reduction, false, true);
        if (verified >= beta) return value;
      }
    }

    // Cut search (probcut); in giveaway captures are no good sign.
    if (!isPv && depth >= CUT_SEARCH_DEPTH &&
        rules.compulsoryCaptures != CaptureDuty::ANY_CAPTURE && std::abs(beta) < MATE_BOUND_VALUE) {
      const Value value = cutSearch(w, frame, hashMove, beta, depth, cutNode);
      if (value != NO_VALUE) return value;
    }

    // Internal deepening: find a move to try first with a shallower search.
    const Depth deepeningDepth =
        rules.drops ? CRAZYHOUSE_INTERNAL_DEEPENING_DEPTH : INTERNAL_DEEPENING_DEPTH;
    if (!hashMove && depth >= deepeningDepth &&
        (isPv || frame->staticEvaluation + INTERNAL_DEEPENING_MARGIN >= beta)) {
      searchNode<kind>(w, frame, alpha, beta, internalDeepeningDepth(depth), cutNode, true);
      entry = w.hashTable.lookup(key, found);
      hashMove = found ? Move(entry->move) : NO_MOVE;
    }
  } while (false);

  // Move loop set-up: the ordering, the statistics rows of the earlier moves
  // and what decides the pruning and the singular test.
  MoveSelector selector(board, hashMove, depth, frame, stats);
  const PairHistoryRow& rows1 = *(frame - 1)->pairRow;
  const PairHistoryRow& rows2 = *(frame - 2)->pairRow;
  const PairHistoryRow& rows4 = *(frame - 4)->pairRow;
  const bool previousReal = isRealMove((frame - 1)->move);
  const bool secondReal = isRealMove((frame - 2)->move);
  const bool fourthReal = isRealMove((frame - 4)->move);
  const bool improving = frame->staticEvaluation >= (frame - 2)->staticEvaluation ||
                         (frame - 2)->staticEvaluation == NO_VALUE;
  const bool singularNode = !isRoot && depth >= SINGULAR_DEPTH && hashMove && ttValue != NO_VALUE &&
                            !excluded && (entry->bound() & LOWER_BOUND) &&
                            entry->depth >= depth - SINGULAR_ENTRY_SLACK;
  const bool pruningAllowed =
      !isRoot && !proving && (board.undoTop->heavyMaterial[us] != 0 || rules.pawnHorde);
  const bool fewPieces = board.undoTop->heavyMaterial[WHITE] + board.undoTop->heavyMaterial[BLACK] <
                         ADVANCED_PAWN_HEAVY_MATERIAL;
  bool skipQuiets = false;
  Move quiets[QUIET_LIST_SIZE];
  int quietCount = 0;
  Move childLine[isPv ? PLY_LIMIT + 2 : 1];
  UndoRecord record;

  // The moves.
  for (Move move; (move = selector.nextMove(skipQuiets));) {
    // The singular test's move and, at the root, moves outside the lines left to search.
    if (move == excluded) continue;
    if (isRoot && !findRootLine(w, move, size_t(w.pvIndex))) continue;

    frame->movesTried = ++movesTried;
    if (isPv) (frame + 1)->pvLine = nullptr;

    const bool captureOrPromotion = isCaptureOrPromotion(board, move);
    const bool givesCheck = board.givesCheck(move);
    const Piece movedPiece = board.movedPiece(move);
    const Square to = moveTo(move);
    const bool moveCountPruning =
        depth < MOVE_COUNT_DEPTH && movesTried >= LateMoveCounts[improving][depth];

    // Extensions. A hash move much better than every alternative (the
    // singular test) is extended, and so are safe checks and, in giveaway and
    // losers, a capture that is the only legal move.
    int extension = 0;
    if (move == hashMove && singularNode && board.isLegal(move)) {
      const Value singularBeta = std::max(ttValue - SINGULAR_MARGIN_PER_DEPTH * depth, -MATE_VALUE);
      frame->excluded = move;
      const Value value = searchNode<NON_PV_NODE>(w, frame, singularBeta - 1, singularBeta,
                                                  depth / SINGULAR_DEPTH_DIVISOR, cutNode, true);
      frame->excluded = NO_MOVE;
      if (value < singularBeta) extension = 1;
    } else if (givesCheck && !moveCountPruning && board.exchangeAtLeast(move, 0)) {
      extension = 1;
    } else if (rules.compulsoryCaptures != CaptureDuty::NONE && !moveCountPruning &&
               board.isCapture(move) && hasSingleLegalMove(board)) {
      extension = 1;
    }
    const Depth newDepth = depth - 1 + extension;

    // Pruning at shallow depth, once a line short of being mated is known.
    if (pruningAllowed && bestValue > -MATE_BOUND_VALUE) {
      const bool threatensCapture = rules.compulsoryCaptures != CaptureDuty::NONE &&
                                    (board.attackersTo(to, board.occupied()) & board.pieces(~us));
      const bool tactical = captureOrPromotion || givesCheck || threatensCapture ||
                            (!rules.pawnHorde && fewPieces && isAdvancedPawnMove(board, move));
      if (!tactical) {
        if (moveCountPruning) {
          skipQuiets = true;
          continue;
        }
        const int lmrDepth =
            std::max(newDepth - reductionOf(kind, improving, depth, movesTried), 0);

        // Pair histories: every earlier move this one follows has done badly after it.
        if (lmrDepth < PAIR_HISTORY_PRUNE_DEPTH && (rows1[movedPiece][to] < 0 || !previousReal) &&
            (rows2[movedPiece][to] < 0 || !secondReal) &&
            (rows4[movedPiece][to] < 0 || !fourthReal || (previousReal && secondReal)))
          continue;

        // Parent futility: the static value is too far below alpha.
        if (lmrDepth < PARENT_FUTILITY_DEPTH && !inCheck &&
            frame->staticEvaluation + ParentFutility[variant].base +
                    lmrDepth * ParentFutility[variant].perDepth <=
                alpha)
          continue;

        // The moved piece is simply lost.
        if (rules.gameEnd != GameEnd::KING_RACE &&
            rules.compulsoryCaptures != CaptureDuty::ANY_CAPTURE &&
            lmrDepth < QUIET_EXCHANGE_DEPTH &&
            !board.exchangeAtLeast(move, -QUIET_EXCHANGE_MARGIN * lmrDepth * lmrDepth))
          continue;
      } else if (!extension && depth < TACTICAL_EXCHANGE_DEPTH &&
                 !board.exchangeAtLeast(move, -TACTICAL_EXCHANGE_MARGIN * depth)) {
        continue;
      }
    }

    // The child's cluster is fetched while the legality test runs.
    prefetchAddress(w.hashTable.clusterOf(board.nextKeyEstimate(move)));
    if (!isRoot && !board.isLegal(move)) {
      frame->movesTried = --movesTried;
      continue;
    }

    frame->move = move;
    frame->pairRow = &stats.pairHistory[movedPiece][to];
    w.countNode();
    board.doMove(move, record, givesCheck);

    // Late moves are searched at reduced depth first.
    Value value = -INFINITE_VALUE;
    bool fullDepthSearch;
    if (!proving && depth >= REDUCTION_DEPTH && movesTried > 1 &&
        (!captureOrPromotion || moveCountPruning)) {
      int r = reductionOf(kind, improving, depth, movesTried);
      if (captureOrPromotion) {
        r = std::max(r - CAPTURE_REDUCTION_RELIEF, 0);
      } else {
        if (cutNode) r += CUT_NODE_REDUCTION;
        // A move that escapes a capture (stepping back would lose the piece)
        // is reduced less.
        else if (moveKind(move) == PLAIN_MOVE &&
                 !board.exchangeAtLeast(makeMove(to, moveFrom(move)), 0))
          r -= ESCAPE_REDUCTION_RELIEF;

        const int historyScore = rows1[movedPiece][to] + rows2[movedPiece][to] +
                                 rows4[movedPiece][to] + historyOf(stats, us, move) -
                                 HISTORY_SCORE_OFFSET;
        frame->historyScore = historyScore;
        if (historyScore > 0 && (frame - 1)->historyScore < 0)
          r -= HISTORY_TREND_REDUCTION;
        else if (historyScore < 0 && (frame - 1)->historyScore > 0)
          r += HISTORY_TREND_REDUCTION;
        r = std::max(0, r - historyScore / HISTORY_SCORE_PER_PLY);
      }
      const Depth reducedDepth = std::max(newDepth - r, 1);
      value =
          -searchNode<NON_PV_NODE>(w, frame + 1, -(alpha + 1), -alpha, reducedDepth, true, false);
      fullDepthSearch = value > alpha && reducedDepth != newDepth;
    } else {
      // Without a reduced search: every move but the first of a PV node has a null window.
      fullDepthSearch = !isPv || movesTried > 1;
    }

    // Full depth, null window.
    if (fullDepthSearch)
      value = newDepth < 1
                  ? -quiescenceAfter<NON_PV_NODE>(w, frame + 1, givesCheck, -(alpha + 1), -alpha)
                  : -searchNode<NON_PV_NODE>(w, frame + 1, -(alpha + 1), -alpha, newDepth, !cutNode,
                                             false);

    // The first move of a PV node, and any that may raise alpha, get the full window.
    if (isPv && (movesTried == 1 || (value > alpha && (isRoot || value < beta)))) {
      childLine[0] = NO_MOVE;
      (frame + 1)->pvLine = childLine;
      value = newDepth < 1
                  ? -quiescenceAfter<PV_NODE>(w, frame + 1, givesCheck, -beta, -alpha)
                  : -searchNode<PV_NODE>(w, frame + 1, -beta, -alpha, newDepth, false, false);
    }

    board.undoMove(move);
    if (stopRequested(w)) return 0;

    // Root lines keep their score and line; the others fall to the bottom.
    if (isRoot) {
      RootLine& line = *findRootLine(w, move, 0);
      if (movesTried == 1 || value > alpha) {
        line.score = value;
        line.line.resize(1);
        for (const Move* m = (frame + 1)->pvLine; m && *m; ++m) line.line.push_back(*m);
        if (movesTried > 1 && w.index == 0) static_cast<MainWorker&>(w).bestMoveChangeCount += 1;
      } else {
        line.score = -INFINITE_VALUE;
      }
    }

    // A move above alpha raises it at a PV node while below beta, and cuts otherwise.
    if (value > bestValue) {
      bestValue = value;
      if (value > alpha) {
        bestMove = move;
        if (isPv && !isRoot) writeLine(frame->pvLine, move, (frame + 1)->pvLine);
        if (isPv && value < beta)
          alpha = value;
        else
          break;
      }
    }

    // The quiet moves that failed, for the statistics' malus.
    if (move != bestMove && !captureOrPromotion && quietCount < QUIET_LIST_SIZE)
      quiets[quietCount++] = move;
  }

  // No move: the rule set decides; otherwise the statistics learn.
  if (!movesTried) {
    bestValue = excluded                  ? alpha
                : board.ruleSetGameOver() ? board.ruleSetOutcomeValue(ply, w.shared.drawScore[us])
                : inCheck                 ? board.valueWhenMated(ply)
                                          : board.valueWhenStalemated(ply, w.shared.drawScore[us]);
  } else if (bestMove) {
    if (!isCaptureOrPromotion(board, bestMove))
      recordQuietSuccess(stats, board, frame, bestMove, quiets, quietCount, historyBonus(depth));
    if ((frame - 1)->movesTried == 1 && board.undoTop->captured == EMPTY)
      adjustPairHistories(frame - 1, board.pieceAt[prevSquare], prevSquare,
                          -historyBonus(depth + REFUTED_PRIOR_EXTRA_DEPTH));
  } else if (depth >= REDUCTION_DEPTH && board.undoTop->captured == EMPTY && previousReal) {
    // Every move failed low: the previous quiet move was a good one.
    adjustPairHistories(frame - 1, board.pieceAt[prevSquare], prevSquare, historyBonus(depth));
  }

  // The result goes to the table, except from a singular test.
  if (excluded) return bestValue;
  const BoundKind bound = bestValue >= beta             ? LOWER_BOUND
                          : isPv && bestMove != NO_MOVE ? EXACT_BOUND
                                                        : UPPER_BOUND;
  w.hashTable.store(entry, key, valueForStorage(bestValue, ply), bound, depth, bestMove,
                  frame->staticEvaluation);
  return bestValue;
}

// ------------------------------------------------------------ quiescence

template <NodeKind kind, bool inCheck>
Value quiescence(Worker& w, SearchFrame* frame, Value alpha, Value beta, Depth depth) {
  constexpr bool isPv = kind == PV_NODE;
  Board& board = w.board;
  const Color us = board.toMove;
  const Variant variant = board.variant();
  const RuleSet& rules = board.rules();
  Move childLine[isPv ? PLY_LIMIT + 2 : 1];
  const Value oldAlpha = alpha;

  // Node start; a PV node gives its child a line to write.
  frame->move = NO_MOVE;
  frame->ply = (frame - 1)->ply + 1;
  const int ply = frame->ply;
  if (isPv) {
    (frame + 1)->pvLine = childLine;
    frame->pvLine[0] = NO_MOVE;
  }

  // The quiescence nodes count down to the limit test too, and obey the stop
  // at once: in the drop rule sets a capture sequence can run to hundreds of
  // thousands of nodes below one main-search node, far past a short clock.
  countDownNodeCheck(w);
  if (stopRequested(w)) return DRAW_VALUE;

  // Finished games, draws and the ply limit.
  if (board.ruleSetGameOver()) return board.ruleSetOutcomeValue(ply, w.shared.drawScore[us]);
  if (isDraw(board, ply) || ply >= PLY_LIMIT)
    return ply >= PLY_LIMIT && !inCheck ? evaluate(board, w.caches) : w.shared.drawScore[us];

  // Entries below the check plies are kept apart from the others.
  const Depth entryDepth = inCheck || depth >= QS_CHECKS_DEPTH ? 0 : -1;

  // Hash lookup and, outside the PV, cutoff.
  const HashKey key = board.undoTop->positionHash;
  bool found;
  HashEntry* entry = w.hashTable.lookup(key, found);
  const Move hashMove = found ? Move(entry->move) : NO_MOVE;
  const Value ttValue = found ? valueFromStorage(entry->value, ply) : NO_VALUE;
  if (!isPv && found && entry->depth >= entryDepth && ttValue != NO_VALUE &&
      boundAllows(entry->bound(), ttValue, beta, false))
    return ttValue;

  // Stand pat: outside check the side to move may decline every capture,
  // unless captures are compulsory and one is there: then it must take, and
  // every capture is searched (the static value stands only for a node whose
  // captures this search does not generate).
  const bool mustCapture = !inCheck && mustCaptureInQuiescence(board);
  Value bestValue;
  Value futilityBase;
  Value standPat = -INFINITE_VALUE;
  if (inCheck) {
    frame->staticEvaluation = NO_VALUE;
    bestValue = futilityBase = -INFINITE_VALUE;
  } else if (mustCapture) {
    standPat = staticValueOf(w, frame, entry, found, ttValue);
    bestValue = futilityBase = -INFINITE_VALUE;
  } else {
    bestValue = staticValueOf(w, frame, entry, found, ttValue);
    if (bestValue >= beta) {
      if (!found)
        w.hashTable.store(entry, key, valueForStorage(bestValue, ply), LOWER_BOUND, NO_DEPTH, NO_MOVE,
                        frame->staticEvaluation);
      return bestValue;
    }
    if (isPv && bestValue > alpha) alpha = bestValue;
    futilityBase = bestValue + QS_FUTILITY_MARGIN;
  }

  MoveSelector selector(board, hashMove, depth, moveTo((frame - 1)->move), *w.statistics);
  const Value* endgameWorth = MaterialWorth[variant][ENDGAME];
  UndoRecord record;
  Move bestMove = NO_MOVE;

  // Captures (and, at depth 0, quiet checks; in check, every evasion).
  for (Move move; (move = selector.nextMove());) {
    const bool givesCheck = board.givesCheck(move);
    const Square to = moveTo(move);

    // Futility: even winning the victim for free stays below alpha.
    if (!inCheck && !givesCheck) {
      const bool raceHome = rules.gameEnd == GameEnd::KING_RACE &&
                            kindOf(board.movedPiece(move)) == KING && rankOf(to) == 7;
      if (!raceHome && futilityBase > -KNOWN_WIN_VALUE && !isAdvancedPawnMove(board, move)) {
        const Piece victim = board.pieceAt[to];
        const Value gain = victim == EMPTY    ? 0
                           : rules.explosions ? board.atomicCaptureValue(move)
                           : rules.drops      ? CRAZYHOUSE_VICTIM_FACTOR * endgameWorth[victim]
                                              : endgameWorth[victim];
        const Value futilityValue = futilityBase + gain;
        if (futilityValue <= alpha) {
          bestValue = std::max(bestValue, futilityValue);
          continue;
        }
        if (futilityBase <= alpha && !board.exchangeAtLeast(move, 1)) {
          bestValue = std::max(bestValue, futilityBase);
          continue;
        }
      }
    }

    // Exchange pruning: captures that lose material, and (once a line
    // that escapes mate is known) quiet evasions that hang a piece.
    const bool promotes = isPromotion(move) || isKingPromotion(move);
    const bool exchangeTested = inCheck ? bestValue > -MATE_BOUND_VALUE && !board.isCapture(move) &&
                                              !promotes && !isEnPassant(move)
                                        : !promotes;
    if (exchangeTested && !mustCapture && !board.exchangeAtLeast(move, 0)) continue;

    // The child's cluster is fetched while the legality test runs.
    prefetchAddress(w.hashTable.clusterOf(board.nextKeyEstimate(move)));
    if (!board.isLegal(move)) continue;

    frame->move = move;
    w.countNode();
    board.doMove(move, record, givesCheck);
    const Value value = givesCheck
                            ? -quiescence<kind, true>(w, frame + 1, -beta, -alpha, depth - 1)
                            : -quiescence<kind, false>(w, frame + 1, -beta, -alpha, depth - 1);
    board.undoMove(move);
    if (stopRequested(w)) return DRAW_VALUE;

    // A move above alpha raises it at a PV node while below beta; otherwise it
    // cuts, stored as a lower bound.
    if (value > bestValue) {
      bestValue = value;
      if (value > alpha) {
        if (isPv) writeLine(frame->pvLine, move, childLine);
        if (isPv && value < beta) {
          alpha = value;
          bestMove = move;
        } else {
          w.hashTable.store(entry, key, valueForStorage(value, ply), LOWER_BOUND, entryDepth, move,
                          frame->staticEvaluation);
          return value;
        }
      }
    }
  }

  // Checkmated.
  if (inCheck && bestValue == -INFINITE_VALUE) return board.valueWhenMated(ply);
  // The compulsory captures were not generated here (past the recapture
  // depth, or underpromotions only): the static value stands in.
  if (mustCapture && bestValue == -INFINITE_VALUE) bestValue = standPat;

  // The result goes to the table.
  w.hashTable.store(entry, key, valueForStorage(bestValue, ply),
                  isPv && bestValue > oldAlpha ? EXACT_BOUND : UPPER_BOUND, entryDepth, bestMove,
                  frame->staticEvaluation);
  return bestValue;
}

template Value searchNode<PV_NODE>(Worker&, SearchFrame*, Value, Value, Depth, bool, bool);
template Value searchNode<NON_PV_NODE>(Worker&, SearchFrame*, Value, Value, Depth, bool, bool);
template Value quiescence<PV_NODE, false>(Worker&, SearchFrame*, Value, Value, Depth);
template Value quiescence<PV_NODE, true>(Worker&, SearchFrame*, Value, Value, Depth);
template Value quiescence<NON_PV_NODE, false>(Worker&, SearchFrame*, Value, Value, Depth);
template Value quiescence<NON_PV_NODE, true>(Worker&, SearchFrame*, Value, Value, Depth);

}  // namespace tarvolen
