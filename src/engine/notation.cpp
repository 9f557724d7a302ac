#include "engine/notation.h"

#include <cctype>

#include "movegen/movegen.h"

namespace tarvolen {

std::string squareText(Square s) {
  return {char('a' + fileOf(s)), char('1' + rankOf(s))};
}

std::string moveText(Move m, bool chess960) {
  if (isDrop(m)) return std::string(1, " PNBRQK"[kindOf(droppedPiece(m))]) + "@" + squareText(moveTo(m));
  if (m == NO_MOVE) return "(none)";
  if (m == NULL_MOVE) return "0000";
  Square from = moveFrom(m), to = moveTo(m);
  if (isCastling(m) && !chess960) to = makeSquare(from < to ? 6 : 2, rankOf(from));
  std::string text = squareText(from) + squareText(to);
  if (isPromotion(m)) text += " nbrq"[promotedKind(m) - 1];
  else if (isKingPromotion(m)) text += 'k';
  return text;
}

std::string valueText(Value v) {
  if (v > -TB_WIN_VALUE && v < TB_WIN_VALUE) return "cp " + std::to_string(v * 100 / 248);
  return "mate " + std::to_string(v > 0 ? (32001 - v) / 2 : (-32000 - v) / 2);
}

Move moveFromText(const Board& board, std::string text) {
  if (text.size() == 5) text[4] = char(std::tolower(static_cast<unsigned char>(text[4])));
  for (const ScoredMove& scored : LegalMoveList(board))
    if (moveText(scored.move, board.shuffleCastling) == text) return scored.move;
  return NO_MOVE;
}

}  // namespace tarvolen
