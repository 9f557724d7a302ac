#include "search/strength.h"

#include <algorithm>
#include <cmath>

namespace tarvolen {

namespace {

// The budgets at the ends of the option's range, on the line fitted through
// the measured points: 236 Elo for each doubling of the budget,
// Elo = -778 + 235.85 log2(nodes).
constexpr double NODES_AT_MIN = 1455;
constexpr double NODES_AT_MAX = 89048;

}  // namespace

uint64_t nodeBudgetForElo(int elo) {
  elo = std::clamp(elo, LIMITED_ELO_MIN, LIMITED_ELO_MAX);
  const double t = double(elo - LIMITED_ELO_MIN) / double(LIMITED_ELO_MAX - LIMITED_ELO_MIN);
  const double logNodes =
      std::log(NODES_AT_MIN) + t * (std::log(NODES_AT_MAX) - std::log(NODES_AT_MIN));
  return uint64_t(std::llround(std::exp(logNodes)));
}

void applyStrengthLimit(SearchLimits& limits, SearchSettings& settings) {
  // Analysis ("go infinite") shows the engine's full view and ends on "stop";
  // the limit is for play.
  if (!settings.limitStrength || limits.infinite) return;
  const uint64_t budget = nodeBudgetForElo(settings.limitedElo);
  limits.nodeLimit = limits.nodeLimit ? std::min(limits.nodeLimit, budget) : budget;
  // The budgets were measured against rated opponents with the hand-written
  // evaluation; the network plays stronger on the same nodes.
  settings.useNetwork = false;
}

}  // namespace tarvolen
