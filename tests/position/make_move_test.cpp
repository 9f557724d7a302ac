// Making and unmaking moves: after every doMove the incremental state must equal
// a set-up from scratch of the resulting FEN, and undoMove must give back the
// Board and the record chain exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// Checks move making on a Board by comparing it with two independent results: recomputeState on
// the same Board, and a second Board set up from the FEN that the first one prints. The table test
// and the random walks follow one path: find the gives-check flag with checksAfter, copy the Board
// and the bytes of its current record, call doMove, compare, call undoMove, compare with the
// copies. An UndoRecord belongs to the caller and the Board only points at it, so a record has to
// outlive the moves made on top of it.
class MakeMoveTest : public ::testing::Test {
 protected:
  // gtest runs this before the body of each TEST_F in the fixture. Inside this namespace a plain
  // testing:: means the project's own helpers, so gtest's namespace has to be written ::testing.
  void SetUp() override { testing::initTables(); }
};

// The piece list of a code as a sorted set of squares.
std::vector<Square> listOf(const Board& board, int piece) {
  // Only the first pieceTally[piece] slots of a row are in use. For codes 0 and 8 the tally is a
  // side's total, not the length of a list, so there this copies that many slots of rows 0 and 8
  // as they stand.
  std::vector<Square> squares(board.locations[piece], board.locations[piece] + board.pieceTally[piece]);
  std::sort(squares.begin(), squares.end());
  return squares;
}

// Square sets, lists, indices and tallies describe the same pieces.
void expectConsistent(const Board& board) {
  // Walks all 16 codes, not just the real pieces, so that a tally written under an unused code is
  // noticed. Codes 0 and 8 are passed over here because they hold the two side totals, which the
  // colour loop further down checks.
  for (int piece = 0; piece < 16; ++piece) {
    if (!isRealPiece(piece)) {
      if (piece != 0 && piece != 8) {
        EXPECT_EQ(board.pieceTally[piece], 0) << "code " << piece;
      }
      continue;
    }
    Bitboard onBoard = board.pieces(colorOf(piece), kindOf(piece));
    EXPECT_EQ(board.pieceTally[piece], countSquares(onBoard)) << "code " << piece;
    // Goes through the whole row and not only the used part: slots from the tally upward must hold
    // NO_SQUARE. With two rooks, slots 0 and 1 must name rook squares and slots 2 to 63 must be
    // NO_SQUARE, so a removal that leaves an old square behind the end of the list is caught.
    for (int slot = 0; slot < 64; ++slot) {
      const Square s = board.locations[piece][slot];
      if (slot >= board.pieceTally[piece]) {
        EXPECT_EQ(s, NO_SQUARE) << "code " << piece << " slot " << slot;
        continue;
      }
      // An ASSERT and not an EXPECT, since the next two lines use s as an index and NO_SQUARE or
      // garbage would read outside the arrays. It leaves only this function; the caller carries
      // on.
      ASSERT_LT(s, 64);
      EXPECT_EQ(board.pieceAt[s], piece);
      // pieceAt and locationIndex are the two ways back from a square: the first gives the code,
      // the second the slot in that code's list. Both must lead to the entry just read, which also
      // rules out the same square standing in two slots.
      EXPECT_EQ(board.locationIndex[s], slot);
    }
  }
  for (Color c : {WHITE, BLACK}) {
    // c * 8 is the entry of a side's total, for the tallies here and for the pocket below. A
    // change to a single piece's count therefore has to change two entries.
    EXPECT_EQ(board.pieceTally[c * 8], countSquares(board.pieces(c)));
    int inHand = 0;
    // The sum runs up to KING, so a king counted in a hand would show up in the total as well.
    for (int kind = PAWN; kind <= KING; ++kind) inHand += board.pocket[makePiece(c, kind)];
    EXPECT_EQ(board.pocket[c * 8], inHand);
  }
  EXPECT_EQ(board.occupied(), board.pieces(WHITE) | board.pieces(BLACK));
  // The union test above would still pass if a square were in both colour sets, so the overlap is
  // tested on its own.
  EXPECT_EQ(board.pieces(WHITE) & board.pieces(BLACK), 0u);
}

// Everything a move changes, compared after the move was taken back. Piece
// lists are compared as sets: removing a piece fills its slot with the last
// one, so a captured piece comes back at the end of its list.
void expectRestored(const Board& before, const Board& after) {
  // The arrays are compared as raw bytes, which is exact because their order does not depend on
  // the moves played. locations and locationIndex do depend on it: with rooks in slots 0, 1 and 2,
  // capturing and restoring the one in slot 0 can leave it in slot 2. They are covered by the
  // sorted lists and by expectConsistent at the end.
  EXPECT_EQ(0, std::memcmp(before.pieceAt, after.pieceAt, sizeof before.pieceAt));
  EXPECT_EQ(0, std::memcmp(before.kindSets, after.kindSets, sizeof before.kindSets));
  EXPECT_EQ(0, std::memcmp(before.colorSets, after.colorSets, sizeof before.colorSets));
  EXPECT_EQ(0, std::memcmp(before.pieceTally, after.pieceTally, sizeof before.pieceTally));
  EXPECT_EQ(0, std::memcmp(before.pocket, after.pocket, sizeof before.pocket));
  EXPECT_EQ(before.promotedSet, after.promotedSet);
  EXPECT_EQ(0, std::memcmp(before.castleLossMask, after.castleLossMask, sizeof before.castleLossMask));
  EXPECT_EQ(0, std::memcmp(before.castleKingFrom, after.castleKingFrom, sizeof before.castleKingFrom));
  EXPECT_EQ(0, std::memcmp(before.castleRookFrom, after.castleRookFrom, sizeof before.castleRookFrom));
  EXPECT_EQ(0, std::memcmp(before.castleClearPath, after.castleClearPath, sizeof before.castleClearPath));
  EXPECT_EQ(before.plyCount, after.plyCount);
  EXPECT_EQ(before.toMove, after.toMove);
  // Compares the pointer, not the contents: after undoMove the Board must stand on the very record
  // it stood on before. Whether that record's contents were left alone is the task of RecordBytes.
  EXPECT_EQ(before.undoTop, after.undoTop);
  EXPECT_EQ(before.shuffleCastling, after.shuffleCastling);
  EXPECT_EQ(before.variant(), after.variant());
  EXPECT_EQ(before.subVariant(), after.subVariant());
  for (int piece = 0; piece < 16; ++piece) EXPECT_EQ(listOf(before, piece), listOf(after, piece));
  expectConsistent(after);
}

// A byte copy of a record, to prove that making and unmaking never wrote it.
struct RecordBytes {
  // Copies the object's whole memory, padding included, so sameAs has to be given the same object
  // that was copied. Another record with equal fields could differ in its padding bytes.
  explicit RecordBytes(const UndoRecord& record) { std::memcpy(bytes, &record, sizeof bytes); }
  bool sameAs(const UndoRecord& record) const { return std::memcmp(bytes, &record, sizeof bytes) == 0; }
  unsigned char bytes[sizeof(UndoRecord)];
};

// The incremental state of the current record equals a recomputation from the
// Board and a fresh set-up of the Board's own FEN. The checking pieces are
// compared only when the move was made with the true gives-check flag.
void expectMatchesSetUp(const Board& board, bool compareCheckers) {
  // undoTop is the record filled by the last doMove. Its hashes, material and score are checked
  // twice, since recomputeState reads the Board as it stands, while the fresh set-up sees only
  // what the FEN carries. A fault in the FEN text and a fault in the incremental update therefore
  // show up in different groups of failures.
  const UndoRecord& record = *board.undoTop;
  const ScratchState scratch = recomputeState(board);
  EXPECT_EQ(record.positionHash, scratch.positionHash);
  EXPECT_EQ(record.pawnHash, scratch.pawnHash);
  EXPECT_EQ(record.materialHash, scratch.materialHash);
  EXPECT_EQ(record.heavyMaterial[WHITE], scratch.heavyMaterial[WHITE]);
  EXPECT_EQ(record.heavyMaterial[BLACK], scratch.heavyMaterial[BLACK]);
  EXPECT_EQ(record.placementScore, scratch.placementScore);

  Board fresh;
  UndoRecord freshRecord;
  // Castling mode and rule set are not part of the FEN text and must be handed over. subVariant()
  // is passed because it is the value that tells bughouse apart elsewhere in this file; another
  // rule set would treat pockets and promoted marks differently.
  fresh.setFromFen(board.toFen(), board.shuffleCastling, board.subVariant(), &freshRecord);
  EXPECT_EQ(record.positionHash, freshRecord.positionHash);
  EXPECT_EQ(record.pawnHash, freshRecord.pawnHash);
  EXPECT_EQ(record.materialHash, freshRecord.materialHash);
  EXPECT_EQ(record.heavyMaterial[WHITE], freshRecord.heavyMaterial[WHITE]);
  EXPECT_EQ(record.heavyMaterial[BLACK], freshRecord.heavyMaterial[BLACK]);
  EXPECT_EQ(record.placementScore, freshRecord.placementScore);
  // From here on come fields that recomputeState is not asked for. What depends on the path, such
  // as captured, blastRecord and movesSinceNull, is left out, because a FEN holds no history to
  // rebuild it from.
  EXPECT_EQ(record.castleRights, freshRecord.castleRights);
  EXPECT_EQ(record.enPassant, freshRecord.enPassant);
  EXPECT_EQ(record.reversibleMoves, freshRecord.reversibleMoves);
  EXPECT_EQ(record.checksDelivered[WHITE], freshRecord.checksDelivered[WHITE]);
  EXPECT_EQ(record.checksDelivered[BLACK], freshRecord.checksDelivered[BLACK]);
  // A record made with a false flag holds no checking pieces even if the move does check. After
  // Qd1-d7 against a king on e8 the fresh record would name the queen on d7 and the two could not
  // agree.
  if (compareCheckers) {
    EXPECT_EQ(record.checkingPieces, freshRecord.checkingPieces);
  }
  for (Color c : {WHITE, BLACK}) {
    EXPECT_EQ(record.kingBlockers[c], freshRecord.kingBlockers[c]);
    EXPECT_EQ(record.kingPinners[c], freshRecord.kingPinners[c]);
  }
  EXPECT_EQ(0, std::memcmp(record.checkingSquares, freshRecord.checkingSquares,
                           sizeof record.checkingSquares));
  // locations is missing from this group on purpose: a set-up fills the lists in its own order,
  // while moves reorder them. The tallies and sets are independent of order and must match byte
  // for byte.
  EXPECT_EQ(0, std::memcmp(board.pieceAt, fresh.pieceAt, sizeof board.pieceAt));
  EXPECT_EQ(0, std::memcmp(board.kindSets, fresh.kindSets, sizeof board.kindSets));
  EXPECT_EQ(0, std::memcmp(board.colorSets, fresh.colorSets, sizeof board.colorSets));
  EXPECT_EQ(0, std::memcmp(board.pieceTally, fresh.pieceTally, sizeof board.pieceTally));
  EXPECT_EQ(0, std::memcmp(board.pocket, fresh.pocket, sizeof board.pocket));
  EXPECT_EQ(board.promotedSet, fresh.promotedSet);
  EXPECT_EQ(board.toMove, fresh.toMove);
  EXPECT_EQ(board.plyCount, fresh.plyCount);
  expectConsistent(board);
}

// Whether the move checks, judged by a set-up from scratch of the position after it.
bool checksAfter(Board& board, Move m) {
  UndoRecord scratch;
  // The flag is not known yet, so false is passed. That can leave a three-check counter behind,
  // but the pieces land on the same squares, and the answer is read from the fresh Board, which
  // finds the checking pieces itself.
  board.doMove(m, scratch, false);
  Board fresh;
  UndoRecord freshRecord;
  fresh.setFromFen(board.toFen(), board.shuffleCastling, board.subVariant(), &freshRecord);
  // Has to come after toFen and before the return: the Board points at the local scratch record
  // until the move is taken back. The position is then as before, though a captured piece may sit
  // in another slot of its list.
  board.undoMove(m);
  return freshRecord.checkingPieces != 0;
}

// Chooses what doMove is told: the answer of checksAfter, or false whatever the move does. The
// forced form pins down that doMove relies on its caller for check detection.
enum CheckFlag { FLAG_TRUE_VALUE, FLAG_FORCED_FALSE };

// One row of the table. The FEN is set up, the move made, and the printed result compared with
// fenAfter as text, so both strings must be spelled exactly as toFen writes them, including an
// empty pocket as [] and Chess960 rights as file letters.
struct MoveCase {
  const char* name;
  int variant;
  bool chess960;
  const char* fen;
  // Castling is given as the king's square and the rook's square, not the king's target:
  // makeCastling(SQ_E1, SQ_H1) ends with the king on g1 and the rook on f1. This lets Chess960
  // rows express a king that already stands on its target, as with g1 and h1.
  Move move;
  const char* fenAfter;
  // The default lets a row leave the flag out; only a row that wants the forced form names it.
  CheckFlag flag = FLAG_TRUE_VALUE;
};

// clang-format off
const MoveCase MOVE_CASES[] = {
  // Castling, standard and Chess960 with every overlap of origins and targets.
  {"short castling", CHESS, false, "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
   makeCastling(SQ_E1, SQ_H1), "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 b kq - 1 1"},
  {"black long castling", CHESS, false, "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 3 10",
   makeCastling(SQ_E8, SQ_A8), "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQ - 4 11"},
  {"960 king already on its target", CHESS, true, "r1k3r1/8/8/8/8/8/8/1R4KR w HBga - 0 1",
   makeCastling(SQ_G1, SQ_H1), "r1k3r1/8/8/8/8/8/8/1R3RK1 b ga - 1 1"},
  {"960 king moves to the rook's square", CHESS, true, "4k3/8/8/8/8/8/8/5KR1 w G - 0 1",
   makeCastling(SQ_F1, SQ_G1), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
  {"960 black long onto the rook's square", CHESS, true, "2rk4/8/8/8/8/8/8/4K3 b c - 0 1",
   makeCastling(SQ_D8, SQ_C8), "2kr4/8/8/8/8/8/8/4K3 w - - 1 2"},
  {"960 long castling past the rook", CHESS, true, "4k3/8/8/8/8/8/8/RK6 w A - 0 1",
   makeCastling(SQ_B1, SQ_A1), "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
  {"king move loses both rights", CHESS, false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
   makeMove(SQ_E1, SQ_E2), "r3k2r/8/8/8/8/8/4K3/R6R b kq - 1 1"},
  {"rook takes rook, both lose a right", CHESS, false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
   makeMove(SQ_H1, SQ_H8), "r3k2R/8/8/8/8/8/8/R3K3 b Qq - 0 1"},
  // En passant and double steps.
  {"white takes en passant", CHESS, false, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
   makeEnPassant(SQ_E5, SQ_D6), "4k3/8/3P4/8/8/8/8/4K3 b - - 0 2"},
  {"black takes en passant", CHESS, false, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
   makeEnPassant(SQ_D4, SQ_E3), "4k3/8/8/8/8/4p3/8/4K3 w - - 0 2"},
  {"double step next to an enemy pawn", CHESS, false, "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1",
   makeMove(SQ_E2, SQ_E4), "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"},
  {"double step with no enemy pawn", CHESS, false, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
   makeMove(SQ_E2, SQ_E4), "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1"},
  // Promotions.
  {"capture-promotion to a checking queen", CHESS, false, "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
   makePromotion(SQ_A7, SQ_B8, QUEEN), "1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
  {"promotion to a knight", CHESS, false, "4k3/P7/8/8/8/8/8/4K3 w - - 5 9",
   makePromotion(SQ_A7, SQ_A8, KNIGHT), "N3k3/8/8/8/8/8/8/4K3 b - - 0 9"},
  {"capture-promotion takes a castling rook", CHESS, false, "r3k2r/1P6/8/8/8/8/8/4K3 w kq - 0 1",
   makePromotion(SQ_B7, SQ_A8, ROOK), "R3k2r/8/8/8/8/8/8/4K3 b k - 0 1"},
  {"black promotion to a bishop", CHESS, false, "4k3/8/8/8/8/8/p7/4K3 b - - 0 1",
   makePromotion(SQ_A2, SQ_A1, BISHOP), "4k3/8/8/8/8/8/8/b3K3 w - - 0 2"},
  {"giveaway promotion to a king", GIVEAWAY, false, "8/P7/8/8/8/8/8/7k w - - 0 1",
   makeKingPromotion(SQ_A7, SQ_A8), "K7/8/8/8/8/8/8/7k b - - 0 1"},
  {"suicide capture-promotion to a king", SUICIDE, false, "1n6/P7/8/8/8/8/8/8 w - - 0 1",
   makeKingPromotion(SQ_A7, SQ_B8), "1K6/8/8/8/8/8/8/8 b - - 0 1"},
  {"giveaway king takes king", GIVEAWAY, false, "8/8/8/8/8/8/1k6/K7 w - - 0 1",
   makeMove(SQ_A1, SQ_B2), "8/8/8/8/8/8/1K6/8 b - - 0 1"},
  // Drops and pockets.
  {"knight drop", CRAZYHOUSE, false, "4k3/8/8/8/8/8/8/4K3[NPn] w - - 7 20",
   makeDrop(WHITE_KNIGHT, SQ_E5), "4k3/8/8/4N3/8/8/8/4K3[Pn] b - - 8 20"},
  {"pawn drop resets the counter", CRAZYHOUSE, false, "4k3/8/8/8/8/8/8/4K3[NPn] w - - 7 20",
   makeDrop(WHITE_PAWN, SQ_E4), "4k3/8/8/8/4P3/8/8/4K3[Nn] b - - 0 20"},
  {"black checking drop", CRAZYHOUSE, false, "4k3/8/8/8/8/8/8/4K3[Nn] b - - 7 20",
   makeDrop(BLACK_KNIGHT, SQ_D3), "4k3/8/8/8/8/3n4/8/4K3[N] w - - 8 21"},
  {"bughouse checking queen drop", BUGHOUSE, false, "4k3/8/8/8/8/8/8/4K3[Q] w - - 0 1",
   makeDrop(WHITE_QUEEN, SQ_E7), "4k3/4Q3/8/8/8/8/8/4K3[] b - - 1 1"},
  {"capture of a promoted queen gives a pawn", CRAZYHOUSE, false, "4k3/8/8/8/8/8/3q~4/4K3[] w - - 0 30",
   makeMove(SQ_E1, SQ_D2), "4k3/8/8/8/8/8/3K4/8[P] b - - 0 30"},
  {"bughouse capture pockets nothing", BUGHOUSE, false, "4k3/8/8/8/8/8/3q~4/4K3[] w - - 0 30",
   makeMove(SQ_E1, SQ_D2), "4k3/8/8/8/8/8/3K4/8[] b - - 0 30"},
  {"loop capture of a queen gives a queen", LOOP, false, "4k3/8/8/8/8/8/3q~4/4K3[] w - - 0 30",
   makeMove(SQ_E1, SQ_D2), "4k3/8/8/8/8/8/3K4/8[Q] b - - 0 30"},
  {"capture of a rook gives a rook", CRAZYHOUSE, false, "4k3/8/8/8/8/8/3r4/4K3[] w - - 0 30",
   makeMove(SQ_E1, SQ_D2), "4k3/8/8/8/8/8/3K4/8[R] b - - 0 30"},
  {"bughouse capture of a rook", BUGHOUSE, false, "4k3/8/8/8/8/8/3r4/4K3[] w - - 0 30",
   makeMove(SQ_E1, SQ_D2), "4k3/8/8/8/8/8/3K4/8[] b - - 0 30"},
  {"promoted mark follows its piece", CRAZYHOUSE, false, "4k3/8/8/8/8/8/3Q~4/4K3[] w - - 0 30",
   makeMove(SQ_D2, SQ_D7), "4k3/3Q~4/8/8/8/8/8/4K3[] b - - 1 30"},
  {"promoted piece takes a promoted piece", CRAZYHOUSE, false, "3q~k3/8/8/8/8/8/8/3Q~K3[] w - - 0 30",
   makeMove(SQ_D1, SQ_D8), "3Q~k3/8/8/8/8/8/8/4K3[P] b - - 0 30"},
  {"crazyhouse promotion is marked", CRAZYHOUSE, false, "4k3/P7/8/8/8/8/8/4K3[] w - - 0 30",
   makePromotion(SQ_A7, SQ_A8, QUEEN), "Q~3k3/8/8/8/8/8/8/4K3[] b - - 0 30"},
  {"bughouse promotion is marked", BUGHOUSE, false, "4k3/P7/8/8/8/8/8/4K3[] w - - 0 30",
   makePromotion(SQ_A7, SQ_A8, QUEEN), "Q~3k3/8/8/8/8/8/8/4K3[] b - - 0 30"},
  {"loop promotion is not marked", LOOP, false, "4k3/P7/8/8/8/8/8/4K3[] w - - 0 30",
   makePromotion(SQ_A7, SQ_A8, QUEEN), "Q3k3/8/8/8/8/8/8/4K3[] b - - 0 30"},
  {"crazyhouse capture-promotion", CRAZYHOUSE, false, "1r2k3/P7/8/8/8/8/8/4K3[] w - - 0 30",
   makePromotion(SQ_A7, SQ_B8, KNIGHT), "1N~2k3/8/8/8/8/8/8/4K3[R] b - - 0 30"},
  {"crazyhouse en passant", CRAZYHOUSE, false, "4k3/8/8/3pP3/8/8/8/4K3[] w - d6 0 2",
   makeEnPassant(SQ_E5, SQ_D6), "4k3/8/3P4/8/8/8/8/4K3[P] b - - 0 2"},
  {"crazyhouse long castling", CRAZYHOUSE, false, "r3k2r/8/8/8/8/8/8/R3K2R[] w KQkq - 0 1",
   makeCastling(SQ_E1, SQ_A1), "r3k2r/8/8/8/8/8/8/2KR3R[] b kq - 1 1"},
  // Atomic explosions.
  {"atomic capture explodes the enemy king", ATOMIC, false, "8/8/8/8/8/3kq3/8/3KR3 w - - 0 1",
   makeMove(SQ_E1, SQ_E3), "8/8/8/8/8/8/8/3K4 b - - 0 1"},
  {"atomic capture explodes both kings", ATOMIC, false, "8/8/8/8/3k4/3b3R/3K4/8 w - - 0 1",
   makeMove(SQ_H3, SQ_D3), "8/8/8/8/8/8/8/8 b - - 0 1"},
  {"atomic blast takes a castling rook", ATOMIC, false, "r3k2r/1p6/8/8/8/8/6B1/R3K2R w KQkq - 0 1",
   makeMove(SQ_G2, SQ_B7), "4k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1"},
  {"atomic rook takes rook", ATOMIC, false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
   makeMove(SQ_A1, SQ_A8), "4k2r/8/8/8/8/8/8/4K2R b Kk - 0 1"},
  {"atomic blast takes a castling king", ATOMIC, false, "r3k2r/3p4/8/8/8/8/8/R2QK2R w KQkq - 0 1",
   makeMove(SQ_D1, SQ_D7), "r6r/8/8/8/8/8/8/R3K2R b KQ - 0 1"},
  {"atomic en passant", ATOMIC, false, "4k3/2n1p3/8/2PpP3/8/8/8/4K3 w - d6 0 2",
   makeEnPassant(SQ_E5, SQ_D6), "4k3/4p3/8/2P5/8/8/8/4K3 b - - 0 2"},
  {"atomic capture-promotion explodes the pawn", ATOMIC, false, "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
   makePromotion(SQ_A7, SQ_B8, QUEEN), "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
  {"atomic quiet move", ATOMIC, false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
   makeMove(SQ_G1, SQ_F3), "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
  // Three-check counting.
  {"threecheck check counts", THREE_CHECK, false, "4k3/8/8/8/8/8/8/3QK3 w - - 3+3 0 1",
   makeMove(SQ_D1, SQ_D7), "4k3/3Q4/8/8/8/8/8/4K3 b - - 2+3 1 1"},
  {"threecheck flag false counts nothing", THREE_CHECK, false, "4k3/8/8/8/8/8/8/3QK3 w - - 3+3 0 1",
   makeMove(SQ_D1, SQ_D7), "4k3/3Q4/8/8/8/8/8/4K3 b - - 3+3 1 1", FLAG_FORCED_FALSE},
  {"threecheck second check", THREE_CHECK, false, "4k3/8/8/8/8/8/8/3QK3 w - - 2+1 0 1",
   makeMove(SQ_D1, SQ_D7), "4k3/3Q4/8/8/8/8/8/4K3 b - - 1+1 1 1"},
  {"threecheck black checks", THREE_CHECK, false, "3qk3/8/8/8/8/8/8/4K3 b - - 3+3 0 1",
   makeMove(SQ_D8, SQ_D2), "4k3/8/8/8/8/8/3q4/4K3 w - - 3+2 1 2"},
  // Horde first-rank pawns.
  {"horde first-rank double step", HORDE, false, "4k3/8/8/8/8/3p4/8/4P3 w - - 0 1",
   makeMove(SQ_E1, SQ_E3), "4k3/8/8/8/8/3pP3/8/8 b - - 0 1"},
  {"horde second-rank double step", HORDE, false, "4k3/8/8/8/3p4/8/4P3/8 w - - 0 1",
   makeMove(SQ_E2, SQ_E4), "4k3/8/8/8/3pP3/8/8/8 b - e3 0 1"},
  {"horde first-rank single step", HORDE, false, "4k3/8/8/8/8/8/8/4P3 w - - 4 1",
   makeMove(SQ_E1, SQ_E2), "4k3/8/8/8/8/8/4P3/8 b - - 0 1"},
  // Rule sets that make moves as chess does.
  {"racingkings knight move", RACING_KINGS, false, "8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1",
   makeMove(SQ_E2, SQ_D4), "8/8/8/8/3N4/8/krbn1BRK/qrbnNBRQ b - - 1 1"},
  {"kingofthehill double step", KING_OF_THE_HILL, false,
   "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", makeMove(SQ_E2, SQ_E4),
   "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
  {"losers king capture", LOSERS, false, "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1",
   makeMove(SQ_E1, SQ_D2), "4k3/8/8/8/8/8/3K4/8 b - - 0 1"},
};
// clang-format on

TEST_F(MakeMoveTest, EverySpecialFormMatchesSetUpAndUndoes) {
  // The cases share one test body, so the trace adds the row's name to a failure message. Board
  // and records are built anew for each row and nothing carries over.
  for (const MoveCase& c : MOVE_CASES) {
    SCOPED_TRACE(c.name);
    Board board;
    UndoRecord root;
    board.setFromFen(c.fen, c.chess960, c.variant, &root);
    // Loop keeps no promoted marks, so its FEN reads back without them.
    std::string readBack = c.fen;
    if (c.variant == LOOP) readBack.erase(std::remove(readBack.begin(), readBack.end(), '~'), readBack.end());
    // Guards the table itself: if the starting FEN does not survive a round trip, later mismatches
    // would say nothing about doMove. The failure is recorded and the loop moves on, so the
    // remaining rows still run.
    if (board.toFen() != readBack) {
      ADD_FAILURE() << "the case's FEN reads back as " << board.toFen();
      continue;
    }

    // The && skips checksAfter for a forced row. The copies below are taken after this call, so
    // they describe the Board exactly as the real doMove finds it.
    const bool flag = c.flag == FLAG_TRUE_VALUE && checksAfter(board, c.move);
    const Board before = board;
    const RecordBytes rootBytes(root);

    UndoRecord next;
    board.doMove(c.move, next, flag);
    EXPECT_EQ(board.toFen(), c.fenAfter);
    // The new record must be linked on top of the old one: undoTop points to next and next.prior
    // to root. undoMove gets only the move, so the way back to root runs through this link.
    EXPECT_EQ(board.undoTop, &next);
    EXPECT_EQ(next.prior, &root);
    EXPECT_TRUE(rootBytes.sameAs(root)) << "doMove wrote the previous record";
    expectMatchesSetUp(board, c.flag == FLAG_TRUE_VALUE);
    if (c.flag == FLAG_FORCED_FALSE) {
      // In the forced row the queen on d7 does attack the king on e8, yet no checking piece may be
      // recorded. The row's fenAfter demands the same of the counter: it stays 3+3, where the row
      // with the true flag expects 2+3.
      EXPECT_EQ(next.checkingPieces, 0u);
    }

    board.undoMove(c.move);
    expectRestored(before, board);
    EXPECT_TRUE(rootBytes.sameAs(root)) << "undoMove wrote the previous record";
  }
}

// Looks at two record fields that the FEN comparison cannot see. The rows include moves whose
// target square misleads: en passant lands on an empty square but must record the pawn, and
// castling names the own rook's square but must record EMPTY.
TEST_F(MakeMoveTest, CapturedPieceAndPromotedFlagAreRecorded) {
  struct Expectation {
    int variant;
    const char* fen;
    Move move;
    Piece captured;
    bool capturedWasPromoted;
  };
  const Expectation expectations[] = {
      {CRAZYHOUSE, "4k3/8/8/8/8/8/3q~4/4K3[] w - - 0 30", makeMove(SQ_E1, SQ_D2), BLACK_QUEEN, true},
      {LOOP, "4k3/8/8/8/8/8/3q~4/4K3[] w - - 0 30", makeMove(SQ_E1, SQ_D2), BLACK_QUEEN, false},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/3r4/4K3[] w - - 0 30", makeMove(SQ_E1, SQ_D2), BLACK_ROOK, false},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[N] w - - 0 30", makeDrop(WHITE_KNIGHT, SQ_E5), EMPTY, false},
      {CHESS, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", makeEnPassant(SQ_E5, SQ_D6), BLACK_PAWN, false},
      {CHESS, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", makeCastling(SQ_E1, SQ_H1), EMPTY, false},
      {ATOMIC, "8/8/8/8/8/3kq3/8/3KR3 w - - 0 1", makeMove(SQ_E1, SQ_E3), BLACK_QUEEN, false},
  };
  for (const Expectation& e : expectations) {
    SCOPED_TRACE(e.fen);
    Board board;
    UndoRecord root, next;
    board.setFromFen(e.fen, false, e.variant, &root);
    // No row here looks at checks, so the flag is simply false.
    board.doMove(e.move, next, false);
    EXPECT_EQ(next.captured, e.captured);
    // The promoted flag is compared only where variant() reports CRAZYHOUSE. In the chess and
    // atomic rows the last column just completes the struct.
    if (board.variant() == CRAZYHOUSE) {
      EXPECT_EQ(next.capturedWasPromoted, e.capturedWasPromoted);
    }
  }
}

// A hand never holds more than 16 of a kind. In loop a promoted piece keeps
// its kind when captured, so a 17th queen can be taken: it leaves the game,
// the position stays one the FEN reader accepts, and undoMove restores it.
TEST_F(MakeMoveTest, APocketNeverPassesSixteen) {
  Board board;
  UndoRecord root, promotion, capture;
  board.setFromFen("2k5/8/8/8/8/8/1p6/R6K[QQQQQQQQQQQQQQQQ] b - - 0 1", false, LOOP, &root);
  // Black's pawn becomes a queen on b1, next to the rook on a1, while White already holds 16
  // queens. The copy is taken after this step, so the later comparison is with the position that
  // has the queen on b1, not with the starting FEN.
  board.doMove(makePromotion(SQ_B2, SQ_B1, QUEEN), promotion, false);
  const Board before = board;
  board.doMove(makeMove(SQ_A1, SQ_B1), capture, false);
  EXPECT_EQ(board.pocket[WHITE_QUEEN], 16);
  // The record has to say that nothing went into the hand. An undo that took a queen out
  // regardless would leave 15, and expectRestored compares the pockets.
  EXPECT_FALSE(capture.capturePocketed);
  expectMatchesSetUp(board, false);
  EXPECT_EQ(fenError(board.toFen(), false, LOOP), "") << board.toFen();
  board.undoMove(makeMove(SQ_A1, SQ_B1));
  expectRestored(before, board);
}

TEST_F(MakeMoveTest, AtomicBlastRecordHoldsTheExplodedSquares) {
  Board board;
  UndoRecord root, next;
  // The capture centres on d6, so the neighbours are c5, d5, e5, c6, e6, c7, d7 and e7. The
  // position puts a knight, pawns of both colours and an empty square among them.
  board.setFromFen("4k3/2n1p3/8/2PpP3/8/8/8/4K3 w - d6 0 2", false, ATOMIC, &root);
  board.doMove(makeEnPassant(SQ_E5, SQ_D6), next, false);
  EXPECT_EQ(next.blastRecord[SQ_E5], WHITE_PAWN);  // the capturer, on its origin
  EXPECT_EQ(next.blastRecord[SQ_C7], BLACK_KNIGHT);
  // The pawns on e7 and c5 are in the record although they survive: the table row for this same
  // move keeps both in its fenAfter and loses only the knight. An entry here therefore does not by
  // itself mean that the piece left the board.
  EXPECT_EQ(next.blastRecord[SQ_E7], BLACK_PAWN);
  EXPECT_EQ(next.blastRecord[SQ_C5], WHITE_PAWN);
  EXPECT_EQ(next.blastRecord[SQ_D5], EMPTY);  // the pawn taken en passant left first
  EXPECT_EQ(next.blastRecord[SQ_D7], EMPTY);
}

// Makes its own comparisons instead of calling expectMatchesSetUp, because a null move leaves
// plyCount alone while the side to move changes. The first case starts with an en-passant square,
// so that clearing it is really exercised.
TEST_F(MakeMoveTest, NullMovePassesTheTurnAndComesBack) {
  struct NullCase {
    int variant;
    const char* fen;
  };
  const NullCase cases[] = {
      {CHESS, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 4 1"},
      {CRAZYHOUSE, "r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R[Pp] w KQkq - 2 3"},
      {THREE_CHECK, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 2+1 0 1"},
      {ATOMIC, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
  };
  for (const NullCase& c : cases) {
    SCOPED_TRACE(c.fen);
    Board board;
    UndoRecord root;
    board.setFromFen(c.fen, false, c.variant, &root);
    const Board saved = board;
    unsigned char boardBytes[sizeof(Board)];
    // The whole Board is kept as bytes, a stricter test than expectRestored. It can hold here
    // because passing moves no piece, so even the slot order of the lists must come back
    // unchanged.
    std::memcpy(boardBytes, static_cast<const void*>(&board), sizeof(Board));
    const RecordBytes rootBytes(root);

    UndoRecord next;
    board.doNullMove(next);
    EXPECT_EQ(board.undoTop, &next);
    EXPECT_EQ(next.prior, &root);
    EXPECT_EQ(board.toMove, ~saved.toMove);
    EXPECT_EQ(next.enPassant, NO_SQUARE);
    // Passing counts as a reversible move, so the first case goes from 4 to 5, while
    // movesSinceNull starts again at 0. The two counters must not be merged.
    EXPECT_EQ(next.reversibleMoves, root.reversibleMoves + 1);
    EXPECT_EQ(next.movesSinceNull, 0);
    EXPECT_EQ(board.plyCount, saved.plyCount);
    const ScratchState scratch = recomputeState(board);
    EXPECT_EQ(next.positionHash, scratch.positionHash);
    EXPECT_EQ(next.pawnHash, scratch.pawnHash);
    EXPECT_EQ(next.materialHash, scratch.materialHash);

    Board fresh;
    UndoRecord freshRecord;
    fresh.setFromFen(board.toFen(), false, c.variant, &freshRecord);
    // The position hash has to follow the new side to move and the lost en-passant square, and the
    // fresh Board confirms this from the FEN alone. The pins and checking squares below must
    // likewise suit the side that now moves.
    EXPECT_EQ(next.positionHash, freshRecord.positionHash);
    for (Color side : {WHITE, BLACK}) {
      EXPECT_EQ(next.kingBlockers[side], freshRecord.kingBlockers[side]);
      EXPECT_EQ(next.kingPinners[side], freshRecord.kingPinners[side]);
    }
    EXPECT_EQ(0, std::memcmp(next.checkingSquares, freshRecord.checkingSquares,
                             sizeof next.checkingSquares));

    board.undoNullMove();
    EXPECT_EQ(0, std::memcmp(boardBytes, static_cast<const void*>(&board), sizeof(Board)));
    EXPECT_TRUE(rootBytes.sameAs(root));
  }
}

// Makes one move, checks the new record against a set-up from scratch and the
// key estimate, takes it back and checks the restoration.
void checkOneMove(Board& board, Move m) {
  // Comes first because doMove needs the flag as an argument. checksAfter takes its own trial move
  // back, so the copies that follow describe the position before m.
  const bool flag = checksAfter(board, m);
  const Board before = board;
  // A reference to the record itself, not to undoTop. It still names the old record after doMove
  // has put next on top, so the comparisons below can use both.
  const UndoRecord& current = *board.undoTop;
  const RecordBytes currentBytes(current);
  // Must be asked before doMove, as it predicts the hash of the position that m leads to from the
  // current one.
  const HashKey estimate = board.nextKeyEstimate(m);

  UndoRecord next;
  board.doMove(m, next, flag);
  expectMatchesSetUp(board, true);
  // The estimate is exact for plain moves and drops that change no castling
  // right, en-passant square or check count (a bughouse capture still guesses
  // a pocket change).
  const bool estimateExact =
      (moveKind(m) == PLAIN_MOVE || isDrop(m)) && current.enPassant == NO_SQUARE &&
      next.enPassant == NO_SQUARE && next.castleRights == current.castleRights &&
      next.checksDelivered[before.toMove] == current.checksDelivered[before.toMove] &&
      !(board.subVariant() == BUGHOUSE && next.captured != EMPTY);
  // Castling, promotions and en-passant captures are never compared. Plain captures are, atomic
  // ones included, unless another condition drops them. For example e2-e4 beside a black pawn on
  // d4 sets e3 as en-passant square, so its estimate is skipped. The check count is read for
  // before.toMove, the mover, since board.toMove has already changed.
  if (estimateExact) {
    EXPECT_EQ(estimate, next.positionHash);
  }
  board.undoMove(m);
  expectRestored(before, board);
  EXPECT_TRUE(currentBytes.sameAs(current));
}

// Plays random legal moves from a position, checking every legal move at
// every ply, then takes the whole line back.
void walkAndCheck(const std::string& fen, bool chess960, int variant, int plies, std::mt19937& rng) {
  SCOPED_TRACE(std::string(variantNames[variant]) + " " + fen);
  Board board;
  UndoRecord root;
  board.setFromFen(fen, chess960, variant, &root);
  // Sized once at the start because the Board keeps pointers to these records. Growing the vector
  // during the walk could move them and leave undoTop and the prior links dangling.
  std::vector<UndoRecord> records(plies);
  std::vector<Board> boardsBefore;
  std::vector<Move> line;
  for (int ply = 0; ply < plies; ++ply) {
    // A third check ends a threecheck game; no move is made after it.
    if (board.variant() == THREE_CHECK &&
        (board.undoTop->checksDelivered[WHITE] == 3 || board.undoTop->checksDelivered[BLACK] == 3))
      break;
    // The list stays valid through the inner loop only because checkOneMove returns the Board to
    // the same position after each candidate.
    const LegalMoveList moves(board);
    if (moves.size() == 0) break;
    for (const ScoredMove& candidate : moves) {
      SCOPED_TRACE(board.toFen() + " move " + std::to_string(candidate.move));
      checkOneMove(board, candidate.move);
      // Asks about the whole running test, so one mismatch ends the walk instead of repeating
      // itself for many later moves.
      if (::testing::Test::HasFailure()) return;
    }
    // The list is not empty here, so the remainder is defined. Taking rng() directly keeps the
    // numbers the same on different standard libraries, which a standard distribution would not
    // promise.
    const Move chosen = moves.moves[rng() % moves.size()].move;
    const bool flag = checksAfter(board, chosen);
    // Stored before the move, so boardsBefore[i] is the position that undoing line[i] must give
    // back. The two vectors grow and shrink together.
    boardsBefore.push_back(board);
    board.doMove(chosen, records[ply], flag);
    line.push_back(chosen);
  }
  // Takes the line back from its end. After three moves, undoing the third is compared with
  // boardsBefore[2], then the second with boardsBefore[1]. This tests a chain of several records,
  // which the make-and-undo of a single move does not reach.
  while (!line.empty()) {
    board.undoMove(line.back());
    expectRestored(boardsBefore.back(), board);
    line.pop_back();
    boardsBefore.pop_back();
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(board.undoTop, &root);
}

TEST_F(MakeMoveTest, RandomWalksFromEveryStartPosition) {
  // The fixed seed makes a failure repeatable. One generator serves all variants in turn, so a
  // change in the number of plies or legal moves of one variant also changes the walks of those
  // after it.
  std::mt19937 rng(20240611);
  for (int variant = 0; variant < VARIANT_COUNT; ++variant) {
    walkAndCheck(initialFens[variant], false, variant, 40, rng);
    if (HasFailure()) return;
  }
}

TEST_F(MakeMoveTest, RandomWalksFromTheReferencePositions) {
  // Without the shared data the test is reported as skipped, not failed, so the rest of the suite
  // can run from the project alone.
  if (!testing::sharedAvailable()) GTEST_SKIP() << "shared data folder not found beside the project";
  std::ifstream suite(testing::sharedPath("perft/suite.txt"));
  if (!suite) GTEST_SKIP() << "perft/suite.txt not found in the shared data folder";
  std::mt19937 rng(77);
  std::string text;
  int walked = 0;
  while (std::getline(suite, text)) {
    std::stringstream fields(text);
    std::string name, chess960, fen;
    // A line is used only if it yields three fields split by semicolons: variant name, Chess960
    // mark and FEN. Anything after the third is ignored, and an empty or shorter line is passed
    // over.
    if (!std::getline(fields, name, ';') || !std::getline(fields, chess960, ';') ||
        !std::getline(fields, fen, ';'))
      continue;
    // Only the exact text 1 turns Chess960 on; a space beside it would turn it off. Three plies
    // are enough work here, since walkAndCheck tries each legal move at each ply and not just the
    // one it plays.
    walkAndCheck(fen, chess960 == "1", variantFromName(name), 3, rng);
    if (HasFailure()) return;
    ++walked;
  }
  // Without this a file with no usable line would pass with nothing tested.
  EXPECT_GT(walked, 0);
}

}  // namespace
}  // namespace tarvolen
