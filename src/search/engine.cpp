// The engine's calls: the Workers' creation and resizing, the hash table's
// size, the start of a search and the stop and ponder-hit requests.
#include "search/engine.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "movegen/movegen.h"
#include "search/strength.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVOLEN_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVOLEN_UNDER_SANITIZER 1
#endif
#endif
#ifndef TARVOLEN_UNDER_SANITIZER
#define TARVOLEN_UNDER_SANITIZER 0
#endif

namespace tarvolen {

namespace {

class SilentReporter : public SearchReporter {
 public:
  void iteration(const IterationReport&) override {}
  void noMoves(Value) override {}
  void bestMove(Move, Move, bool) override {}
  void message(const std::string&) override {}
};

}  // namespace

SearchReporter& silentReporter() {
  static SilentReporter silent;
  return silent;
}

Engine::Engine(int threads, int hashMegabytes)
    : shared_(table_, tablebases_) {
  shared_.reporter = &silentReporter();
  table_.setSizeMegabytes(hashMegabytes);
  if (!setThreads(threads) && shared_.workers.empty()) {
    std::fprintf(stderr, "Failed to create the search threads.\n");
    std::exit(1);
  }
}

Engine::~Engine() {
  stopOpenEnded();
  wait();
  shrinkWorkersTo(0);
  shared_.gameRecords.reset();
}

void Engine::shrinkWorkersTo(size_t count) {
  std::vector<Worker*>& workers = shared_.workers;
  if (workers.size() <= count)
    return;
  while (workers.size() > count) {
    delete workers.back();
    workers.pop_back();
  }
  // The allocator keeps freed blocks of the heap resident; hand them back.
  // Under a sanitizer the allocator is the sanitizer's, and glibc's trim
  // would walk arenas it never set up.
#if !TARVOLEN_UNDER_SANITIZER
  malloc_trim(0);
#endif
}

bool Engine::setThreads(int count) {
  wait();
  const size_t wanted = size_t(std::max(1, count));
  std::lock_guard<std::mutex> guard(workerListLock_);
  std::vector<Worker*>& workers = shared_.workers;
  const size_t before = workers.size();
  try {
    while (workers.size() < wanted)
      workers.push_back(workers.empty() ? new MainWorker(shared_)
                                        : new Worker(int(workers.size()), shared_));
  } catch (const std::exception&) {
    // Out of memory or of threads: back to the Workers as they were.
    shrinkWorkersTo(before);
    return false;
  }
  shrinkWorkersTo(wanted);
  return true;
}

int Engine::threads() const {
  std::lock_guard<std::mutex> guard(workerListLock_);
  return int(shared_.workers.size());
}

std::string Engine::loadTablebases(const std::string& paths, Variant variant) {
  wait();
  return tablebases_.load(paths, variant);
}

std::string Engine::loadNetwork(const std::string& fileName) {
  wait();
  if (fileName.empty() || fileName == "<built-in>") {
    loadedNetwork_.reset();
    loadedRuleSet_ = -1;
  } else {
    auto network = std::make_unique<nnue::Network>();
    const std::string refusal = network->loadFile(fileName);
    if (!refusal.empty()) return refusal;
    const int ruleSet = nnue::trainedRuleSet(*network);
    if (ruleSet < 0)
      return "its data (rule_set=" + network->headerValue("rule_set") + ") names no rule set this program plays";
    loadedNetwork_ = std::move(network);
    loadedRuleSet_ = ruleSet;
  }
  // Accumulators of the old weights must not pass for the new ones.
  for (Worker* worker : shared_.workers) worker->caches.accumulators.clear();
  return "";
}

bool Engine::resizeHash(int megabytes) {
  wait();
  return table_.setSizeMegabytes(megabytes);
}

void Engine::clear() {
  wait();
  table_.clearAll();
  for (Worker* worker : shared_.workers) {
    std::memset(static_cast<void*>(worker->statistics.get()), 0, sizeof(SearchStatistics));
    worker->resetNodeCheck = true;
  }
  if (!shared_.workers.empty()) shared_.mainWorker().previousSearchValue = INFINITE_VALUE;
}

void Engine::newGame() {
  clear();
  shared_.timeBudget.availableNodes = 0;
}

void Engine::wait() const {
  if (!shared_.workers.empty()) shared_.mainWorker().waitUntilIdle();
}

bool Engine::searching() const {
  if (shared_.workers.empty()) return false;
  MainWorker& main = shared_.mainWorker();
  std::lock_guard<std::mutex> lock(main.mutex);
  return main.searchingFlag;
}

void Engine::stopOpenEnded() {
  if (searching() && (shared_.limits.infinite || shared_.limits.ponder)) stop();
}

void Engine::search(const Board& board, std::shared_ptr<GameRecords> gameRecords,
                    const SearchLimits& limits, const SearchSettings& settings,
                    SearchReporter& reporter) {
  SharedSearch& s = shared_;
  MainWorker& main = s.mainWorker();
  main.waitUntilIdle();

  s.stop = false;
  s.stopOnPonderhit = false;
  s.stopPending = false;
  s.limits = limits;
  s.settings = settings;
  s.reporter = &reporter;
  applyStrengthLimit(s.limits, s.settings);
  // A countdown left from the last search would let a small node limit run
  // on for thousands of nodes before its first test.
  for (Worker* worker : s.workers) worker->resetNodeCheck = true;

  const LegalMoveList legalMoves(board);
  std::vector<RootLine> rootLines;
  for (const ScoredMove& scored : legalMoves) {
    const std::vector<Move>& wanted = limits.searchMoves;
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), scored.move) != wanted.end())
      rootLines.emplace_back(scored.move);
  }
  if (rootLines.empty() && legalMoves.size() > 0) {
    reporter.message("No legal move among the searchmoves; searching all moves");
    s.limits.searchMoves.clear();
    for (const ScoredMove& scored : legalMoves) rootLines.emplace_back(scored.move);
  }
  // The tables may keep only the moves that hold the root's outcome.
  if (!rootLines.empty()) s.tablebases = filterRootLines(tablebases_, board, rootLines, settings.tablebases);
  s.firstIterationDone = rootLines.empty();

  // The engine shares the records with the caller, which may keep its Board on
  // them: a later search from other records (a benchmark) must not free them.
  if (gameRecords && !gameRecords->empty()) s.gameRecords = std::move(gameRecords);

  // Every Worker's Board starts from the game's last record; setting a Board up
  // refills that record and cuts its link to the earlier ones, so it is put
  // back afterwards and the repetition test sees the whole game.
  UndoRecord* const lastRecord = board.undoTop;
  const UndoRecord savedRecord = *lastRecord;
  const std::string fen = board.toFen();
  const nnue::Network* network = s.settings.useNetwork ? this->network(board.subVariant()) : nullptr;
  for (Worker* worker : s.workers) {
    worker->caches.network = network;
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

void Engine::stop() {
  std::lock_guard<std::mutex> guard(workerListLock_);
  shared_.raiseStop();
  if (!shared_.workers.empty()) shared_.mainWorker().wakeToSearch(true);
}

void Engine::ponderHit() {
  std::lock_guard<std::mutex> guard(workerListLock_);
  // The ponder flag is cleared before the stop-on-ponderhit flag is read, and
  // the search sets that flag before it reads the ponder flag again
  // (stopNowOrAtPonderhit): one of the two sides always sees the other's write.
  shared_.limits.ponder = 0;
  if (shared_.stopOnPonderhit) shared_.raiseStop();
  if (!shared_.workers.empty()) shared_.mainWorker().wakeToSearch(true);
}

}  // namespace tarvolen
