#include "search/strength.h"

#include <algorithm>
#include <cmath>

namespace tarvolen {

namespace {

struct StrengthPoint {
  int elo;
  double nodes;
};

// Points of the fitted line, lowest first; the first and last ratings are the
// ends of the option's range. The line through the measured points gives
// 236 Elo for each doubling of the budget: Elo = -778 + 235.85 log2(nodes).
constexpr StrengthPoint POINTS[] = {
    {LIMITED_ELO_MIN, 1455},
    {LIMITED_ELO_MAX, 89048},
};
constexpr int POINT_COUNT = int(sizeof(POINTS) / sizeof(POINTS[0]));

static_assert(POINTS[0].elo == LIMITED_ELO_MIN && POINTS[POINT_COUNT - 1].elo == LIMITED_ELO_MAX,
              "the points span the option's range");

}  // namespace

uint64_t nodeBudgetForElo(int elo) {
  elo = std::clamp(elo, LIMITED_ELO_MIN, LIMITED_ELO_MAX);
  int i = 0;
  while (i + 2 < POINT_COUNT && elo > POINTS[i + 1].elo) ++i;
  const StrengthPoint& low = POINTS[i];
  const StrengthPoint& high = POINTS[i + 1];
  const double t = double(elo - low.elo) / double(high.elo - low.elo);
  const double logNodes = std::log(low.nodes) + t * (std::log(high.nodes) - std::log(low.nodes));
  return uint64_t(std::llround(std::exp(logNodes)));
}

void applyStrengthLimit(SearchLimits& limits, const SearchSettings& settings) {
  // Analysis ("go infinite") shows the engine's full view and ends on "stop";
  // the limit is for play.
  if (!settings.limitStrength || limits.infinite) return;
  const uint64_t budget = nodeBudgetForElo(settings.limitedElo);
  limits.nodeLimit = limits.nodeLimit ? std::min(limits.nodeLimit, budget) : budget;
}

}  // namespace tarvolen
