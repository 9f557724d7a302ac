// Worker threads and the pool: creation, the idle/searching handshake, search
// start, stop requests and totals.
#include "search/pool.h"

#include <algorithm>
#include <cstring>

#include "engine/options.h"
#include "movegen/movegen.h"
#include "search/search_shared.h"
#include "search/tt.h"
#include "tablebase/root_probe.h"

namespace tarvolen {

std::atomic<bool> stopFlag{false};
std::atomic<bool> stopOnPonderhitFlag{false};

bool rootInTablebase = false;
std::atomic<SearchReporter*> installedReporter{nullptr};
Value rootTablebaseScore = 0;

namespace {

struct WorkerPool {
  std::vector<Worker*> workers;
  SearchLimits limits;
  std::unique_ptr<GameRecords> gameRecords;
};

WorkerPool& pool() {
  static WorkerPool instance;
  return instance;
}

// The tablebase settings of the search from the options, and the root moves
// filtered by the tables when they cover the root.
void prepareRootTablebases(const Board& board, std::vector<RootLine>& rootLines) {
  TablebaseOptions settings;
  settings.probeLimit = asInt(options["SyzygyProbeLimit"]);
  settings.probeDepth = asInt(options["SyzygyProbeDepth"]);
  settings.useFiftyMoveRule = asInt(options["Syzygy50MoveRule"]) != 0;
  const RootTablebaseResult result = filterRootLines(board, rootLines, settings);
  probeLimit = result.probeLimit;
  probeDepth = result.probeDepth;
  useFiftyMoveRule = result.useFiftyMoveRule;
  rootInTablebase = result.rootInTablebase;
  rootTablebaseScore = result.rootTablebaseScore;
}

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

EvalCaches* workerEvalCaches(Worker* worker) { return &worker->caches; }

// ------------------------------------------------------------ the pool

std::vector<Worker*>& allWorkers() { return pool().workers; }

MainWorker& mainWorker() { return *static_cast<MainWorker*>(pool().workers.front()); }

SearchLimits& activeLimits() { return pool().limits; }

void resizePool() {
  waitForSearchToFinish();
  const size_t wanted = size_t(std::max(1, asInt(options["Threads"])));
  std::vector<Worker*>& workers = pool().workers;
  while (workers.size() < wanted)
    workers.push_back(workers.empty() ? new MainWorker() : new Worker(int(workers.size())));
  while (workers.size() > wanted) {
    delete workers.back();
    workers.pop_back();
  }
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

void installPoolHooks() {
  onThreadsChange = [] { resizePool(); };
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

void startSearch(const Board& board, std::unique_ptr<GameRecords>& gameRecords,
                 const SearchLimits& limits) {
  WorkerPool& p = pool();
  MainWorker& main = mainWorker();
  main.waitUntilIdle();

  stopFlag = false;
  stopOnPonderhitFlag = false;
  p.limits = limits;

  std::vector<RootLine> rootLines;
  for (const ScoredMove& scored : LegalMoveList(board)) {
    const std::vector<Move>& wanted = limits.searchMoves;
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), scored.move) != wanted.end())
      rootLines.emplace_back(scored.move);
  }
  if (!rootLines.empty()) prepareRootTablebases(board, rootLines);

  if (gameRecords && !gameRecords->empty()) p.gameRecords = std::move(gameRecords);
  gameRecords.reset();

  // Every Worker's Board starts from the game's last record; setting a Board up
  // refills that record and cuts its link to the earlier ones, so it is put
  // back afterwards and the repetition test sees the whole game.
  UndoRecord* const lastRecord = board.undoTop;
  const UndoRecord savedRecord = *lastRecord;
  const std::string fen = board.toFen();
  for (Worker* worker : p.workers) {
    worker->highestPly = 0;
    worker->tablebaseHits = 0;
    worker->rootDepth = 0;
    worker->completedDepth = 0;
    worker->pvIndex = 0;
    worker->rootLines = rootLines;
    worker->board.setFromFen(fen, board.shuffleCastling, board.subVariant, lastRecord, worker);
  }
  *lastRecord = savedRecord;

  main.wakeToSearch(false);
}

void requestStop() {
  stopFlag = true;
  if (!pool().workers.empty()) mainWorker().wakeToSearch(true);
}

void ponderHit() {
  // The ponder flag is cleared before the stop-on-ponderhit flag is read, and
  // the search sets that flag before it reads the ponder flag again
  // (stopNowOrAtPonderhit): one of the two sides always sees the other's write.
  activeLimits().ponder = 0;
  if (stopOnPonderhitFlag) stopFlag = true;
  if (!pool().workers.empty()) mainWorker().wakeToSearch(true);
}

void stopNowOrAtPonderhit() {
  if (activeLimits().ponder) {
    stopOnPonderhitFlag = true;
    if (!activeLimits().ponder) stopFlag = true;
  } else {
    stopFlag = true;
  }
}

void setSearchReporter(SearchReporter* reporter) { installedReporter = reporter; }

SearchReporter& searchReporter() {
  SearchReporter* reporter = installedReporter;
  return reporter ? *reporter : uciSearchReporter();
}

uint64_t totalNodes() {
  uint64_t sum = 0;
  for (const Worker* worker : pool().workers)
    sum += __atomic_load_n(&worker->board.visitedNodes, __ATOMIC_RELAXED);
  return sum;
}

uint64_t totalTablebaseHits() {
  uint64_t sum = 0;
  for (const Worker* worker : pool().workers) sum += worker->tablebaseHits;
  return sum;
}

}  // namespace tarvolen
