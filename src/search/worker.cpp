// Worker threads and the pool: creation, the idle/searching handshake, search
// start, stop requests and totals.
#include "search/pool.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "movegen/movegen.h"
#include "search/search_shared.h"
#include "search/strength.h"
#include "search/tt.h"
#include "tablebase/root_probe.h"

namespace tarvolen {

namespace {

// The pool's record: its Workers and everything of the running search that is
// not a Worker's own.
struct WorkerPool {
  std::vector<Worker*> workers;
  std::atomic<bool> stopFlag{false};
  std::atomic<bool> stopOnPonderhitFlag{false};
  SearchLimits limits;
  SearchSettings settings;
  RootTablebaseResult tablebases = initialTablebases();
  TimeBudget timeBudget;
  QuickMoveTracker quickMoveTracker;
  std::optional<uint64_t> skillRandomState;
  std::shared_ptr<GameRecords> gameRecords;
  std::atomic<SearchReporter*> installedReporter{nullptr};
  // A stop asked for before the MainWorker finished its first iteration; it
  // is raised as soon as that iteration ends, so every search has a result.
  std::atomic<bool> stopPending{false};
  std::atomic<bool> firstIterationDone{true};

  // Before the first search nothing is probed.
  static RootTablebaseResult initialTablebases() {
    RootTablebaseResult none;
    none.probeDepth = 1;
    return none;
  }
};

// One record for the process, at namespace scope so that reaching it costs no
// initialisation test.
WorkerPool thePool;

inline WorkerPool& pool() { return thePool; }

}  // namespace

// ------------------------------------------------------------ SearchLimits

SearchLimits& SearchLimits::operator=(const SearchLimits& other) {
  if (this == &other) return *this;
  searchMoves = other.searchMoves;
  for (int c = 0; c < 2; ++c) {
    timeLeft[c] = other.timeLeft[c];
    increment[c] = other.increment[c];
  }
  nodesPerMs = other.nodesPerMs;
  movesToGo = other.movesToGo;
  depthLimit = other.depthLimit;
  moveTime = other.moveTime;
  mateLimit = other.mateLimit;
  infinite = other.infinite;
  ponder = other.ponder.load();
  nodeLimit = other.nodeLimit;
  startTime = other.startTime;
  return *this;
}

// ------------------------------------------------------------ Worker

Worker::Worker(int poolIndex)
    : index(poolIndex), board(), statistics(std::make_unique<SearchStatistics>()) {
  // The thread reports back once it has reached its idle wait, so a new
  // Worker is ready to be woken as soon as the constructor returns.
  std::unique_lock<std::mutex> lock(mutex);
  searchingFlag = true;
  thread = std::thread(&Worker::waitForWork, this);
  sleepCondition.wait(lock, [this] { return !searchingFlag; });
}

Worker::~Worker() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    exitFlag = true;
    sleepCondition.notify_all();
  }
  thread.join();
}

void Worker::waitForWork() {
  while (!exitFlag) {
    std::unique_lock<std::mutex> lock(mutex);
    searchingFlag = false;
    while (!searchingFlag && !exitFlag) {
      // Wakes whoever waits in waitUntilIdle. All waiters are woken: the
      // condition also serves the MainWorker's wait for the stop flag.
      sleepCondition.notify_all();
      sleepCondition.wait(lock);
    }
    const bool exiting = exitFlag;
    lock.unlock();
    if (!exiting) searchEntry();
  }
}

void Worker::wakeToSearch(bool resume) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!resume) searchingFlag = true;
  sleepCondition.notify_all();
}

void Worker::waitUntilIdle() {
  std::unique_lock<std::mutex> lock(mutex);
  sleepCondition.wait(lock, [this] { return !searchingFlag; });
}

// ------------------------------------------------------------ the pool

std::atomic<bool>& stopFlag() { return pool().stopFlag; }

std::atomic<bool>& stopOnPonderhitFlag() { return pool().stopOnPonderhitFlag; }

std::vector<Worker*>& allWorkers() { return pool().workers; }

MainWorker& mainWorker() { return *static_cast<MainWorker*>(pool().workers.front()); }

SearchLimits& activeLimits() { return pool().limits; }

SearchSettings& activeSettings() { return pool().settings; }

RootTablebaseResult& searchTablebases() { return pool().tablebases; }

TimeBudget& timeBudget() { return pool().timeBudget; }

QuickMoveTracker& quickMoveTracker() { return pool().quickMoveTracker; }

std::optional<uint64_t>& skillRandomState() { return pool().skillRandomState; }

namespace {

void shrinkPoolTo(size_t count) {
  std::vector<Worker*>& workers = pool().workers;
  while (workers.size() > count) {
    delete workers.back();
    workers.pop_back();
  }
  // The allocator keeps freed blocks of the heap resident; hand them back.
  malloc_trim(0);
}

}  // namespace

bool resizePool(int threadCount) {
  waitForSearchToFinish();
  const size_t wanted = size_t(std::max(1, threadCount));
  std::vector<Worker*>& workers = pool().workers;
  const size_t before = workers.size();
  try {
    while (workers.size() < wanted)
      workers.push_back(workers.empty() ? new MainWorker() : new Worker(int(workers.size())));
  } catch (const std::exception&) {
    // Out of memory or of threads: back to the pool as it was.
    shrinkPoolTo(before);
    if (workers.empty()) {
      std::fprintf(stderr, "Failed to create the search threads.\n");
      std::exit(1);
    }
    return false;
  }
  shrinkPoolTo(wanted);
  return true;
}

void destroyPool() {
  waitForSearchToFinish();
  std::vector<Worker*>& workers = pool().workers;
  while (!workers.empty()) {
    delete workers.back();
    workers.pop_back();
  }
  pool().gameRecords.reset();
}

bool resizeHashTable(int megabytes) {
  waitForSearchToFinish();
  return hashTable.setSizeMegabytes(megabytes);
}

void installPoolHooks() {
  setSearchStateResetHook([] {
    for (Worker* worker : pool().workers) {
      std::memset(static_cast<void*>(worker->statistics.get()), 0, sizeof(SearchStatistics));
      worker->resetNodeCheck = true;
    }
    if (!pool().workers.empty()) mainWorker().previousSearchValue = INFINITE_VALUE;
  });
}

void waitForSearchToFinish() {
  if (!pool().workers.empty()) mainWorker().waitUntilIdle();
}

void stopOpenEndedSearch() {
  if (searchIsRunning() && (activeLimits().infinite || activeLimits().ponder)) requestStop();
}

bool searchIsRunning() {
  if (pool().workers.empty()) return false;
  MainWorker& main = mainWorker();
  std::lock_guard<std::mutex> lock(main.mutex);
  return main.searchingFlag;
}

void startSearch(const Board& board, std::shared_ptr<GameRecords> gameRecords,
                 const SearchLimits& limits, const SearchSettings& settings) {
  WorkerPool& p = pool();
  MainWorker& main = mainWorker();
  main.waitUntilIdle();

  p.stopFlag = false;
  p.stopOnPonderhitFlag = false;
  p.stopPending = false;
  p.limits = limits;
  p.settings = settings;
  applyStrengthLimit(p.limits, p.settings);

  const LegalMoveList legalMoves(board);
  std::vector<RootLine> rootLines;
  for (const ScoredMove& scored : legalMoves) {
    const std::vector<Move>& wanted = limits.searchMoves;
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), scored.move) != wanted.end())
      rootLines.emplace_back(scored.move);
  }
  if (rootLines.empty() && legalMoves.size() > 0) {
    searchReporter().message("No legal move among the searchmoves; searching all moves");
    p.limits.searchMoves.clear();
    for (const ScoredMove& scored : legalMoves) rootLines.emplace_back(scored.move);
  }
  // The tables may keep only the moves that hold the root's outcome.
  if (!rootLines.empty()) p.tablebases = filterRootLines(board, rootLines, settings.tablebases);
  p.firstIterationDone = rootLines.empty();

  // The pool shares the records with the caller, which may keep its Board on
  // them: a later search from other records (a benchmark) must not free them.
  if (gameRecords && !gameRecords->empty()) p.gameRecords = std::move(gameRecords);

  // Every Worker's Board starts from the game's last record; setting a Board up
  // refills that record and cuts its link to the earlier ones, so it is put
  // back afterwards and the repetition test sees the whole game.
  UndoRecord* const lastRecord = board.undoTop;
  const UndoRecord savedRecord = *lastRecord;
  const std::string fen = board.toFen();
  for (Worker* worker : p.workers) {
    worker->nodes = 0;
    worker->highestPly = 0;
    worker->tablebaseHits = 0;
    worker->rootDepth = 0;
    worker->completedDepth = 0;
    worker->pvIndex = 0;
    worker->rootLines = rootLines;
    worker->board.setFromFen(fen, board.shuffleCastling, board.subVariant(), lastRecord);
  }
  *lastRecord = savedRecord;

  main.wakeToSearch(false);
}

void raiseStop() {
  // The pending request is written before the iteration flag is read, and the
  // MainWorker writes that flag before it reads the request (firstIterationEnded):
  // one side always sees the other, so no stop is lost.
  pool().stopPending = true;
  if (pool().firstIterationDone) pool().stopFlag = true;
}

void firstIterationEnded() {
  pool().firstIterationDone = true;
  if (pool().stopPending) pool().stopFlag = true;
}

void requestStop() {
  raiseStop();
  if (!pool().workers.empty()) mainWorker().wakeToSearch(true);
}

void ponderHit() {
  // The ponder flag is cleared before the stop-on-ponderhit flag is read, and
  // the search sets that flag before it reads the ponder flag again
  // (stopNowOrAtPonderhit): one of the two sides always sees the other's write.
  activeLimits().ponder = 0;
  if (pool().stopOnPonderhitFlag) raiseStop();
  if (!pool().workers.empty()) mainWorker().wakeToSearch(true);
}

void stopNowOrAtPonderhit() {
  if (activeLimits().ponder) {
    pool().stopOnPonderhitFlag = true;
    if (!activeLimits().ponder) raiseStop();
  } else {
    raiseStop();
  }
}

void setSearchReporter(SearchReporter* reporter) { pool().installedReporter = reporter; }

namespace {

// The reporter of a search no front end listens to: it says nothing.
class SilentReporter : public SearchReporter {
 public:
  void iteration(const IterationReport&) override {}
  void noMoves(Value) override {}
  void bestMove(Move, Move, bool) override {}
  void message(const std::string&) override {}
};

}  // namespace

SearchReporter& searchReporter() {
  static SilentReporter silent;
  SearchReporter* reporter = pool().installedReporter;
  return reporter ? *reporter : silent;
}

uint64_t totalNodes() {
  uint64_t sum = 0;
  for (const Worker* worker : pool().workers) sum += worker->nodeCount();
  return sum;
}

uint64_t totalTablebaseHits() {
  uint64_t sum = 0;
  for (const Worker* worker : pool().workers) sum += worker->tablebaseHits;
  return sum;
}

}  // namespace tarvolen
