// Time management: the millisecond clock, the time budget of a search (an
// optimum time for the stop decisions after each iteration and a maximum time
// enforced during the search) and the periodic stop test. In node-time mode
// ("nodestime" above 0) every time of a search is a count of searched nodes,
// and the budget of available nodes carries over from one search to the next.
//
// The budget is written by the MainWorker at search start, before the other
// Workers are woken, and only read while they search; pollLimits may run on
// any Worker and writes nothing but the stop flag.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/worker.h"

namespace tarvolen {

struct TimeBudget {
  int64_t startTime = 0;
  int64_t optimumTime = 0;
  int64_t maximumTime = 0;
  int64_t availableNodes = 0;  // node-time mode only; survives between searches
};

extern TimeBudget timeBudget;

// The largest clock reading or increment the budget takes (about 31 years).
constexpr int64_t CLOCK_LIMIT = 1000000000000LL;

// Milliseconds of a monotonic clock (one that never steps back with the
// system time); every duration is a difference of two of its readings.
int64_t currentTimeMs();

// Importance of the move at a game ply: a logistic curve falling after the
// early middlegame, never zero.
double plyWeight(int ply);

enum class TimeKind { OPTIMUM, MAXIMUM };

// The share of myTime the current move may use when movesToGo moves have to
// be played with it.
int64_t remainingTime(int64_t myTime, int movesToGo, int ply, int slowMover, TimeKind kind);

// Fills the budget for the side to move at the root's game ply from the limits
// and the time options; in node-time mode it rewrites the side's time and
// increment as node counts and sets nodesPerMs. Clocks are first clamped to
// [0, CLOCK_LIMIT], so absurd values mean "lots of time" and nothing overflows.
void initTimeBudget(SearchLimits& limits, Color us, int ply);

// "ucinewgame": forget the node budget of node-time mode.
void resetNodeTimeBudget();

// Searched nodes in node-time mode, else milliseconds since the search started.
int64_t elapsedMeasure();

// A search limited by the clocks only (no move time, depth, mate, node limit
// or infinite search).
bool clockDriven(const SearchLimits& limits);

// The stop test of the node-check countdown: raises the stop flag when the
// maximum time, the move time or the node limit is reached (never while
// pondering).
void pollLimits();

}  // namespace tarvolen
