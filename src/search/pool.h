// The worker pool: the ordered list of Workers (the MainWorker first), the stop
// and stop-on-ponderhit flags, the limits of the running search and the move
// records of the last game handed to a search. The command loop and the
// benchmark start searches here and send the stop and ponder-hit requests; the
// search reads the flags, the limits and the node totals.
//
// The pool is resized only while no search runs ("Threads" and the commands
// that change shared tables wait for the MainWorker to become idle first). The
// limits are written by startSearch before the MainWorker is woken and are read
// only during the search, except `ponder`, which a ponder hit clears. The flags
// are atomic and may be written by any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "search/search_report.h"
#include "search/worker.h"

namespace tarvolen {

// The UndoRecords of the moves that led to a position; their addresses never
// move while records are appended.
using GameRecords = std::deque<UndoRecord>;

extern std::atomic<bool> stopFlag;
extern std::atomic<bool> stopOnPonderhitFlag;

std::vector<Worker*>& allWorkers();
MainWorker& mainWorker();
// The limits of the current (or last) search.
SearchLimits& activeLimits();

// Grows or shrinks the pool to the "Threads" value, creating the MainWorker
// first when the pool is empty. Waits for a running search first. The memory
// of removed Workers goes back to the system. When the new Workers cannot be
// created it says so in an "info string" line and keeps the pool and the
// "Threads" text as they were.
void resizePool();
// Sizes the hash table to the "Hash" value once no search runs; when the new
// table cannot be allocated the old one and the "Hash" text stay.
void resizeHashTable();
// Destroys the Workers from the last to the first (program end).
void destroyPool();
// Installs the "Threads" and "Hash" change actions and the per-Worker part of
// resetSearchState (statistics zeroed, node checks reloaded, previous search
// value forgotten).
void installPoolHooks();

// Starts a search of the board's position and returns at once. The pool
// shares the records when the list is non-empty (the caller may keep its own
// pointer and its Board on them: they live as long as either holds them) and
// otherwise keeps searching from the list it already holds; the board's current
// record must be the last of that list. When none of the limits' searchmoves is
// legal, the search says so and searches every move.
void startSearch(const Board& board, std::shared_ptr<GameRecords> gameRecords,
                 const SearchLimits& limits);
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

// The reporter that receives the reports of every search: the one a front end
// installed (set only while no search runs; nullptr restores the default), or
// else the UCI reporter, which the engine front end defines.
void setSearchReporter(SearchReporter* reporter);
SearchReporter& searchReporter();
SearchReporter& uciSearchReporter();

// Set by startSearch from the root tablebase probe (when the root has moves):
// whether the tables cover the root, and the score the reports then show.
extern bool rootInTablebase;
extern Value rootTablebaseScore;

// Sums over all Workers, read without locking while Workers search.
uint64_t totalNodes();
uint64_t totalTablebaseHits();

}  // namespace tarvolen
