// Compiled (never linked) by the PerRuleSetRows tests, once for each case: a
// table whose labelled rows are the main rule sets in order compiles; rows
// out of order, a row missing or a row too many are compile errors.
#include "board/per_rule_set.h"

namespace tarvolen {

#if defined(ROWS_CASE_well_formed)
constexpr PerRuleSet<int> TABLE = perRuleSet<int>({
    {CHESS, 1}, {GIVEAWAY, 2}, {ATOMIC, 3}, {CRAZYHOUSE, 4}, {HORDE, 5},
    {KING_OF_THE_HILL, 6}, {LOSERS, 7}, {RACING_KINGS, 8}, {THREE_CHECK, 9},
});
static_assert(TABLE[ATOMIC] == 3 && TABLE[THREE_CHECK] == 9, "rows read by their rule set");
constexpr PerEachRuleSet<int> EVERY = perRuleSet<int>({
    {CHESS, 1}, {GIVEAWAY, 2}, {ATOMIC, 3}, {CRAZYHOUSE, 4}, {HORDE, 5},
    {KING_OF_THE_HILL, 6}, {LOSERS, 7}, {RACING_KINGS, 8}, {THREE_CHECK, 9},
    {SUICIDE, 10}, {BUGHOUSE, 11}, {LOOP, 12},
});
static_assert(EVERY[LOOP] == 12, "a table of every rule set");
#elif defined(ROWS_CASE_swapped)
constexpr PerRuleSet<int> TABLE = perRuleSet<int>({
    {CHESS, 1}, {ATOMIC, 3}, {GIVEAWAY, 2}, {CRAZYHOUSE, 4}, {HORDE, 5},
    {KING_OF_THE_HILL, 6}, {LOSERS, 7}, {RACING_KINGS, 8}, {THREE_CHECK, 9},
});
#elif defined(ROWS_CASE_missing)
constexpr PerRuleSet<int> TABLE = perRuleSet<int>({
    {CHESS, 1}, {GIVEAWAY, 2}, {ATOMIC, 3}, {CRAZYHOUSE, 4}, {HORDE, 5},
    {KING_OF_THE_HILL, 6}, {LOSERS, 7}, {RACING_KINGS, 8},
});
#elif defined(ROWS_CASE_extra)
constexpr PerRuleSet<int> TABLE = perRuleSet<int>({
    {CHESS, 1}, {GIVEAWAY, 2}, {ATOMIC, 3}, {CRAZYHOUSE, 4}, {HORDE, 5},
    {KING_OF_THE_HILL, 6}, {LOSERS, 7}, {RACING_KINGS, 8}, {THREE_CHECK, 9}, {SUICIDE, 10},
});
#endif

}  // namespace tarvolen
