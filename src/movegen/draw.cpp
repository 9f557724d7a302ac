// Draws by the fifty-move rule and by repetition.
#include "movegen/draw.h"

#include <algorithm>

#include "movegen/movegen.h"

namespace tarvolen {

bool isDraw(const Board& board, int ply) {
  const UndoRecord* record = board.undoTop;
  // Fifty moves without capture or pawn move, unless the last of them mated.
  if (record->reversibleMoves >= FIFTY_MOVE_PLIES && (!board.inCheck() || hasAnyLegalMove(board)))
    return true;

  // Captures send pieces to the pocket in crazyhouse, so they do not make
  // earlier positions unreachable; only a null move cuts the look-back there.
  const int window = board.ruleSet->drops
                         ? record->movesSinceNull
                         : std::min(record->reversibleMoves, record->movesSinceNull);
  if (window < 4) return false;

  const UndoRecord* earlier = record->prior ? record->prior->prior : nullptr;
  int repetitions = 0;
  for (int i = 4; i <= window && earlier && earlier->prior; i += 2) {
    earlier = earlier->prior->prior;
    if (!earlier) break;
    // A repetition inside the searched line is enough; before the root it
    // takes two earlier occurrences.
    if (earlier->positionHash == record->positionHash && ++repetitions + (ply > i) >= 2)
      return true;
  }
  return false;
}

GameEnding gameEnding(const Board& board, Value& value) {
  value = 0;
  if (board.ruleSetGameOver()) {
    value = board.ruleSetOutcomeValue(0, 0);
    return GameEnding::RULE_SET;
  }
  if (!hasAnyLegalMove(board)) {
    if (board.inCheck()) {
      value = board.valueWhenMated(0);
      return GameEnding::MATE;
    }
    value = board.valueWhenStalemated(0, 0);
    return GameEnding::STALEMATE;
  }
  if (board.undoTop->reversibleMoves >= FIFTY_MOVE_PLIES) return GameEnding::FIFTY_MOVES;
  if (isDraw(board, 0)) return GameEnding::REPETITION;
  return GameEnding::NONE;
}

}  // namespace tarvolen
