/*
 * Turns a Board into a fixed-size record and back, with a FEN as the middle step on the way back.
 * pack() fills a local record field by field from the Board and its current undo record. In the
 * other direction unpack() runs recordError() over the raw bytes, lets recordFen() write them out
 * as text, has fenError() judge that text and only then sets up the Board. Pieces carry no square
 * of their own: both directions walk the occupancy from its lowest bit upwards, so the running
 * index ties a piece code and its promoted mark to a square.
 */
#include "position/training_record.h"

#include <algorithm>

#include "board/bitboard.h"
#include "board/rule_set.h"

namespace tarvolen {

namespace {

constexpr int POCKET_OFFSET = 13;
constexpr int PROMOTED_OFFSET = 23;
constexpr int OCCUPANCY_OFFSET = 30;
constexpr int PIECES_OFFSET = 38;

// Keeps only the low 16 bits of the value, so callers clamp larger values first.
void putWord(TrainingRecord& record, int at, unsigned value) {
  record.bytes[at] = uint8_t(value & 0xFF);
  record.bytes[at + 1] = uint8_t((value >> 8) & 0xFF);
}

unsigned wordAt(const TrainingRecord& record, int at) {
  return unsigned(record.bytes[at]) | (unsigned(record.bytes[at + 1]) << 8);
}

// The four castling rights in the order of their bits.
constexpr int RIGHTS[4] = {WHITE_SHORT, WHITE_LONG, BLACK_SHORT, BLACK_LONG};

}  // namespace

// Takes the highest byte first, so that the byte at offset 30 ends up as squares a1 to h1 whatever
// the machine's byte order.
Bitboard TrainingRecord::occupancy() const {
  Bitboard b = 0;
  for (int i = 7; i >= 0; --i) b = (b << 8) | bytes[OCCUPANCY_OFFSET + i];
  return b;
}

std::string pack(const Board& board, int score, int result, TrainingRecord& record) {
  const Bitboard occupied = board.occupied();
  if (countSquares(occupied) > TRAINING_RECORD_MAX_PIECES)
    return "more than " + std::to_string(TRAINING_RECORD_MAX_PIECES) + " pieces on the board";
  if (result < RESULT_LOSS || result > RESULT_WIN) return "result " + std::to_string(result) + " is not 0, 1 or 2";
  // Starts zeroed, which the nibbles and marks set with |= below rely on; the caller's record is
  // assigned only at the end.
  TrainingRecord packed;
  auto& b = packed.bytes;
  const UndoRecord& state = *board.undoTop;
  b[0] = TRAINING_RECORD_VERSION;
  b[1] = uint8_t(board.subVariant);
  b[2] = uint8_t((board.toMove == BLACK ? 1 : 0) | (board.shuffleCastling ? 2 : 0) | ((state.castleRights & 15) << 2));
  b[3] = uint8_t(state.enPassant);
  unsigned rooks = 0;
  // The file of right number bit goes to bits 3 * bit and up: a black long rook on the b-file adds
  // 1 << 9.
  for (int bit = 0; bit < 4; ++bit)
    if (state.castleRights & RIGHTS[bit]) rooks |= unsigned(fileOf(board.castleRookFrom[RIGHTS[bit]])) << (3 * bit);
  // The cap keeps white's count from running into black's two bits.
  if (board.rules().checksCount)
    rooks |= unsigned(std::min(state.checksDelivered[WHITE], CHECKS_TO_WIN)) << 12 |
             unsigned(std::min(state.checksDelivered[BLACK], CHECKS_TO_WIN)) << 14;
  putWord(packed, 4, rooks);
  putWord(packed, 6, unsigned(std::clamp(state.reversibleMoves, 0, 0xFFFF)));
  // Ply 0 (White) and ply 1 (Black) both give move 1, ply 2 gives move 2.
  const int fullMove = 1 + (board.plyCount - (board.toMove == BLACK ? 1 : 0)) / 2;
  putWord(packed, 8, unsigned(std::clamp(fullMove, 1, 0xFFFF)));
  // Going through uint16_t keeps the two's complement bits: -100 becomes 65436, stored as 0x9C,
  // 0xFF, and score() turns it back.
  putWord(packed, 10, unsigned(uint16_t(int16_t(std::clamp(score, -32768, 32767)))));
  b[12] = uint8_t(result);
  if (board.rules().drops)
    for (int c = 0; c < 2; ++c)
      for (int kind = PAWN; kind <= QUEEN; ++kind)
        b[POCKET_OFFSET + c * 5 + kind - PAWN] = uint8_t(board.pocket[makePiece(c, kind)]);
  for (int i = 0; i < 8; ++i) b[OCCUPANCY_OFFSET + i] = uint8_t(occupied >> (8 * i));
  int index = 0;
  // The sixth piece (index 5) goes to the high nibble of byte 40, and its mark to bit 5 of byte
  // 23.
  for (Bitboard rest = occupied; rest; ++index) {
    const Square s = popLowest(rest);
    b[PIECES_OFFSET + index / 2] |= uint8_t(board.pieceAt[s] << (index % 2 * 4));
    if (board.rules().drops && (board.promotedSet & squareBit[s]))
      b[PROMOTED_OFFSET + index / 8] |= uint8_t(1 << (index % 8));
  }
  record = packed;
  return "";
}

std::string recordError(const TrainingRecord& record) {
  const auto& b = record.bytes;
  if (b[0] != TRAINING_RECORD_VERSION)
    return "record version " + std::to_string(b[0]) + " (this engine reads version " +
           std::to_string(TRAINING_RECORD_VERSION) + ")";
  // Must come before the ruleSetOf() calls below, which take this byte as the rule set.
  if (b[1] >= VARIANT_COUNT) return "rule set " + std::to_string(b[1]) + " does not exist";
  if (b[2] & 0xC0) return "unused flag bits set";
  if (b[3] > NO_SQUARE) return "en passant square " + std::to_string(b[3]) + " is off the board";
  const unsigned rooks = wordAt(record, 4);
  const bool checksCount = ruleSetOf(b[1]).checksCount;
  if (!checksCount && (rooks >> 12)) return "check counts outside threecheck";
  // A stored 0 means the a-file for a held right, so only a right not held can be checked here.
  for (int bit = 0; bit < 4; ++bit)
    if (!(b[2] & (4 << bit)) && ((rooks >> (3 * bit)) & 7)) return "a rook file for a castling right not held";
  if (wordAt(record, 8) == 0) return "fullmove number 0";
  if (record.result() > RESULT_WIN) return "result " + std::to_string(record.result()) + " is not 0, 1 or 2";
  const bool drops = ruleSetOf(b[1]).drops;
  for (int i = 0; i < 10; ++i)
    if (b[POCKET_OFFSET + i] > (drops ? POCKET_LIMIT : 0))
      return drops ? "more than 16 pieces of a kind in hand" : "pieces in hand outside the crazyhouse family";
  const int count = countSquares(record.occupancy());
  // recordFen() reads a code for each occupied square; a 53rd would lie past the record's last
  // byte.
  if (count > TRAINING_RECORD_MAX_PIECES) return "more than 52 pieces";
  for (int i = 0; i < 2 * (TRAINING_RECORD_SIZE - PIECES_OFFSET); ++i) {
    const int code = record.pieceCode(i);
    if (i < count ? !isRealPiece(code) : code != 0)
      return i < count ? "piece code " + std::to_string(code) + " is not a piece" : "piece codes past the last piece";
  }
  // Covers all 56 bits of the seven mark bytes, including the four that no piece can use.
  for (int i = 0; i < 56; ++i) {
    const bool marked = b[PROMOTED_OFFSET + i / 8] & (1 << (i % 8));
    if (marked && (!drops || i >= count)) return "a promoted mark on no piece";
  }
  return "";
}

bool recordChess960(const TrainingRecord& record) { return record.bytes[2] & 2; }

std::string recordFen(const TrainingRecord& record) {
  const auto& b = record.bytes;
  const RuleSet& rules = ruleSetOf(b[1]);
  Piece at[64] = {};
  bool promoted[64] = {};
  int index = 0;
  for (Bitboard rest = record.occupancy(); rest; ++index) {
    const Square s = popLowest(rest);
    at[s] = Piece(record.pieceCode(index));
    promoted[s] = b[PROMOTED_OFFSET + index / 8] & (1 << (index % 8));
  }
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int emptyRun = 0;
    for (int file = 0; file < 8; ++file) {
      const Square s = makeSquare(file, rank);
      if (at[s] == EMPTY) {
        ++emptyRun;
        continue;
      }
      // A run of empty squares is written before the piece that ends it, or after the loop at the
      // end of the rank.
      if (emptyRun) fen += char('0' + emptyRun);
      emptyRun = 0;
      fen += pieceLetters[at[s]];
      if (promoted[s]) fen += '~';
    }
    if (emptyRun) fen += char('0' + emptyRun);
    if (rank > 0) fen += '/';
  }
  if (rules.drops) {
    fen += '[';
    for (int c = 0; c < 2; ++c)
      for (int kind = QUEEN; kind >= PAWN; --kind)
        fen.append(b[POCKET_OFFSET + c * 5 + kind - PAWN], pieceLetters[makePiece(c, kind)]);
    fen += ']';
  }
  fen += (b[2] & 1) ? " b " : " w ";
  const unsigned rooks = wordAt(record, 4);
  const char standardLetters[4] = {'K', 'Q', 'k', 'q'};
  bool anyRight = false;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(b[2] & (4 << bit))) continue;
    anyRight = true;
    // With Chess960 castling the letter is the rook's file, upper case for White: file 7 gives H
    // or h.
    fen += recordChess960(record) ? char((bit < 2 ? 'A' : 'a') + ((rooks >> (3 * bit)) & 7)) : standardLetters[bit];
  }
  if (!anyRight) fen += '-';
  if (b[3] == NO_SQUARE) {
    fen += " - ";
  } else {
    fen += ' ';
    fen += char('a' + fileOf(b[3]));
    fen += char('1' + rankOf(b[3]));
    fen += ' ';
  }
  if (rules.checksCount) {
    // The FEN counts checks still needed, the record checks given, hence the subtraction.
    fen += char('0' + CHECKS_TO_WIN - int((rooks >> 12) & 3));
    fen += '+';
    fen += char('0' + CHECKS_TO_WIN - int((rooks >> 14) & 3));
    fen += ' ';
  }
  fen += std::to_string(wordAt(record, 6)) + ' ' + std::to_string(wordAt(record, 8));
  return fen;
}

std::string unpack(const TrainingRecord& record, Board& board, UndoRecord& undo) {
  // Runs first because recordFen() indexes by these bytes without checking them.
  if (std::string why = recordError(record); !why.empty()) return why;
  const std::string fen = recordFen(record);
  const bool chess960 = recordChess960(record);
  if (std::string why = fenError(fen, chess960, record.ruleSet()); !why.empty()) return why + ": " + fen;
  board.setFromFen(fen, chess960, record.ruleSet(), &undo);
  return "";
}

}  // namespace tarvolen
