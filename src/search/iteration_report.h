// The data of a search report, gathered from the Workers: what the front end's
// SearchReporter receives after an iteration. Built on the MainWorker's thread
// while the search runs, without locks (the totals are read as they stand).
#pragma once

#include "board/types.h"
#include "position/board.h"
#include "search/search_report.h"

namespace tarvolen {

class Worker;

// The searched lines of the Worker, with the search totals.
// alpha and beta are the window of the line being searched, which marks its
// score as a lower or upper bound. At depth 1 only the lines already searched
// in this iteration are included.
IterationReport iterationReport(const Worker& worker, Depth depth, Value alpha, Value beta);

}  // namespace tarvolen
