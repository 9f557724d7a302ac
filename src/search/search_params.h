// The tuned numbers of the main and quiescence searches: the per-rule-set
// margin tables (one row per main rule set, sub-variants use their main rule
// set's row) and the named constants of the pruning, reduction and extension
// rules. Everything here is a compile-time constant.
#pragma once

#include "board/per_rule_set.h"
#include "board/types.h"

namespace tarvolen {

struct ParentFutilityMargin {
  Value base;
  Value perDepth;
};

// clang-format off
// Razoring margins by depth 1..3 (index 0 unused).
constexpr PerRuleSet<Value[4]> RazorMargin = perRuleSet<Value[4]>({
    {CHESS,            {0,  570,  603,  554}},
    {GIVEAWAY,         {0, 2201, 2334, 2407}},
    {ATOMIC,           {0, 2341, 2501, 2218}},
    {CRAZYHOUSE,       {0,  590,  651,  622}},
    {HORDE,            {0,  706,  625,  555}},
    {KING_OF_THE_HILL, {0,  587,  676,  582}},
    {LOSERS,           {0, 2335, 2351, 2142}},
    {RACING_KINGS,     {0, 1016, 1004, 1012}},
    {THREE_CHECK,      {0, 1919, 2092, 2102}},
});

// Futility at the node: the margin per ply of remaining depth.
constexpr PerRuleSet<Value> ChildFutilityMargin = perRuleSet<Value>({
    {CHESS,            150},
    {GIVEAWAY,         586},
    {ATOMIC,           560},
    {CRAZYHOUSE,       125},
    {HORDE,            151},
    {KING_OF_THE_HILL, 192},
    {LOSERS,           593},
    {RACING_KINGS,     336},
    {THREE_CHECK,      265},
});

// Futility of single quiet moves: base + perDepth * reduced depth.
constexpr PerRuleSet<ParentFutilityMargin> ParentFutility = perRuleSet<ParentFutilityMargin>({
    {CHESS,            {256, 200}},
    {GIVEAWAY,         {331, 372}},
    {ATOMIC,           {512, 400}},
    {CRAZYHOUSE,       {256, 200}},
    {HORDE,            {261, 162}},
    {KING_OF_THE_HILL, {418, 305}},
    {LOSERS,           {299, 281}},
    {RACING_KINGS,     {305, 311}},
    {THREE_CHECK,      {356, 291}},
});

// How far above beta a capture must prove itself in the cut search.
constexpr PerRuleSet<Value> CutMargin = perRuleSet<Value>({
    {CHESS,            200},
    {GIVEAWAY,         200},
    {ATOMIC,           200},
    {CRAZYHOUSE,       200},
    {HORDE,            153},
    {KING_OF_THE_HILL, 324},
    {LOSERS,           200},
    {RACING_KINGS,     235},
    {THREE_CHECK,      379},
});
// clang-format on

// Late-move reductions: round(ln depth * ln moves / divisor), both indices
// capped at the table's last entry.
constexpr double REDUCTION_LOG_DIVISOR = 1.95;
constexpr int REDUCTION_INDEX_LIMIT = 63;
// Reductions change by these many plies: less for a capture or promotion, more
// at an expected cut node, less for a move that escapes a capture, and one
// either way when the history trend turns against the previous ply's.
constexpr int CAPTURE_REDUCTION_RELIEF = 1;
constexpr int CUT_NODE_REDUCTION = 2;
constexpr int ESCAPE_REDUCTION_RELIEF = 2;
constexpr int HISTORY_TREND_REDUCTION = 1;

// Late-move counts [improving]: base + scale * (depth + offset)^exponent.
constexpr double LateMoveBase[2] = {2.4, 2.9};
constexpr double LateMoveScale[2] = {0.773, 1.045};
constexpr double LateMoveDepthOffset[2] = {0.0, 0.49};
constexpr double LATE_MOVE_EXPONENT = 1.8;

// Time and node checks once per this many main-search nodes.
constexpr int NODE_CHECK_INTERVAL = 4096;
constexpr int NODE_CHECK_LIMIT_DIVISOR = 1024;

// Razoring and the futility at the node apply below these depths.
constexpr Depth RAZOR_DEPTH = 3;
constexpr Depth CHILD_FUTILITY_DEPTH = 7;

// Null move. R = (823 + 67 depth) / 256 + min((eval - beta) / 188, 3).
constexpr int NULL_MOVE_BASE = 823;
constexpr int NULL_MOVE_PER_DEPTH = 67;
constexpr int NULL_MOVE_DIVISOR = 256;
constexpr int NULL_MOVE_EVAL_STEP = 188;
constexpr int NULL_MOVE_EVAL_CAP = 3;
constexpr int NULL_MOVE_MARGIN_PER_DEPTH = 35;
constexpr Depth NULL_MOVE_MARGIN_DEPTH = 6;
constexpr Depth NULL_MOVE_ANY_EVAL_DEPTH = 13;
constexpr Depth NULL_MOVE_VERIFY_DEPTH = 12;
// Crazyhouse: no null move at such evaluations, or with enemy pieces in hand
// from this depth on (a drop threat is no tempo to spare).
constexpr Value CRAZYHOUSE_NULL_MOVE_EVAL_LIMIT = 20000;
constexpr Depth CRAZYHOUSE_NULL_MOVE_POCKET_DEPTH = 5;

// Cut search (probcut).
constexpr Depth CUT_SEARCH_DEPTH = 5;
constexpr Depth CUT_SEARCH_REDUCTION = 4;

// Internal deepening, from this depth on, searches to
// depth * NUMERATOR / DENOMINATOR - REDUCTION.
constexpr Depth INTERNAL_DEEPENING_DEPTH = 6;
constexpr Depth CRAZYHOUSE_INTERNAL_DEEPENING_DEPTH = 4;
constexpr Value INTERNAL_DEEPENING_MARGIN = 256;
constexpr int INTERNAL_DEEPENING_NUMERATOR = 3;
constexpr int INTERNAL_DEEPENING_DENOMINATOR = 4;
constexpr Depth INTERNAL_DEEPENING_REDUCTION = 2;

// Singular extension: from this depth on, with an entry at most the slack
// shallower; the test searches the other moves against the stored value less
// the margin per ply, at the depth divided by the divisor.
constexpr Depth SINGULAR_DEPTH = 8;
constexpr Depth SINGULAR_ENTRY_SLACK = 3;
constexpr Value SINGULAR_MARGIN_PER_DEPTH = 2;
constexpr int SINGULAR_DEPTH_DIVISOR = 2;

// A tablebase result is stored this much deeper than the node's depth.
constexpr Depth TABLEBASE_ENTRY_EXTRA_DEPTH = 6;
// The previous move, refuted by the first reply, loses history as at one ply deeper.
constexpr Depth REFUTED_PRIOR_EXTRA_DEPTH = 1;

// Late-move counts apply below this depth; the pruning of single moves uses
// these depth limits and exchange margins.
constexpr Depth MOVE_COUNT_DEPTH = 16;
constexpr Depth PAIR_HISTORY_PRUNE_DEPTH = 3;
constexpr Depth PARENT_FUTILITY_DEPTH = 7;
constexpr Depth QUIET_EXCHANGE_DEPTH = 8;
constexpr Value QUIET_EXCHANGE_MARGIN = 35;
constexpr Depth TACTICAL_EXCHANGE_DEPTH = 7;
constexpr Value TACTICAL_EXCHANGE_MARGIN = 248;
// Advanced pawn moves (from the mover's fifth rank on, rank index 4) count as
// tactical while the pieces are few.
constexpr Value ADVANCED_PAWN_HEAVY_MATERIAL = 5000;
constexpr int ADVANCED_PAWN_RANK = 4;
constexpr Depth REDUCTION_DEPTH = 3;
constexpr int HISTORY_SCORE_OFFSET = 4000;
constexpr int HISTORY_SCORE_PER_PLY = 20000;
constexpr int QUIET_LIST_SIZE = 64;

// Quiescence futility: the stand-pat value plus this margin plus the victim,
// counted this many times in crazyhouse (where it returns as a drop).
constexpr Value QS_FUTILITY_MARGIN = 128;
constexpr int CRAZYHOUSE_VICTIM_FACTOR = 2;

// Contempt: draw scores of Contempt * 248 / 100.
constexpr int CONTEMPT_SCALE = 248;

}  // namespace tarvolen
