// Endgame rules: the codes and their FENs, the registry's keys, the value of
// every rule on hand-checked positions, and colour symmetry (a position and
// its colour-flipped mirror get the same result).
#include "endgame/endgame.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "endgame/kpk.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

const EndgameRegistry& registry() {
  // The tables must be filled before the static below is built on the first call. The one registry
  // then lives until the program ends, so rule pointers taken from it stay valid and can be
  // compared between positions.
  testing::initTables();  // the king-and-pawn table among them
  static const EndgameRegistry endgames;
  return endgames;
}

// A board together with the undo record it is set up on. The board is handed the record's address,
// so the record has to live as long as the board is in use; keeping both in one object ensures
// that.
struct Position {
  Position(const std::string& fen, Variant variant) {
    board.setFromFen(fen, false, variant, &record);
  }
  HashKey materialKey() const { return board.undoTop->materialHash; }
  UndoRecord record{};
  Board board;
};

// Finds the registered rule by the board's current material key, or null when none is registered,
// so callers check the result before applying it. The key has to be read again after flipBoard,
// because the colours of the material have changed places.
const EndgameRule* ruleFor(const Board& board, RuleKind kind) {
  const HashKey key = board.undoTop->materialHash;
  return kind == VALUE_RULE ? registry().findValueRule(key) : registry().findScaleRule(key);
}

// The FEN of pieces given by letter per square (0 for an empty square).
std::string fenOfSquares(const char (&squares)[64], Color us) {
  std::string fen;
  // FEN starts with rank 8, so the ranks run downwards while the files run from a to h.
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char piece = squares[makeSquare(file, rank)];
      if (!piece) {
        ++empty;
        continue;
      }
      // A run of empty squares is written only once a piece or the end of the rank closes it: a
      // lone king on c1 gives "2K5". The run is at most 8, so one digit is enough.
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += piece;
    }
    if (empty) fen += char('0' + empty);
    // Separates the ranks; nothing follows rank 1.
    if (rank) fen += '/';
  }
  return fen + (us == WHITE ? " w - - 0 1" : " b - - 0 1");
}

// ------------------------------------------------------------ codes and keys

TEST(EndgameCodes, CodeToFenPutsTheWeakSideOnRankEight) {
  testing::initTables();
  // The strong colour decides the case of the letters, while the strong side stays on rank 1 for
  // both colours. "KRPvKR" with Black strong therefore gives "KR6" on rank 8 and "krp5" on rank 1.
  // White is to move in either case.
  struct Case {
    const char* code;
    Color strong;
    const char* fen;
  } cases[] = {
      {"KRPvKR", WHITE, "kr6/8/8/8/8/8/8/KRP5 w - - 0 10"},
      {"KRPvKR", BLACK, "KR6/8/8/8/8/8/8/krp5 w - - 0 10"},
      {"RvK", WHITE, "k7/8/8/8/8/8/8/R7 w - - 0 10"},
      {"NvN", BLACK, "N7/8/8/8/8/8/8/n7 w - - 0 10"},
      {"KRPPvKRP", WHITE, "krp5/8/8/8/8/8/8/KRPP4 w - - 0 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(codeToFen(c.code, c.strong), c.fen) << c.code;

  // The Board's own material set-up builds the same positions.
  for (const RegisteredCode& entry : registeredCodes())
    for (Color strong : {WHITE, BLACK}) {
      UndoRecord record{};
      Board board;
      // Chess is used for the codes of other rule sets too, since only the placement and the
      // written FEN are compared here.
      board.setFromMaterial(entry.code, strong, CHESS, &record);
      EXPECT_EQ(board.toFen(), codeToFen(entry.code, strong)) << entry.code;
    }
}

// The lookup sees nothing but the material key, so the rule set has to be part of that key: the
// same pieces must find their rule in the registered rule set and nothing in losers. A position is
// built for each strong colour, as each has a key of its own.
TEST(EndgameRegistry, FindsEveryCodeForBothColoursInItsRuleSetOnly) {
  for (const RegisteredCode& entry : registeredCodes())
    for (Color strong : {WHITE, BLACK}) {
      const std::string fen = codeToFen(entry.code, strong);
      const Position own(fen, entry.variant);
      const EndgameRule* rule = ruleFor(own.board, entry.kind);
      ASSERT_NE(rule, nullptr) << entry.code << " in " << variantNames[entry.variant];
      // A code is registered under one kind only, so asking for the other kind must find nothing.
      EXPECT_EQ(ruleFor(own.board, entry.kind == VALUE_RULE ? SCALE_RULE : VALUE_RULE), nullptr);
      // Both colours of "NvN" share one key; the later registration (Black) stays.
      const Color expectedStrong = std::string(entry.code) == "NvN" ? BLACK : strong;
      EXPECT_EQ(rule->strongSide(), expectedStrong) << entry.code;

      const Position elsewhere(fen, LOSERS);
      EXPECT_EQ(ruleFor(elsewhere.board, VALUE_RULE), nullptr) << entry.code;
      EXPECT_EQ(ruleFor(elsewhere.board, SCALE_RULE), nullptr) << entry.code;
      if (entry.variant == GIVEAWAY) {
        // Suicide plays by the giveaway rules and shares their keys.
        const Position suicide(fen, SUICIDE);
        // Compares the pointers: suicide has to reach the very same rule object, not a second
        // registration of it.
        EXPECT_EQ(ruleFor(suicide.board, VALUE_RULE), rule) << entry.code;
      }
    }

  const Position crazyhouse("kn6/8/8/8/8/8/8/KNN5[] w - - 0 10", CRAZYHOUSE);
  EXPECT_EQ(ruleFor(crazyhouse.board, VALUE_RULE), nullptr);
  // In chess the generic loneKingMateRule handles this material; the tests further down call it
  // directly.
  const Position chessKqk(codeToFen("KQvK", WHITE), CHESS);
  EXPECT_EQ(ruleFor(chessKqk.board, VALUE_RULE), nullptr) << "KQvK is atomic only";
}

// ------------------------------------------------------------ rule values

struct RuleCase {
  // One position with its hand-checked result. Value rules answer from the view of the side to
  // move, so the same won position expects 10252 with the winner to move and -10252 with the loser
  // to move. Scale rules give a factor without such a sign: 0 for a draw, NO_SCALE when the rule
  // has nothing to say.
  Variant variant;
  const char* fen;
  int expected;
  const char* why;
};

// The rule of the position's own material, then the rule of its flipped
// mirror's material on the mirror: both must give the expected result.
void expectRegisteredRule(const RuleCase& c, RuleKind kind) {
  Position position(c.fen, c.variant);
  // A failed ASSERT leaves only this helper, so the caller's loop still goes on to its remaining
  // cases.
  const EndgameRule* rule = ruleFor(position.board, kind);
  ASSERT_NE(rule, nullptr) << c.fen;
  EXPECT_EQ(rule->apply(position.board), c.expected) << c.fen << ": " << c.why;

  // Flipping swaps the colours and the side to move together, so the value seen by the mover must
  // not change sign. The board is changed in place, which is why the first result is checked
  // before this line.
  position.board.flipBoard();
  // Looked up afresh because the mirror has the other colour's key and so the rule with the other
  // strong side. Reusing the first rule would take the wrong side as the strong one.
  const EndgameRule* mirrored = ruleFor(position.board, kind);
  ASSERT_NE(mirrored, nullptr) << position.board.toFen();
  EXPECT_EQ(mirrored->apply(position.board), c.expected) << "flipped " << c.fen << ": " << c.why;
}

TEST(EndgameRules, ChessEvaluationRules) {
  // Many rows form pairs that change one thing, such as the side to move, the bishop's shade or
  // the corner. In KBNvK the right corner gives 10300 and the wrong one 10230, so the defender's
  // king is driven towards the corner the bishop controls. The KPvK rows add the pawn's rank
  // counted from its own side: a black pawn on e4 has rank index 4, just as a white one on d5, and
  // 10000 + 248 + 4 = 10252. The pawn on d4 gives 10251.
  const RuleCase cases[] = {
      {CHESS, "3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", 10252, "KPvK won: 10000 + 248 + rank index 4"},
      {CHESS, "3k4/8/3K4/3P4/8/8/8/8 b - - 0 1", -10252, "KPvK won with Black to move"},
      {CHESS, "8/8/8/8/4p3/4k3/8/4K3 b - - 0 1", 10252, "KPvK, Black strong on the e-file: the mirror"},
      {CHESS, "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 10252, "KPvK on the e-file, mirrored to the d-file"},
      {CHESS, "8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 0, "KPvK drawn: Black has the opposition"},
      {CHESS, "8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", -10251, "KPvK won: White has the opposition"},
      {CHESS, "k7/8/K7/P7/8/8/8/8 w - - 0 1", 0, "KPvK drawn: rook pawn"},
      {CHESS, "8/8/8/3k4/8/8/8/NNK5 w - - 0 1", 0, "KNNvK"},
      {CHESS, "7N/8/8/8/8/2K5/8/k1B5 w - - 0 1", 10300, "KBNvK dark bishop: a1 is its corner (200)"},
      {CHESS, "7N/8/8/8/8/5K2/8/2B4k w - - 0 1", 10230, "KBNvK dark bishop: h1 is the wrong corner"},
      {CHESS, "7N/8/8/8/8/2K5/8/k2B4 w - - 0 1", 10230, "KBNvK light bishop: a1 is the wrong corner"},
      {CHESS, "7N/8/8/8/8/5K2/8/3B3k w - - 0 1", 10300, "KBNvK light bishop: h1 is its corner"},
      {CHESS, "7N/8/8/8/8/2K5/8/k1B5 b - - 0 1", -10300, "KBNvK with the weak side to move"},
      {CHESS, "6Q1/8/8/8/4K3/8/1kp5/8 w - - 0 1", 80, "KQvKP c2 pawn held by its king: NearBonus only"},
      {CHESS, "6Q1/8/8/8/4K3/8/1kp5/8 b - - 0 1", -80, "KQvKP c2 pawn, Black to move"},
      {CHESS, "6Q1/8/8/8/4K3/8/2kp4/8 w - - 0 1", 2500, "KQvKP d2 pawn: 2400 added"},
      {CHESS, "Q7/8/8/8/4K3/8/2p3k1/8 w - - 0 1", 2500, "KQvKP c2 pawn without its king: 2400 added"},
      {CHESS, "k7/7R/8/8/3p4/8/3K4/8 w - - 0 1", 1369, "KRvKP strong king in front of the pawn"},
      {CHESS, "7k/8/8/2p5/8/8/8/R6K w - - 0 1", 1366, "KRvKP weak king far from pawn and rook"},
      {CHESS, "R6K/8/8/8/8/2p5/3k4/8 w - - 0 1", 40, "KRvKP strong king too far: 80 - 8 * 5"},
      {CHESS, "R6K/8/8/8/8/2p5/3k4/8 b - - 0 1", -40, "KRvKP strong king too far, Black to move"},
      {CHESS, "7R/8/8/1k3K2/2p5/8/8/8 w - - 0 1", 216, "KRvKP race: 200 - 8 * (3 - 2 - 3)"},
      {CHESS, "6b1/8/8/8/8/2K5/7R/k7 w - - 0 1", 100, "KRvKB EdgeDrive a1"},
      {CHESS, "6b1/8/8/4k3/8/2K5/7R/8 b - - 0 1", -20, "KRvKB EdgeDrive e5"},
      {CHESS, "7n/8/8/8/8/2K5/7R/k7 w - - 0 1", 200, "KRvKN EdgeDrive a1 + FarBonus 7"},
      {CHESS, "6r1/8/8/8/8/2K5/7Q/k7 w - - 0 1", 1477, "KQvKR 1277 + 100 + 100"},
      {CHESS, "6r1/8/8/8/8/2K5/7Q/k7 b - - 0 1", -1477, "KQvKR with Black to move"},
  };
  for (const RuleCase& c : cases) expectRegisteredRule(c, VALUE_RULE);
}

TEST(EndgameRules, GiveawayAndAtomicEvaluationRules) {
  // Kings can be taken in giveaway and captures are compulsory, so a piece that must take loses.
  // In RvK with the files one apart the small terms make 110 for the rook's side: with the rook to
  // move that is 110 + 10000 = 10110, and with the king to move the rook's side has 110 - 10000,
  // which the king's side sees as 9890. In NvN neither side is stronger, so the result depends on
  // the mover: a1 and c3 share a shade and give 10100 whoever is to move. In the atomic KQvK rows
  // the 10000 for a known win appears only with the queen's side to move and the kings at least 3
  // apart.
  const RuleCase cases[] = {
      {GIVEAWAY, "7k/8/8/8/8/8/8/R7 w - - 0 1", 10110, "RvK apart: 100 + 10 + 10000"},
      {GIVEAWAY, "7k/8/8/8/8/8/8/R7 b - - 0 1", -10110, "RvK apart, king to move"},
      {GIVEAWAY, "8/8/8/k7/8/8/8/R7 w - - 0 1", -9870, "RvK on one file, rook to move: it must take"},
      {GIVEAWAY, "8/8/8/k7/8/8/8/R7 b - - 0 1", 9870, "RvK on one file at distance 4, king to move"},
      {GIVEAWAY, "8/8/8/8/8/8/k7/R7 b - - 0 1", -10090, "RvK touching, king to move: the king takes"},
      {GIVEAWAY, "8/8/8/1k6/8/8/8/R7 b - - 0 1", 9890, "RvK one file apart, king to move"},
      {GIVEAWAY, "8/8/8/1k6/8/8/8/R7 w - - 0 1", 10110, "RvK one file apart, rook to move"},
      {GIVEAWAY, "8/8/5n2/8/4K3/8/8/8 w - - 0 1", -10000, "KvN king to move, attacked by the knight"},
      {GIVEAWAY, "8/8/8/4n3/4K3/8/8/8 b - - 0 1", 10000, "KvN knight to move, attacked by the king"},
      {GIVEAWAY, "8/8/8/8/4n3/8/8/K7 w - - 0 1", 9920, "KvN otherwise: 20 - 100 + 10000"},
      {GIVEAWAY, "8/8/8/8/4n3/8/8/K7 b - - 0 1", -9920, "KvN otherwise, knight to move"},
      {GIVEAWAY, "8/8/8/8/8/2n5/8/N7 w - - 0 1", 10100, "NvN same shade: the mover wins"},
      {GIVEAWAY, "8/8/8/8/8/2n5/8/N7 b - - 0 1", 10100, "NvN same shade: the mover wins"},
      {GIVEAWAY, "8/8/8/8/8/3n4/8/N7 w - - 0 1", -10080, "NvN different shades: the mover loses"},
      {ATOMIC, "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 577, "KPvK 40 + 100 + 437"},
      {ATOMIC, "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", -577, "KPvK weak side to move, kings apart"},
      {ATOMIC, "8/8/8/8/4P3/4k3/8/4K3 b - - 0 1", 0, "KPvK weak side to move at distance 2"},
      {ATOMIC, "8/8/8/8/4P3/4k3/8/4K3 w - - 0 1", 497, "KPvK strong side to move at distance 2"},
      {ATOMIC, "8/8/8/8/4P3/8/4k3/4K3 w - - 0 1", 0, "KPvK kings touching"},
      {ATOMIC, "8/8/8/8/7Q/4k3/8/4K3 w - - 0 1", 2563, "KQvK distance 2, strong to move: no known win"},
      {ATOMIC, "8/8/7Q/8/4k3/8/8/4K3 w - - 0 1", 12573, "KQvK distance 3, strong to move"},
      {ATOMIC, "8/8/7Q/8/4k3/8/8/4K3 b - - 0 1", -2573, "KQvK distance 3, weak to move"},
      {ATOMIC, "8/8/7Q/8/8/4k3/8/4K3 b - - 0 1", 0, "KQvK distance 2, weak to move"},
      {ATOMIC, "k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0, "KQvK stalemate"},
      {ATOMIC, "k7/8/1Q6/8/8/8/8/7K w - - 0 1", 12713, "KQvK 100 + 2513 + 100 + 10000"},
      {ATOMIC, "8/8/8/3k4/8/8/8/NNK5 w - - 0 1", 0, "KNNvK"},
  };
  for (const RuleCase& c : cases) expectRegisteredRule(c, VALUE_RULE);
}

TEST(EndgameRules, ChessScalingRules) {
  // Most drawn positions stand beside a near miss that must give NO_SCALE: the a7 pawn draws, the
  // a6 pawn does not. Factors between these come from distances, as in the KNPvKB row, where g7 to
  // d4 is 3 files and 3 ranks and so 3 king steps. The row with the king on d3 fixes an edge case
  // of the "king ahead" test: squares are compared by number, c3 is 18 and d3 is 19, so a king
  // beside the pawn counts as ahead.
  const RuleCase cases[] = {
      {CHESS, "1k6/P7/8/8/3K4/8/8/3N4 b - - 0 1", 0, "KNPvK a7 pawn, king by a8"},
      {CHESS, "1k6/8/P7/8/3K4/8/8/3N4 w - - 0 1", NO_SCALE, "KNPvK a6 pawn"},
      {CHESS, "3n4/8/8/3k4/8/8/7p/6K1 w - - 0 1", 0, "KNPvK Black strong, h2 pawn normalizes to a7"},
      {CHESS, "b7/6k1/8/8/3P4/8/8/KN6 w - - 0 1", 3, "KNPvKB bishop covers d5: distance(g7, d4)"},
      {CHESS, "8/6kb/8/8/3P4/8/8/KN6 w - - 0 1", NO_SCALE, "KNPvKB bishop off the path"},
      {CHESS, "3k4/3P4/4K3/8/8/8/7R/r7 b - - 0 1", 0, "KRPvKR king on d8, rook on rank 1, weak to move"},
      {CHESS, "3k4/3P4/4K3/8/8/8/7R/r7 w - - 0 1", NO_SCALE, "KRPvKR the same, strong side to move"},
      {CHESS, "8/1k6/r7/8/1P6/4K3/8/7R w - - 0 1", 0, "KRPvKR king by b8, rook on the sixth"},
      {CHESS, "R7/P5k1/8/8/2K5/8/r7/8 w - - 0 1", 0, "KRPvKR rook in front of an a7 pawn"},
      {CHESS, "8/2KP4/8/7k/8/8/r7/3R4 b - - 0 1", 126, "KRPvKR seventh rank, king near d8"},
      {CHESS, "r7/8/4K3/3P4/8/8/7k/3R4 w - - 0 1", 100, "KRPvKR rook behind the pawn: 128 - 24 - 4"},
      {CHESS, "6r1/8/2k5/8/8/2P5/8/4K2R w - - 0 1", 10, "KRPvKR weak king ahead on the pawn's file"},
      {CHESS, "6r1/8/3k4/8/8/2P5/8/4K2R w - - 0 1", 14, "KRPvKR weak king ahead, one file over"},
      {CHESS, "6r1/8/8/8/8/2Pk4/7R/7K w - - 0 1", 16,
       "KRPvKR weak king on d3 comes after c3 in square order"},
      {CHESS, "8/1kb5/8/P7/8/8/2K5/7R w - - 0 1", 24, "KRPvKB a5 pawn, bishop on its shade"},
      {CHESS, "k7/2b5/K7/P7/8/8/8/7R w - - 0 1", 48, "KRPvKB a5 pawn, weak king on a8 facing a6"},
      {CHESS, "1k6/8/P7/2b5/8/3K4/8/7R w - - 0 1", 8, "KRPvKB a6 pawn, bishop covers a7"},
      {CHESS, "8/3k4/7b/8/3P4/8/8/2B1K3 w - - 0 1", 0, "KBPvKB king on the path, off the shade"},
      {CHESS, "3k4/8/7b/8/3P4/8/8/2B1K3 w - - 0 1", NO_SCALE, "KBPvKB king on d8, bishops alike"},
      {CHESS, "6bk/8/8/3P4/8/8/8/2B1K3 w - - 0 1", 0, "KBPvKB different bishops, pawn on rank 5"},
      {CHESS, "7k/8/3P4/8/b7/8/8/2B1K3 w - - 0 1", 0, "KBPvKB different bishops, a4 covers d7"},
      {CHESS, "7k/8/3P4/1b6/8/8/8/2B1K3 w - - 0 1", NO_SCALE, "KBPvKB covering bishop too close"},
      {CHESS, "7n/3k4/8/8/3P4/8/8/2B1K3 w - - 0 1", 0, "KBPvKN king on the path, off the shade"},
      {CHESS, "3k3n/8/8/8/3P4/8/8/2B1K3 w - - 0 1", NO_SCALE, "KBPvKN king on d8 on the shade"},
      {CHESS, "6b1/3k4/8/3P4/3P4/8/8/2B1K3 w - - 0 1", 0, "KBPPvKB doubled pawns, king ahead"},
      {CHESS, "6b1/8/3k4/3P4/3P4/8/8/2B1K3 w - - 0 1", NO_SCALE, "KBPPvKB king on the bishop's shade"},
      {CHESS, "7b/8/3k4/3P4/4P3/8/8/5B1K w - - 0 1", 0, "KBPPvKB king on d6, bishop covers e5"},
      {CHESS, "7r/3k4/4p3/8/3PP3/8/8/R5K1 w - - 0 1", 14, "KRPPvKRP no passed pawn: rank 4 gives 14"},
      {CHESS, "7r/3k4/p7/8/3PP3/8/8/R5K1 w - - 0 1", NO_SCALE, "KRPPvKRP passed pawns"},
  };
  for (const RuleCase& c : cases) expectRegisteredRule(c, SCALE_RULE);
}

// A case for a rule that is not looked up by material key. Such a rule serves many materials, so
// the test names it directly and passes the strong colour itself.
struct GenericCase {
  const EndgameRule& (*rule)(Color);
  Variant variant;
  const char* fen;
  int expected;
  const char* why;
  // False would leave out the check on the flipped board; each row below sets it to true.
  bool colourSymmetric;
};

TEST(EndgameRules, GenericRules) {
  // Called for its set-up alone: the pawn rules below answer from the king-and-pawn table, which
  // has to be filled first.
  registry();
  // White is the strong side in each FEN, as the loop below asks for the white rule first. The
  // bishop rows show when the known-win 10000 is added: two bishops on one shade give 1828, one on
  // each shade 11828. The row with many queens checks that the sum stops at a cap instead of
  // running into the mate scores.
  const GenericCase cases[] = {
      {loneKingMateRule, CHESS, "8/8/8/8/8/2K5/7R/k7 w - - 0 1", 11485, "KRvK known win", true},
      {loneKingMateRule, CHESS, "8/8/8/8/8/2K5/7R/k7 b - - 0 1", -11485, "KRvK lone king to move", true},
      {loneKingMateRule, CHESS, "k1K5/7R/8/8/8/8/8/8 b - - 0 1", 0, "KRvK stalemate", true},
      {loneKingMateRule, CHESS, "8/8/8/8/8/2K1B3/8/k1B5 w - - 0 1", 1828, "bishops on one shade", true},
      {loneKingMateRule, CHESS, "8/8/8/8/8/2K5/8/k1BB4 w - - 0 1", 11828, "bishops on both shades", true},
      {loneKingMateRule, CHESS, "8/8/8/8/4P3/2K4Q/8/k7 w - - 0 1", 12961, "248 per pawn", true},
      {loneKingMateRule, CHESS, "2QQQQQQ/3QQQQQ/8/8/8/2K5/8/k7 w - - 0 1", 31743, "capped", true},
      {atomicLoneKingRule, ATOMIC, "k7/8/8/8/8/2R5/1R6/7K w - - 0 1", 12800, "rooks: known win", true},
      {atomicLoneKingRule, ATOMIC, "k7/8/8/6B1/8/4B3/8/2B4K w - - 0 1", 2672, "bishops on one shade", true},
      {atomicLoneKingRule, ATOMIC, "k7/8/8/6B1/8/3B4/8/2B4K w - - 0 1", 12672, "bishops on both shades",
       true},
      {atomicLoneKingRule, ATOMIC, "k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0, "stalemate", true},
      {atomicLoneKingRule, ATOMIC, "k7/8/1Q6/8/8/8/8/7K w - - 0 1", 2743, "a queen alone: no known win",
       true},
      {pawnsOnlyScale, CHESS, "8/1k6/8/P7/P7/8/8/2K5 w - - 0 1", 0, "rook pawns, king in front", true},
      {pawnsOnlyScale, CHESS, "8/3k4/8/P7/P7/8/8/2K5 w - - 0 1", NO_SCALE, "king too far aside", true},
      {pawnVsPawnScale, CHESS, "8/3k4/7p/3K4/3P4/8/8/8 w - - 0 1", 0, "table draw", true},
      {pawnVsPawnScale, CHESS, "8/3k4/7p/3K4/3P4/8/8/8 b - - 0 1", NO_SCALE, "table win", true},
      {pawnVsPawnScale, CHESS, "k7/8/1K6/P7/8/8/7p/8 w - - 0 1", 0, "rook pawn on rank 5 is probed", true},
      {pawnVsPawnScale, CHESS, "3k4/8/8/3P4/8/3K4/7p/8 w - - 0 1", NO_SCALE, "pawn on rank 5", true},
      {bishopWrongPawnsScale, CHESS, "1k6/8/8/P7/8/2K5/8/2B5 w - - 0 1", 0, "wrong bishop", true},
      {bishopWrongPawnsScale, CHESS, "1k6/8/8/P7/8/2K5/8/3B4 w - - 0 1", NO_SCALE, "right bishop", true},
      {bishopWrongPawnsScale, CHESS, "2k5/1p6/1P6/8/3K4/8/8/4B3 w - - 0 1", 0, "b-pawns locked", true},
      {bishopWrongPawnsScale, CHESS, "8/1p6/1P6/2K5/8/8/8/k3B3 w - - 0 1", NO_SCALE, "king far", true},
      {queenVsRookFortressScale, CHESS, "6k1/6p1/5r2/8/4K3/8/8/3Q4 w - - 0 1", 0, "fortress", true},
      {queenVsRookFortressScale, CHESS, "6k1/6p1/8/5r2/4K3/8/8/3Q4 w - - 0 1", NO_SCALE, "no fortress", true},
  };
  for (const GenericCase& c : cases) {
    Position position(c.fen, c.variant);
    EXPECT_EQ(c.rule(WHITE).apply(position.board), c.expected) << c.fen << ": " << c.why;
    if (!c.colourSymmetric) continue;
    position.board.flipBoard();
    // The flipped board has Black as the strong side, so the rule is asked for with the other
    // colour while the expected number stays the same.
    EXPECT_EQ(c.rule(BLACK).apply(position.board), c.expected) << "flipped " << c.fen << ": " << c.why;
  }
}

// The table holds pawns on files a..d only: a pawn on g5 is answered through
// the position mirrored left to right, with the pawn on b5.
TEST(EndgameRules, KingAndPawnOnTheKingsideUsesTheMirroredTable) {
  registry();
  const Square pawn = SQ_G5, mirroredPawn = SQ_B5;
  // Both counts have to end above zero; otherwise a loop that skipped everything, or a table with
  // a single answer, would pass.
  int won = 0, drawn = 0;
  for (Color us : {WHITE, BLACK})
    for (Square whiteKing = 0; whiteKing < 64; ++whiteKing)
      for (Square blackKing = 0; blackKing < 64; ++blackKing) {
        // Pieces on one square would overwrite each other in the array below and give a FEN with a
        // piece missing.
        if (whiteKing == pawn || blackKing == pawn || whiteKing == blackKing) continue;
        // Takes all three squares as arguments so that the same code builds the position and its
        // mirror; the side to move is shared by both.
        auto fenOf = [us](Square wk, Square p, Square bk) {
          char squares[64] = {};
          squares[wk] = 'K';
          squares[p] = 'P';
          squares[bk] = 'k';
          return fenOfSquares(squares, us);
        };
        const std::string fen = fenOf(whiteKing, pawn, blackKing);
        // Leaves out placements the rules do not allow. The mirror needs no check of its own:
        // without castling rights, swapping left and right does not change what is legal.
        if (!fenError(fen, false, CHESS).empty()) continue;
        const Position kingside(fen, CHESS);
        // XOR with 7 reverses the file and keeps the rank: g5 is 38, and 38 ^ 7 = 33 is b5. Both
        // kings must be mirrored along with the pawn, or the position would be a different one.
        const Position queenside(fenOf(whiteKing ^ 7, mirroredPawn, blackKing ^ 7), CHESS);
        const int value = ruleFor(kingside.board, VALUE_RULE)->apply(kingside.board);
        EXPECT_EQ(value, ruleFor(queenside.board, VALUE_RULE)->apply(queenside.board)) << fen;
        // The table is probed directly as a second witness. The comparison above alone would also
        // pass if both positions got the same wrong answer.
        const bool tableWin = probeKpk(whiteKing ^ 7, mirroredPawn, blackKing ^ 7, us);
        // The rule answers for the side to move, while the table says whether White, who owns the
        // pawn, wins. With Black to move the sign is turned to bring both to White's view.
        const int forWhite = us == WHITE ? value : -value;
        // The 4 is the rank index of the fifth rank, so each win on this pawn square has the same
        // value, 10252.
        EXPECT_EQ(forWhite, tableWin ? 10000 + 248 + 4 : 0) << fen;
        (tableWin ? won : drawn) += 1;
      }
  EXPECT_GT(won, 0);
  EXPECT_GT(drawn, 0);
}

// ------------------------------------------------------------ colour symmetry

// A random legal position with the code's material, White strong; pawns on
// ranks 2..7. Empty when none was found.
std::string randomPosition(const std::string& code, Variant variant, std::mt19937& rng) {
  // Letters before the 'v' belong to White and stay upper case, those after it become lower case;
  // the 'v' itself places nothing.
  const size_t split = code.find('v');
  // Pieces are placed without regard to checks or touching kings, so many attempts are rejected at
  // the end. The bound keeps a code that yields no legal position from looping for ever.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char squares[64] = {};
    for (size_t i = 0; i < code.size(); ++i) {
      if (i == split) continue;
      const bool isPawn = code[i] == 'P';
      // Squares 8 to 55 are ranks 2 to 7, which keeps pawns off both end ranks; other pieces may
      // use all 64 squares.
      std::uniform_int_distribution<int> squareOf(isPawn ? 8 : 0, isPawn ? 55 : 63);
      Square s;
      // Draws again while the square is taken, so no piece replaces an earlier one and the
      // material stays exactly that of the code.
      do s = squareOf(rng);
      while (squares[s]);
      squares[s] = i < split ? code[i] : char(std::tolower(code[i]));
    }
    const std::string fen = fenOfSquares(squares, rng() & 1 ? WHITE : BLACK);
    if (fenError(fen, false, variant).empty()) return fen;
  }
  return "";
}

TEST(EndgameSymmetry, RegisteredRulesAgreeOnColourFlippedMirrors) {
  registry();
  // The fixed seed makes a failure repeatable. The generator runs on from one code to the next, so
  // adding or reordering codes changes the positions drawn for those that follow.
  std::mt19937 rng(20240611);
  for (const RegisteredCode& entry : registeredCodes()) {
    int applied = 0;
    for (int sample = 0; sample < 300; ++sample) {
      const std::string fen = randomPosition(entry.code, entry.variant, rng);
      // No legal position was found for this sample; the count after the loop keeps such gaps from
      // hiding an untested code.
      if (fen.empty()) continue;
      Position position(fen, entry.variant);
      const EndgameRule* rule = ruleFor(position.board, entry.kind);
      ASSERT_NE(rule, nullptr) << fen;
      // Taken before the flip, which changes this same board; the mirror's result is then held
      // against it. No expected number is needed, so this covers far more positions than the
      // tables above, but it shows only that the colours agree, not that the value is right.
      const int value = rule->apply(position.board);
      position.board.flipBoard();
      const EndgameRule* mirrored = ruleFor(position.board, entry.kind);
      ASSERT_NE(mirrored, nullptr) << position.board.toFen();
      EXPECT_EQ(mirrored->apply(position.board), value) << entry.code << " " << fen;
      ++applied;
    }
    // More than 250 of the 300 samples must have been compared, or the code counts as not properly
    // tested.
    EXPECT_GT(applied, 250) << entry.code;
  }
}

TEST(EndgameSymmetry, GenericRulesAgreeOnColourFlippedMirrors) {
  // Fills the tables the rules read; the registry itself is not used here.
  registry();
  // Pairs a rule with material it is meant for. Nothing looks the rule up, so a code that does not
  // suit its rule would not be noticed as a missing entry is in the test above.
  struct Generic {
    const EndgameRule& (*rule)(Color);
    const char* code;
  } generics[] = {
      {loneKingMateRule, "KRvK"},           {loneKingMateRule, "KQvK"},
      {loneKingMateRule, "KBBvK"},          {loneKingMateRule, "KBNNvK"},
      {loneKingMateRule, "KRPvK"},          {pawnsOnlyScale, "KPPvK"},
      {pawnsOnlyScale, "KPPPvK"},           {pawnVsPawnScale, "KPvKP"},
      {bishopWrongPawnsScale, "KBPvK"},     {bishopWrongPawnsScale, "KBPPvKP"},
      {queenVsRookFortressScale, "KQvKRP"}, {queenVsRookFortressScale, "KQvKRPP"},
  };
  std::mt19937 rng(7);
  for (const Generic& generic : generics)
    for (int sample = 0; sample < 300; ++sample) {
      const std::string fen = randomPosition(generic.code, CHESS, rng);
      if (fen.empty()) continue;
      Position position(fen, CHESS);
      // randomPosition puts White on the strong side, so the white rule fits before the flip and
      // the black rule after it.
      const int value = generic.rule(WHITE).apply(position.board);
      position.board.flipBoard();
      EXPECT_EQ(generic.rule(BLACK).apply(position.board), value) << generic.code << " " << fen;
    }
}

}  // namespace
}  // namespace tarvolen
