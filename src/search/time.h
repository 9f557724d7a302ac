// Time management: the millisecond clock, the time budget of a search (an
// optimum time for the stop decisions after each iteration and a maximum time
// enforced during the search), the rules that stop a clock-driven search after
// an iteration, and the periodic stop test. In node-time mode ("nodestime"
// above 0) every time of a search is a count of searched nodes, and the budget
// of available nodes carries over from one search to the next.
//
// The budget lives in the engine's SharedSearch. It is written by the
// MainWorker at search start, before the other Workers are woken, and only read
// while they search; pollLimits may run on any Worker and writes nothing but
// the stop flag.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/search_settings.h"
#include "search/worker.h"

namespace tarvolen {

struct SharedSearch;

struct TimeBudget {
  int64_t startTime = 0;
  int64_t optimumTime = 0;
  int64_t maximumTime = 0;
  int64_t availableNodes = 0;  // node-time mode only; survives between searches
};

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
// and the time settings; in node-time mode it rewrites the side's time and
// increment as node counts and sets nodesPerMs. Clocks are first clamped to
// [0, CLOCK_LIMIT], so absurd values mean "lots of time" and nothing overflows.
void initTimeBudget(TimeBudget& budget, SearchLimits& limits, const SearchSettings& settings,
                    Color us, int ply);

// Searched nodes in node-time mode, else milliseconds since the search started.
int64_t elapsedMeasure(const SharedSearch& search);

// A search limited by the clocks only (no move time, depth, mate, node limit
// or infinite search).
bool clockDriven(const SearchLimits& limits);

// ---------------------------------------------------------------- stop rules
// After each iteration of a clock-driven search the MainWorker weighs the time
// used against the optimum time, stretched while the best move keeps changing
// (the change count, which decays by CHANGE_COUNT_DECAY per iteration) and
// after a fail low or a falling score.

constexpr double CHANGE_COUNT_DECAY = 0.505;

// How much a falling score (or a fail low in this iteration) stretches the
// optimum time, in 628ths: 357 for a steady score, from 229 to 715.
int improvingFactor(bool failedLow, Value scoreChange);
// True when the iteration has used up its share of the optimum time.
bool optimumTimeUsed(int64_t elapsed, int64_t optimumTime, double changeCount, int improving);
// True when the best move is the predicted quick move and has stayed the
// best long enough for the search to play it early.
bool quickMoveDue(int64_t elapsed, int64_t optimumTime, double changeCount);

// The stop test of the node-check countdown: raises the stop flag when the
// maximum time, the move time or the node limit is reached (never while
// pondering).
void pollLimits(SharedSearch& search);

}  // namespace tarvolen
