// The move generation's compile-time traits against the rule-set records: the
// traits a board of each rule set is generated with carry that record's flags.
#include <gtest/gtest.h>

#include "movegen/rule_traits.h"
#include "position/board.h"

namespace tarvolen {
namespace {

struct TraitFlags {
  bool drops, giveaway, neverCastles, atomic, horde, losers, racing;
};

TEST(RuleTraits, EveryRuleSetGeneratesWithTheFlagsOfItsRecord) {
  for (int v = 0; v < VARIANT_COUNT; ++v) {
    const RuleSet& record = ruleSets[v];
    SCOPED_TRACE(record.name);
    UndoRecord undo{};
    Board board;
    board.setFromFen(record.startFen, false, v, &undo);
    const TraitFlags traits = movegen::withRules(board, [](auto rules) {
      using R = decltype(rules);
      return TraitFlags{R::kDrops, R::kGiveaway, R::kNeverCastles, R::kAtomic,
                        R::kHorde, R::kLosers,   R::kRacing};
    });
    EXPECT_EQ(traits.drops, record.drops);
    EXPECT_EQ(traits.giveaway, record.compulsoryCaptures == CaptureDuty::ANY_CAPTURE);
    EXPECT_EQ(traits.giveaway, !record.royalKing);
    EXPECT_EQ(traits.neverCastles, !record.castling);
    EXPECT_EQ(traits.atomic, record.explosions);
    EXPECT_EQ(traits.horde, record.pawnHorde);
    EXPECT_EQ(traits.losers, record.compulsoryCaptures == CaptureDuty::LEGAL_CAPTURE);
    EXPECT_EQ(traits.racing, record.gameEnd == GameEnd::KING_RACE);
    EXPECT_EQ(movegen::mayEndByRule(board), record.endsByOwnRule());
  }
}

// The Board keeps the record of the rule set it was set up for, through a
// copy and a flip of the colours.
TEST(RuleTraits, BoardHoldsTheRecordOfItsSelectedRuleSet) {
  for (int v = 0; v < VARIANT_COUNT; ++v) {
    SCOPED_TRACE(ruleSets[v].name);
    UndoRecord undo{};
    Board board;
    board.setFromFen(ruleSets[v].startFen, false, v, &undo);
    EXPECT_EQ(&board.rules(), &ruleSets[v]);
    EXPECT_EQ(board.variant(), ruleSets[v].main);
    EXPECT_EQ(board.subVariant(), Variant(v));
    const Board copy = board;
    EXPECT_EQ(&copy.rules(), &ruleSets[v]);
    board.flipBoard();
    EXPECT_EQ(&board.rules(), &ruleSets[v]);
  }
}

}  // namespace
}  // namespace tarvolen
