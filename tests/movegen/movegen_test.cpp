// Move generation: the fixed emission order, the rule-set restrictions, and
// the agreement of the six generation kinds, the legal filter and the
// pseudo-legality test with one another over positions of every rule set.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// Both helpers count from zero, so the square with file 4 and rank 3 becomes 'a'+4 and '1'+3,
// which reads "e4".
std::string squareText(Square s) {
  return std::string(1, char('a' + fileOf(s))) + char('1' + rankOf(s));
}

// Coordinate text for failure messages: drops as "N@e4", castling as king takes rook.
std::string text(Move m) {
  // A drop is answered first because the lines below read an origin square, and a drop is shown by
  // its piece letter instead.
  if (isDrop(m)) return std::string(1, pieceLetters[droppedPiece(m)]) + "@" + squareText(moveTo(m));
  std::string out = squareText(moveFrom(m)) + squareText(moveTo(m));
  // The leading blank shifts the letters by one, so kind 1 reads 'p' and the last index, 6, reads
  // 'k' for the promotion to a king.
  if (isPromotion(m) || isKingPromotion(m)) out += " pnbrqk"[promotedKind(m)];
  if (isEnPassant(m)) out += "(ep)";
  if (isCastling(m)) out += "(castle)";
  return out;
}

// The tests compare two lists through this text rather than move by move. Equal texts mean the
// same moves in the same order, and a mismatch prints both lists in readable form.
std::string text(const std::vector<Move>& moves) {
  std::string out;
  for (Move m : moves) out += text(m) + " ";
  return out;
}

// A board with its records kept alive while moves are made on it.
struct Position {
  // The record must exist before the set-up, because setFromFen is handed a pointer to it. The
  // tables are initialised here too, so a test can build a Position without a fixture.
  Position(const std::string& fen, Variant variant, bool chess960 = false) {
    testing::initTables();
    records.emplace_back();
    board.setFromFen(fen, chess960, variant, &records.back());
  }
  // The new record is appended first, since doMove receives a reference to it. givesCheck is an
  // argument and is therefore evaluated on the position before the move is made.
  void play(Move m) {
    records.emplace_back();
    board.doMove(m, records.back(), board.givesCheck(m));
  }
  // Moves must be taken back in the reverse order of play, because the last record is the one
  // removed. The undo comes first, while that record still exists.
  void takeBack(Move m) {
    board.undoMove(m);
    records.pop_back();
  }

  // A deque keeps references to its other elements valid when one is added or removed at the end;
  // a growing vector would move the records the board refers to. Being declared before the board,
  // the records also outlive it.
  std::deque<UndoRecord> records;
  Board board;
};

// Runs one generation kind and returns the moves in the order they were emitted, without their
// scores. Order matters to the callers, so nothing is sorted here.
std::vector<Move> generated(const Board& board, GenKind kind) {
  // generateMoves is given no length, so this size has to cover the longest list of any kind and
  // rule set. The returned pointer is one past the last move written.
  ScoredMove buffer[MOVE_BUFFER_SIZE];
  const ScoredMove* end = generateMoves(board, kind, buffer);
  std::vector<Move> moves;
  for (const ScoredMove* it = buffer; it != end; ++it) moves.push_back(it->move);
  return moves;
}

// The whole move value is compared, flags included: a castling move is not found by asking for a
// plain king move between the same two squares.
bool contains(const std::vector<Move>& moves, Move m) {
  return std::find(moves.begin(), moves.end(), m) != moves.end();
}

// ---------------------------------------------------------------- worked examples

TEST(MoveGeneration, StartPositionPawnsSinglesThenDoublesThenKnights) {
  // The list has 8 single steps, 8 double steps and 4 knight moves, 20 in all. No pseudo-legal
  // move is illegal here, so both kinds must give the identical text.
  Position p(initialFens[CHESS], CHESS);
  std::vector<Move> expected;
  for (int file = 0; file < 8; ++file) expected.push_back(makeMove(SQ_A2 + file, SQ_A3 + file));
  for (int file = 0; file < 8; ++file) expected.push_back(makeMove(SQ_A2 + file, SQ_A4 + file));
  // Knights go from the lower origin square to the higher one, and so do the targets of each
  // knight.
  for (Move m : {makeMove(SQ_B1, SQ_A3), makeMove(SQ_B1, SQ_C3), makeMove(SQ_G1, SQ_F3),
                 makeMove(SQ_G1, SQ_H3)})
    expected.push_back(m);
  EXPECT_EQ(text(generated(p.board, ALL_LEGAL)), text(expected));
  EXPECT_EQ(text(generated(p.board, ALL_PSEUDO)), text(expected));
}

// One pawn that can promote on three squares. The capture order is mirrored by colour: from b7
// White lists c8 before a8, and from g2 Black lists f1 before h1.
struct PromotionCase {
  const char* fen;
  Square from, towardFirst, towardSecond, push;  // capture toward h (white) / a (black) first
};

TEST(MoveGeneration, PromotionsCapturesBothWaysThenPushesQueenFirst) {
  const PromotionCase cases[] = {
      {"r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", SQ_B7, SQ_C8, SQ_A8, SQ_B8},
      {"4k3/8/8/8/8/8/6p1/4KN1R b - - 0 1", SQ_G2, SQ_F1, SQ_H1, SQ_G1},
  };
  for (const PromotionCase& c : cases) {
    Position p(c.fen, CHESS);
    // The split is by promotion piece and not by capture. Rook, bishop and knight promotions are
    // expected in QUIET even when they capture, 3 squares times 3 pieces making 9, and the 3 queen
    // promotions in TACTICAL even when they only push.
    std::vector<Move> quiet, tactical;
    for (Square to : {c.towardFirst, c.towardSecond, c.push}) {
      for (int kind : {ROOK, BISHOP, KNIGHT}) quiet.push_back(makePromotion(c.from, to, kind));
      tactical.push_back(makePromotion(c.from, to, QUEEN));
    }
    std::vector<Move> quietMoves = generated(p.board, QUIET);
    // Only the front of the list is compared, as other moves follow the promotions. Taking the
    // smaller size keeps resize from padding a list that is too short, so missing moves show up as
    // a shorter text.
    quietMoves.resize(std::min(quietMoves.size(), quiet.size()));
    EXPECT_EQ(text(quietMoves), text(quiet)) << c.fen;
    std::vector<Move> tacticalMoves = generated(p.board, TACTICAL);
    tacticalMoves.resize(std::min(tacticalMoves.size(), tactical.size()));
    EXPECT_EQ(text(tacticalMoves), text(tactical)) << c.fen;
  }
}

TEST(MoveGeneration, CrazyhousePawnDropsFirstPieceDropsAfterPawnMoves) {
  Position p("4k3/8/8/8/8/8/4P3/4K1N1[PN] w - - 0 1", CRAZYHOUSE);
  const std::vector<Move> moves = generated(p.board, ALL_PSEUDO);
  // Groups in order: pawn drops, pawn moves, knight drops, knight moves, king moves.
  std::vector<int> groups;
  // Each move is turned into its group number, so the emission order is right exactly when the
  // numbers never fall.
  for (Move m : moves) {
    // A drop carries its piece in the move itself; only a board move may be looked up by its
    // origin square.
    const PieceType kind = isDrop(m) ? kindOf(droppedPiece(m)) : kindOf(p.board.pieceAt[moveFrom(m)]);
    if (isDrop(m)) groups.push_back(kind == PAWN ? 0 : 2);
    else groups.push_back(kind == PAWN ? 1 : kind == KNIGHT ? 3 : 4);
  }
  EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end())) << text(moves);
  EXPECT_EQ(std::count(groups.begin(), groups.end(), 0), 47);  // ranks 2-7 less e2
  // Four pieces stand on the board, so 64 - 4 = 60 squares can take the knight.
  EXPECT_EQ(std::count(groups.begin(), groups.end(), 2), 60);  // every empty square
  // Starting below a1 lets the first pawn drop pass the comparison. The comparison is strict, so a
  // repeated square fails as well as a descending one.
  Square previous = -1;
  for (Move m : moves) {
    if (!isDrop(m) || kindOf(droppedPiece(m)) != PAWN) continue;
    EXPECT_TRUE(rankOf(moveTo(m)) != 0 && rankOf(moveTo(m)) != 7) << text(m);
    EXPECT_GT(moveTo(m), previous) << "pawn drops go from a1 upward";
    previous = moveTo(m);
  }
}

TEST(MoveGeneration, GiveawayCapturesAreCompulsoryAndCastlingIgnoresAttacks) {
  // Castling is encoded as the king moving to its own rook's square, so h1 means the short side
  // and a1 the long side.
  const Move shortCastle = makeCastling(SQ_E1, SQ_H1);
  const Move longCastle = makeCastling(SQ_E1, SQ_A1);
  {
    // The black bishop attacks f1: no matter in giveaway.
    Position p("4k3/8/8/8/2b5/8/8/R3K2R w KQ - 0 1", GIVEAWAY);
    // Neither rook nor king has anything to capture here, which matters: with a capture on the
    // board, castling would be dropped as a quiet move.
    const std::vector<Move> legal = generated(p.board, ALL_LEGAL);
    EXPECT_TRUE(contains(legal, shortCastle)) << text(legal);
    EXPECT_TRUE(contains(legal, longCastle)) << text(legal);
  }
  {
    Position p("4k3/8/8/8/2b5/8/8/R3K2R w KQ - 0 1", SUICIDE);
    const std::vector<Move> legal = generated(p.board, ALL_LEGAL);
    // The same placement and the same castling letters under suicide give castling on neither
    // side.
    EXPECT_FALSE(contains(legal, shortCastle) || contains(legal, longCastle)) << text(legal);
  }
  {
    Position p("4k3/8/8/p7/2b5/8/8/R3K2R w KQ - 0 1", GIVEAWAY);
    const std::vector<Move> legal = generated(p.board, ALL_LEGAL);
    // The pawn on a5 stands at the end of the rook's open file. That single capture removes all
    // other moves from the legal list, and the quiet stage has to come out empty too.
    EXPECT_EQ(text(legal), text(std::vector<Move>{makeMove(SQ_A1, SQ_A5)}));
    const std::vector<Move> quiet = generated(p.board, QUIET);
    EXPECT_TRUE(quiet.empty()) << text(quiet);
  }
  {
    // En passant counts as a capture: it is the only move.
    Position p("rnbqkbnr/p2p1ppp/8/2p1p3/2pP4/2N3P1/PP2PP1P/R1BQKBNR b - d3 0 5", GIVEAWAY);
    const std::vector<Move> legal = generated(p.board, ALL_LEGAL);
    EXPECT_TRUE(contains(legal, makeEnPassant(SQ_C4, SQ_D3))) << text(legal);
    // The three captures are c4 takes d3 en passant, c5 takes d4 and e5 takes d4.
    EXPECT_EQ(legal.size(), 3u) << text(legal);
    for (Move m : legal) EXPECT_TRUE(p.board.isCapture(m)) << text(m);
  }
}

TEST(MoveGeneration, GiveawayPromotesToAKingLast) {
  // Black has only a knight and White no king at all, which giveaway allows. Nothing can be
  // captured, so quiet moves are open.
  Position p("8/3nP3/8/8/8/8/7R/8 w - - 0 1", GIVEAWAY);
  std::vector<Move> legal = generated(p.board, ALL_LEGAL);
  const std::vector<Move> expected = {makePromotion(SQ_E7, SQ_E8, QUEEN), makePromotion(SQ_E7, SQ_E8, ROOK),
                                      makePromotion(SQ_E7, SQ_E8, BISHOP), makePromotion(SQ_E7, SQ_E8, KNIGHT),
                                      makeKingPromotion(SQ_E7, SQ_E8)};
  // Five promotions on e8 plus 14 rook moves from h2, 7 along the file and 7 along the rank, make
  // 19.
  EXPECT_EQ(legal.size(), 19u);
  legal.resize(std::min(legal.size(), expected.size()));
  EXPECT_EQ(text(legal), text(expected));
  // Tactical moves of giveaway promote by capture only.
  EXPECT_TRUE(generated(p.board, TACTICAL).empty());
}

TEST(MoveGeneration, HordePawnOnFirstRankMayDoublePush) {
  Position p("rnbqkbnr/pppppppp/8/8/8/8/8/P7 w kq - 0 1", HORDE);
  // The lone pawn on a1 is White's only piece, so these two moves are the whole list, the single
  // step before the double step.
  EXPECT_EQ(text(generated(p.board, ALL_LEGAL)),
            text(std::vector<Move>{makeMove(SQ_A1, SQ_A2), makeMove(SQ_A1, SQ_A3)}));
}

TEST(MoveGeneration, RacingKingsForwardKingStepsAreTacticalAndChecksIllegal) {
  {
    Position p(initialFens[RACING_KINGS], RACING_KINGS);
    const std::vector<Move> tactical = generated(p.board, TACTICAL);
    EXPECT_TRUE(contains(tactical, makeMove(SQ_H2, SQ_G3))) << text(tactical);
    EXPECT_TRUE(contains(tactical, makeMove(SQ_H2, SQ_H3))) << text(tactical);
    // The king's other neighbours on g1, g2 and h1 hold its own pieces. Its two forward steps are
    // already tactical, so the quiet stage must not list the king at all.
    for (Move m : generated(p.board, QUIET)) EXPECT_NE(moveFrom(m), SQ_H2) << text(m);
  }
  {
    // With the black king on a2, the rook checks along the second rank from g2 and along the
    // a-file from a1. Both moves are generated as pseudo-legal, and the legal filter has to remove
    // them.
    Position p("8/8/8/8/8/8/k7/6RK w - - 0 1", RACING_KINGS);
    const std::vector<Move> pseudo = generated(p.board, ALL_PSEUDO);
    const std::vector<Move> legal = generated(p.board, ALL_LEGAL);
    for (Move checking : {makeMove(SQ_G1, SQ_G2), makeMove(SQ_G1, SQ_A1)}) {
      EXPECT_TRUE(contains(pseudo, checking)) << text(checking);
      EXPECT_FALSE(contains(legal, checking)) << text(checking);
    }
    for (Move m : legal) EXPECT_FALSE(p.board.givesCheck(m)) << text(m);
  }
}

TEST(MoveGeneration, AtomicNeverCapturesNextToOwnKing) {
  // A capture on d2 would explode next to the white king on e1, while g7 is far from it. Both
  // victims are within reach, so only the distance to the king tells the two moves apart.
  Position p("4k3/6r1/7B/8/8/8/3n4/3RK3 w - - 0 1", ATOMIC);
  const Move besideKing = makeMove(SQ_D1, SQ_D2);
  const Move farAway = makeMove(SQ_H6, SQ_G7);
  // The capture beside the king is already missing from the pseudo-legal kinds, not just from the
  // legal list, and isPseudoLegal has to reject it in the same way.
  for (GenKind kind : {TACTICAL, ALL_PSEUDO, ALL_LEGAL}) {
    const std::vector<Move> moves = generated(p.board, kind);
    EXPECT_FALSE(contains(moves, besideKing)) << kind << ": " << text(moves);
    EXPECT_TRUE(contains(moves, farAway)) << kind << ": " << text(moves);
  }
  EXPECT_FALSE(isPseudoLegal(p.board, besideKing));
  EXPECT_TRUE(isPseudoLegal(p.board, farAway));
}

TEST(MoveGeneration, AtomicEvasionsListTheCaptureOfTheCheckerOnce) {
  Position p("k7/8/8/4r3/2N5/8/8/4K3 w - - 0 1", ATOMIC);
  ASSERT_TRUE(p.board.inCheck());
  const Move takeChecker = makeMove(SQ_C4, SQ_E5);
  for (GenKind kind : {EVASION, ALL_LEGAL}) {
    const std::vector<Move> moves = generated(p.board, kind);
    // The move is counted rather than searched for, so a list that holds it twice fails too.
    EXPECT_EQ(std::count(moves.begin(), moves.end(), takeChecker), 1) << text(moves);
  }
}

TEST(MoveGeneration, AtomicKingInCheckMayStepAlongTheLineNextToTheEnemyKing) {
  // The rook on e8 checks along the e-file; e2 is on that line but touches
  // the black king, and touching kings cannot be checked.
  Position p("4r3/8/8/8/8/5k2/8/4K3 w - - 0 1", ATOMIC);
  ASSERT_TRUE(p.board.inCheck());
  EXPECT_TRUE(contains(generated(p.board, ALL_LEGAL), makeMove(SQ_E1, SQ_E2)));
  // The pseudo-legality test has to accept the same step, as king moves out of check are held to
  // the result of isLegal in checkAgreement below.
  EXPECT_TRUE(isPseudoLegal(p.board, makeMove(SQ_E1, SQ_E2)));
}

TEST(MoveGeneration, FinishedGamesHaveNoLegalMoves) {
  struct Finished {
    const char* fen;
    Variant variant;
  };
  // The ends shown are a king on the centre square e4, White having no checks left to give, a
  // missing black king, and two bare kings. In each case the side to move still has a piece that
  // could move, so the empty list must come from the rule set's own end.
  const Finished cases[] = {
      {"4k3/8/8/8/4K3/8/8/8 b - - 0 1", KING_OF_THE_HILL},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0+2 0 2", THREE_CHECK},
      {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", ATOMIC},
      {"8/8/8/8/8/8/8/k6K b - - 0 1", LOSERS},
  };
  for (const Finished& c : cases) {
    Position p(c.fen, c.variant);
    EXPECT_TRUE(generated(p.board, ALL_LEGAL).empty()) << c.fen;
    EXPECT_FALSE(hasAnyLegalMove(p.board)) << c.fen;
    // In the three-check and atomic cases a white pawn does stand on a2 with White to move, so an
    // otherwise ordinary move is refused because the game is over.
    EXPECT_FALSE(isPseudoLegal(p.board, makeMove(SQ_A2, SQ_A3))) << c.fen;
  }
}

TEST(MoveGeneration, GiveawayRejectsAQuietKillerWhileACaptureExists) {
  // The rook on a1 can take the pawn on a5, so the king step is refused although the king itself
  // could make it. In the second position the pawn stands on b5, off the rook's file, and the same
  // step becomes valid.
  Position p("4k3/8/8/p7/8/8/8/R3K3 w - - 0 1", GIVEAWAY);
  EXPECT_FALSE(isPseudoLegal(p.board, makeMove(SQ_E1, SQ_E2)));
  EXPECT_TRUE(isPseudoLegal(p.board, makeMove(SQ_A1, SQ_A5)));
  Position quiet("4k3/8/8/1p6/8/8/8/R3K3 w - - 0 1", GIVEAWAY);
  EXPECT_TRUE(isPseudoLegal(quiet.board, makeMove(SQ_E1, SQ_E2)));
}

TEST(MoveGeneration, PseudoLegalityRejectsMalformedValues) {
  Position p(initialFens[CRAZYHOUSE], CRAZYHOUSE);
  EXPECT_FALSE(isPseudoLegal(p.board, NO_MOVE));
  EXPECT_FALSE(isPseudoLegal(p.board, NULL_MOVE));
  EXPECT_FALSE(isPseudoLegal(p.board, Move(0x1000 | makeMove(SQ_E2, SQ_E4))));  // stray promotion bits
  EXPECT_FALSE(isPseudoLegal(p.board, makeMove(SQ_E2, SQ_E5)));
  EXPECT_FALSE(isPseudoLegal(p.board, makeDrop(WHITE_KNIGHT, SQ_E4)));  // empty pocket
  // The ordinary double step is accepted in the same position, so the refusals above come from the
  // move values and not from the board.
  EXPECT_TRUE(isPseudoLegal(p.board, makeMove(SQ_E2, SQ_E4)));
}

// ---------------------------------------------------------------- agreement over every rule set

struct TablePosition {
  Variant variant;
  // Entries with this set name their castling rooks by file letter, such as HFhf; the others use
  // the usual K and Q letters or a dash.
  bool chess960;
  const char* fen;
};

// Positions of every rule set with castling, en passant, promotions, drops,
// checks, several kings and finished games; each is also walked two plies deep.
const TablePosition TABLE[] = {
    {CHESS, false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {CHESS, false, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10"},
    {CHESS, false, "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1"},
    {CHESS, false, "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1"},
    {CHESS, false, "4k3/8/8/8/1b6/8/4r3/R3K2R w KQ - 0 1"},
    {CHESS, true, "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 9"},
    {CHESS, true, "k7/8/8/8/8/8/8/6KR w H - 0 1"},
    {CHESS, false, "5k2/5P2/5K2/8/8/8/8/8 b - - 0 1"},
    {GIVEAWAY, false, "rnbqkbnr/p2p1ppp/8/2p1p3/2pP4/2N3P1/PP2PP1P/R1BQKBNR b - d3 0 5"},
    {GIVEAWAY, false, "8/3nP3/8/8/8/8/7R/8 w - - 0 1"},
    {GIVEAWAY, false, "8/3K4/2K5/3K1K2/8/8/3kk3/8 b - - 0 1"},
    {GIVEAWAY, false, "r3k2r/p6p/8/8/8/8/P5bP/R3K2R w KQkq - 0 1"},
    {GIVEAWAY, false, "3q4/3k1pp1/7n/5p2/8/4r3/8/8 w - - 0 1"},
    {SUICIDE, false, "r3k2r/p6p/8/8/8/8/P5bP/R3K2R w KQkq - 0 1"},
    {SUICIDE, false, "8/pb4Pp/8/2p5/8/8/8/8 b - - 0 1"},
    {ATOMIC, false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {ATOMIC, true, "8/8/8/8/8/8/2k5/rR4KR w HB - 0 1"},
    {ATOMIC, true, "r3k1rR/5K2/8/8/8/8/8/8 b ga - 0 1"},
    {ATOMIC, false, "8/k7/4P3/1KQ5/8/8/8/8 b - - 0 1"},
    {ATOMIC, false, "1n6/P1P5/8/8/8/3k4/8/4K3 w - - 0 1"},
    {ATOMIC, false, "r1b1k3/p1p1q3/4p3/8/3PPP2/8/1PP5/1RBQK1N1 b q - 0 13"},
    {ATOMIC, false, "k7/8/8/4r3/2N5/8/8/4K3 w - - 0 1"},
    {ATOMIC, false, "4r3/8/8/8/8/5k2/8/4K3 w - - 0 1"},
    {CRAZYHOUSE, false, "r1bk3r/pppp1Bpp/2n5/4p1N1/4P3/3P4/PPP1p1PP/RNK4R[QBNPqb] b - - 23 12"},
    {CRAZYHOUSE, false, "r1b1r1k1/ppp1Pppp/8/3p4/3P2P1/PN6/2PBQP1P/q1q~1KB1R[NNrbnp] w - - 42 22"},
    {CRAZYHOUSE, false, "2k5/8/8/8/8/8/8/4K3[QRBNPqrbnp] w - - 0 1"},
    {CRAZYHOUSE, false, "4k3/1Q~6/8/8/4b3/8/Kpp5/8[] b - - 0 1"},
    {CRAZYHOUSE, true, "2nrq1b1/1kppbpp1/1p2p1n1/r3P2p/pP5P/3P2P1/P1P1QP1B/RKNR1B1N[] b DA - 0 11"},
    {HORDE, false, "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1"},
    {HORDE, false, "4k3/pp4q1/3P2p1/8/P3PP2/PPP2r2/PPP5/PPPP4 b - - 0 1"},
    {HORDE, false, "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP w kq - 0 1"},
    {KING_OF_THE_HILL, false, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10"},
    {KING_OF_THE_HILL, false, "8/2p4P/8/kr6/6R1/8/8/1K6 w - - 0 1"},
    {LOSERS, false, "8/4P2p/2pk2p1/1p6/1B2P3/7N/3NKPPP/5B1R b - - 0 22"},
    {LOSERS, false, "4k2r/8/8/8/8/4q2R/8/4K3 w - - 0 1"},
    {LOSERS, false, "8/8/8/8/k2Pp3/8/8/4K2R b - d3 0 1"},
    {LOSERS, true, "rkr1b1qb/pn1p1ppp/6n1/2p1p3/6P1/4N3/PPPPPP1P/RKRNB1Q1 w CAca - 2 5"},
    {LOSERS, false, "rnb1kbnr/ppp1pppp/8/8/6P1/8/qP1PPP1P/RNBQKBNR w KQkq - 0 4"},
    {RACING_KINGS, false, "8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1"},
    {RACING_KINGS, false, "8/k5K1/1r4Q1/2n2R2/8/8/6B1/8 w - - 4 16"},
    {RACING_KINGS, false, "6K1/k7/8/8/8/8/8/8 b - - 0 1"},
    {THREE_CHECK, false, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 1+1 0 1"},
    {THREE_CHECK, false, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1+3 0 2"},
    {THREE_CHECK, true, "bnrbkrqn/pp1ppppp/8/2P5/8/8/P1PPPPPP/BNRBKRQN b FCfc - 3+3 0 2"},
    {BUGHOUSE, false, "r1bk3r/pppp1Bpp/2n5/4p1N1/4P3/3P4/PPP1p1PP/RNK4R[QBNPqb] b - - 23 12"},
    {BUGHOUSE, false, "8/5p2/1pk5/7r~/8/8/8/2K5[] b - - 5 39"},
    {LOOP, false, "3k1bnr/1r4p1/6pp/4P2p/2n5/2N2PP1/P1P1P2P/R3KQq1[PPqrbbbnpp] b Q - 1 21"},
    {LOOP, false, "rnbq1k2/1p1ppp1N/p1p3pr/7p/P7/2P2PP1/1P1PP2P/RNBQKB1R[Bn] b KQ - 1 9"},
};

// subVariant is used because variant() gives only the main rule set, which a sub-variant shares
// with others. The name and the FEN together are enough to set the position up again.
std::string describe(const Board& board) {
  return std::string(variantNames[board.subVariant()]) + " " + board.toFen();
}

// The properties every position must have; `deep` adds the test of all 65536 move values.
void checkAgreement(const Board& board, bool deep) {
  // Many thousands of positions pass through here. The trace adds the rule set and FEN to any
  // failure below until this call returns.
  SCOPED_TRACE(describe(board));
  const bool over = board.ruleSetGameOver();
  const bool inCheck = board.inCheck();
  const std::vector<Move> legal = generated(board, ALL_LEGAL);
  if (over) {
    EXPECT_TRUE(legal.empty());
  }
  // The quick test must agree with the full list, also in a finished game, where both say there is
  // no move.
  EXPECT_EQ(hasAnyLegalMove(board), !legal.empty());

  // ALL_LEGAL can be asked for at any time. EVASION is asked for only in check and the other four
  // kinds only out of check.
  std::vector<GenKind> kinds = {ALL_LEGAL};
  if (inCheck) kinds.push_back(EVASION);
  else for (GenKind kind : {TACTICAL, QUIET, QUIET_CHECK, ALL_PSEUDO}) kinds.push_back(kind);
  for (GenKind kind : kinds) {
    const std::vector<Move> moves = generated(board, kind);
    // A set keeps one copy of each move, so a smaller size than the list means that some move was
    // emitted twice.
    const std::set<Move> unique(moves.begin(), moves.end());
    EXPECT_EQ(unique.size(), moves.size()) << "duplicates in kind " << kind << ": " << text(moves);
  }

  // The pseudo-legal list that the legal list is filtered from; its kind depends on whether the
  // side to move is in check.
  const std::vector<Move> base = generated(board, inCheck ? EVASION : ALL_PSEUDO);
  // The legal list is the pseudo-legal list with each illegal move replaced by the last.
  if (!over) {
    std::vector<Move> filtered = base;
    for (size_t i = 0; i < filtered.size();) {
      if (!board.isLegal(filtered[i])) {
        // The index stays put after a replacement, so the move brought in from the end is tested
        // next. With A B C D and B illegal, the list becomes A D C and D is looked at before C.
        filtered[i] = filtered.back();
        filtered.pop_back();
      } else {
        ++i;
      }
    }
    // Comparing the text checks the order as well as the content, so a filter that closed the gaps
    // by shifting moves down would fail here.
    EXPECT_EQ(text(legal), text(filtered));
  }

  if (!inCheck) {
    const std::vector<Move> tactical = generated(board, TACTICAL);
    const std::vector<Move> quiet = generated(board, QUIET);
    std::set<Move> both(tactical.begin(), tactical.end());
    both.insert(quiet.begin(), quiet.end());
    // Sets are compared because the two stages emit in their own order; only the content has to
    // match.
    EXPECT_EQ(both, std::set<Move>(base.begin(), base.end())) << "TACTICAL + QUIET differ from ALL_PSEUDO";
    // In the giveaway family a move may appear in both stages, so only the union above is required
    // there.
    if (!board.isGiveawayFamily()) {
      for (Move m : tactical) EXPECT_FALSE(contains(quiet, m)) << "in both stages: " << text(m);
    }

    const std::vector<Move> quietChecks = generated(board, QUIET_CHECK);
    for (Move m : quietChecks) EXPECT_TRUE(contains(quiet, m)) << "quiet check not quiet: " << text(m);
    // Every quiet check other than a promotion or a king move is found (atomic
    // has checks of its own kind).
    if (board.variant() != ATOMIC && !board.isGiveawayFamily() && board.variant() != RACING_KINGS) {
      // The reverse inclusion: each quiet move that gives check must be in the QUIET_CHECK list,
      // apart from promotions and king moves.
      for (Move m : quiet) {
        // The drop test comes first so that the board is not read at the origin field of a drop.
        const bool kingMove = !isDrop(m) && kindOf(board.pieceAt[moveFrom(m)]) == KING;
        if (!isPromotion(m) && !kingMove && board.givesCheck(m)) {
          EXPECT_TRUE(contains(quietChecks, m)) << "missing quiet check " << text(m);
        }
      }
    }
  }

  // The loop below makes 65536 calls for one position, so the walk asks for it only on a sample.
  if (!deep) return;
  const std::set<Move> baseSet(base.begin(), base.end());
  const std::set<Move> legalSet(legal.begin(), legal.end());
  // Walking over every 16-bit value covers malformed moves too, which no generator would ever
  // emit.
  for (int value = 0; value < 65536; ++value) {
    const Move m = Move(value);
    bool expected;
    if (over) {
      expected = false;
    } else if (isPromotion(m) || isKingPromotion(m) || isEnPassant(m) || isCastling(m)) {
      expected = legalSet.count(m) != 0;  // the rare forms are looked up in the legal list
    } else {
      expected = baseSet.count(m) != 0;
      const bool kingMove = !isDrop(m) && kindOf(board.pieceAt[moveFrom(m)]) == KING;
      // Two kinds of ordinary move need more than membership in the generated list: atomic
      // captures, and king moves while in check. For these isPseudoLegal must give the same answer
      // as isLegal, which is asked only about moves that were generated.
      if (expected && ((board.variant() == ATOMIC && board.isCapture(m)) || (inCheck && kingMove)))
        expected = board.isLegal(m);
    }
    // The first mismatch ends this call, so one bad position does not print thousands of lines;
    // the walk then goes on with the next position.
    ASSERT_EQ(isPseudoLegal(board, m), expected) << "move " << text(m) << " (" << value << ")";
  }
}

TEST(MoveGeneration, KindsFilterAndPseudoLegalityAgreeOverEveryRuleSet) {
  for (const TablePosition& entry : TABLE) {
    Position p(entry.fen, entry.variant, entry.chess960);
    checkAgreement(p.board, true);
    // Every reply, and the replies to about eight of them.
    const std::vector<Move> firstMoves = generated(p.board, ALL_LEGAL);
    // With 20 first moves the stride is 2 and 10 of them are expanded; with 48 it is 6 and 8 are.
    // Below 8 moves the division gives 0, which is raised to 1 because the stride is also used as
    // a divisor.
    const size_t stride = std::max<size_t>(1, firstMoves.size() / 8);
    for (size_t i = 0; i < firstMoves.size(); ++i) {
      p.play(firstMoves[i]);
      checkAgreement(p.board, i % stride == 0);
      if (i % stride == 0) {
        // The list of replies is built once before the loop starts, so making and undoing moves on
        // the board does not disturb it.
        for (Move reply : generated(p.board, ALL_LEGAL)) {
          p.play(reply);
          checkAgreement(p.board, false);
          p.takeBack(reply);
        }
      }
      // All replies have been undone by now, so this move's record is the last one again and the
      // starting position is restored for the next move.
      p.takeBack(firstMoves[i]);
    }
  }
}

}  // namespace
}  // namespace tarvolen
