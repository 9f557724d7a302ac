// What the tree search needs from the worker pool and the time management: the
// pool's stop flag, the limits of the running search, the periodic limit test,
// the Workers (whose node-check countdowns any Worker may reset) and the
// tablebase limits of the root setup. All of it is read without locks during a
// search except the stop flag and the reset flags, which are atomic.
#pragma once

#include "search/pool.h"
#include "search/time.h"
