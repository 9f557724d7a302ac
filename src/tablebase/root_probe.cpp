// Root ranking and filtering by tablebases.
#include "tablebase/root_probe.h"

#include <algorithm>

#include "movegen/movegen.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"

namespace tarvolen {

namespace {

// 31871: one below the smallest value reported as a mate.
constexpr Value TABLEBASE_WIN_SCORE = TB_WIN_VALUE - 1;
// The scale of the scores shown for wins and losses spoiled by the fifty-move rule.
constexpr int SPOILED_SCALE = 248;

inline int piecesOnBoard(const Board& board) {
  return board.pieceTally[WHITE * 8] + board.pieceTally[BLACK * 8];
}

inline bool probedRuleSet(const Board& board) {
  return board.rules().tablebases != TablebaseFamily::NONE;
}

// Has a position of the game history, walking back from the root while the
// fifty-move and null-move windows reach, occurred before within its window?
bool historyRepeats(const Board& board) {
  for (const UndoRecord* current = board.undoTop; current; current = current->prior) {
    const int window = std::min(current->reversibleMoves, current->movesSinceNull);
    if (window < 4) return false;
    const UndoRecord* earlier = current->prior ? current->prior->prior : nullptr;
    for (int back = 4; back <= window && earlier; back += 2) {
      earlier = earlier->prior ? earlier->prior->prior : nullptr;
      if (earlier && earlier->positionHash == current->positionHash) return true;
    }
  }
  return false;
}

// Are the root moves a part of the legal moves ("searchmoves")? The score of
// the root is then the best score of those moves, not of the position.
bool restrictedRoot(const Board& board, const std::vector<RankedMove>& moves) {
  return int(moves.size()) < LegalMoveList(board).size();
}

// The root distance the best of the ranked moves reaches: the quickest win,
// else a draw, else the slowest loss.
int bestRankedDistance(const std::vector<RankedMove>& moves) {
  int quickestWin = 0, slowestLoss = 0;
  bool draws = false;
  for (const RankedMove& m : moves) {
    if (m.rank > 0 && (quickestWin == 0 || m.rank < quickestWin)) quickestWin = m.rank;
    if (m.rank < 0) slowestLoss = std::min(slowestLoss, m.rank);
    draws = draws || m.rank == 0;
  }
  return quickestWin ? quickestWin : draws ? 0 : slowestLoss;
}

void keepMoves(std::vector<RankedMove>& moves, int lowest, int highest) {
  moves.erase(std::remove_if(moves.begin(), moves.end(),
                             [&](const RankedMove& m) { return m.rank < lowest || m.rank > highest; }),
              moves.end());
}

}  // namespace

Value rootValueOfOutcome(int outcome) {
  switch (outcome) {
    case -2: return -TABLEBASE_WIN_SCORE;
    case -1: return -2;
    case 1: return 2;
    case 2: return TABLEBASE_WIN_SCORE;
    default: return 0;
  }
}

bool rankRootByDistance(const Tablebases& tables, Board& board, std::vector<RankedMove>& moves,
                        Value& score) {
  ProbeStatus status;
  const int rootDistance = probeDtz(tables, board, status);
  if (status == PROBE_FAILED) return false;

  std::vector<RankedMove> ranked = moves;
  for (RankedMove& entry : ranked) {
    const Move m = entry.move;
    UndoRecord record;
    board.doMove(m, record, board.givesCheck(m));
    int rank;
    if (rootDistance > 0 && board.inCheck() && !hasAnyLegalMove(board)) {
      rank = 1;
    } else if (board.undoTop->reversibleMoves != 0) {
      const int child = probeDtz(tables, board, status);
      rank = child > 0 ? -child - 1 : child < 0 ? -child + 1 : 0;
    } else {
      rank = dtzBeforeZeroing(-probeWdl(tables, board, status));
    }
    board.undoMove(m);
    if (status == PROBE_FAILED) return false;
    entry.rank = rank;
  }

  const int counter = board.undoTop->reversibleMoves;
  const int d = restrictedRoot(board, ranked) ? bestRankedDistance(ranked) : rootDistance;
  if (d > 0)
    score = d + counter <= 100 ? TABLEBASE_WIN_SCORE
            : d > 100          ? 2
                               : (200 - d - counter) * SPOILED_SCALE / 200;
  else if (d < 0)
    score = counter - d <= 100 ? -TABLEBASE_WIN_SCORE
            : d < -100         ? -2
                               : -((d - counter + 200) * SPOILED_SCALE / 200);
  else
    score = 0;

  if (d > 0) {
    int best = NO_VALUE;
    for (const RankedMove& m : ranked)
      if (m.rank > 0) best = std::min(best, m.rank);
    // After a repetition, take the quickest win; otherwise any win that stays
    // inside the fifty-move budget.
    const int highest = historyRepeats(board) ? best : std::max(best, FIFTY_MOVE_PLIES - 1 - counter);
    keepMoves(ranked, 1, highest);
  } else if (d < 0) {
    int worst = 0;
    for (const RankedMove& m : ranked) worst = std::min(worst, m.rank);
    if (counter - 2 * worst >= FIFTY_MOVE_PLIES) keepMoves(ranked, worst, worst);
  } else {
    keepMoves(ranked, 0, 0);
  }
  // Tables that disagree with themselves must not leave the search without moves.
  if (ranked.empty()) return false;
  moves = ranked;
  return true;
}

bool rankRootByOutcome(const Tablebases& tables, Board& board, std::vector<RankedMove>& moves,
                       Value& score) {
  ProbeStatus status;
  const int outcome = probeWdl(tables, board, status);
  if (status == PROBE_FAILED) return false;

  std::vector<RankedMove> ranked = moves;
  int best = WDL_LOSS;
  for (RankedMove& entry : ranked) {
    UndoRecord record;
    board.doMove(entry.move, record, board.givesCheck(entry.move));
    entry.rank = -probeWdl(tables, board, status);
    board.undoMove(entry.move);
    if (status == PROBE_FAILED) return false;
    best = std::max(best, entry.rank);
  }
  score = rootValueOfOutcome(restrictedRoot(board, ranked) ? best : outcome);
  keepMoves(ranked, best, best);
  moves = ranked;
  return true;
}

RootTablebaseResult filterRootMoves(const Tablebases& tables, Board& board,
                                    std::vector<Move>& rootMoves,
                                    const TablebaseOptions& settings) {
  RootTablebaseResult result;
  result.useFiftyMoveRule = settings.useFiftyMoveRule;
  result.probeLimit = settings.probeLimit;
  result.probeDepth = settings.probeDepth;
  if (tables.largest() < result.probeLimit) {
    result.probeLimit = tables.largest();
    result.probeDepth = 0;
  }
  if (rootMoves.empty() || !probedRuleSet(board) || piecesOnBoard(board) > result.probeLimit ||
      board.undoTop->castleRights != NO_CASTLING)
    return result;

  std::vector<RankedMove> ranked;
  for (Move m : rootMoves) ranked.push_back({m, 0});
  Value score = 0;
  if (rankRootByDistance(tables, board, ranked, score)) {
    // The search needs no probes below a root it knows the distances of.
    result.probeLimit = 0;
  } else if (!rankRootByOutcome(tables, board, ranked, score)) {
    return result;
  }
  result.rootInTablebase = true;
  if (!result.useFiftyMoveRule)
    score = score > 0 ? TABLEBASE_WIN_SCORE : score < 0 ? -TABLEBASE_WIN_SCORE : 0;
  result.rootTablebaseScore = score;
  rootMoves.clear();
  for (const RankedMove& m : ranked) rootMoves.push_back(m.move);
  return result;
}

}  // namespace tarvolen
