#include "search/time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "search/shared_search.h"

namespace tarvolen {

namespace {

// Horizon of hypothetical moves to go when the clock does not say.
constexpr int MOVE_HORIZON = 50;
// The maximum time may take up to 7.09 times the optimum share, and steal up
// to 35% of the time meant for later moves.
constexpr double MAX_RATIO = 7.09;
constexpr double STEAL_RATIO = 0.35;
// The overhead is charged for two moves plus one per hypothetical move, up to 40.
constexpr int OVERHEAD_MOVES_LIMIT = 40;
// The importance of a move by its game ply falls along a logistic curve
// centred at ply 58.4, with scale 7.64 and skew 0.183.
constexpr double IMPORTANCE_SHIFT = 58.4;
constexpr double IMPORTANCE_SCALE = 7.64;
constexpr double IMPORTANCE_SKEW = 0.183;
// A clock-driven search stops this much before its maximum time.
constexpr int64_t MAXIMUM_TIME_MARGIN = 10;

// The stop rules after an iteration. The optimum time is stretched by
// (1 + change count) x improving factor / IMPROVING_SCALE; the improving
// factor starts at IMPROVING_BASE, gains IMPROVING_FAIL_LOW after a fail low
// and IMPROVING_PER_CENTIPAWN for each centipawn the score fell since the last
// search, within [IMPROVING_MIN, IMPROVING_MAX].
constexpr int IMPROVING_BASE = 357;
constexpr int IMPROVING_FAIL_LOW = 119;
constexpr int IMPROVING_PER_CENTIPAWN = 6;
constexpr int IMPROVING_MIN = 229;
constexpr int IMPROVING_MAX = 715;
constexpr int IMPROVING_SCALE = 628;
// The quick move is played once the best move has all but stopped changing and
// QUICK_MOVE_SHARE_NUMERATOR / QUICK_MOVE_SHARE_DENOMINATOR of the optimum time
// has passed.
constexpr double QUICK_MOVE_CHANGE_LIMIT = 0.03;
constexpr int64_t QUICK_MOVE_SHARE_NUMERATOR = 5;
constexpr int64_t QUICK_MOVE_SHARE_DENOMINATOR = 44;

}  // namespace

int64_t currentTimeMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double plyWeight(int ply) {
  // The smallest normal double keeps the weight above zero at any ply.
  return std::pow(1 + std::exp((ply - IMPORTANCE_SHIFT) / IMPORTANCE_SCALE), -IMPORTANCE_SKEW) +
         std::numeric_limits<double>::min();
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

void initTimeBudget(TimeBudget& budget, SearchLimits& limits, const SearchSettings& settings,
                    Color us, int ply) {
  int64_t minimum = settings.minimumThinkingTime;
  const int overhead = settings.moveOverhead;
  const int slowMover = settings.slowMover;
  const int nodesPerMs = settings.nodesPerMs;

  limits.timeLeft[us] = std::clamp<int64_t>(limits.timeLeft[us], 0, CLOCK_LIMIT);
  limits.increment[us] = std::clamp<int64_t>(limits.increment[us], 0, CLOCK_LIMIT);

  // Node-time mode: the clock is converted into nodes once per game and then
  // kept as a node budget, which makes the search independent of the machine.
  if (nodesPerMs > 0) {
    if (budget.availableNodes == 0) budget.availableNodes = nodesPerMs * limits.timeLeft[us];
    limits.timeLeft[us] = std::max<int64_t>(0, budget.availableNodes);
    limits.increment[us] *= nodesPerMs;
    limits.nodesPerMs = nodesPerMs;
  }

  // On a short clock the minimum thinking time would be spent on every move
  // and run the clock out in sudden death: it takes at most a share of the
  // clock as if the rest of the game were the move horizon.
  if (limits.timeLeft[us] > 0)
    minimum = std::min<int64_t>(minimum, limits.timeLeft[us] / MOVE_HORIZON);

  budget.startTime = limits.startTime;
  budget.optimumTime = budget.maximumTime = std::max<int64_t>(limits.timeLeft[us], minimum);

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
    budget.optimumTime = std::min(budget.optimumTime, optimum);
    budget.maximumTime = std::min(budget.maximumTime, maximum);
  }

  // Pondering gains thinking time on the opponent's clock.
  if (settings.ponder) budget.optimumTime += budget.optimumTime / 4;

  // Whatever the minimum thinking time asks, a move never takes more than the
  // clock holds less the overhead: with less left than that, the engine plays
  // the best move of its first iteration at once. A search without a clock of
  // the side to move (a bare "go") keeps the minimum thinking time.
  if (limits.timeLeft[us] > 0) {
    const int64_t overheadUnits = int64_t(overhead) * (nodesPerMs > 0 ? nodesPerMs : 1);
    const int64_t usable = std::max<int64_t>(0, limits.timeLeft[us] - overheadUnits);
    budget.optimumTime = std::min(budget.optimumTime, usable);
    budget.maximumTime = std::min(budget.maximumTime, usable);
  }
}

int64_t elapsedMeasure(const SharedSearch& search) {
  if (search.limits.nodesPerMs) return int64_t(search.totalNodes());
  return currentTimeMs() - search.timeBudget.startTime;
}

bool clockDriven(const SearchLimits& limits) {
  return !(limits.moveTime || limits.depthLimit || limits.mateLimit || limits.nodeLimit ||
           limits.infinite);
}

int improvingFactor(bool failedLow, Value scoreChange) {
  return std::clamp(IMPROVING_BASE + IMPROVING_FAIL_LOW * failedLow -
                        IMPROVING_PER_CENTIPAWN * scoreChange,
                    IMPROVING_MIN, IMPROVING_MAX);
}

bool optimumTimeUsed(int64_t elapsed, int64_t optimumTime, double changeCount, int improving) {
  const double unstableFactor = 1 + changeCount;
  return double(elapsed) > optimumTime * unstableFactor * improving / IMPROVING_SCALE;
}

bool quickMoveDue(int64_t elapsed, int64_t optimumTime, double changeCount) {
  return changeCount < QUICK_MOVE_CHANGE_LIMIT &&
         elapsed > optimumTime * QUICK_MOVE_SHARE_NUMERATOR / QUICK_MOVE_SHARE_DENOMINATOR;
}

void pollLimits(SharedSearch& search) {
  const SearchLimits& limits = search.limits;
  // While pondering the engine never stops on its own.
  if (limits.ponder) return;

  const int64_t elapsed = elapsedMeasure(search);
  const bool outOfTime =
      clockDriven(limits) && elapsed > search.timeBudget.maximumTime - MAXIMUM_TIME_MARGIN;
  const bool moveTimeUsed = limits.moveTime && elapsed >= limits.moveTime;
  const bool nodesUsed = limits.nodeLimit && search.totalNodes() >= limits.nodeLimit;
  if (outOfTime || moveTimeUsed || nodesUsed) search.raiseStop();
}

}  // namespace tarvolen
