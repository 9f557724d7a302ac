// The rule-set records: their names, main rule sets and start positions, and
// the few flags by which a sub-variant differs from its main rule set.
#include <gtest/gtest.h>

#include <string>

#include "board/rule_set.h"

namespace tarvolen {
namespace {

constexpr const char* CHESS_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The empty brackets stand for empty pockets, which the drop rule sets write into their FEN.
constexpr const char* HOUSE_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1";

struct RecordCase {
  Variant id;
  const char* name;
  Variant main;
  const char* startFen;
};

// The expected values are written out here rather than read from the records, so a changed record
// shows up as a failure. Nine rows name themselves as main rule set; suicide, bughouse and loop
// name another.
const RecordCase RECORD_CASES[] = {
    {CHESS, "chess", CHESS, CHESS_FEN},
    {GIVEAWAY, "giveaway", GIVEAWAY, CHESS_FEN},
    {ATOMIC, "atomic", ATOMIC, CHESS_FEN},
    {CRAZYHOUSE, "crazyhouse", CRAZYHOUSE, HOUSE_FEN},
    {HORDE, "horde", HORDE,
     "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1"},
    {KING_OF_THE_HILL, "kingofthehill", KING_OF_THE_HILL, CHESS_FEN},
    {LOSERS, "losers", LOSERS, CHESS_FEN},
    {RACING_KINGS, "racingkings", RACING_KINGS, "8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1"},
    {THREE_CHECK, "threecheck", THREE_CHECK,
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3+3 0 1"},
    {SUICIDE, "suicide", GIVEAWAY, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
    {BUGHOUSE, "bughouse", CRAZYHOUSE, HOUSE_FEN},
    {LOOP, "loop", CRAZYHOUSE, HOUSE_FEN},
};

TEST(RuleSetRecords, NamesMainRuleSetsAndStartPositions) {
  for (const RecordCase& c : RECORD_CASES) {
    SCOPED_TRACE(c.name);
    const RuleSet& record = ruleSetOf(c.id);
    EXPECT_EQ(record.id, c.id);
    EXPECT_STREQ(record.name, c.name);
    EXPECT_EQ(record.main, c.main);
    // A sub-variant reads the table row of its main rule set: SUICIDE gives int(GIVEAWAY), not its
    // own number.
    EXPECT_EQ(record.tableRow(), int(c.main));
    EXPECT_STREQ(record.startFen, c.startFen);
    // The name and start-position lists are read off the same records.
    EXPECT_STREQ(variantNames[c.id], c.name);
    EXPECT_STREQ(initialFens[c.id], c.startFen);
    // Looking the name up must lead back to the same id, which also fails if two records share a
    // name.
    EXPECT_EQ(variantFromName(c.name), c.id);
  }
}

TEST(RuleSetRecords, UnknownNumberGivesChess) {
  // Comparing addresses shows that the fallback is the chess record itself and not an equal copy.
  // The two numbers lie just outside the valid range, one on each side.
  EXPECT_EQ(&ruleSetOf(-1), &ruleSets[CHESS]);
  EXPECT_EQ(&ruleSetOf(VARIANT_COUNT), &ruleSets[CHESS]);
}

// Every flag except the ones named must equal the main rule set's.
void expectSameFlagsExcept(const RuleSet& sub, const RuleSet& main, bool castling, bool stalemate,
                           bool feed, bool keepKind, bool tables) {
  // The fields compared directly must be equal for each sub-variant. A field added to RuleSet is
  // compared only once it gets a line here.
  EXPECT_EQ(sub.royalKing, main.royalKing);
  EXPECT_EQ(sub.checksCount, main.checksCount);
  EXPECT_EQ(sub.compulsoryCaptures, main.compulsoryCaptures);
  EXPECT_EQ(sub.drops, main.drops);
  EXPECT_EQ(sub.explosions, main.explosions);
  EXPECT_EQ(sub.nullMove, main.nullMove);
  EXPECT_EQ(sub.kingSafety, main.kingSafety);
  EXPECT_EQ(sub.pawnHorde, main.pawnHorde);
  // A true argument demands a difference and does not merely allow one: the comparison's result
  // must equal the argument. The one tables argument covers both the tables and their fallback.
  EXPECT_EQ(sub.tablebases != main.tablebases, tables);
  EXPECT_EQ(sub.tablebaseFallback != main.tablebaseFallback, tables);
  EXPECT_EQ(sub.kings, main.kings);
  EXPECT_EQ(sub.checkForbidden, main.checkForbidden);
  EXPECT_EQ(sub.blackMirror, main.blackMirror);
  EXPECT_EQ(sub.gameEnd, main.gameEnd);
  EXPECT_EQ(sub.endWords.ofLoser, main.endWords.ofLoser);
  // The words are compared as text, so the two records need not point to the same string.
  EXPECT_STREQ(sub.endWords.words, main.endWords.words);
  EXPECT_EQ(sub.matedWins, main.matedWins);
  EXPECT_EQ(sub.castling != main.castling, castling);
  EXPECT_EQ(sub.stalemate != main.stalemate, stalemate);
  EXPECT_EQ(sub.capturesFeedPockets != main.capturesFeedPockets, feed);
  EXPECT_EQ(sub.promotedKeepKind != main.promotedKeepKind, keepKind);
}

TEST(RuleSetRecords, SubVariantsDifferOnlyWhereTheirRulesDo) {
  {
    SCOPED_TRACE("suicide: never castles, a stalemate counts the pieces");
    // The arguments run castling, stalemate, feed, keepKind, tables; suicide must differ from
    // giveaway in the first two and the last.
    expectSameFlagsExcept(ruleSets[SUICIDE], ruleSets[GIVEAWAY], true, true, false, false, true);
    // The helper only shows that the stalemate rule differs, so the value itself is checked here.
    EXPECT_EQ(ruleSets[SUICIDE].stalemate, StalemateResult::FEWER_PIECES_WIN);
    // Its tables are its own, and each of the two families stands in for the
    // other's missing pawnless files.
    EXPECT_EQ(ruleSets[SUICIDE].tablebases, ruleSets[GIVEAWAY].tablebaseFallback);
    // Together with the line above this makes the pairing mutual; a change to the tables of one
    // rule set needs the matching change to the fallback of the other.
    EXPECT_EQ(ruleSets[GIVEAWAY].tablebases, ruleSets[SUICIDE].tablebaseFallback);
  }
  {
    SCOPED_TRACE("bughouse: captures do not feed the pockets");
    expectSameFlagsExcept(ruleSets[BUGHOUSE], ruleSets[CRAZYHOUSE], false, false, true, false, false);
    // The helper has shown that the two flags differ, so false here also means that crazyhouse
    // does feed its pockets.
    EXPECT_FALSE(ruleSets[BUGHOUSE].capturesFeedPockets);
  }
  {
    SCOPED_TRACE("loop: promoted pieces keep their kind");
    expectSameFlagsExcept(ruleSets[LOOP], ruleSets[CRAZYHOUSE], false, false, false, true, false);
    // In the same way, true here means that crazyhouse does not keep the kind.
    EXPECT_TRUE(ruleSets[LOOP].promotedKeepKind);
  }
}

TEST(RuleSetRecords, OnlyChessAndCrazyhouseEndWithoutARuleOfTheirOwn) {
  for (const RuleSet& r : ruleSets) {
    SCOPED_TRACE(r.name);
    // The test goes by the main rule set, so bughouse and loop count as crazyhouse and must answer
    // false, while suicide counts as giveaway and must answer true.
    EXPECT_EQ(r.endsByOwnRule(), r.main != CHESS && r.main != CRAZYHOUSE);
  }
}

}  // namespace
}  // namespace tarvolen
