// The gate in front of the lenient FEN reader: refuses the texts that the
// Board cannot represent or that would break what the rules take for granted.
#include <cctype>
#include <cstring>

#include "position/board.h"

namespace tarvolen {

namespace {

bool isPieceLetter(char ch) { return ch != ' ' && ch && std::strchr("PNBRQKpnbrqk", ch); }

// Checks the board and pocket fields; returns the reason for a refusal.
std::string boardFieldError(const FenFields& fields, const RuleSet& rules) {
  int rank = 0, filled = 0;
  bool afterPiece = false;
  for (char ch : fields.board) {
    if (ch >= '1' && ch <= '8') {
      filled += ch - '0';
      afterPiece = false;
    } else if (ch == '/') {
      if (filled != 8) return "rank " + std::to_string(8 - rank) + " does not hold 8 squares";
      if (++rank > 7) return "more than 8 ranks";
      filled = 0;
      afterPiece = false;
    } else if (isPieceLetter(ch)) {
      ++filled;
      afterPiece = true;
    } else if (ch == '~' && rules.drops) {
      if (!afterPiece) return "a '~' that follows no piece";
      afterPiece = false;
    } else if (ch == '[' || ch == '~') {
      return "pockets and promoted marks belong to the rule sets with drops";
    } else {
      return std::string("the board field holds '") + ch + "'";
    }
    if (filled > 8) return "rank " + std::to_string(8 - rank) + " runs off the board";
  }
  if (rank < 7) return "fewer than 8 ranks";
  if (filled != 8) return "rank 1 does not hold 8 squares";
  if (!fields.shapeError.empty()) return fields.shapeError;
  int counts[128] = {};
  if (fields.pocket == "-") return "";  // "[-]": empty hands, as some programs write them
  for (char ch : fields.pocket) {
    if (ch == 'K' || ch == 'k') return "a king in the pocket";
    if (!isPieceLetter(ch)) return std::string("the pocket holds '") + ch + "'";
    if (++counts[int(ch)] > POCKET_LIMIT) return std::string("more than 16 of '") + ch + "' in the pocket";
  }
  return "";
}

bool allDigits(const std::string& word) {
  if (word.empty()) return false;
  for (char ch : word)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

// Checks the fields after the board: each must read as what its place says.
std::string laterFieldError(const FenFields& fields, const RuleSet& rules) {
  if (fields.side.empty()) return "no side to move";
  if (fields.side != "w" && fields.side != "b")
    return "the side to move is '" + fields.side + "', not w or b";
  const std::string& castling = fields.castling;
  if (!castling.empty() && castling != "-") {
    for (size_t k = 0; k < castling.size(); ++k) {
      char ch = castling[k];
      char upper = char(std::toupper(static_cast<unsigned char>(ch)));
      if (!(upper == 'K' || upper == 'Q' || (upper >= 'A' && upper <= 'H')))
        return "the castling field '" + castling + "' holds '" + ch + "'";
      if (castling.find(ch, k + 1) != std::string::npos)
        return "the castling field '" + castling + "' names '" + ch + "' twice";
    }
  }
  const std::string& ep = fields.enPassant;
  if (!ep.empty() && ep != "-") {
    if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || (ep[1] != '3' && ep[1] != '6'))
      return "the en passant field '" + ep + "' is not a square on the third or sixth rank";
    if (ep[1] != (fields.side == "w" ? '6' : '3'))
      return "the en passant square " + ep + " does not fit the side to move";
  }
  if (!fields.halfMove.empty() && !allDigits(fields.halfMove))
    return rules.checksCount || fields.halfMove.find('+') == std::string::npos
               ? "the halfmove clock '" + fields.halfMove + "' is not a number"
               : "check counters ('" + fields.halfMove + "') belong to threecheck";
  if (!fields.fullMove.empty() && !allDigits(fields.fullMove))
    return "the move number '" + fields.fullMove + "' is not a number";
  // Threecheck: the counters are checks left ("3+3") or given ("+0+0"),
  // each from 0 to 3. The game ends at the first side to give three, so both
  // cannot have done so.
  for (const std::string* pair : {&fields.checksLeft, &fields.checksGiven}) {
    if (pair->empty()) continue;
    const bool given = pair == &fields.checksGiven;
    const std::string digits = given ? pair->substr(1) : *pair;
    const size_t plus = digits.find('+');
    const std::string first = digits.substr(0, plus), second = digits.substr(plus + 1);
    if (first.size() != 1 || second.size() != 1 || first[0] > '3' || second[0] > '3')
      return "the check counter '" + *pair + "' is not two numbers from 0 to 3";
    const char done = given ? '3' : '0';
    if (first[0] == done && second[0] == done) return "both sides have given three checks";
  }
  return "";
}

// Positions no game of the rule set can reach, which its end-of-game
// judgement would misread: a pawn on its own first rank (only the horde's
// pawns start there), pawns in racingkings, an atomic side that has just
// moved without its king, a horde that has just moved without a piece.
const char* unreachableError(const Board& board) {
  Bitboard firstRankPawns = (board.pieces(WHITE, PAWN) & RANK_1) | (board.pieces(BLACK, PAWN) & RANK_8);
  if (board.rules().pawnHorde)
    for (Color c : {WHITE, BLACK})
      if (!board.pieceTally[makePiece(c, KING)]) firstRankPawns &= ~board.pieces(c, PAWN);
  if (firstRankPawns) return "a pawn stands on its first rank";
  if (board.rules().gameEnd == GameEnd::KING_RACE && board.pieces(PAWN)) return "pawns do not play in racingkings";
  const Color mover = ~board.toMove;
  if (board.rules().gameEnd == GameEnd::KING_EXPLODED) {
    if (!board.pieceTally[WHITE_KING] && !board.pieceTally[BLACK_KING]) return "neither side has a king";
    if (!board.pieceTally[makePiece(mover, KING)]) return "the side that has just moved has no king";
  }
  if (board.rules().gameEnd == GameEnd::HORDE_TAKEN && !board.pieces(mover))
    return "the horde has no pieces left, yet it has just moved";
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
  switch (board.rules().kings) {
    case KingCount::ANY: break;
    case KingCount::AT_MOST_ONE:
      if (whiteKings > 1 || blackKings > 1) return "more than one king for a side";
      break;
    case KingCount::ONE_SIDE_ONLY:
      if (!((whiteKings == 0 && blackKings == 1) || (whiteKings == 1 && blackKings == 0)))
        return "horde needs one side with one king and one side without";
      break;
    case KingCount::ONE_EACH:
      if (whiteKings != 1 || blackKings != 1) return "each side needs exactly one king";
  }
  return "";
}

}  // namespace

std::string fenError(const std::string& fen, bool chess960, int selectedVariant) {
  const RuleSet& rules = ruleSetOf(selectedVariant);
  if (fen.find_first_not_of(' ') == std::string::npos) return "empty position";
  const FenFields fields = splitFen(fen, rules.drops, rules.checksCount);
  std::string reason = boardFieldError(fields, rules);
  if (reason.empty()) reason = laterFieldError(fields, rules);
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
  if (const char* unreachable = unreachableError(board); *unreachable) return unreachable;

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
    if (moveBound(board, c) > MOVE_BUFFER_SIZE) return "too many pieces for the move list";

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
