// What the tree search needs from the worker pool and the tablebases: the
// pool's stop flag, the limits of the running search, the periodic limit
// test, the Workers (whose node-check countdowns any Worker may reset) and
// the tablebase settings with the win/draw/loss probe. The worker pool and
// the time management define the functions; all of it is read without locks
// during a search except the stop flag and the reset flags, which are atomic.
#pragma once

#include <atomic>
#include <vector>

#include "position/board.h"
#include "search/worker.h"

namespace tarvolen {

// Raised to end the search; every level of the search returns when it sees it.
extern std::atomic<bool> stopFlag;

// The limits of the running search (written before the Workers are woken).
SearchLimits& activeLimits();
// The stop test by time and nodes, run when a Worker's node countdown expires.
void pollLimits();
// Every Worker of the pool, the MainWorker first.
std::vector<Worker*>& allWorkers();
MainWorker& mainWorker();

// Tablebase settings of the running search: positions with fewer pieces than
// probeLimit (or as many, at depth probeDepth or more) are probed; 0 turns
// probing off.
inline int probeLimit = 0;
inline int probeDepth = 1;
inline bool useFiftyMoveRule = true;

}  // namespace tarvolen
