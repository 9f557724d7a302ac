// Playing strength by rating ("UCI_LimitStrength", "UCI_Elo"). A rating maps
// to a node budget per move, on a line (in the logarithm of the budget) fitted
// to matches against other engines (see the README): a rating
// means the strength those matches showed, at their clock, with one thread.
//
// The limit is applied where every search starts (UCI, XBoard, bench), to the
// search's own copy of the limits: a smaller node limit the user asked for
// still holds, and everything else ("Skill Level", depth, clock) is kept.
#pragma once

#include <cstdint>

#include "search/search_settings.h"
#include "search/worker.h"

namespace tarvolen {

// The range "UCI_Elo" offers. The default is the bottom: the limit switched on
// alone, or with a rating below the range that is refused, plays at the weakest.
constexpr int LIMITED_ELO_MIN = 1700;
constexpr int LIMITED_ELO_MAX = 3100;

// The node budget of one move at the rating; ratings outside the range are
// clamped to it.
uint64_t nodeBudgetForElo(int elo);

// With settings.limitStrength on, lowers the node limit of a search that is
// not infinite to the budget of settings.limitedElo (keeping a lower one
// already set) and turns the learned evaluation off (the budgets are those of
// the hand-written one); otherwise changes nothing.
void applyStrengthLimit(SearchLimits& limits, SearchSettings& settings);

}  // namespace tarvolen
