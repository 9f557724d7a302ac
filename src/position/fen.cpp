// Reading and writing positions: FEN with the variant extensions (pockets in
// brackets or as a ninth group, "~" for promoted pieces, threecheck counters,
// Chess960 castling files), material codes, the "d" display and "flip".
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "position/board.h"

namespace tarvolen {

namespace {

// The piece code is the letter's position in pieceLetters, -1 when the letter is not there. A
// blank never counts as a piece, whatever the table holds.
int pieceFromLetter(char ch) {
  if (ch == ' ') return -1;
  const char* found = std::strchr(pieceLetters, ch);
  // strchr also finds the terminating null, so a zero character has to be ruled out by itself.
  return found && ch ? int(found - pieceLetters) : -1;
}

// Reads a decimal integer at `i` after blanks, clamped to a sane range;
// leaves `value` unchanged when no digits follow.
void readCounter(const std::string& text, size_t& i, int& value) {
  while (i < text.size() && text[i] == ' ') ++i;
  size_t start = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
    // A sign without digits is given back: the position returns to just after the blanks and the
    // caller's value stays as it was.
    i = start;
    return;
  }
  long long number = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Digits past this limit are consumed but no longer added, so a long run cannot overflow:
    // 1234567890123 stops growing at 123456789 and is then clamped to 1000000.
    if (number < 100000000) number = number * 10 + (text[i] - '0');
    ++i;
  }
  if (number > 1000000) number = 1000000;
  value = int(negative ? -number : number);
}

}  // namespace

// Records one right for a king and rook that share a back rank. Which side it is follows from
// their order alone, so Chess960 set-ups need no case of their own. The right is a single bit and
// also the index into the castling arrays. Needs undoTop to be set.
void Board::addCastlingRight(Color c, Square kingSq, Square rookSq) {
  int side = kingSq >= rookSq ? 1 : 0;
  int right = castlingRightOf(c, side);
  undoTop->castleRights |= right;
  // Or-ed in, because a king's square gathers the rights of both its sides while a rook's square
  // gets only its own.
  castleLossMask[kingSq] |= right;
  castleLossMask[rookSq] |= right;
  castleKingFrom[right] = kingSq;
  castleRookFrom[right] = rookSq;
  // The a-file square of the back rank, 0 or 56, not a rank number as in setFromFen.
  Square backRank = c == WHITE ? 0 : 56;
  Square kingTo = backRank + (side == 0 ? 6 : 2);
  Square rookTo = backRank + (side == 0 ? 5 : 3);
  Bitboard path = 0;
  // Both walks must be free: the rook's to its target and the king's to its own. King e1 (4) and
  // rook h1 (7) go to g1 (6) and f1 (5), so the ranges 5..7 and 4..6 join to 4..7.
  for (Square s = std::min(rookSq, rookTo); s <= std::max(rookSq, rookTo); ++s) path |= squareBit[s];
  for (Square s = std::min(kingSq, kingTo); s <= std::max(kingSq, kingTo); ++s) path |= squareBit[s];
  // The two castling pieces do not block each other, so their squares come out. In the example f1
  // and g1 remain; with the rook on a1 it is b1, c1 and d1.
  castleClearPath[right] = path & ~(squareBit[kingSq] | squareBit[rookSq]);
}

FenFields splitFen(const std::string& fen, bool drops, bool checksCount) {
  std::vector<std::string> words;
  {
    std::string word;
    for (char ch : fen) {
      if (std::isspace(static_cast<unsigned char>(ch))) {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += ch;
      }
    }
    if (!word.empty()) words.push_back(word);
  }
  FenFields fields;
  if (words.empty()) return fields;

  // The board field and, with drops, the pocket inside it.
  fields.board = words[0];
  if (drops) {
    // Refers to the word itself, not to fields.board, which is overwritten below while the pocket
    // is still to be cut from this text.
    const std::string& text = words[0];
    size_t open = text.find('[');
    size_t slashes = 0, ninth = std::string::npos;
    for (size_t k = 0; k < text.size() && k < open; ++k)
      if (text[k] == '/' && ++slashes == 8) {
        ninth = k;
        break;
      }
    // A bracket opens the pocket only when no eighth slash comes before it. Otherwise everything
    // after that slash is pocket text, bracket included, which boardFieldError then refuses.
    if (open != std::string::npos && (ninth == std::string::npos || open < ninth)) {
      fields.board = text.substr(0, open);
      size_t close = text.find(']', open + 1);
      // Without a closing bracket the pocket takes the rest of the word. The fault is only noted
      // in shapeError, which fenError reports and setFromFen does not read.
      fields.pocket = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      fields.pocketGiven = true;
      if (close == std::string::npos)
        fields.shapeError = "the pocket group has no closing ']'";
      else if (close + 1 != text.size())
        fields.shapeError = "text after the pocket group";
    } else if (ninth != std::string::npos) {
      fields.board = text.substr(0, ninth);
      fields.pocket = text.substr(ninth + 1);
      fields.pocketGiven = true;
    }
  }

  // Tells the two counter forms apart. "3+3" passes only without leadingPlus and "+1+2" only with
  // it, since a plus at the very start leaves no first number in the plain form. A lone "3" fails
  // both and so stays available as a move counter.
  auto isCounterPair = [](const std::string& word, bool leadingPlus) {
    size_t k = leadingPlus ? 1 : 0;
    if (leadingPlus && (word.empty() || word[0] != '+')) return false;
    size_t plus = word.find('+', k);
    if (plus == std::string::npos || plus == k || plus + 1 == word.size()) return false;
    for (size_t j = k; j < word.size(); ++j)
      if (j != plus && !std::isdigit(static_cast<unsigned char>(word[j]))) return false;
    return true;
  };
  size_t k = 1;
  auto next = [&](std::string& field) {
    if (k < words.size()) field = words[k++];
  };
  next(fields.side);
  next(fields.castling);
  next(fields.enPassant);
  // Has to be tried before the halfmove clock: the words are taken strictly in order, and "3+3"
  // would otherwise land in halfMove and push the later fields along.
  if (checksCount && k < words.size() && isCounterPair(words[k], false)) next(fields.checksLeft);
  next(fields.halfMove);
  next(fields.fullMove);
  if (checksCount && k < words.size() && isCounterPair(words[k], true)) next(fields.checksGiven);
  // k starts at 1 with at least one word present and moves only while words remain, so the
  // difference cannot wrap below zero.
  fields.extraWords = int(words.size() - k);
  return fields;
}

Board& Board::setFromFen(const std::string& fen, bool chess960, int selectedVariant,
                         UndoRecord* record) {
  // Wipes the whole Board, the rule set and record link included, so arguments must not refer into
  // it. The record loses its prior link as well.
  std::memset(static_cast<void*>(this), 0, sizeof(Board));
  std::memset(static_cast<void*>(record), 0, sizeof(UndoRecord));
  // Zero is the square a1, so after the wipe the lists and castling squares need NO_SQUARE written
  // in explicitly.
  for (auto& list : locations)
    for (Square& s : list) s = NO_SQUARE;
  for (Square& s : castleKingFrom) s = NO_SQUARE;
  for (Square& s : castleRookFrom) s = NO_SQUARE;
  undoTop = record;
  ruleSet = &ruleSetOf(selectedVariant);
  const bool crazyhouse = ruleSet->drops;
  const FenFields fields = splitFen(fen, crazyhouse, ruleSet->checksCount);

  // Board field.
  int pointer = 56;
  for (char ch : fields.board) {
    int piece = pieceFromLetter(ch);
    if (ch >= '0' && ch <= '9') {
      pointer += ch - '0';
    } else if (ch == '/') {
      // A full rank leaves the pointer one past its h-file: from a8 = 56 it reaches 64, and 64 -
      // 16 = 48 is a7.
      pointer -= 16;
    } else if (piece > 0 && isRealPiece(piece)) {
      // An overlong rank runs on into the rank above: twelve pieces from a7 = 48 reach d8 = 59. A
      // piece that falls on a taken square or off the board is dropped, since a second one there
      // would break the lists, but the pointer still advances.
      if (pointer >= 0 && pointer < 64 && pieceAt[pointer] == EMPTY) putPiece<false>(Piece(piece), pointer);
      ++pointer;
    } else if (crazyhouse && ch == '~') {
      if (!ruleSet->promotedKeepKind && pointer - 1 >= 0 && pointer - 1 < 64)
        promotedSet |= squareBit[pointer - 1];
    }
  }
  // Only pieces a promotion can make carry the mark. A '~' that follows no
  // piece ("2~k5") marks a square that ends up empty, where it would promote
  // whatever moves there next; one after a pawn or a king would be lost when
  // that piece moves and the move is taken back.
  promotedSet &= occupied() & ~pieces(PAWN, KING);

  // Pocket: empty hands unless the board field carries one.
  if (crazyhouse)
    for (char ch : fields.pocket) {
      int piece = pieceFromLetter(ch);
      if (piece > 0 && isRealPiece(piece) && pocket[piece] < POCKET_LIMIT) addToPocket<false>(Piece(piece));
    }

  // Anything but "b", a missing field included, means White. The en passant and check steps below
  // depend on this being set.
  toMove = fields.side == "b" ? BLACK : WHITE;

  // Castling.
  for (char ch : fields.castling) {
    Color c = std::islower(static_cast<unsigned char>(ch)) ? BLACK : WHITE;
    int backRank = c == WHITE ? 0 : 7;
    Square kingSq = NO_SQUARE;
    if (!ruleSet->royalKing) {
      Piece king = makePiece(c, KING);
      // Several kings may stand on the board here. The list is in reading order, so the back-rank
      // king nearest the a-file is taken.
      for (int k = 0; k < pieceTally[king]; ++k)
        if (rankOf(locations[king][k]) == backRank) {
          kingSq = locations[king][k];
          break;
        }
    } else {
      kingSq = kingSquare(c);
      if (kingSq != NO_SQUARE && rankOf(kingSq) != backRank) kingSq = NO_SQUARE;
    }
    if (kingSq == NO_SQUARE) continue;
    char upper = char(std::toupper(static_cast<unsigned char>(ch)));
    Piece rook = makePiece(c, ROOK);
    Square rookSq = NO_SQUARE;
    if (upper == 'K' || upper == 'Q') {
      int step = upper == 'K' ? -1 : 1;
      // Searches from the edge towards the king and so finds the outermost rook: with a king on e1
      // and rooks on f1 and h1, 'K' means h1. The king stands on this rank, which ends the loop.
      for (Square s = makeSquare(upper == 'K' ? 7 : 0, backRank); s != kingSq; s += step)
        if (pieceAt[s] == rook) {
          rookSq = s;
          break;
        }
    } else if (upper >= 'A' && upper <= 'H') {
      // A file letter is taken without checking that a rook stands there; fenError does that
      // afterwards from castleRookFrom.
      rookSq = makeSquare(upper - 'A', backRank);
      if (rookSq == kingSq) rookSq = NO_SQUARE;
    }
    if (rookSq != NO_SQUARE) addCastlingRight(c, kingSq, rookSq);
  }

  // En passant: kept only when a capture there is really possible.
  record->enPassant = NO_SQUARE;
  const std::string& ep = fields.enPassant;
  if (ep.size() >= 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] == (toMove == WHITE ? '6' : '3')) {
    Square candidate = makeSquare(ep[0] - 'a', ep[1] - '1');
    int forward = toMove == WHITE ? 8 : -8;
    bool pawnAttacks = attackersTo(candidate, occupied()) & pieces(toMove, PAWN);
    // For White to move and e6 (44), the black pawn must stand on e5 (36), and both e6 and e7
    // (52), the squares it passed and left, must be empty.
    bool enemyPawnInFront = pieceAt[candidate - forward] == makePiece(~toMove, PAWN);
    bool emptyBehind = pieceAt[candidate] == EMPTY && pieceAt[candidate + forward] == EMPTY;
    if (pawnAttacks && enemyPawnInFront && emptyBehind) record->enPassant = candidate;
  }

  // Threecheck counters: remaining checks ("3+3") or checks given ("+1+2").
  if (ruleSet->checksCount) {
    auto pair = [](const std::string& text, int& first, int& second) {
      size_t at = text[0] == '+' ? 1 : 0;
      size_t plus = text.find('+', at);
      size_t from = at;
      readCounter(text.substr(0, plus), from, first);
      from = plus + 1;
      readCounter(text, from, second);
    };
    auto clampChecks = [](int n) { return n < 0 ? 0 : n > CHECKS_TO_WIN ? CHECKS_TO_WIN : n; };
    int white = 0, black = 0;
    if (!fields.checksLeft.empty()) {
      pair(fields.checksLeft, white, black);
      // The record counts checks given, so remaining checks are turned round: with three to win,
      // "2+3" means White has given one and Black none.
      record->checksDelivered[WHITE] = CHECKS_TO_WIN - clampChecks(white);
      record->checksDelivered[BLACK] = CHECKS_TO_WIN - clampChecks(black);
    }
    // Read second, so when a FEN carries both forms the checks given win.
    if (!fields.checksGiven.empty()) {
      pair(fields.checksGiven, white, black);
      record->checksDelivered[WHITE] = clampChecks(white);
      record->checksDelivered[BLACK] = clampChecks(black);
    }
  }

  int fullMove = 0;
  size_t at = 0;
  readCounter(fields.halfMove, at, record->reversibleMoves);
  at = 0;
  readCounter(fields.fullMove, at, fullMove);

  // Black to move at move 10 gives 2 * 9 + 1 = 19. A missing or zero move number would go negative
  // and is lifted to the start of the game.
  plyCount = std::max(2 * (fullMove - 1), 0) + (toMove == BLACK ? 1 : 0);
  shuffleCastling = chess960;

  refreshCheckInfo(*record);
  Square ownKing = kingSquare(toMove);
  Square enemyKing = kingSquare(~toMove);
  // The missing king is tested before the distance lookup, which would otherwise be indexed with
  // NO_SQUARE. With explosions, adjacent kings suspend check.
  bool noChecks =
      !ruleSet->royalKing || ownKing == NO_SQUARE ||
      (ruleSet->explosions && enemyKing != NO_SQUARE && kingDistance[ownKing][enemyKing] == 1);
  record->checkingPieces = noChecks ? 0 : attackersTo(ownKing, occupied()) & colorSets[~toMove];

  // Comes last: the untracked primitives left these fields at zero, and the recomputation should
  // find everything it can reach from the Board in place.
  ScratchState state = recomputeState(*this);
  record->positionHash = state.positionHash;
  record->pawnHash = state.pawnHash;
  record->materialHash = state.materialHash;
  record->heavyMaterial[WHITE] = state.heavyMaterial[WHITE];
  record->heavyMaterial[BLACK] = state.heavyMaterial[BLACK];
  record->placementScore = state.placementScore;
  return *this;
}

// Writes a FEN with one side on each edge rank and lets setFromFen do the rest. "KBPvKN" with
// White strong becomes "kn6/8/8/8/8/8/8/KBP5 w - - 0 10". The strong side is always on the first
// rank, whatever its colour, and White is to move. Pawns can thus stand on an edge rank, which the
// lenient reader accepts.
Board& Board::setFromMaterial(const std::string& code, Color strongSide, int selectedVariant,
                              UndoRecord* record) {
  size_t split = code.find('v');
  std::string sides[2] = {code.substr(split + 1), code.substr(0, split)};  // weak, strong
  for (char& ch : sides[strongSide]) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  auto padded = [](const std::string& part) {
    // Fills the rank with one digit; eight letters need none, as a "0" would be no valid run.
    return part.size() < 8 ? part + char('0' + 8 - part.size()) : part;
  };
  std::string fen = padded(sides[0]) + "/8/8/8/8/8/8/" + padded(sides[1]) + " w - - 0 10";
  return setFromFen(fen, false, selectedVariant, record);
}

std::string Board::toFen() const {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int emptyRun = 0;
    for (int file = 0; file < 8; ++file) {
      Square s = makeSquare(file, rank);
      if (pieceAt[s] == EMPTY) {
        ++emptyRun;
        continue;
      }
      if (emptyRun) fen += char('0' + emptyRun);
      emptyRun = 0;
      fen += pieceLetters[pieceAt[s]];
      if (ruleSet->drops && (promotedSet & squareBit[s])) fen += '~';
    }
    if (emptyRun) fen += char('0' + emptyRun);
    if (rank > 0) fen += '/';
  }
  if (ruleSet->drops) {
    // The brackets are written even for empty hands; splitFen reads "[]" as an empty pocket.
    fen += '[';
    for (int c = 0; c < 2; ++c)
      for (int kind = QUEEN; kind >= PAWN; --kind)
        fen.append(pocket[makePiece(c, kind)], pieceLetters[makePiece(c, kind)]);
    fen += ']';
  }
  fen += toMove == WHITE ? " w " : " b ";
  const int rights = undoTop->castleRights;
  const char standardLetters[4] = {'K', 'Q', 'k', 'q'};
  for (int bit = 0; bit < 4; ++bit) {
    if (!(rights & (1 << bit))) continue;
    // Chess960 names the rook's file, since K or Q would be ambiguous with two rooks on one side
    // of the king.
    if (shuffleCastling)
      fen += char((bit < 2 ? 'A' : 'a') + fileOf(castleRookFrom[1 << bit]));
    else
      fen += standardLetters[bit];
  }
  if (!rights) fen += '-';
  if (undoTop->enPassant == NO_SQUARE) {
    fen += " - ";
  } else {
    fen += ' ';
    fen += char('a' + fileOf(undoTop->enPassant));
    fen += char('1' + rankOf(undoTop->enPassant));
    fen += ' ';
  }
  if (ruleSet->checksCount) {
    // Written as remaining checks before the move counters, the form splitFen takes as checksLeft.
    fen += char('0' + CHECKS_TO_WIN - undoTop->checksDelivered[WHITE]);
    fen += '+';
    fen += char('0' + CHECKS_TO_WIN - undoTop->checksDelivered[BLACK]);
    fen += ' ';
  }
  // Undoes the ply formula of setFromFen: ply 19 with Black to move gives 1 + 18 / 2 = 10.
  fen += std::to_string(undoTop->reversibleMoves) + ' ' +
         std::to_string(1 + (plyCount - (toMove == BLACK ? 1 : 0)) / 2);
  return fen;
}

std::string Board::showBoard() const {
  const char* separator = " +---+---+---+---+---+---+---+---+\n";
  std::string text = std::string("\n") + separator;
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file) {
      text += " | ";
      text += pieceLetters[pieceAt[makeSquare(file, rank)]];
    }
    text += " |\n";
    text += separator;
  }
  text += "\nFen: " + toFen();
  char key[17];
  std::snprintf(key, sizeof key, "%016llX", static_cast<unsigned long long>(undoTop->positionHash));
  text += "\nKey: ";
  text += key;
  text += "\nCheckers: ";
  // popLowest empties the loop's own copy, so the record keeps its checkers.
  for (Bitboard checking = undoTop->checkingPieces; checking;) {
    Square s = popLowest(checking);
    text += char('a' + fileOf(s));
    text += char('1' + rankOf(s));
    text += ' ';
  }
  return text;
}

// Mirrors the position vertically and swaps the colours. In the crazyhouse
// family the pocket stays after the board with the colours of the pieces in
// hand swapped and the promoted marks follow their pieces; in threecheck the
// two check counts change places.
std::string Board::flippedFen() const {
  const std::string fen = toFen();
  std::istringstream in(fen);
  std::string boardField, sideWord, castlingWord, enPassantWord;
  in >> boardField >> sideWord >> castlingWord >> enPassantWord;
  std::string rest;
  // The remainder keeps its leading blank, which separates it from the en passant word when the
  // text is put together again.
  std::getline(in, rest);

  std::string pocketText;
  // Taken off before the ranks are split, or it would cling to the first rank and move to the
  // front with it.
  size_t bracket = boardField.find('[');
  if (bracket != std::string::npos) {
    pocketText = boardField.substr(bracket);
    boardField.erase(bracket);
  }
  std::string flipped;
  std::istringstream ranks(boardField);
  for (std::string rank; std::getline(ranks, rank, '/');)
    flipped = flipped.empty() ? rank : rank + "/" + flipped;
  flipped += pocketText;

  if (ruleSet->checksCount) {
    std::istringstream fields(rest);
    std::string checks, remainder;
    fields >> checks;
    std::getline(fields, remainder);
    // "3+1" becomes "1+3". The extraction above dropped the leading blank, so it is put back when
    // rest is rebuilt.
    if (checks.size() == 3 && checks[1] == '+') std::swap(checks[0], checks[2]);
    rest = " " + checks + remainder;
  }

  // The new side is written in capitals because the case swap below lowers it again. The swap also
  // recolours pieces, pocket and castling letters in one pass; castling files stay right, as a
  // vertical mirror does not change them.
  std::string text = flipped + (sideWord == "w" ? " B " : " W ") + castlingWord + " ";
  for (char& ch : text)
    ch = std::islower(static_cast<unsigned char>(ch)) ? char(std::toupper(static_cast<unsigned char>(ch)))
                                                      : char(std::tolower(static_cast<unsigned char>(ch)));
  // Kept out of the case swap because its file letter must stay small. Only the rank changes: e3
  // becomes e6 and back.
  if (enPassantWord != "-" && enPassantWord.size() == 2)
    enPassantWord[1] = enPassantWord[1] == '3' ? '6' : '3';
  return text + enPassantWord + rest;
}

// The text is built in full and the other arguments are passed by value before setFromFen wipes
// the Board. The current record is reused and cleared, so no earlier move can be taken back after
// a flip.
void Board::flipBoard() { setFromFen(flippedFen(), shuffleCastling, subVariant(), undoTop); }

}  // namespace tarvolen
