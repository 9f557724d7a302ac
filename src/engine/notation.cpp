#include "engine/notation.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>

#include "movegen/movegen.h"
#include "position/placement.h"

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
  if (v > -TB_WIN_VALUE && v < TB_WIN_VALUE) return "cp " + std::to_string(v * 100 / PAWN_UNIT);
  // Moves to mate: positive when the side to move gives mate (at least 1),
  // negative when it is mated, and 0 only when it is mated on the board now.
  // Values beyond the mate range (an unsearched -INFINITE) read as the mate.
  if (v > 0) return "mate " + std::to_string(std::max(1, mateMoves(std::min(v, MATE_VALUE))));
  if (v <= -MATE_VALUE) return "mate 0";
  return "mate " + std::to_string(std::min(-1, mateMoves(v)));
}

Move moveFromText(const Board& board, std::string text) {
  if (text.size() == 5) text[4] = char(std::tolower(static_cast<unsigned char>(text[4])));
  for (const ScoredMove& scored : LegalMoveList(board))
    if (moveText(scored.move, board.shuffleCastling) == text) return scored.move;
  return NO_MOVE;
}

bool readWholeNumber(const std::string& word, int64_t& number) {
  if (word.empty()) return false;
  const char* start = word.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(start, &end, 10);
  if (end == start || *end != '\0' || errno == ERANGE) return false;
  number = value;
  return true;
}

}  // namespace tarvolen
