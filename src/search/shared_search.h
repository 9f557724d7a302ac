// What the Workers of one engine share while they search: the hash table, the
// tablebase files, the
// ordered list of Workers (the MainWorker first), the stop and
// stop-on-ponderhit flags, the limits, settings, draw scores, root tablebase
// state and time budget of the running search, the reporter it talks to, and
// what carries over from one search to the next (the quick-move tracker, the
// node-time budget, the strength limiter's generator). The Engine owns one and
// hands it to each of its Workers when it creates them; nothing of it is
// process-wide, so engines live side by side.
//
// The Engine writes the limits, settings, reporter and tablebase state before it
// wakes the MainWorker, and the MainWorker writes the time budget and the draw
// scores before it wakes the others; during the search they are only read,
// except the limits' `ponder`, which a ponder hit clears. The flags are atomic
// and may be written by any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "position/game.h"
#include "search/iterate.h"
#include "search/search_report.h"
#include "search/search_settings.h"
#include "search/time.h"
#include "search/tt.h"
#include "search/worker.h"
#include "tablebase/registry.h"
#include "tablebase/root_probe.h"

namespace tarvolen {

struct SharedSearch {
  SharedSearch(HashTable& table, const Tablebases& files) : hashTable(table), tablebaseFiles(files) {}
  SharedSearch(const SharedSearch&) = delete;
  SharedSearch& operator=(const SharedSearch&) = delete;

  HashTable& hashTable;
  // The tablebase files the search probes, and what the root setup decided:
  // whether the tables cover the root and the score the reports then show,
  // and the piece count (0: none) and depth from which the search probes.
  const Tablebases& tablebaseFiles;
  RootTablebaseResult tablebases = noTablebases();
  // Every Worker, the MainWorker first; changed only while no search runs.
  std::vector<Worker*> workers;

  // Raised to end the search; every level of the search returns when it sees it.
  std::atomic<bool> stop{false};
  // Raised when the search has decided to stop but waits for the ponder hit.
  std::atomic<bool> stopOnPonderhit{false};

  SearchLimits limits;
  SearchSettings settings;
  // The value of a draw for each colour, from the contempt and the side to move at the root.
  Value drawScore[2] = {0, 0};
  // The time budget; its node budget carries over from one search to the next.
  TimeBudget timeBudget;
  QuickMoveTracker quickMoves;
  // The strength limiter's generator, seeded on first use.
  std::optional<uint64_t> skillRandomState;
  // The records of the game searched last; its Workers' Boards link into them.
  std::shared_ptr<GameRecords> gameRecords;
  // Where the running search reports; never null.
  SearchReporter* reporter = nullptr;

  // A stop asked for before the MainWorker finished its first iteration; it
  // is raised as soon as that iteration ends, so every search has a result.
  std::atomic<bool> stopPending{false};
  std::atomic<bool> firstIterationDone{true};

  MainWorker& mainWorker() const { return *static_cast<MainWorker*>(workers.front()); }
  SearchReporter& report() const { return *reporter; }

  // Every stop of a search goes through here: the stop flag is raised at once,
  // or, before the MainWorker has finished its first iteration, as soon as it
  // has (so that a search always ends on a searched move with a real score).
  void raiseStop();
  // Called by the MainWorker when its first iteration is complete.
  void firstIterationEnded();
  // The stop decision of a search: stops now, or, while pondering, stops at the
  // ponder hit.
  void stopNowOrAtPonderhit();

  // Sums over all Workers, read without locking while Workers search.
  uint64_t totalNodes() const;
  uint64_t totalTablebaseHits() const;

  // Before the first search nothing is probed.
  static RootTablebaseResult noTablebases() {
    RootTablebaseResult none;
    none.probeDepth = 1;
    return none;
  }
};

}  // namespace tarvolen
