#include "search/time.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/options.h"
#include "search/pool.h"

namespace tarvolen {

TimeBudget timeBudget;

namespace {

// Horizon of hypothetical moves to go when the clock does not say.
constexpr int MOVE_HORIZON = 50;
// The maximum time may take up to 7.09 times the optimum share, and steal up
// to 35% of the time meant for later moves.
constexpr double MAX_RATIO = 7.09;
constexpr double STEAL_RATIO = 0.35;
// The overhead is charged for two moves plus one per hypothetical move, up to 40.
constexpr int OVERHEAD_MOVES_LIMIT = 40;

}  // namespace

int64_t currentTimeMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double plyWeight(int ply) {
  // Shift 58.4, scale 7.64, skew 0.183; the smallest normal double keeps the
  // weight above zero at any ply.
  return std::pow(1 + std::exp((ply - 58.4) / 7.64), -0.183) + 2.2250738585072014e-308;
}

int64_t remainingTime(int64_t myTime, int movesToGo, int ply, int slowMover, TimeKind kind) {
  const double ratio = kind == TimeKind::OPTIMUM ? 1 : MAX_RATIO;
  const double steal = kind == TimeKind::OPTIMUM ? 0 : STEAL_RATIO;

  const double thisMove = plyWeight(ply) * slowMover / 100;
  double others = 0;
  for (int i = 1; i < movesToGo; ++i) others += plyWeight(ply + 2 * i);

  const double ratio1 = ratio * thisMove / (ratio * thisMove + others);
  const double ratio2 = (thisMove + steal * others) / (thisMove + others);
  return int64_t(double(myTime) * std::min(ratio1, ratio2));
}

void initTimeBudget(SearchLimits& limits, Color us, int ply) {
  const int minimum = asInt(options["Minimum Thinking Time"]);
  const int overhead = asInt(options["Move Overhead"]);
  const int slowMover = asInt(options["Slow Mover"]);
  const int nodesPerMs = asInt(options["nodestime"]);

  limits.timeLeft[us] = std::clamp<int64_t>(limits.timeLeft[us], 0, CLOCK_LIMIT);
  limits.increment[us] = std::clamp<int64_t>(limits.increment[us], 0, CLOCK_LIMIT);

  // Node-time mode: the clock is converted into nodes once per game and then
  // kept as a node budget, which makes the search independent of the machine.
  if (nodesPerMs > 0) {
    if (timeBudget.availableNodes == 0) timeBudget.availableNodes = nodesPerMs * limits.timeLeft[us];
    limits.timeLeft[us] = std::max<int64_t>(0, timeBudget.availableNodes);
    limits.increment[us] *= nodesPerMs;
    limits.nodesPerMs = nodesPerMs;
  }

  timeBudget.startTime = limits.startTime;
  timeBudget.optimumTime = timeBudget.maximumTime = std::max<int64_t>(limits.timeLeft[us], minimum);

  const int maxMovesToGo =
      limits.movesToGo >= 1 && limits.movesToGo <= MOVE_HORIZON ? limits.movesToGo : MOVE_HORIZON;

  // Try every number of moves to go up to the horizon and keep the tightest
  // budget: a short horizon limits the maximum, a long one the optimum.
  for (int horizon = 1; horizon <= maxMovesToGo; ++horizon) {
    const int64_t hypotheticalTime = std::max<int64_t>(
        0, limits.timeLeft[us] + limits.increment[us] * (horizon - 1) -
               int64_t(overhead) * (2 + std::min(horizon, OVERHEAD_MOVES_LIMIT)));
    const int64_t optimum =
        minimum + remainingTime(hypotheticalTime, horizon, ply, slowMover, TimeKind::OPTIMUM);
    const int64_t maximum =
        minimum + remainingTime(hypotheticalTime, horizon, ply, slowMover, TimeKind::MAXIMUM);
    timeBudget.optimumTime = std::min(timeBudget.optimumTime, optimum);
    timeBudget.maximumTime = std::min(timeBudget.maximumTime, maximum);
  }

  // Pondering gains thinking time on the opponent's clock.
  if (asInt(options["Ponder"])) timeBudget.optimumTime += timeBudget.optimumTime / 4;
}

void resetNodeTimeBudget() { timeBudget.availableNodes = 0; }

int64_t elapsedMeasure() {
  if (activeLimits().nodesPerMs) return int64_t(totalNodes());
  return currentTimeMs() - timeBudget.startTime;
}

bool clockDriven(const SearchLimits& limits) {
  return !(limits.moveTime || limits.depthLimit || limits.mateLimit || limits.nodeLimit ||
           limits.infinite);
}

void pollLimits() {
  const SearchLimits& limits = activeLimits();
  // While pondering the engine never stops on its own.
  if (limits.ponder) return;

  const int64_t elapsed = elapsedMeasure();
  const bool outOfTime = clockDriven(limits) && elapsed > timeBudget.maximumTime - 10;
  const bool moveTimeUsed = limits.moveTime && elapsed >= limits.moveTime;
  const bool nodesUsed = limits.nodeLimit && totalNodes() >= limits.nodeLimit;
  if (outOfTime || moveTimeUsed || nodesUsed) raiseStop();
}

}  // namespace tarvolen
