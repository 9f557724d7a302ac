// Search threads. Each Worker is one thread with its own copy of the root
// position, its own move-ordering statistics, evaluation caches and endgame
// rules; the Workers of one engine share only its SharedSearch (the hash table,
// the search limits and the stop flags). Worker 0 is the MainWorker: the
// engine wakes it, it wakes the others, decides when to stop and reports the
// result.
//
// A Worker is searching exactly while searchingFlag is true; its mutex guards
// only that handshake. Everything else a Worker owns is touched by its own
// thread while it searches, and by the MainWorker only after waitUntilIdle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/types.h"
#include "eval/eval_caches.h"
#include "position/board.h"
#include "search/pns.h"

namespace tarvolen {

struct SharedSearch;
class HashTable;

// ------------------------------------------------------------ statistics

using PairHistoryRow = int32_t[16][64];

struct SearchStatistics {
  int32_t history[2][65][64];        // [colour][origin or 64 for drops][destination]
  Move counterMoves[16][64];         // [piece][square] of the move refuted
  int32_t pairHistory[16][64][16][64];  // rows per (piece, destination) of an earlier move
  void clear();
};

// ------------------------------------------------------------ search frames

struct SearchFrame {
  Move* pvLine;
  PairHistoryRow* pairRow;
  int ply;
  Move move;
  Move excluded;
  Move killer1, killer2;
  Value staticEvaluation;
  int historyScore;
  int movesTried;
};

constexpr int FRAME_COUNT = PLY_LIMIT + 7;
constexpr int ROOT_FRAME = 4;

struct RootLine {
  explicit RootLine(Move m) : line{m} {}
  Value score = -INFINITE_VALUE;
  Value previousScore = -INFINITE_VALUE;
  std::vector<Move> line;
};

// ------------------------------------------------------------ limits

struct SearchLimits {
  std::vector<Move> searchMoves;
  // 64-bit, so that huge clocks and their node-time equivalents cannot overflow.
  int64_t timeLeft[2] = {0, 0};
  int64_t increment[2] = {0, 0};
  int nodesPerMs = 0;
  int movesToGo = 0;
  int depthLimit = 0;
  int moveTime = 0;
  int mateLimit = 0;
  int infinite = 0;
  std::atomic<int> ponder{0};  // cleared by the command loop on a ponder hit
  uint64_t nodeLimit = 0;
  int64_t startTime = 0;

  SearchLimits() = default;
  SearchLimits(const SearchLimits& other) { *this = other; }
  SearchLimits& operator=(const SearchLimits& other);
};

// ------------------------------------------------------------ workers

class Worker {
 public:
  Worker(int poolIndex, SharedSearch& sharedState);
  virtual ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // The search entry: iterateDepths for secondary Workers, finishSearch for the MainWorker.
  virtual void searchEntry();

  void wakeToSearch(bool resume);
  void waitUntilIdle();

  std::thread thread;
  std::mutex mutex;
  std::condition_variable sleepCondition;
  bool exitFlag = false;
  bool searchingFlag = false;

  // The moves this Worker's search has made since the search began. Other
  // threads read it for the totals while it searches: relaxed loads and
  // stores keep that lag free of undefined behaviour and cost nothing.
  std::atomic<uint64_t> nodes{0};
  void countNode() {
    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  uint64_t nodeCount() const { return nodes.load(std::memory_order_relaxed); }

  // What this Worker shares with the others of its engine, and the hash table in it.
  SharedSearch& shared;
  HashTable& hashTable;
  EvalCaches caches;
  int index;
  int pvIndex = 0;
  int highestPly = 0;
  int nodeCheckCounter = 0;
  std::atomic<uint64_t> tablebaseHits{0};
  Board board;
  std::vector<RootLine> rootLines;
  std::atomic<int> rootDepth{0};
  int completedDepth = 0;
  // A mate search ("go mate N") of this search: nothing is pruned or reduced.
  // Set from the limits when the search starts.
  bool provingMate = false;
  std::atomic<bool> resetNodeCheck{false};
  std::unique_ptr<SearchStatistics> statistics;

 private:
  void waitForWork();
};

class MainWorker : public Worker {
 public:
  explicit MainWorker(SharedSearch& sharedState) : Worker(0, sharedState) {}
  void searchEntry() override;  // finishSearch

  bool quickMoveTaken = false;
  bool failedLowFlag = false;
  double bestMoveChangeCount = 0;
  Value previousSearchValue = INFINITE_VALUE;
  // The proof search of the root helper, made on its first use, and what it
  // did in this search.
  std::unique_ptr<ProofNumberSearch> proofSearch;
  RootProofs rootProofs;
};

}  // namespace tarvolen
