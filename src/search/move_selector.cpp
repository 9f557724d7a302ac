/*
 * Picks the moves of one search node in order of promise, and updates the tables that order rests
 * on. A constructor chooses the first stage from the check state, the depth and the hash move;
 * nextMove then resumes at stage_, generating, scoring and handing out one class of moves before
 * it falls through to the next. All classes share the buffer moves_, so a list is overwritten only
 * once its moves have been returned, dropped or set aside. The free functions at the end write the
 * killers, counter moves and histories that the scoring here reads back in later nodes.
 */
#include "search/move_selector.h"

#include <algorithm>

#include "board/bitboard.h"
#include "position/placement.h"

namespace tarvolen {

namespace {

// Captures of the same victim are ordered by how far forward they land: near
// the enemy camp in most rule sets, near the kings in crazyhouse (where the
// pieces fight around the kings), near rank 8 in racingkings.
constexpr Value CAPTURE_RANK_WEIGHT = 200;
constexpr Value GIVEAWAY_CAPTURE_RANK_WEIGHT = 50;
constexpr Value CRAZYHOUSE_KING_DISTANCE_WEIGHT = 200;
// Multiplied by the ranks still missing to rank 8, for both colours: a capture landing there loses
// nothing, one landing three ranks short loses 600.
constexpr Value RACE_RANK_WEIGHT = 200;

// Stable insertion sort into descending score: a move moves up only past
// strictly lower scores, so equal scores keep the generation order.
void sortDescending(ScoredMove* begin, ScoredMove* end) {
  for (ScoredMove* p = begin + 1; p < end; ++p) {
    const ScoredMove moving = *p;
    ScoredMove* q = p;
    for (; q != begin && (q - 1)->score < moving.score; --q) *q = *(q - 1);
    *q = moving;
  }
}

// Moves the positive scores to the front: scan forward for a score <= 0,
// backward for one > 0, swap, until the scans meet. Returns the end of the
// positive part.
ScoredMove* partitionPositive(ScoredMove* first, ScoredMove* last) {
  // Scores -1, 3, 0, 7 become 7, 3, 0, -1 and the result points at the 0. The swap does not keep
  // generation order among the moves it touches.
  while (true) {
    while (first != last && first->score > 0) ++first;
    if (first == last) return first;
    // last is an exclusive end, so it steps back before it is read; after a swap it points at a
    // score already known to be <= 0.
    --last;
    while (first != last && last->score <= 0) --last;
    if (first == last) return first;
    std::swap(*first, *last);
    ++first;
  }
}

}  // namespace

// ------------------------------------------------------------ construction

MoveSelector::MoveSelector(const Board& board, Move hashMove, Depth depth, const SearchFrame* frame,
                           const SearchStatistics& stats)
    : board_(board), frame_(frame), stats_(&stats), depth_(depth) {
  // The table is keyed by the piece now standing on the previous move's destination, the same key
  // recordQuietSuccess writes.
  const Square prevSquare = moveTo((frame - 1)->move);
  counterMove_ = stats.counterMoves[board.pieceAt[prevSquare]][prevSquare];
  stage_ = board.inCheck() ? STAGE_EVASION_HASH_MOVE : STAGE_MAIN_HASH_MOVE;
  // A hash move can stem from a different position that shares the table entry, so it must prove
  // pseudo-legal here before it is handed out unseen.
  hashMove_ = hashMove && isPseudoLegal(board, hashMove) ? hashMove : NO_MOVE;
  // Relies on the enum placing each generation stage directly after its hash-move stage.
  if (!hashMove_) ++stage_;
  cursor_ = end_ = endLosingCaptures_ = moves_;
}

// frame_ stays null in this form: the killers and pair histories are read in the main stages,
// which it never enters. Depth 0 and above adds quiet checks, -1 to -4 tries captures alone, -5
// and below recaptures.
MoveSelector::MoveSelector(const Board& board, Move hashMove, Depth depth, Square recaptureSquare,
                           const SearchStatistics& stats)
    : board_(board), stats_(&stats), depth_(depth) {
  cursor_ = end_ = endLosingCaptures_ = moves_;
  if (board.inCheck())
    stage_ = STAGE_EVASION_HASH_MOVE;
  else if (depth >= QS_CHECKS_DEPTH)
    stage_ = STAGE_QCHECK_HASH_MOVE;
  else if (depth > QS_RECAPTURES_DEPTH)
    stage_ = STAGE_QPLAIN_HASH_MOVE;
  else {
    // Deep in the quiescence search only recaptures are tried, without the
    // hash move: they settle the exchange the previous move started.
    stage_ = STAGE_QRECAPTURE_GEN;
    recaptureSquare_ = recaptureSquare;
    return;
  }
  hashMove_ = hashMove && isPseudoLegal(board, hashMove) ? hashMove : NO_MOVE;
  if (!hashMove_) ++stage_;
}

MoveSelector::MoveSelector(const Board& board, Move hashMove, Value threshold)
    : board_(board), threshold_(threshold) {
  cursor_ = end_ = endLosingCaptures_ = moves_;
  const bool usable = hashMove && isPseudoLegal(board, hashMove) && board.isCapture(hashMove) &&
                      board.exchangeAtLeast(hashMove, threshold);
  hashMove_ = usable ? hashMove : NO_MOVE;
  stage_ = usable ? STAGE_CUT_HASH_MOVE : STAGE_CUT_CAPTURES_GEN;
}

// ------------------------------------------------------------ scores

void MoveSelector::scoreCaptures() {
  const Board& b = board_;
  const Color us = b.toMove;
  const Value* worth = MaterialWorth[b.variant()][MIDDLEGAME];
  const RuleSet& rules = b.rules();
  for (ScoredMove* it = cursor_; it != end_; ++it) {
    const Move m = it->move;
    const Square to = moveTo(m);
    const Value victim = worth[b.pieceAt[to]];  // an en-passant destination is empty
    // The rank term is subtracted, so for the same victim a capture landing on relative rank 5
    // scores 600 below one landing on relative rank 2 under the default weight.
    if (rules.compulsoryCaptures == CaptureDuty::ANY_CAPTURE)
      it->score = victim - GIVEAWAY_CAPTURE_RANK_WEIGHT * relativeRank(us, to);
    else if (rules.explosions)
      it->score = b.atomicCaptureValue(m) - CAPTURE_RANK_WEIGHT * relativeRank(us, to);
    else if (rules.drops)
      it->score = victim - CRAZYHOUSE_KING_DISTANCE_WEIGHT * std::min(kingDistance[b.kingSquare(us)][to],
                                                                      kingDistance[b.kingSquare(~us)][to]);
    else if (rules.gameEnd == GameEnd::KING_RACE)
      it->score = victim - RACE_RANK_WEIGHT * (7 - rankOf(to));
    else
      it->score = victim - CAPTURE_RANK_WEIGHT * relativeRank(us, to);
  }
}

void MoveSelector::scoreQuiets() {
  const Board& b = board_;
  const Color us = b.toMove;
  // Needs four valid frames below this one. Frames without a real move point at the neutral row,
  // so no test is needed here.
  const PairHistoryRow& rows1 = *(frame_ - 1)->pairRow;
  const PairHistoryRow& rows2 = *(frame_ - 2)->pairRow;
  const PairHistoryRow& rows4 = *(frame_ - 4)->pairRow;
  for (ScoredMove* it = cursor_; it != end_; ++it) {
    const Move m = it->move;
    const Piece piece = b.movedPiece(m);
    const Square to = moveTo(m);
    it->score = historyOf(*stats_, us, m) + rows1[piece][to] + rows2[piece][to] + rows4[piece][to];
  }
}

void MoveSelector::scoreEvasions() {
  const Board& b = board_;
  const Color us = b.toMove;
  const Value* worth = MaterialWorth[b.variant()][MIDDLEGAME];
  for (ScoredMove* it = cursor_; it != end_; ++it) {
    const Move m = it->move;
    // Quiet evasions use the plain history alone, because the quiescence form reaches this code
    // without a frame.
    if (b.isCapture(m))
      it->score = worth[b.pieceAt[moveTo(m)]] - kindOf(b.movedPiece(m)) + EVASION_CAPTURE_BONUS;
    else
      it->score = historyOf(*stats_, us, m);
  }
}

// Shallow nodes rarely reach their later quiets, so only the promising part
// is sorted there.
void MoveSelector::orderQuiets() {
  // The unsorted rest is still handed out after the sorted part. With skipQuiets, the first
  // negative score met there also cuts off any zero scores behind it.
  if (depth_ < FULL_QUIET_SORT_DEPTH)
    sortDescending(cursor_, partitionPositive(cursor_, end_));
  else
    sortDescending(cursor_, end_);
}

// The highest score from the cursor on (the first of equal scores), swapped
// to the cursor, which then moves past it.
Move MoveSelector::pickBest() {
  // One step of a selection sort: a cutoff often comes early, so the list is never sorted as a
  // whole. The caller ensures that the range is not empty.
  ScoredMove* best = cursor_;
  for (ScoredMove* it = cursor_ + 1; it < end_; ++it)
    if (it->score > best->score) best = it;
  std::swap(*best, *cursor_);
  return cursor_++->move;
}

// Killers and counter moves come from other positions, hence the pseudo-legality test. Captures
// are refused because the capture stages already deal with them.
bool MoveSelector::isUsableKiller(Move m) const {
  return m != NO_MOVE && m != hashMove_ && isPseudoLegal(board_, m) && !board_.isCapture(m);
}

// ------------------------------------------------------------ the stages

Move MoveSelector::nextMove(bool skipQuiets) {
  switch (stage_) {
    case STAGE_MAIN_HASH_MOVE:
    case STAGE_EVASION_HASH_MOVE:
    case STAGE_CUT_HASH_MOVE:
    case STAGE_QCHECK_HASH_MOVE:
    case STAGE_QPLAIN_HASH_MOVE: ++stage_; return hashMove_;

    case STAGE_MAIN_CAPTURES_GEN:
    case STAGE_CUT_CAPTURES_GEN:
    case STAGE_QCHECK_CAPTURES_GEN:
    case STAGE_QPLAIN_CAPTURES_GEN:
    case STAGE_QRECAPTURE_GEN:
      cursor_ = endLosingCaptures_ = moves_;
      end_ = generateMoves(board_, TACTICAL, moves_);
      scoreCaptures();
      ++stage_;
      // Recurses one level only, since ++stage_ has led to the stage that hands out this form's
      // captures.
      return nextMove(skipQuiets);

    case STAGE_MAIN_WINNING_CAPTURES:
      while (cursor_ < end_) {
        const Move m = pickBest();
        if (m == hashMove_) continue;
        // The exchange is evaluated only for a capture that is actually picked. If A wins, B loses
        // and C wins, B is copied over the already returned A in slot 0; the write position never
        // passes the last picked move, so no waiting capture is lost.
        if (board_.exchangeAtLeast(m, 0)) return m;
        // Losing captures wait at the front of the buffer, behind the quiets.
        *endLosingCaptures_++ = *(cursor_ - 1);
      }
      // The stage advances before the first killer is returned, so the next call goes on with the
      // second.
      ++stage_;
      if (isUsableKiller(frame_->killer1)) return frame_->killer1;
      [[fallthrough]];

    case STAGE_MAIN_SECOND_KILLER:
      stage_ = STAGE_MAIN_COUNTER_MOVE;
      if (isUsableKiller(frame_->killer2)) return frame_->killer2;
      [[fallthrough]];

    case STAGE_MAIN_COUNTER_MOVE:
      stage_ = STAGE_MAIN_QUIETS_GEN;
      if (counterMove_ != frame_->killer1 && counterMove_ != frame_->killer2 &&
          isUsableKiller(counterMove_))
        return counterMove_;
      [[fallthrough]];

    case STAGE_MAIN_QUIETS_GEN:
      // Quiets start right behind the saved losing captures and overwrite the captures already
      // returned.
      cursor_ = endLosingCaptures_;
      end_ = generateMoves(board_, QUIET, cursor_);
      scoreQuiets();
      orderQuiets();
      stage_ = STAGE_MAIN_QUIETS;
      [[fallthrough]];

    case STAGE_MAIN_QUIETS:
      while (cursor_ < end_) {
        // Leaving the loop moves on to the losing captures, so the remaining quiets are gone for
        // good, even if a later call passes skipQuiets as false.
        if (skipQuiets && cursor_->score < 0) break;
        const Move m = cursor_++->move;
        if (m != hashMove_ && m != frame_->killer1 && m != frame_->killer2 && m != counterMove_)
          return m;
      }
      stage_ = STAGE_MAIN_LOSING_CAPTURES;
      cursor_ = moves_;
      end_ = endLosingCaptures_;
      [[fallthrough]];

    // No sorting is needed: the losing captures were saved in the order pickBest chose them, best
    // score first.
    case STAGE_MAIN_LOSING_CAPTURES: return cursor_ < end_ ? cursor_++->move : NO_MOVE;

    case STAGE_EVASIONS_GEN:
      cursor_ = moves_;
      end_ = generateMoves(board_, EVASION, moves_);
      scoreEvasions();
      stage_ = STAGE_EVASIONS;
      [[fallthrough]];

    case STAGE_EVASIONS:
      while (cursor_ < end_) {
        const Move m = pickBest();
        if (m != hashMove_) return m;
      }
      return NO_MOVE;

    case STAGE_CUT_CAPTURES:
      while (cursor_ < end_) {
        const Move m = pickBest();
        if (m != hashMove_ && board_.exchangeAtLeast(m, threshold_)) return m;
      }
      return NO_MOVE;

    case STAGE_QCHECK_CAPTURES:
      while (cursor_ < end_) {
        const Move m = pickBest();
        if (m != hashMove_) return m;
      }
      cursor_ = moves_;
      // Quiet checks are not scored and come out in generation order. The buffer can be reused
      // from its start because every capture has been dealt with.
      end_ = generateMoves(board_, QUIET_CHECK, moves_);
      stage_ = STAGE_QCHECK_QUIET_CHECKS;
      [[fallthrough]];

    case STAGE_QCHECK_QUIET_CHECKS:
      while (cursor_ < end_) {
        const Move m = cursor_++->move;
        if (m != hashMove_) return m;
      }
      return NO_MOVE;

    case STAGE_QPLAIN_CAPTURES:
      while (cursor_ < end_) {
        const Move m = pickBest();
        if (m != hashMove_) return m;
      }
      return NO_MOVE;

    case STAGE_QRECAPTURES:
      while (cursor_ < end_) {
        const Move m = pickBest();
        // All captures were generated and scored; those landing elsewhere are dropped here. The
        // hash move needs no filter, as this form never keeps one.
        if (moveTo(m) == recaptureSquare_) return m;
      }
      return NO_MOVE;

    default: return NO_MOVE;
  }
}

// ------------------------------------------------------------ statistics

void adjustPairHistories(SearchFrame* frame, int piece, Square destination, int bonus) {
  // These distances must match the three rows that scoreQuiets adds up.
  for (int back : {1, 2, 4}) {
    SearchFrame* earlier = frame - back;
    if (isRealMove(earlier->move)) updatePairEntry((*earlier->pairRow)[piece][destination], bonus);
  }
}

// The board must stand at the node's position, before the move is made: the side to move, the
// moved pieces and the piece on the previous destination are read from it.
void recordQuietSuccess(SearchStatistics& stats, const Board& board, SearchFrame* frame, Move move,
                        const Move* quiets, int quietCount, int bonus) {
  // Without this test a repeated killer would be copied into both slots and push out the other
  // one.
  if (frame->killer1 != move) {
    frame->killer2 = frame->killer1;
    frame->killer1 = move;
  }

  const Color us = board.toMove;
  // At depth 6 historyBonus gives 36 + 12 - 2 = 46, which lifts an entry from 0 to 1472; a second
  // such update adds only 1472 - 208 = 1264, because the decay grows with the entry.
  updateHistoryEntry(historyOf(stats, us, move), bonus);
  adjustPairHistories(frame, board.movedPiece(move), moveTo(move), bonus);

  const Move previous = (frame - 1)->move;
  if (isRealMove(previous)) {
    const Square prevSquare = moveTo(previous);
    stats.counterMoves[board.pieceAt[prevSquare]][prevSquare] = move;
  }

  // The list must not contain the successful move itself, or this loop would take back most of its
  // reward.
  for (int i = 0; i < quietCount; ++i) {
    updateHistoryEntry(historyOf(stats, us, quiets[i]), -bonus);
    adjustPairHistories(frame, board.movedPiece(quiets[i]), moveTo(quiets[i]), -bonus);
  }
}

}  // namespace tarvolen
