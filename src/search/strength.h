// Playing strength by rating ("UCI_LimitStrength", "UCI_Elo"). A rating maps
// to a node budget per move and, at the bottom of the range, to a "Skill
// Level" below full strength; between two measured points the budget is
// interpolated geometrically and the level linearly. The points were measured
// in matches against other engines (see the README), so a rating means the
// strength those matches showed, at their clock, with one thread.
//
// The limit is applied where every search starts (UCI, XBoard, bench), to the
// pool's own copy of the limits and settings: a tighter node limit or a lower
// skill level the user asked for still holds.
#pragma once

#include <cstdint>

#include "search/search_settings.h"
#include "search/worker.h"

namespace tarvolen {

// The range "UCI_Elo" offers; the default is the top.
constexpr int LIMITED_ELO_MIN = 1100;
constexpr int LIMITED_ELO_MAX = 2700;

struct StrengthSetting {
  uint64_t nodes;  // node budget of one move
  int skillLevel;  // 20 plays the best move found
};

// The setting a rating maps to; ratings outside the range are clamped to it.
StrengthSetting strengthForElo(int elo);

// With settings.limitStrength on, lowers the node limit and the skill level
// to those of settings.limitedElo (keeping any lower ones already set);
// otherwise changes nothing.
void applyStrengthLimit(SearchLimits& limits, SearchSettings& settings);

}  // namespace tarvolen
