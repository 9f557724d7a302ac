// The gate in front of the lenient FEN reader: refuses the texts that the
// Board cannot represent or that would break what the rules take for granted.
#include <cctype>
#include <cstring>

#include "position/board.h"

namespace tarvolen {

namespace {

bool isPieceLetter(char ch) { return ch != ' ' && ch && std::strchr("PNBRQKpnbrqk", ch); }

// Checks the board and pocket fields; returns the reason for a refusal.
std::string boardFieldError(const std::string& fen, bool crazyhouse) {
  size_t i = 0;
  int rank = 0, filled = 0;
  bool pocketStarted = false;
  for (; i < fen.size() && fen[i] != ' '; ++i) {
    char ch = fen[i];
    if (ch >= '0' && ch <= '9') {
      filled += ch - '0';
    } else if (ch == '/') {
      if (filled != 8) return "rank " + std::to_string(8 - rank) + " does not hold 8 squares";
      ++rank;
      filled = 0;
      if (crazyhouse && rank == 8) {
        pocketStarted = true;
        ++i;
        break;
      }
    } else if (isPieceLetter(ch)) {
      ++filled;
    } else if (crazyhouse && ch == '[') {
      pocketStarted = true;
      ++i;
      break;
    }
    if (filled > 8) return "rank " + std::to_string(8 - rank) + " runs off the board";
  }
  const bool endedBySlash = pocketStarted && rank == 8;
  if (!endedBySlash) {
    if (rank > 7) return "more than 8 ranks";
    if (rank < 7) return "fewer than 8 ranks";
    if (filled != 8) return "rank 1 does not hold 8 squares";
  }
  if (crazyhouse) {
    if (!pocketStarted && i < fen.size()) ++i;
    int counts[128] = {};
    for (; i < fen.size() && fen[i] != ' '; ++i) {
      char ch = fen[i];
      if (ch == 'K' || ch == 'k') return "a king in the pocket";
      if (isPieceLetter(ch) && ++counts[int(ch)] > POCKET_LIMIT)
        return std::string("more than 16 of '") + ch + "' in the pocket";
    }
  }
  return "";
}

// Highest number of pseudo-legal moves a piece of this kind can have.
int mostMovesOf(PieceType kind, Square s, Color c, bool kingPromotion) {
  switch (kind) {
    case PAWN: return relativeRank(c, s) == 6 ? (kingPromotion ? 15 : 12) : 4;
    case KNIGHT: return 8;
    case BISHOP: return 13;
    case ROOK: return 14;
    case QUEEN: return 27;
    case KING: return 8;
    default: return 0;
  }
}

// An upper bound of the moves one generation can write for colour c.
int moveBound(const Board& board, Color c) {
  int bound = 2;  // castling
  Bitboard own = board.pieces(c);
  while (own) {
    Square s = popLowest(own);
    bound += mostMovesOf(kindOf(board.pieceAt[s]), s, c, !board.rules().royalKing);
  }
  if (board.rules().drops) {
    int emptySquares = 64 - countSquares(board.occupied());
    int emptyPawnSquares = countSquares(~board.occupied() & ~(RANK_1 | RANK_8));
    for (int kind = PAWN; kind <= QUEEN; ++kind)
      if (board.pocket[makePiece(c, kind)]) bound += kind == PAWN ? emptyPawnSquares : emptySquares;
  }
  return bound;
}

// Why the kings on the board do not suit the rule set: how many kings each
// side needs differs between the rule sets.
const char* kingCountError(const Board& board) {
  const int whiteKings = board.pieceTally[WHITE_KING];
  const int blackKings = board.pieceTally[BLACK_KING];
  switch (board.variant) {
    case GIVEAWAY: break;
    case ATOMIC:
      if (whiteKings > 1 || blackKings > 1) return "more than one king for a side";
      break;
    case HORDE:
      if (!((whiteKings == 0 && blackKings == 1) || (whiteKings == 1 && blackKings == 0)))
        return "horde needs one side with one king and one side without";
      break;
    default:
      if (whiteKings != 1 || blackKings != 1) return "each side needs exactly one king";
  }
  return "";
}

}  // namespace

std::string fenError(const std::string& fen, bool chess960, int selectedVariant) {
  const RuleSet& rules = ruleSetOf(selectedVariant);
  if (fen.find_first_not_of(' ') == std::string::npos) return "empty position";
  std::string reason = boardFieldError(fen, rules.drops);
  if (!reason.empty()) return reason;

  UndoRecord record{};
  Board board;
  board.setFromFen(fen, chess960, selectedVariant, &record);

  if (const char* kings = kingCountError(board); *kings) return kings;

  // A castling right must name a rook of its colour (a file letter may not).
  for (int right = 1; right < 16; right <<= 1) {
    if (!(record.castleRights & right)) continue;
    Color c = right >= BLACK_SHORT ? BLACK : WHITE;
    if (board.pieceAt[board.castleRookFrom[right]] != makePiece(c, ROOK))
      return "a castling right names a square without a rook of that colour";
  }

  // A pawn on its last rank would have promoted; the pawn and passed-pawn
  // terms have no rank for it and would look past the board.
  if ((board.pieces(WHITE, PAWN) & RANK_8) || (board.pieces(BLACK, PAWN) & RANK_1))
    return "a pawn stands on its last rank";

  // The side that just moved may not have left its king in check.
  const Color mover = ~board.toMove;
  const Square moverKing = board.kingSquare(mover);
  const Square otherKing = board.kingSquare(board.toMove);
  bool checksApply = rules.royalKing && moverKing != NO_SQUARE;
  if (checksApply && rules.explosions && otherKing != NO_SQUARE &&
      kingDistance[moverKing][otherKing] == 1)
    checksApply = false;
  if (rules.explosions && otherKing == NO_SQUARE) checksApply = false;
  if (checksApply && (board.attackersTo(moverKing, board.occupied()) & board.pieces(board.toMove)))
    return "the side not to move is in check";
  if (rules.gameEnd == GameEnd::KING_RACE && board.inCheck())
    return "a king is in check in racingkings";

  for (Color c : {WHITE, BLACK})
    if (moveBound(board, c) > 512) return "too many pieces for the move list";

  // Captures move pieces into the pockets, whose counts end at 16: no kind may
  // have more than 16 pieces on the board and in hand together (a promoted
  // piece returns to the hand as a pawn, except in loop). Bughouse pockets are
  // fed from the partner's board and never by captures, so only each pocket
  // entry is bounded there.
  if (rules.drops && rules.capturesFeedPockets) {
    int totals[8] = {};
    for (Square s = 0; s < 64; ++s) {
      Piece p = board.pieceAt[s];
      if (p == EMPTY || kindOf(p) == KING) continue;
      bool promoted = !rules.promotedKeepKind && (board.promotedSet & squareBit[s]);
      ++totals[promoted ? PAWN : kindOf(p)];
    }
    for (int kind = PAWN; kind <= QUEEN; ++kind) {
      totals[kind] += board.pocket[makePiece(WHITE, kind)] + board.pocket[makePiece(BLACK, kind)];
      if (totals[kind] > POCKET_LIMIT) return "more than 16 pieces of one kind on the board and in hand";
    }
  }
  return "";
}

}  // namespace tarvolen
