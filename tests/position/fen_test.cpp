/*
 * Checks how a FEN text becomes a board and how the board is written back, in every rule set. The
 * fixture tests read a text into one shared board and one shared undo record, then compare the
 * written text, the counters, the castling data and the hash keys with values worked out
 * independently. The key tests go from the bottom up, first redrawing the key tables and then
 * rebuilding position, pawn and material keys from them. The refusal tests ask fenError for a
 * reason, where an empty answer means the text is accepted. The tests that go on to read a text do
 * so after asking fenError, and the last one does this with thousands of damaged texts.
 */
#include <gtest/gtest.h>

#include <random>

#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// GoogleTest builds a new fixture for each test, so tests do not affect one another. Within a
// test, however, set is called repeatedly on the same board, so each set-up must also clear
// whatever the previous position left behind.
class FenTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTables(); }
  // Reads a text into the shared board and returns that board, so a check can be chained to the
  // call. The results are split: piece placement and pockets are in the board, clocks, rights,
  // checkers and keys in the record.
  Board& set(const std::string& fen, int variant = CHESS, bool chess960 = false) {
    board.setFromFen(fen, chess960, variant, &record);
    return board;
  }
  Board board;
  // The board goes on using this record after set returns, so it has to live as long as the board
  // is used.
  UndoRecord record{};
};

// The text must be in exactly the form toFen writes, since it serves as both input and expected
// output. A drop rule set therefore needs its brackets even with empty hands, and three-check its
// counters.
struct RoundTrip {
  int variant;
  bool chess960;
  std::string fen;
};

TEST_F(FenTest, RoundTripsKeepTheText) {
  const RoundTrip cases[] = {
      {CHESS, false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {CHESS, false, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10"},
      {CHESS, false, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"},
      {CHESS, true, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 9"},
      {CRAZYHOUSE, false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1"},
      {CRAZYHOUSE, false, "r1b1r1k1/ppp1Pppp/8/3p4/3P2P1/PN6/2PBQP1P/q1q~1KB1R[NNrbnp] w - - 42 22"},
      {BUGHOUSE, false, "r1b2rk1/pppp1ppp/2P2b2/1N6/5N2/4P1K1/P1P4P/1Nrb1b1n~[QQNPPrp] w - - 64 33"},
      {THREE_CHECK, false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3+3 0 1"},
      {THREE_CHECK, false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 2+1 4 7"},
      {HORDE, false, "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1"},
      {RACING_KINGS, false, "8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1"},
      {GIVEAWAY, false, "8/3K4/2K5/3K1K2/8/8/3kk3/8 b - - 0 1"},
  };
  for (const RoundTrip& c : cases) {
    set(c.fen, c.variant, c.chess960);
    // Placement, pockets, promoted marks, rights, en passant square, counters and clocks must all
    // survive both directions, as one lost field changes the text.
    EXPECT_EQ(board.toFen(), c.fen);
  }
}

TEST_F(FenTest, PlyCountAndCounters) {
  // Plies are counted from the start of move 1: twice the move number less one, plus one when
  // Black is to move.
  EXPECT_EQ(set(initialFens[CHESS]).plyCount, 0);
  EXPECT_EQ(set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1").plyCount, 1);
  set("8/8/8/8/8/8/8/K6k w - - 5 40");
  // White to move at move 40 gives 2 * (40 - 1) = 78.
  EXPECT_EQ(board.plyCount, 78);
  EXPECT_EQ(record.reversibleMoves, 5);
  set("8/8/8/8/8/8/8/K6k w - -");
  // Missing clocks are read as halfmove 0 and move 1 and are then written out.
  EXPECT_EQ(board.toFen(), "8/8/8/8/8/8/8/K6k w - - 0 1");
}

TEST_F(FenTest, EnPassantSquareKeptOnlyWhenACaptureIsPossible) {
  // In the first case the black pawn on d4 can take on e3. The second fails because e2 is
  // occupied, so no pawn can have just come from there, and the third has no black pawn beside e4.
  // The fourth names d6 with Black to move, which is the wrong side; with White to move the pawn
  // on e5 can take there.
  const std::pair<std::string, Square> cases[] = {
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", SQ_E3},
      {"4k3/8/8/8/3pP3/8/4P3/4K3 b - e3 0 1", NO_SQUARE},
      {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", NO_SQUARE},
      {"4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 1", NO_SQUARE},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", SQ_D6},
  };
  for (const auto& [fen, square] : cases) EXPECT_EQ(set(fen).undoTop->enPassant, square) << fen;
}

TEST_F(FenTest, CrazyhousePocketsAndPromotedMarks) {
  // The pocket may stand in brackets or as a ninth group after a slash. Both must give the same
  // board, which is always written with brackets.
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[Qn] w KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/Qn w KQkq - 0 1"}) {
    set(fen, CRAZYHOUSE);
    EXPECT_EQ(board.pocket[WHITE_QUEEN], 1);
    EXPECT_EQ(board.pocket[BLACK_KNIGHT], 1);
    // Slots 0 and 8 belong to no piece code. Here each equals the number of pieces in that side's
    // hand: one queen for White, one knight for Black.
    EXPECT_EQ(board.pocket[0], 1);
    EXPECT_EQ(board.pocket[8], 1);
    EXPECT_EQ(board.toFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[Qn] w KQkq - 0 1");
  }
  set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR~[] w KQkq - 0 1", CRAZYHOUSE);
  // The tilde marks the piece written just before it, here the rook on h1.
  EXPECT_EQ(board.promotedSet, squareBit[SQ_H1]);
  set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR~[] w KQkq - 0 1", BUGHOUSE);
  EXPECT_EQ(board.promotedSet, squareBit[SQ_H1]);
  set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR~[] w KQkq - 0 1", LOOP);
  // Loop reads the same text but keeps no promoted mark.
  EXPECT_EQ(board.promotedSet, 0u);
  set("4k3/8/8/8/8/8/8/4K3[PPNqbbr] b - - 0 1", CRAZYHOUSE);
  // Pockets are written in a fixed order whatever the input order was: White before Black, and
  // queen, rook, bishop, knight, pawn within a side.
  EXPECT_EQ(board.toFen(), "4k3/8/8/8/8/8/8/4K3[NPPqrbb] b - - 0 1");
}

TEST_F(FenTest, ThreecheckCounterForms) {
  struct Case {
    std::string fen;
    // Checks already given by each side, not the checks still to give.
    int white, black;
  };
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";
  // The two notations count in opposite directions. The form before the clocks gives the checks
  // remaining, so "1+2" means 2 and 1 given; the form after the clocks gives those delivered, so
  // "+2+3" means 2 and 3. A value beyond the limit, such as 9, is held at 3.
  const Case cases[] = {{start + "3+3 0 1", 0, 0}, {start + "0 1 +0+0", 0, 0},
                        {start + "1+2 0 1", 2, 1}, {start + "0 1 +2+3", 2, 3},
                        {start + "0 1 +9+1", 3, 1}};
  for (const Case& c : cases) {
    set(c.fen, THREE_CHECK);
    EXPECT_EQ(record.checksDelivered[WHITE], c.white) << c.fen;
    EXPECT_EQ(record.checksDelivered[BLACK], c.black) << c.fen;
  }
  set(start + "0 1 +2+3", THREE_CHECK);
  // Writing always uses the remaining form: 3 - 2 = 1 and 3 - 3 = 0 give "1+0".
  EXPECT_EQ(board.toFen(), start + "1+0 0 1");
}

TEST_F(FenTest, CastlingRights) {
  set("4k3/8/8/8/8/8/8/5K1R w H - 0 1", CHESS, true);
  // The letter H names the rook's file. That rook stands to the right of the king on f1, so it
  // becomes the short side's right.
  EXPECT_EQ(record.castleRights, WHITE_SHORT);
  EXPECT_EQ(board.castleRookFrom[WHITE_SHORT], SQ_H1);
  EXPECT_EQ(board.toFen(), "4k3/8/8/8/8/8/8/5K1R w H - 0 1");
  set("4k3/8/8/8/8/8/8/5K1R w H - 0 1", CHESS, false);
  // The file letter is understood without the chess960 flag as well; the flag only decides that
  // the right is written back as K.
  EXPECT_EQ(board.toFen(), "4k3/8/8/8/8/8/8/5K1R w K - 0 1");

  set("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(record.castleRights, ANY_CASTLING);
  // The long side needs b1 empty although the king never crosses it, because the rook passes over
  // it on the way from a1 to d1.
  EXPECT_EQ(board.castleClearPath[WHITE_LONG], squareBit[SQ_B1] | squareBit[SQ_C1] | squareBit[SQ_D1]);
  EXPECT_EQ(board.castleClearPath[BLACK_SHORT], squareBit[SQ_F8] | squareBit[SQ_G8]);
  // A square's mask holds the rights lost when a move touches it: both of White's for the king's
  // square, only Black's short one for the rook on h8.
  EXPECT_EQ(board.castleLossMask[SQ_E1], WHITE_SHORT | WHITE_LONG);
  EXPECT_EQ(board.castleLossMask[SQ_H8], BLACK_SHORT);

  // Giveaway: the letter uses the king that stands on the back rank.
  set("4k3/8/8/8/8/8/3K4/4K2R w K - 0 1", GIVEAWAY);
  EXPECT_EQ(record.castleRights, WHITE_SHORT);
  // White has two kings here, on d2 and e1, so the one on e1 must be chosen for the right.
  EXPECT_EQ(board.castleKingFrom[WHITE_SHORT], SQ_E1);
  // A king off its back rank holds no rights.
  set("4k3/8/8/8/8/8/4K3/7R w K - 0 1");
  EXPECT_EQ(record.castleRights, 0);
}

TEST_F(FenTest, CheckersAndDisplay) {
  set("4k3/8/8/8/8/8/3q4/4K3 w - - 0 1");
  EXPECT_EQ(record.checkingPieces, squareBit[SQ_D2]);
  // Touching kings in atomic give no check.
  set("8/8/8/8/8/3k4/3K4/3r4 w - - 0 1", ATOMIC);
  // The rook on d1 does attack the king on d2, but the black king on d3 touches it. The next
  // position removes that king, and the same rook gives check again.
  EXPECT_EQ(record.checkingPieces, 0u);
  set("8/8/8/8/8/8/3K4/3r4 w - - 0 1", ATOMIC);
  EXPECT_EQ(record.checkingPieces, squareBit[SQ_D1]);

  set(initialFens[CHESS]);
  // The fixed part of the display, rank 8 at the top. It stops just before the key, whose digits
  // depend on the record and are compared separately below.
  const std::string expected =
      "\n +---+---+---+---+---+---+---+---+\n"
      " | r | n | b | q | k | b | n | r |\n +---+---+---+---+---+---+---+---+\n"
      " | p | p | p | p | p | p | p | p |\n +---+---+---+---+---+---+---+---+\n"
      " |   |   |   |   |   |   |   |   |\n +---+---+---+---+---+---+---+---+\n"
      " |   |   |   |   |   |   |   |   |\n +---+---+---+---+---+---+---+---+\n"
      " |   |   |   |   |   |   |   |   |\n +---+---+---+---+---+---+---+---+\n"
      " |   |   |   |   |   |   |   |   |\n +---+---+---+---+---+---+---+---+\n"
      " | P | P | P | P | P | P | P | P |\n +---+---+---+---+---+---+---+---+\n"
      " | R | N | B | Q | K | B | N | R |\n +---+---+---+---+---+---+---+---+\n"
      "\nFen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
      "\nKey: ";
  std::string shown = board.showBoard();
  // An assertion that ends the test, because cutting the rest off at this length is only valid
  // once the shown text is known to be at least that long.
  ASSERT_EQ(shown.substr(0, expected.size()), expected);
  std::string rest = shown.substr(expected.size());
  // What remains is 16 key digits and the checkers label with no square after it, as nobody gives
  // check in the start position.
  ASSERT_EQ(rest.size(), 16u + std::string("\nCheckers: ").size());
  EXPECT_EQ(rest.substr(16), "\nCheckers: ");
  // Sixteen digits and the closing zero. The format pads with zeros and uses capitals, so a key
  // with leading zero digits still compares equal.
  char key[17];
  std::snprintf(key, sizeof key, "%016llX", static_cast<unsigned long long>(record.positionHash));
  EXPECT_EQ(rest.substr(0, 16), key);

  set("4k3/8/8/8/1b6/8/8/4K2R w K - 0 1");
  // The bishop on b4 checks e1 through c3 and d2. Each checker is listed by square name followed
  // by a blank.
  EXPECT_NE(board.showBoard().find("\nCheckers: b4 "), std::string::npos);
}

TEST_F(FenTest, SetFromMaterial) {
  // The group before the 'v' goes to the given colour and is laid out from a1, the other from a8.
  // The pawn simply lands on c1, which fenError refuses in a chess FEN.
  board.setFromMaterial("KBPvKN", WHITE, CHESS, &record);
  EXPECT_EQ(board.toFen(), "kn6/8/8/8/8/8/8/KBP5 w - - 0 10");
  board.setFromMaterial("KRvK", BLACK, CHESS, &record);
  // With BLACK the first group keeps the bottom row but is written in black letters. White is to
  // move in both cases.
  EXPECT_EQ(board.toFen(), "K7/8/8/8/8/8/8/kr6 w - - 0 10");
}

// An independent re-draw of the keys, checking the drawing order.
TEST_F(FenTest, KeysAreDrawnInTheFixedOrder) {
  // The seed has to be the one the key tables are drawn from, or the very first comparison fails.
  uint64_t state = 1070372;
  // The state is captured by reference, so each call moves on to the next number. The order of the
  // checks below is therefore part of the test: a key drawn earlier, later or additionally shifts
  // all that follow.
  auto draw = [&state] {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  };
  // Codes 1 to 6 are the white pieces and 9 to 14 the black ones; the codes between and around
  // them are skipped and use up no draw.
  const int codes[12] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14};
  // These checks stop the test at the first mismatch, since one wrong draw makes the later ones
  // wrong as well.
  for (int p : codes)
    for (int s = 0; s < 64; ++s) ASSERT_EQ(keys::pieceSquare[p][s], draw());
  for (int f = 0; f < 8; ++f) ASSERT_EQ(keys::enPassant[f], draw());
  HashKey single[4];
  for (HashKey& key : single) key = draw();
  // Only four keys are drawn for castling, and each set of rights is the XOR of its members. For r
  // = 5, bits 0 and 2 are set, so the key is single[0] ^ single[2]; no rights give 0.
  for (int r = 0; r < 16; ++r) {
    HashKey expected = 0;
    for (int b = 0; b < 4; ++b)
      if (r & (1 << b)) expected ^= single[b];
    ASSERT_EQ(keys::castling[r], expected);
  }
  EXPECT_EQ(keys::side, draw());
  EXPECT_EQ(keys::noPawns, draw());
  // Entry 0 is zero without using a draw, so the chess keys carry no rule-set term. The next test
  // relies on this.
  EXPECT_EQ(keys::variant[0], 0u);
  for (int v = 1; v < 9; ++v) ASSERT_EQ(keys::variant[v], draw());
  for (int c = 0; c < 2; ++c)
    for (int n = 0; n < 4; ++n) ASSERT_EQ(keys::checkCount[c][n], draw());
  // Seventeen keys for each piece, one for every count in hand from 0 to 16.
  for (int p : codes)
    for (int n = 0; n <= 16; ++n) ASSERT_EQ(keys::pocket[p][n], draw());
  // Entries of codes that stand for no piece must stay zero; joining the samples with OR lets one
  // comparison cover them.
  EXPECT_EQ(keys::pieceSquare[0][0] | keys::pieceSquare[7][5] | keys::pieceSquare[8][9] |
                keys::pieceSquare[15][63],
            0u);
}

// Rebuilds each key of the start position from the key tables, then changes one feature at a time
// and expects exactly the matching terms to change.
TEST_F(FenTest, KeysFromScratch) {
  set(initialFens[CHESS]);
  HashKey expected = keys::castling[ANY_CASTLING];
  // The pawn key starts from noPawns, so a board without pawns has that value and not zero.
  HashKey pawns = keys::noPawns;
  for (Square s = 0; s < 64; ++s)
    if (board.pieceAt[s]) {
      expected ^= keys::pieceSquare[board.pieceAt[s]][s];
      if (kindOf(board.pieceAt[s]) == PAWN) pawns ^= keys::pieceSquare[board.pieceAt[s]][s];
    }
  EXPECT_EQ(record.positionHash, expected);
  EXPECT_EQ(record.pawnHash, pawns);
  // Knights, bishops, rooks and queen in that order, 8217 in all. Pawns are left out of this sum.
  EXPECT_EQ(record.heavyMaterial[WHITE], 2 * 753 + 2 * 814 + 2 * 1285 + 2513);
  EXPECT_EQ(record.heavyMaterial[BLACK], record.heavyMaterial[WHITE]);
  HashKey material = 0;
  // The material key uses the square index as a counter: two knights bring in entries 0 and 1 of
  // their piece, wherever they stand. Equal piece counts thus give equal keys.
  for (int p : {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14})
    for (int k = 0; k < board.pieceTally[p]; ++k) material ^= keys::pieceSquare[p][k];
  EXPECT_EQ(record.materialHash, material);

  // Side, rule set, pockets and check counts all enter the position key.
  HashKey chessKey = record.positionHash;
  set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  // Only Black to move adds a term, so the two start positions differ by the side key alone.
  EXPECT_EQ(record.positionHash, chessKey ^ keys::side);
  set(initialFens[ATOMIC], ATOMIC);
  EXPECT_EQ(record.positionHash, chessKey ^ keys::variant[ATOMIC]);
  set(initialFens[THREE_CHECK], THREE_CHECK);
  EXPECT_EQ(record.positionHash, chessKey ^ keys::variant[THREE_CHECK] ^ keys::checkCount[WHITE][0] ^
                                     keys::checkCount[BLACK][0]);
  set(initialFens[CRAZYHOUSE], CRAZYHOUSE);
  HashKey withPockets = chessKey ^ keys::variant[CRAZYHOUSE];
  // An empty hand is not neutral: each of the twelve pieces brings in its key for count 0.
  for (int p : {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14}) withPockets ^= keys::pocket[p][0];
  EXPECT_EQ(record.positionHash, withPockets);
  set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[N] w KQkq - 0 1", CRAZYHOUSE);
  // A knight in hand exchanges the key of count 0 for the key of count 1.
  EXPECT_EQ(record.positionHash, withPockets ^ keys::pocket[WHITE_KNIGHT][0] ^ keys::pocket[WHITE_KNIGHT][1]);
  // The pocket counts towards the heavy material, here one knight worth 753. The material key
  // checked next ignores it and differs from chess only by the rule-set term.
  EXPECT_EQ(record.heavyMaterial[WHITE], record.heavyMaterial[BLACK] + 753);
  EXPECT_EQ(record.materialHash, material ^ keys::variant[CRAZYHOUSE]);
}

struct FlipCase {
  int variant;
  std::string fen, flipped;
};

TEST_F(FenTest, FlipMirrorsAndSwapsColours) {
  // Ranks are mirrored and files stay, so e3 becomes e6. The pieces change colour, and with them
  // the side to move, the pockets, the castling rights and the check counters, so 2+1 becomes 1+2.
  const FlipCase cases[] = {
      {CHESS, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
       "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 10"},
      {CHESS, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1"},
      {CRAZYHOUSE, "r1b1r1k1/ppp1Pppp/8/3p4/3P2P1/PN6/2PBQP1P/q1q~1KB1R[NNrbnp] w - - 42 22",
       "Q1Q~1kb1r/2pbqp1p/pn6/3p2p1/3P4/8/PPP1pPPP/R1B1R1K1[RBNPnn] b - - 42 22"},
      {THREE_CHECK, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 2+1 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 1+2 0 1"},
  };
  for (const FlipCase& c : cases) {
    set(c.fen, c.variant);
    board.flipBoard();
    EXPECT_EQ(board.toFen(), c.flipped);
    // A second flip has to restore the original text in full.
    board.flipBoard();
    EXPECT_EQ(board.toFen(), c.fen);
  }
  // The flipped position's keys are a fresh set-up's.
  set("r1b1r1k1/ppp1Pppp/8/3p4/3P2P1/PN6/2PBQP1P/q1q~1KB1R[NNbrnp] w - - 42 22", CRAZYHOUSE);
  board.flipBoard();
  // The flip changes the fixture's record in place. Recomputing from the board alone shows whether
  // the stored key and placement score kept up with it.
  ScratchState state = recomputeState(board);
  EXPECT_EQ(record.positionHash, state.positionHash);
  EXPECT_EQ(record.placementScore, state.placementScore);
}

// ------------------------------------------------------------ refusals

TEST(FenRefusal, AcceptsEveryPositionOfTheReferenceSuiteAndStartPositions) {
  testing::initTables();
  // These checks need no outside file, so they run before the test may be skipped.
  for (int v = 0; v < VARIANT_COUNT; ++v) EXPECT_EQ(fenError(initialFens[v], false, v), "") << v;
  if (!testing::sharedAvailable()) GTEST_SKIP() << "../shared is absent; skipping the suite FENs";
  FILE* file = std::fopen(testing::sharedPath("perft/suite.txt").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char line[1024];
  int count = 0;
  while (std::fgets(line, sizeof line, file)) {
    std::string text(line);
    // A line holds the rule-set name, a chess960 flag and the FEN, separated by semicolons,
    // followed by further data that is not used here. A line without a semicolon is passed over.
    size_t a = text.find(';'), b = text.find(';', a + 1), c = text.find(';', b + 1);
    if (a == std::string::npos || c == std::string::npos) continue;
    int variant = variantFromName(text.substr(0, a));
    bool chess960 = text.substr(a + 1, b - a - 1) == "1";
    std::string fen = text.substr(b + 1, c - b - 1);
    EXPECT_EQ(fenError(fen, chess960, variant), "") << text;
    ++count;
  }
  std::fclose(file);
  // Without a lower bound, a suite file that yielded no positions would let the test pass without
  // checking anything.
  EXPECT_GT(count, 250);
}

TEST(FenRefusal, RefusesWhatTheBoardCannotHold) {
  testing::initTables();
  struct Case {
    int variant;
    std::string fen;
  };
  // Besides malformed ranks and wrong king counts, these cover a king in hand, a castling letter
  // without a rook, a side left in check with the opponent to move, and too many pieces.
  // Crazyhouse allows 16 pawns in total: 16 in hand plus one on e2 is 17, and a promoted queen
  // counts as a pawn too, so it also makes 17.
  const Case refused[] = {
      {CHESS, ""},
      {CHESS, "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {CHESS, "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {CHESS, "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {CHESS, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1"},
      {CHESS, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1"},
      {CHESS, "8/8/8/8/8/8/8/8 w - - 0 1"},
      {CHESS, "4k3/8/8/8/8/8/8/8 w - - 0 1"},
      {CHESS, "4k3/8/8/8/8/8/8/3KK3 w - - 0 1"},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[Kq] w - - 0 1"},
      {ATOMIC, "3kk3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {HORDE, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/PPPPKPPP w kq - 0 1"},
      {HORDE, "8/8/8/8/8/8/PPPPPPPP/PPPPPPPP w - - 0 1"},
      {CRAZYHOUSE,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[PPPPPPPPPPPPPPPPP] w KQkq - 0 1"},
      {CHESS, "4k3/8/8/8/8/8/8/4K3 w A - 0 1"},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/4p3/4K3[PPPPPPPPPPPPPPPP] w - - 0 1"},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/3Q~4/4K3[pppppppppppppppp] w - - 0 1"},
      {CHESS, "4k3/8/8/8/8/8/8/4K2N w H - 0 1"},
      {CHESS, "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1"},
      {ATOMIC, "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1"},
      {RACING_KINGS, "k6R/8/8/8/8/8/8/K7 b - - 0 1"},
      {CHESS, "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/8/k6K b - - 0 1"},
      {CRAZYHOUSE, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[Pp] w KQkq - 0 1"},
      {BUGHOUSE, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[PPPPPPPPPPPPPPPPP] w KQkq - 0 1"},
  };
  // Any reason is good enough here; the wording is checked by the tests further down.
  for (const Case& c : refused) EXPECT_NE(fenError(c.fen, false, c.variant), "") << c.fen;
  // Representable oddities stay accepted.
  const Case accepted[] = {
      {ATOMIC, "8/8/8/8/8/8/8/4K3 b - - 0 1"},
      {GIVEAWAY, "8/8/8/8/8/8/8/8 w - - 0 1"},
      {GIVEAWAY, "8/3K4/2K5/3K1K2/8/8/3kk3/8 b - - 0 1"},
      {CHESS, "4k3/8/8/8/8/8/8/4K2R w Kkq - 0 1"},
      {CHESS, "4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra words"},
      {CHESS, "4k3/8/8/8/8/8/8/4K3 w"},
      {CRAZYHOUSE, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/Qn w KQkq - 0 1"},
      {CHESS, "QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/k6K b - - 0 1"},
      {ATOMIC, "8/8/8/8/8/3k4/3K4/3R4 w - - 0 1"},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      // Bughouse pockets are fed from the partner's board, never by captures.
      {BUGHOUSE, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[Pp] w KQkq - 0 1"},
      {BUGHOUSE, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[QQQQQQQQQQQQQQQQ] w KQkq - 0 1"},
  };
  // The accepted cases mark the other side of the limits. Two ranks of queens pass where three
  // were refused, and bughouse takes the pocket [Pp] that crazyhouse refuses with its 18 pawns.
  for (const Case& c : accepted) EXPECT_EQ(fenError(c.fen, false, c.variant), "") << c.fen;
}

// Each field is read from its own word: a drop-variant FEN without a pocket
// group has empty hands, blanks between the fields may be several spaces or
// tabs, and the variant extensions keep their meaning.
TEST(FenFields, EachFieldIsReadFromItsOwnWord) {
  testing::initTables();
  struct Case {
    int variant;
    bool chess960;
    // The text as given, and the text the board must write after reading it.
    std::string fen, read;
  };
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
  // A missing, empty or dashed pocket is read as empty hands. Three-check without counters gets
  // 3+3, and a closing "+1+2" counts delivered checks, so it comes back as 2+1.
  const Case cases[] = {
      {CRAZYHOUSE, false, start + " w KQkq - 0 1", start + "[] w KQkq - 0 1"},
      {CRAZYHOUSE, false, start + " b KQkq - 0 1", start + "[] b KQkq - 0 1"},
      {BUGHOUSE, false, start + " b KQkq - 0 1", start + "[] b KQkq - 0 1"},
      {LOOP, false, start + " w KQkq - 3 9", start + "[] w KQkq - 3 9"},
      {CRAZYHOUSE, false, start + "[Qn] b KQkq - 0 1", start + "[Qn] b KQkq - 0 1"},
      {CRAZYHOUSE, false, start + "/Qn b KQkq - 0 1", start + "[Qn] b KQkq - 0 1"},
      {CRAZYHOUSE, false, start + "/ w KQkq - 0 1", start + "[] w KQkq - 0 1"},
      {CRAZYHOUSE, false, start + "[-] w KQkq - 0 1", start + "[] w KQkq - 0 1"},
      {CRAZYHOUSE, false, "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "4k3/8/8/8/8/8/8/3QK3[] w - - 0 1"},
      {CRAZYHOUSE, false, "4k3/8/8/8/8/8/8/3Q~K3 w - - 0 1", "4k3/8/8/8/8/8/8/3Q~K3[] w - - 0 1"},
      {CHESS, false, "4k3/8/8/8/8/8/8/4K3  b\t-  -  3  9", "4k3/8/8/8/8/8/8/4K3 b - - 3 9"},
      {CHESS, false, "  4k3/8/8/8/8/8/8/4K3 w - - 0 1 ", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {THREE_CHECK, false, start + " w KQkq - 0 1", start + " w KQkq - 3+3 0 1"},
      {THREE_CHECK, false, start + " w KQkq - 2+1 4 7", start + " w KQkq - 2+1 4 7"},
      {THREE_CHECK, false, start + " w KQkq - 4 7 +1+2", start + " w KQkq - 2+1 4 7"},
      {THREE_CHECK, false, start + " b KQkq - 0+2 0 2", start + " b KQkq - 0+2 0 2"},
      {CHESS, true, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 9",
       "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 9"},
      {CHESS, false, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fenError(c.fen, c.chess960, c.variant), "") << c.fen;
    // A new board for each text, so nothing from an earlier case can hide a field that was not
    // read.
    Board board;
    UndoRecord record{};
    board.setFromFen(c.fen, c.chess960, c.variant, &record);
    EXPECT_EQ(board.toFen(), c.read) << c.fen;
  }
}

// A text that would be read any other way than its fields say is refused,
// with the field named.
TEST(FenRefusal, FieldsThatDoNotReadAsTheirPlaceSays) {
  testing::initTables();
  struct Case {
    int variant;
    // A piece of the expected message. Only this part is searched for, so the text around it may
    // change.
    std::string fen, reason;
  };
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
  // The en passant case needs both fields: e3 lies behind a white pawn, so it fits only when Black
  // is to move. A pocket separated by a blank is taken for the side to move, which is why "Qn" is
  // reported there.
  const Case cases[] = {
      {CHESS, start + " x KQkq - 0 1", "side to move is 'x'"},
      {CRAZYHOUSE, start + " Qn w KQkq - 0 1", "side to move is 'Qn'"},
      {CHESS, "4k3/8/8/8/8/8/8/4K3", "no side to move"},
      {CHESS, start + " w KQkqX - 0 1", "castling field"},
      {CHESS, start + " w KKQ - 0 1", "names 'K' twice"},
      {CHESS, start + " w KQkq e9 0 1", "en passant field"},
      {CHESS, "4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", "does not fit the side to move"},
      {CHESS, start + " w KQkq - 3+3 0 1", "belong to threecheck"},
      {CHESS, start + " w KQkq - x 1", "halfmove clock"},
      {CHESS, start + " w KQkq - -1 1", "halfmove clock"},
      {CHESS, start + " w KQkq - 0 y", "move number"},
      {CHESS, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1", "holds 'X'"},
      {CHESS, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN0R w KQkq - 0 1", "holds '0'"},
      {CHESS, start + "[Q] w KQkq - 0 1", "rule sets with drops"},
      {CHESS, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN~R w KQkq - 0 1", "rule sets with drops"},
      {CRAZYHOUSE, start + "[Qn w KQkq - 0 1", "no closing ']'"},
      {CRAZYHOUSE, start + "[Q]n w KQkq - 0 1", "text after the pocket"},
      {CRAZYHOUSE, start + "[Qx] w KQkq - 0 1", "pocket holds 'x'"},
      {CRAZYHOUSE, start + "/8 w KQkq - 0 1", "pocket holds '8'"},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/2~1K3 w - - 0 1", "follows no piece"},
      {THREE_CHECK, start + " w KQkq - 4+3 0 1", "check counter"},
      {THREE_CHECK, start + " w KQkq - 0 1 +1+12", "check counter"},
  };
  for (const Case& c : cases) {
    const std::string reason = fenError(c.fen, false, c.variant);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.fen << " -> '" << reason << "'";
  }
}

// How many kings a side may have follows the rule set's record, in the
// sub-variants as in their main rule sets: one each in chess and most rule
// sets, any number where the king is an ordinary piece, at most one where it
// can be blown up, and in horde one side's king only.
TEST(FenRefusal, KingCountsOfEveryRuleSet) {
  testing::initTables();
  // Black is to move in all four, which decides some answers. Atomic accepts a missing black king
  // only because Black is to move, and horde accepts White's lone king because the empty horde is
  // then Black and on the move.
  const char* const positions[] = {
      "4k3/8/8/8/8/8/8/4K3 b - - 0 1",  // one king each
      "4k3/8/8/8/8/8/8/3KK3 b - - 0 1",  // two white kings
      "8/8/8/8/8/8/8/4K3 b - - 0 1",     // White's king only
      "8/8/8/8/8/8/8/8 b - - 0 1",       // no king
  };
  struct Case {
    int variant;
    // One answer for each entry of positions, in the same order.
    bool accepted[4];
  };
  const Case cases[] = {
      {CHESS, {true, false, false, false}},       {GIVEAWAY, {true, true, true, true}},
      {ATOMIC, {true, false, true, false}},       {CRAZYHOUSE, {true, false, false, false}},
      {HORDE, {false, false, true, false}},       {KING_OF_THE_HILL, {true, false, false, false}},
      {LOSERS, {true, false, false, false}},      {RACING_KINGS, {true, false, false, false}},
      {THREE_CHECK, {true, false, false, false}}, {SUICIDE, {true, true, true, true}},
      {BUGHOUSE, {true, false, false, false}},    {LOOP, {true, false, false, false}},
  };
  for (const Case& c : cases)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(fenError(positions[i], false, c.variant).empty(), c.accepted[i])
          << variantNames[c.variant] << " " << positions[i] << " -> '"
          << fenError(positions[i], false, c.variant) << "'";
}

// Positions no game of the rule set can reach, whose ends would be judged
// wrongly, are refused; the game-over positions a game does reach stay.
TEST(FenRefusal, PositionsTheRuleSetCannotReach) {
  testing::initTables();
  struct Case {
    int variant;
    std::string fen, reason;  // an empty reason: accepted
  };
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
  // The side to move separates many of these pairs. A lone black king in horde is fine with White
  // to move, since the last pawn was just taken, but not with Black to move. Pawns on their own
  // first rank are allowed to the horde only, whichever colour it has, so the black pawn on h8 is
  // refused beside a white horde.
  const Case cases[] = {
      {HORDE, "8/8/8/8/8/8/8/7k b - - 0 1", "the horde has no pieces left"},
      {HORDE, "8/8/8/8/8/8/8/7k w - - 0 1", ""},
      {HORDE, "rnbqkbnp/pppppppp/8/8/8/8/8/PPPP4 w - - 0 1", "first rank"},
      {HORDE, "pppppppp/pppppppp/8/8/8/8/8/K7 w - - 0 1", ""},
      {THREE_CHECK, start + " w KQkq - 0+0 0 1", "both sides have given three checks"},
      {THREE_CHECK, start + " w KQkq - 0 1 +3+3", "both sides have given three checks"},
      {THREE_CHECK, start + " w KQkq - 0 1 +3+0", ""},
      {ATOMIC, "8/8/8/8/8/8/8/8 w - - 0 1", "neither side has a king"},
      {ATOMIC, "4k3/8/8/8/8/8/8/8 b - - 0 1", "the side that has just moved has no king"},
      {ATOMIC, "4k3/8/8/8/8/8/8/8 w - - 0 1", ""},
      {CHESS, "4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "first rank"},
      {CHESS, "p3k3/8/8/8/8/8/8/4K3 w - - 0 1", "first rank"},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/P3K3[] w - - 0 1", "first rank"},
      {GIVEAWAY, "8/8/8/8/8/8/8/P7 b - - 0 1", "first rank"},
      {RACING_KINGS, "8/8/8/8/8/P7/krbnNBR1/qrbnNBRK w - - 0 1", "pawns do not play in racingkings"},
  };
  for (const Case& c : cases) {
    const std::string reason = fenError(c.fen, false, c.variant);
    // The empty reason needs its own branch, because a search for an empty text succeeds in any
    // message and would prove nothing.
    if (c.reason.empty())
      EXPECT_EQ(reason, "") << c.fen;
    else
      EXPECT_NE(reason.find(c.reason), std::string::npos) << c.fen << " -> '" << reason << "'";
  }
}

// Random and mutated texts: the reader never writes outside the Board.
TEST(FenRefusal, FuzzedTextsNeverBreakTheReader) {
  testing::initTables();
  // A fixed seed makes each run produce the same texts, so a failure can be repeated.
  std::mt19937 random(12345);
  // Mostly characters that mean something in a FEN, so that the edits stay close to valid text and
  // get past the first checks.
  const std::string alphabet = "pnbrqkPNBRQK12345678/ -~[]wbKQkqa-h0369+";
  const std::vector<std::string> seeds = {
      initialFens[CHESS], initialFens[CRAZYHOUSE], initialFens[THREE_CHECK], initialFens[HORDE],
      "r1b1r1k1/ppp1Pppp/8/3p4/3P2P1/PN6/2PBQP1P/q1q~1KB1R[NNbrnp] w - - 42 22"};
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[random() % seeds.size()];
    int edits = 1 + random() % 6;
    for (int e = 0; e < edits; ++e) {
      // The guard avoids a division by zero once edits have emptied the text; position 0 is still
      // valid for an insertion.
      size_t at = text.empty() ? 0 : random() % text.size();
      char ch = alphabet[random() % alphabet.size()];
      // Replace, insert or delete one character. An empty text can only grow, so the other two do
      // nothing to it.
      switch (random() % 3) {
        case 0: if (!text.empty()) text[at] = ch; break;
        case 1: text.insert(text.begin() + at, ch); break;
        default: if (!text.empty()) text.erase(at, 1);
      }
    }
    // Every fifth round throws the edited text away and uses 0 to 89 bytes of any value, including
    // zero bytes.
    if (round % 5 == 0) {
      text.clear();
      for (int k = random() % 90; k > 0; --k) text += char(random() % 256);
    }
    // The rule set is drawn independently of the seed text, so a crazyhouse text may well be read
    // as chess.
    int variant = random() % VARIANT_COUNT;
    bool chess960 = random() % 2;
    std::string reason = fenError(text, chess960, variant);
    // The board is only ever given texts that fenError accepts, so what follows tests that
    // acceptance is enough for a consistent position.
    if (!reason.empty()) continue;
    Board board;
    UndoRecord record{};
    board.setFromFen(text, chess960, variant, &record);
    ScratchState state = recomputeState(board);
    // The key stored during reading must equal one computed from the finished board.
    ASSERT_EQ(state.positionHash, record.positionHash) << text;
    // An accepted text reads back to the same position.
    Board again;
    UndoRecord againRecord{};
    // The written form is read again, not the fuzzed text, which may spell the same position
    // differently. Writing must then give the same text and reading the same key.
    again.setFromFen(board.toFen(), chess960, variant, &againRecord);
    ASSERT_EQ(again.toFen(), board.toFen()) << text;
    ASSERT_EQ(againRecord.positionHash, record.positionHash) << text;
  }
}

}  // namespace
}  // namespace tarvolen
