#include "search/strength.h"

#include <algorithm>
#include <cmath>

namespace tarvolen {

namespace {

struct StrengthPoint {
  int elo;
  uint64_t nodes;
  int skillLevel;
};

// Measured points, lowest first: the first and last ratings are the ends of
// the option's range.
constexpr StrengthPoint POINTS[] = {
    {LIMITED_ELO_MIN, 100, 0},
    {1600, 100, 20},
    {2000, 1000, 20},
    {LIMITED_ELO_MAX, 30000, 20},
};
constexpr int POINT_COUNT = int(sizeof(POINTS) / sizeof(POINTS[0]));

static_assert(POINTS[0].elo == LIMITED_ELO_MIN && POINTS[POINT_COUNT - 1].elo == LIMITED_ELO_MAX,
              "the measured points span the option's range");

}  // namespace

StrengthSetting strengthForElo(int elo) {
  elo = std::clamp(elo, LIMITED_ELO_MIN, LIMITED_ELO_MAX);
  int i = 0;
  while (i + 2 < POINT_COUNT && elo > POINTS[i + 1].elo) ++i;
  const StrengthPoint& low = POINTS[i];
  const StrengthPoint& high = POINTS[i + 1];
  const double t = double(elo - low.elo) / double(high.elo - low.elo);
  const double logNodes =
      std::log(double(low.nodes)) + t * (std::log(double(high.nodes)) - std::log(double(low.nodes)));
  const double level = low.skillLevel + t * (high.skillLevel - low.skillLevel);
  return {uint64_t(std::llround(std::exp(logNodes))), int(std::lround(level))};
}

void applyStrengthLimit(SearchLimits& limits, SearchSettings& settings) {
  if (!settings.limitStrength) return;
  const StrengthSetting setting = strengthForElo(settings.limitedElo);
  limits.nodeLimit = limits.nodeLimit ? std::min(limits.nodeLimit, setting.nodes) : setting.nodes;
  settings.skillLevel = std::min(settings.skillLevel, setting.skillLevel);
}

}  // namespace tarvolen
