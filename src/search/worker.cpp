// Worker threads: creation, the idle/searching handshake; the stop requests
// and totals of the state they share.
#include "search/worker.h"

#include "search/shared_search.h"

namespace tarvolen {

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

Worker::Worker(int poolIndex, SharedSearch& sharedState)
    : shared(sharedState),
      hashTable(sharedState.hashTable),
      index(poolIndex),
      board(),
      statistics(std::make_unique<SearchStatistics>()) {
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

// ------------------------------------------------------------ SharedSearch

void SharedSearch::raiseStop() {
  // The pending request is written before the iteration flag is read, and the
  // MainWorker writes that flag before it reads the request (firstIterationEnded):
  // one side always sees the other, so no stop is lost.
  stopPending = true;
  if (firstIterationDone) stop = true;
}

void SharedSearch::firstIterationEnded() {
  firstIterationDone = true;
  if (stopPending) stop = true;
}

void SharedSearch::stopNowOrAtPonderhit() {
  if (limits.ponder) {
    stopOnPonderhit = true;
    if (!limits.ponder) raiseStop();
  } else {
    raiseStop();
  }
}

uint64_t SharedSearch::totalNodes() const {
  uint64_t sum = 0;
  for (const Worker* worker : workers) sum += worker->nodeCount();
  return sum;
}

uint64_t SharedSearch::totalTablebaseHits() const {
  uint64_t sum = 0;
  for (const Worker* worker : workers) sum += worker->tablebaseHits;
  return sum;
}

}  // namespace tarvolen
