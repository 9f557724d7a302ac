// The worker pool: the ordered list of Workers (the MainWorker first), the stop
// and stop-on-ponderhit flags, the limits, settings, root tablebase state and
// time budget of the running search, and the move records of the last game
// handed to a search. The front ends and the benchmark start searches here and
// send the stop and ponder-hit requests; the search reads the flags, the
// limits, the settings and the node totals. The pool knows no protocol: what a
// search has to say goes to the installed SearchReporter, and a resize that
// fails says so in its result.
//
// The pool is resized only while no search runs (resizing and the commands
// that change shared tables wait for the MainWorker to become idle first). The
// limits are written by startSearch before the MainWorker is woken and are read
// only during the search, except `ponder`, which a ponder hit clears. The flags
// are atomic and may be written by any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "search/iterate.h"
#include "position/game.h"
#include "search/search_report.h"
#include "search/search_settings.h"
#include "search/time.h"
#include "search/worker.h"
#include "tablebase/root_probe.h"

namespace tarvolen {

// ---------------------------------------------------------------- the running search
// The pool's record of the running (or last) search, reached through these
// functions only. startSearch writes the limits, the settings and the root
// tablebase state before the MainWorker is woken, and the MainWorker writes
// the time budget before it wakes the others; during the search they are
// only read, except the limits' `ponder`, which a ponder hit clears.

// Raised to end the search; every level of the search returns when it sees it.
std::atomic<bool>& stopFlag();
// Raised when the search has decided to stop but waits for the ponder hit.
std::atomic<bool>& stopOnPonderhitFlag();
// Every Worker of the pool, the MainWorker first.
std::vector<Worker*>& allWorkers();
MainWorker& mainWorker();
SearchLimits& activeLimits();
SearchSettings& activeSettings();
// What the root setup decided: whether the tables cover the root and the score
// the reports then show, and the piece count (0: none) and depth from which
// the search probes.
RootTablebaseResult& searchTablebases();
// The time budget; its node budget carries over from one search to the next.
TimeBudget& timeBudget();
// What the MainWorker carries from one search to the next: the quick-move
// tracker and the strength limiter's generator (empty until it is seeded).
QuickMoveTracker& quickMoveTracker();
std::optional<uint64_t>& skillRandomState();

// ---------------------------------------------------------------- the pool

// Grows or shrinks the pool to the thread count, creating the MainWorker
// first when the pool is empty. Waits for a running search first. The memory
// of removed Workers goes back to the system. False when the new Workers
// cannot be created: the pool is then kept as it was.
bool resizePool(int threadCount);
// Sizes the hash table to the megabytes once no search runs; false when the
// new table cannot be allocated (the old one is then kept, emptied).
bool resizeHashTable(int megabytes);
// Destroys the Workers from the last to the first (program end).
void destroyPool();
// Installs the per-Worker part of resetSearchState (statistics zeroed, node
// checks reloaded, previous search value forgotten).
void installPoolHooks();

// Starts a search of the board's position and returns at once. The pool
// shares the records when the list is non-empty (the caller may keep its own
// pointer and its Board on them: they live as long as either holds them) and
// otherwise keeps searching from the list it already holds; the board's current
// record must be the last of that list. The limits and settings are copied
// for the whole search. When none of the limits' searchmoves is legal, the
// search says so (a reporter message) and searches every move.
void startSearch(const Board& board, std::shared_ptr<GameRecords> gameRecords,
                 const SearchLimits& limits, const SearchSettings& settings);
// Blocks until the MainWorker is idle (no search runs); returns at once when
// the pool does not exist.
void waitForSearchToFinish();
// Stops a running search that would only end on "stop" or "ponderhit"
// ("go infinite", "go ponder"), so that a command that has to wait for the
// search cannot wait forever.
void stopOpenEndedSearch();
bool searchIsRunning();

// Every stop of a search goes through here: the stop flag is raised at once,
// or, before the MainWorker has finished its first iteration, as soon as it
// has (so that a search always ends on a searched move with a real score).
void raiseStop();
// Called by the MainWorker when its first iteration is complete.
void firstIterationEnded();

// "stop" and "quit": raise the stop flag and wake a MainWorker that waits for it.
void requestStop();
// "ponderhit": the search goes on as a normal one, or stops at once when it
// had already decided to stop and only waited for the ponder hit.
void ponderHit();
// The stop decision of a search: stops now, or, while pondering, stops at the
// ponder hit.
void stopNowOrAtPonderhit();

// The reporter that receives the reports of every search: the one the front
// end installed (set only while no search runs), or, when none is (nullptr),
// one that says nothing.
void setSearchReporter(SearchReporter* reporter);
SearchReporter& searchReporter();

// Sums over all Workers, read without locking while Workers search.
uint64_t totalNodes();
uint64_t totalTablebaseHits();

}  // namespace tarvolen
