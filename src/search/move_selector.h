// Move ordering: the MoveSelector hands a node its moves one at a time, the
// likeliest cutoffs first, and generates each class of moves only when the
// classes before it are used up, so a cutoff by the hash move costs no
// generation at all. Three forms exist: the main search's, the quiescence
// search's and the cut search's; each walks its own run of stages.
//
// This header also holds the rules that update a Worker's ordering statistics
// (killers in the frames, the history, counter-move and pair-history tables)
// after a node has been searched. The selector itself only reads them. A
// selector lives on the search stack for one node; its buffer is inside it.
#pragma once

#include "board/types.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "search/worker.h"

namespace tarvolen {

// The stages in the order nextMove walks them; each form starts at its own
// hash-move stage (or one later without a usable hash move).
enum SelectorStage : int {
  STAGE_MAIN_HASH_MOVE,
  STAGE_MAIN_CAPTURES_GEN,
  STAGE_MAIN_WINNING_CAPTURES,
  STAGE_MAIN_SECOND_KILLER,
  STAGE_MAIN_COUNTER_MOVE,
  STAGE_MAIN_QUIETS_GEN,
  STAGE_MAIN_QUIETS,
  STAGE_MAIN_LOSING_CAPTURES,
  STAGE_EVASION_HASH_MOVE,
  STAGE_EVASIONS_GEN,
  STAGE_EVASIONS,
  STAGE_CUT_HASH_MOVE,
  STAGE_CUT_CAPTURES_GEN,
  STAGE_CUT_CAPTURES,
  STAGE_QCHECK_HASH_MOVE,
  STAGE_QCHECK_CAPTURES_GEN,
  STAGE_QCHECK_CAPTURES,
  STAGE_QCHECK_QUIET_CHECKS,
  STAGE_QPLAIN_HASH_MOVE,
  STAGE_QPLAIN_CAPTURES_GEN,
  STAGE_QPLAIN_CAPTURES,
  STAGE_QRECAPTURE_GEN,
  STAGE_QRECAPTURES,
};

// Every capture sorts before every quiet move among the evasions.
constexpr int32_t EVASION_CAPTURE_BONUS = 1 << 28;

// Below this depth only the quiets with a positive score are sorted.
constexpr Depth FULL_QUIET_SORT_DEPTH = 3;

// The quiescence search looks at quiet checks from this depth on and at all
// captures down to one above the recapture depth.
constexpr Depth QS_CHECKS_DEPTH = 0;
constexpr Depth QS_RECAPTURES_DEPTH = -5;

class MoveSelector {
 public:
  // Main search. The frame gives the killers, the previous moves and their
  // pair-history rows.
  MoveSelector(const Board& board, Move hashMove, Depth depth, const SearchFrame* frame,
               const SearchStatistics& stats);
  // Quiescence search; recaptureSquare is the destination of the move that
  // led to the node, used only from QS_RECAPTURES_DEPTH down.
  MoveSelector(const Board& board, Move hashMove, Depth depth, Square recaptureSquare,
               const SearchStatistics& stats);
  // Cut search: captures whose exchange reaches the threshold. Never built in check.
  MoveSelector(const Board& board, Move hashMove, Value threshold);

  MoveSelector(const MoveSelector&) = delete;
  MoveSelector& operator=(const MoveSelector&) = delete;

  // The next move, NO_MOVE when exhausted (and on every call after that).
  // skipQuiets cuts the ordered quiet list at its first negative score.
  Move nextMove(bool skipQuiets = false);

  int stage() const { return stage_; }
  Move hashMove() const { return hashMove_; }

 private:
  void scoreCaptures();
  void scoreQuiets();
  void scoreEvasions();
  void orderQuiets();
  Move pickBest();
  bool isUsableKiller(Move m) const;

  const Board& board_;
  const SearchFrame* frame_ = nullptr;
  const SearchStatistics* stats_ = nullptr;
  Move counterMove_ = NO_MOVE;
  Depth depth_ = 0;
  Move hashMove_ = NO_MOVE;
  Square recaptureSquare_ = NO_SQUARE;
  Value threshold_ = 0;
  int stage_ = 0;
  ScoredMove* cursor_;
  ScoredMove* end_;
  ScoredMove* endLosingCaptures_;
  ScoredMove moves_[MOVE_BUFFER_SIZE];
};

// ------------------------------------------------------------ statistics

// The size of an update after a node of this depth: d*d + 2d - 2, nothing
// beyond HISTORY_BONUS_DEPTH_LIMIT (so at most 321, which keeps the tables bounded).
constexpr Depth HISTORY_BONUS_DEPTH_LIMIT = 17;
constexpr int HISTORY_BONUS_PER_DEPTH = 2;
constexpr int HISTORY_BONUS_OFFSET = 2;
constexpr int historyBonus(Depth depth) {
  return depth <= HISTORY_BONUS_DEPTH_LIMIT
             ? depth * depth + HISTORY_BONUS_PER_DEPTH * depth - HISTORY_BONUS_OFFSET
             : 0;
}

// Both updates move an entry by HISTORY_UPDATE_SCALE * bonus and let it decay
// by its own share |bonus| / divisor, which bounds it: history entries stay
// within +-10368 and pair-history entries within +-29952 for |bonus| <= 321.
constexpr int HISTORY_UPDATE_SCALE = 32;
constexpr int HISTORY_DECAY_DIVISOR = 324;
constexpr int PAIR_HISTORY_DECAY_DIVISOR = 936;

inline void updateHistoryEntry(int32_t& entry, int bonus) {
  entry +=
      HISTORY_UPDATE_SCALE * bonus - entry * (bonus < 0 ? -bonus : bonus) / HISTORY_DECAY_DIVISOR;
}

inline void updatePairEntry(int32_t& entry, int bonus) {
  entry += HISTORY_UPDATE_SCALE * bonus -
           entry * (bonus < 0 ? -bonus : bonus) / PAIR_HISTORY_DECAY_DIVISOR;
}

// HistoryTable slot of a move: origin, or 64 for every drop.
inline int32_t& historyOf(SearchStatistics& stats, Color us, Move m) {
  return stats.history[us][originOf(m)][moveTo(m)];
}
inline int32_t historyOf(const SearchStatistics& stats, Color us, Move m) {
  return stats.history[us][originOf(m)][moveTo(m)];
}

// The neutral pair-history row: frames without a real move point at it and it
// is never updated.
inline PairHistoryRow* neutralPairRow(SearchStatistics& stats) {
  return &stats.pairHistory[EMPTY][0];
}

// Updates the pair-history rows of the frames 1, 2 and 4 plies before `frame`
// that hold a real move, for a quiet (piece, destination).
void adjustPairHistories(SearchFrame* frame, int piece, Square destination, int bonus);

// A quiet move caused a cutoff (or was best): make it a killer, raise its
// history and pair histories, make it the counter move of the previous move,
// and lower the quiets searched before it.
void recordQuietSuccess(SearchStatistics& stats, const Board& board, SearchFrame* frame, Move move,
                        const Move* quiets, int quietCount, int bonus);

}  // namespace tarvolen
