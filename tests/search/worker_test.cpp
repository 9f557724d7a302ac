// The engine's Workers inside the test program: resizing, searches with
// several threads (run this under ThreadSanitizer to check the sharing), the
// stop and ponder-hit handshakes, the reset, two engines side by side, and the
// pieces of the iteration loop that can be checked on their own.
#include "search/engine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "endgame/kpk.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/report.h"
#include "movegen/movegen.h"
#include "engine/search_options.h"
#include "eval/pawns.h"
#include "search/iterate.h"
#include "search/search.h"
#include "search/time.h"
#include "search/tt.h"
#include "tablebase/registry.h"
#include "tablebase/tablebase_fixtures.h"
#include "test_support.h"

namespace tarvolen {
namespace {

void initSearchEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    testing::initTables();
    buildKpk();
    initSearchTables();
    initConnectedBonus();
  });
}

// Collects standard output while a search writes its reports.
class OutputCapture {
 public:
  OutputCapture() : saved_(std::cout.rdbuf(sink_.rdbuf())) {}
  ~OutputCapture() { std::cout.rdbuf(saved_); }
  std::string text() const { return sink_.str(); }

 private:
  std::ostringstream sink_;
  std::streambuf* saved_;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string bestMoveWord(const std::string& output) {
  std::string best;
  for (const std::string& line : linesOf(output))
    if (line.rfind("bestmove ", 0) == 0) best = line.substr(9, line.find(' ', 9) - 9);
  return best;
}

int countLinesStartingWith(const std::string& output, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : linesOf(output)) count += line.rfind(prefix, 0) == 0;
  return count;
}

class WorkerPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initSearchEngine();
    engine = std::make_unique<Engine>();
    initOptions(options, engine.get());
  }
  void TearDown() override { engine.reset(); }

  void setThreads(int count) { assignText(options["Threads"], std::to_string(count)); }
  SharedSearch& shared() { return engine->shared(); }
  std::vector<Worker*>& allWorkers() { return shared().workers; }
  MainWorker& mainWorker() { return shared().mainWorker(); }
  void startSearch(const Board& from, std::shared_ptr<GameRecords> list, const SearchLimits& limits,
                   const SearchSettings& with) {
    engine->search(from, std::move(list), limits, with, reporter);
  }

  void setPosition(const std::string& fen, int variant = CHESS) {
    records = std::make_unique<GameRecords>(1);
    board.setFromFen(fen, false, variant, &records->back());
  }

  // Runs one search to its end and returns what it printed.
  std::string search(const SearchLimits& limits) {
    OutputCapture capture;
    SearchLimits stamped = limits;
    stamped.startTime = currentTimeMs();
    startSearch(board, records, stamped, settings);
    engine->wait();
    return capture.text();
  }

  UciReporter reporter;
  std::unique_ptr<Engine> engine;
  OptionTable options;
  Board board;
  std::shared_ptr<GameRecords> records;
  SearchSettings settings;  // those of a freshly started engine
};

TEST_F(WorkerPoolTest, ThreadsOptionResizesThePool) {
  ASSERT_EQ(allWorkers().size(), 1u);
  EXPECT_NE(dynamic_cast<MainWorker*>(allWorkers()[0]), nullptr);
  setThreads(4);
  ASSERT_EQ(allWorkers().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(allWorkers()[i]->index, i);
  EXPECT_EQ(&mainWorker(), allWorkers()[0]);
  setThreads(2);
  ASSERT_EQ(allWorkers().size(), 2u);
  EXPECT_EQ(allWorkers()[1]->index, 1);
  setThreads(0);  // out of range: ignored
  EXPECT_EQ(allWorkers().size(), 2u);
}

TEST_F(WorkerPoolTest, ShortSearchesWithSeveralThreadsPlayLegalMoves) {
  struct Case {
    int variant;
    const char* fen;
  };
  const Case cases[] = {
      {CHESS, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10"},
      {CRAZYHOUSE, "r1b1kb1r/p1p3pp/2pp4/8/4P3/2NR3P/PPP2P1P/5K1R[BBQNnqnppp] b kq - 39 20"},
      {ATOMIC, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {GIVEAWAY, "rnbqkbnr/p2p1ppp/8/2p1p3/2pP4/2N3P1/PP2PP1P/R1BQKBNR b - d3 0 5"},
  };
  for (int threads : {1, 2, 4}) {
    setThreads(threads);
    for (const Case& c : cases) {
      setPosition(c.fen, c.variant);
      SearchLimits limits;
      limits.depthLimit = 6;
      const std::string output = search(limits);
      EXPECT_EQ(countLinesStartingWith(output, "bestmove "), 1) << output;
      const std::string best = bestMoveWord(output);
      EXPECT_NE(moveFromText(board, best), NO_MOVE) << threads << " threads, " << c.fen << ": "
                                                    << best;
    }
  }
}

TEST_F(WorkerPoolTest, StopEndsAnInfiniteSearchWithOneBestMove) {
  setThreads(2);
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  OutputCapture capture;
  SearchLimits limits;
  limits.infinite = 1;
  limits.startTime = currentTimeMs();
  startSearch(board, records, limits, settings);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(engine->searching());
  engine->stop();
  engine->wait();
  EXPECT_FALSE(engine->searching());
  EXPECT_EQ(countLinesStartingWith(capture.text(), "bestmove "), 1) << capture.text();
}

TEST_F(WorkerPoolTest, PonderSearchIgnoresItsLimitsUntilThePonderHit) {
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  OutputCapture capture;
  SearchLimits limits;
  limits.ponder = 1;
  limits.moveTime = 50;
  limits.startTime = currentTimeMs();
  startSearch(board, records, limits, settings);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(engine->searching()) << "the move time must not end a ponder search";
  engine->ponderHit();
  engine->wait();
  EXPECT_EQ(shared().limits.ponder.load(), 0);
  EXPECT_EQ(countLinesStartingWith(capture.text(), "bestmove "), 1);
}

TEST_F(WorkerPoolTest, SearchStartSharesTheRecordsAndKeepsThemForTheNextSearch) {
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  UndoRecord* const last = &records->back();
  SearchLimits limits;
  limits.depthLimit = 2;
  search(limits);
  ASSERT_NE(records, nullptr) << "the caller keeps its records";
  EXPECT_EQ(records.use_count(), 2) << "and the pool holds them too";
  EXPECT_EQ(board.undoTop, last);
  // A second search without records still starts from the same last record.
  records.reset();
  const std::string output = search(limits);
  EXPECT_NE(moveFromText(board, bestMoveWord(output)), NO_MOVE);
  EXPECT_EQ(mainWorker().board.undoTop, last);
}

TEST_F(WorkerPoolTest, SearchMovesAndMultiPvShapeTheRootLines) {
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  settings.multiPv = 2;
  SearchLimits limits;
  limits.depthLimit = 3;
  limits.searchMoves = {moveFromText(board, "a2a3"), moveFromText(board, "g1f3"),
                        moveFromText(board, "h2h4")};
  const std::string output = search(limits);
  ASSERT_EQ(mainWorker().rootLines.size(), 3u);
  const std::string best = bestMoveWord(output);
  EXPECT_TRUE(best == "a2a3" || best == "g1f3" || best == "h2h4") << best;
  // Each report block at depth 3 has two lines.
  EXPECT_EQ(countLinesStartingWith(output, "info depth 3 "), 2) << output;
}

// The score words of every info line that has a score ("cp 12", "mate -3").
std::vector<std::string> reportedScores(const std::string& output) {
  std::vector<std::string> scores;
  for (const std::string& line : linesOf(output)) {
    const size_t at = line.find(" score ");
    if (line.rfind("info ", 0) != 0 || at == std::string::npos) continue;
    std::istringstream words(line.substr(at + 7));
    std::string kind, count;
    words >> kind >> count;
    scores.push_back(kind + " " + count);
  }
  return scores;
}

TEST_F(WorkerPoolTest, InterruptedMultiPvSearchesReportNoFalseMates) {
  // Stopped at any moment, a line the iteration has not finished shows its
  // previous score: the start position has no mate to report.
  settings.multiPv = 3;
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  for (int moveTime : {5, 13, 21, 29, 37, 45, 53, 61}) {
    SearchLimits limits;
    limits.moveTime = moveTime;
    const std::string output = search(limits);
    for (const std::string& score : reportedScores(output))
      EXPECT_EQ(score.rfind("cp ", 0), 0u) << moveTime << " ms: " << output;
    EXPECT_NE(moveFromText(board, bestMoveWord(output)), NO_MOVE);
  }
}

TEST_F(WorkerPoolTest, TinyLimitsStillSearchDepthOne) {
  // However soon the search is told to stop, depth 1 is finished: the report
  // shows a real score and the best move is a searched one.
  struct Case {
    const char* name;
    uint64_t nodes;
    int moveTime;
    int depth;
  };
  const Case cases[] = {
      {"nodes 1", 1, 0, 0},
      {"movetime -1", 0, -1, 0},
      {"movetime 1", 0, 1, 0},
      {"depth -1", 0, 0, -1},
  };
  settings.multiPv = 2;
  setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  for (const Case& c : cases) {
    SearchLimits limits;
    limits.nodeLimit = c.nodes;
    limits.moveTime = c.moveTime;
    limits.depthLimit = c.depth;
    const std::string output = search(limits);
    EXPECT_GE(countLinesStartingWith(output, "info depth 1 "), 1) << c.name << ": " << output;
    for (const std::string& score : reportedScores(output))
      EXPECT_EQ(score.rfind("cp ", 0), 0u) << c.name << ": " << output;
    EXPECT_GE(mainWorker().completedDepth, 1) << c.name;
    EXPECT_NE(mainWorker().rootLines[0].score, -INFINITE_VALUE) << c.name;
    EXPECT_NE(moveFromText(board, bestMoveWord(output)), NO_MOVE) << c.name;
  }
}

TEST_F(WorkerPoolTest, SmallNodeLimitHoldsWithSeveralThreads) {
  // The other Workers neither carry a node countdown over from the last search
  // nor search on while the MainWorker finishes its first iteration: either
  // let a limit of 500 run to thousands of nodes.
  setThreads(4);
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchLimits longer;
  longer.nodeLimit = 100000;
  search(longer);
  for (int i = 0; i < 60; ++i) {
    SearchLimits limits;
    limits.nodeLimit = 500;
    search(limits);
    EXPECT_LE(shared().totalNodes(), 1500u) << "search " << i;
  }
}

TEST_F(WorkerPoolTest, StopDuringDepthOneWaitsForItsEnd) {
  // A stop that arrives before the first iteration ends is kept and takes
  // effect right after it; an infinite search then still ends.
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  OutputCapture capture;
  SearchLimits limits;
  limits.infinite = 1;
  limits.startTime = currentTimeMs();
  startSearch(board, records, limits, settings);
  engine->stop();
  engine->wait();
  EXPECT_GE(mainWorker().completedDepth, 1);
  EXPECT_EQ(countLinesStartingWith(capture.text(), "bestmove "), 1);
}

TEST_F(WorkerPoolTest, SearchMovesWithoutALegalMoveSearchEverything) {
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchLimits limits;
  limits.depthLimit = 2;
  limits.searchMoves = {NO_MOVE, NO_MOVE};  // "searchmoves zzzz e1e1"
  const std::string output = search(limits);
  EXPECT_EQ(countLinesStartingWith(output, "info string No legal move among the searchmoves"), 1)
      << output;
  EXPECT_EQ(mainWorker().rootLines.size(), 20u);
  EXPECT_NE(moveFromText(board, bestMoveWord(output)), NO_MOVE) << output;
  // A legal searchmove among illegal ones restricts the root as usual.
  limits.searchMoves = {NO_MOVE, moveFromText(board, "b1a3")};
  const std::string restricted = search(limits);
  EXPECT_EQ(restricted.find("info string"), std::string::npos);
  EXPECT_EQ(bestMoveWord(restricted), "b1a3");
}

TEST_F(WorkerPoolTest, GamePositionSurvivesSearchesFromOtherRecords) {
  // The command loop keeps its Board on its records while the pool searches
  // them; a benchmark then hands over its own records. The game's records must
  // stay alive and unchanged (AddressSanitizer sees a use after free here).
  testing::TestGame game("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS,
                         {"e1f1", "e8f8", "f1e1", "f8e8"});
  const Board& gameBoard = game.board();
  const std::string fen = gameBoard.toFen();
  ASSERT_NE(fen.find(" w - - "), std::string::npos) << fen;

  SearchLimits limits;
  limits.depthLimit = 1;
  {
    OutputCapture capture;
    limits.startTime = currentTimeMs();
    startSearch(gameBoard, game.records(), limits, settings);
    engine->wait();
  }
  for (int run = 0; run < 3; ++run) {  // "bench": searches of other positions with their records
    setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    search(limits);
    records.reset();
  }
  EXPECT_EQ(game.records().use_count(), 1) << "the pool let go of the game's records";
  EXPECT_EQ(gameBoard.toFen(), fen);
  EXPECT_EQ(gameBoard.undoTop, &game.records()->back());
  EXPECT_EQ(moveFromText(gameBoard, "e1g1"), NO_MOVE) << "the king has moved: no castling";

  // And the game can still be searched from its records.
  limits.searchMoves = {moveFromText(gameBoard, "e1d1")};
  OutputCapture capture;
  limits.startTime = currentTimeMs();
  startSearch(gameBoard, game.records(), limits, settings);
  engine->wait();
  EXPECT_EQ(bestMoveWord(capture.text()), "e1d1");
}

TEST_F(WorkerPoolTest, RunningSearchKeepsItsRecordsWhileTheGameMovesOn) {
  // The front end's game moves on while the search of its position runs: a
  // move appended to the records the search holds, take-backs, new positions
  // and a flip, each of which moves the game to records of its own
  // (AddressSanitizer and ThreadSanitizer see a record freed or rewritten).
  testing::TestGame game("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS,
                         {"e1f1", "e8f8", "f1e1", "f8e8"});
  const Game searched = game;
  SearchLimits limits;
  limits.infinite = 1;
  limits.startTime = currentTimeMs();
  OutputCapture capture;
  startSearch(game.board(), game.records(), limits, settings);
  game.play("e1d1");
  game.takeBack(3);
  game.setPosition(initialFens[ATOMIC], false, ATOMIC);
  game.playMoves({"e2e4", "e7e5"});
  game.flip();
  engine->stop();
  engine->wait();
  const std::string best = bestMoveWord(capture.text());
  EXPECT_NE(moveFromText(searched.board(), best), NO_MOVE) << capture.text();
}

TEST_F(WorkerPoolTest, TablebaseScoreIsThatOfTheSearchedMoves) {
  // KQvK is won, but after b1b2 the king takes the queen: a search of that
  // move alone must report the draw, and one of a winning move the win.
  if (!testing::tablesAvailable()) GTEST_SKIP() << "shared tables not found under ../shared/tb";
  engine->loadTablebases(testing::tableFolder("regular"), CHESS);
  setPosition("8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1");
  struct Case {
    const char* move;
    const char* score;
  };
  const Case cases[] = {{"b1b2", "cp 0"}, {"b1c2", "cp 0"}, {"b1b5", "cp 12851"}, {"", "cp 12851"}};
  for (const Case& c : cases) {
    SearchLimits limits;
    limits.depthLimit = 5;
    if (*c.move) limits.searchMoves = {moveFromText(board, c.move)};
    const std::string output = search(limits);
    EXPECT_TRUE(shared().tablebases.rootInTablebase) << c.move;
    const std::vector<std::string> scores = reportedScores(output);
    ASSERT_FALSE(scores.empty()) << output;
    for (const std::string& score : scores) EXPECT_EQ(score, c.score) << c.move << ": " << output;
    if (*c.move) EXPECT_EQ(bestMoveWord(output), c.move);
  }
  engine->loadTablebases("<empty>", CHESS);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Limits the address space of this test process to what it uses now plus
// some headroom, until the object goes away.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(size_t headroomMb) {
    getrlimit(RLIMIT_AS, &saved_);
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    rlimit limited = saved_;
    limited.rlim_cur = rlim_t(pages) * size_t(sysconf(_SC_PAGESIZE)) + (headroomMb << 20);
    active_ = pages > 0 && setrlimit(RLIMIT_AS, &limited) == 0;
  }
  ~AddressSpaceLimit() {
    if (active_) setrlimit(RLIMIT_AS, &saved_);
  }
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  bool active_ = false;
};

TEST_F(WorkerPoolTest, ResizesThatCannotGetMemoryKeepThePreviousSetting) {
  if (SANITIZED) GTEST_SKIP() << "sanitizers reserve address space of their own";
  setThreads(2);
  assignText(options["Hash"], "8");
  OutputCapture capture;
  {
    AddressSpaceLimit limit(700);
    ASSERT_TRUE(limit.active());
    assignText(options["Threads"], "512");
    EXPECT_EQ(allWorkers().size(), 2u);
    EXPECT_EQ(options["Threads"].currentText, "2");
    assignText(options["Hash"], "2048");
    EXPECT_EQ(engine->hashTable().clusterCount(), clusterCountFor(8));
    EXPECT_EQ(options["Hash"].currentText, "8");
  }
  const std::string output = capture.text();
  EXPECT_NE(output.find("info string Could not create 512 threads"), std::string::npos) << output;
  EXPECT_NE(output.find("info string Failed to allocate 2048MB for transposition table"),
            std::string::npos)
      << output;
  // The engine goes on with what it kept.
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchLimits limits;
  limits.depthLimit = 4;
  EXPECT_NE(moveFromText(board, bestMoveWord(search(limits))), NO_MOVE);
  assignText(options["Threads"], "3");
  EXPECT_EQ(allWorkers().size(), 3u);
}

TEST_F(WorkerPoolTest, ResetClearsEveryWorkersStatistics) {
  setThreads(2);
  for (Worker* worker : allWorkers()) {
    worker->statistics->history[WHITE][12][28] = 77;
    worker->statistics->pairHistory[3][4][5][6] = -9;
    worker->resetNodeCheck = false;
  }
  mainWorker().previousSearchValue = 55;
  engine->clear();
  for (Worker* worker : allWorkers()) {
    EXPECT_EQ(worker->statistics->history[WHITE][12][28], 0);
    EXPECT_EQ(worker->statistics->pairHistory[3][4][5][6], 0);
    EXPECT_TRUE(worker->resetNodeCheck.load());
  }
  EXPECT_EQ(mainWorker().previousSearchValue, INFINITE_VALUE);
}

TEST_F(WorkerPoolTest, EverySearchCountsItsNodesAfresh) {
  setThreads(2);
  setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  SearchLimits limits;
  limits.depthLimit = 8;
  search(limits);
  const uint64_t deep = engine->nodes();
  EXPECT_EQ(deep, allWorkers()[0]->nodeCount() + allWorkers()[1]->nodeCount());
  limits.depthLimit = 1;
  search(limits);
  // The MainWorker stops after one ply (its helper may run deeper meanwhile):
  // a few dozen moves, none of the deep search's.
  EXPECT_GT(allWorkers()[0]->nodeCount(), 0u);
  EXPECT_LT(allWorkers()[0]->nodeCount(), deep / 10);
  EXPECT_EQ(engine->nodes(), allWorkers()[0]->nodeCount() + allWorkers()[1]->nodeCount());
}

TEST_F(WorkerPoolTest, NodeTimeBudgetCarriesOverBetweenSearches) {
  settings.nodesPerMs = 10;
  setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  SearchLimits limits;
  limits.timeLeft[WHITE] = limits.timeLeft[BLACK] = 10000;
  limits.increment[WHITE] = limits.increment[BLACK] = 100;
  search(limits);
  // 10000 ms x 10 nodes per ms, plus the increment in nodes, minus the nodes used.
  EXPECT_EQ(shared().timeBudget.availableNodes, 100000 + 1000 - int64_t(engine->nodes()));
  EXPECT_GT(engine->nodes(), 0u);
  // A new game starts the node budget again.
  engine->newGame();
  EXPECT_EQ(shared().timeBudget.availableNodes, 0);
}

TEST_F(WorkerPoolTest, UseNnueSearchesWithTheNetworkWhereOnePlays) {
  SearchLimits limits;
  limits.depthLimit = 7;
  for (const Variant variant : {CHESS, ATOMIC}) {
    setPosition(initialFens[variant], variant);
    engine->clear();
    settings.useNetwork = false;
    const std::string handWritten = search(limits);
    const uint64_t handWrittenNodes = engine->nodes();
    settings.useNetwork = true;
    engine->clear();
    const std::string learned = search(limits);
    EXPECT_NE(moveFromText(board, bestMoveWord(learned)), NO_MOVE) << learned;
    const bool networkPlays = engine->networkPlays(variant);
    EXPECT_EQ(mainWorker().caches.network != nullptr, networkPlays) << variantNames[variant];
    // The same search but for the evaluation: other values, another tree.
    if (networkPlays)
      EXPECT_NE(engine->nodes(), handWrittenNodes);
    else
      EXPECT_EQ(engine->nodes(), handWrittenNodes) << handWritten;
    // A limited strength plays with the evaluation its ratings were measured with.
    settings.limitStrength = true;
    search(limits);
    settings.limitStrength = false;
    EXPECT_EQ(mainWorker().caches.network, nullptr) << variantNames[variant];
  }
}

// ------------------------------------------------------------ engines side by side

// Keeps what a search says, for one engine, without the output stream.
class RecordingReporter : public SearchReporter {
 public:
  void iteration(const IterationReport&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++iterations_;
  }
  void noMoves(Value) override {}
  void bestMove(Move best, Move, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    best_ = best;
    ++bestMoves_;
  }
  void message(const std::string&) override {}

  Move best() {
    std::lock_guard<std::mutex> lock(mutex_);
    return best_;
  }
  int bestMoves() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bestMoves_;
  }
  int iterations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return iterations_;
  }

 private:
  std::mutex mutex_;
  Move best_ = NO_MOVE;
  int bestMoves_ = 0;
  int iterations_ = 0;
};

TEST(EnginesSideBySide, SearchAtOnceWithTheirOwnTablesThreadsAndStops) {
  initSearchEngine();
  Engine small(1, 1), large(3, 4);
  EXPECT_EQ(small.threads(), 1);
  EXPECT_EQ(large.threads(), 3);
  EXPECT_EQ(small.hashTable().sizeMegabytes(), 1u);
  EXPECT_EQ(large.hashTable().sizeMegabytes(), 4u);

  auto smallRecords = std::make_shared<GameRecords>(1);
  auto largeRecords = std::make_shared<GameRecords>(1);
  Board smallBoard, largeBoard;
  // A rule set of its own for each: their Workers' Boards must not mix.
  smallBoard.setFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", false,
                        CHESS, &smallRecords->back());
  largeBoard.setFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, ATOMIC,
                        &largeRecords->back());
  RecordingReporter smallReports, largeReports;

  // The large engine searches until stopped while the small one runs two
  // searches of its own to their depth limits: neither stop nor limit crosses.
  SearchLimits infinite;
  infinite.infinite = 1;
  infinite.startTime = currentTimeMs();
  large.search(largeBoard, largeRecords, infinite, SearchSettings(), largeReports);
  SearchLimits depth;
  depth.depthLimit = 7;
  for (int run = 0; run < 2; ++run) {
    depth.startTime = currentTimeMs();
    small.search(smallBoard, smallRecords, depth, SearchSettings(), smallReports);
    small.wait();
  }
  EXPECT_EQ(smallReports.bestMoves(), 2);
  EXPECT_TRUE(LegalMoveList(smallBoard).contains(smallReports.best()));
  EXPECT_TRUE(large.searching()) << "the small engine's searches must not end the large one's";
  EXPECT_EQ(largeReports.bestMoves(), 0);

  small.stop();  // a stop of an idle engine changes nothing for the other
  EXPECT_TRUE(large.searching());
  large.stop();
  large.wait();
  EXPECT_EQ(largeReports.bestMoves(), 1);
  EXPECT_TRUE(LegalMoveList(largeBoard).contains(largeReports.best()));
  EXPECT_GT(largeReports.iterations(), 0);

  // Each engine counts only its own Workers' nodes, and kept its sizes.
  uint64_t largeSum = 0;
  for (Worker* worker : large.shared().workers) largeSum += worker->nodeCount();
  EXPECT_EQ(large.nodes(), largeSum);
  EXPECT_EQ(small.nodes(), small.shared().workers[0]->nodeCount());
  EXPECT_EQ(small.hashTable().sizeMegabytes(), 1u);
  EXPECT_EQ(large.hashTable().sizeMegabytes(), 4u);
  EXPECT_GT(small.hashTable().usagePermille(), 0);
}

TEST(EnginesSideBySide, ClearingOneEngineLeavesTheOthersTable) {
  initSearchEngine();
  Engine first(1, 1), second(1, 1);
  const HashKey key = 0x9D39247E33776D41ULL;
  for (Engine* engine : {&first, &second}) {
    bool found = false;
    HashTable& table = engine->shared().hashTable;
    table.store(table.lookup(key, found), key, 100, EXACT_BOUND, 5, Move(0x0C1C), 50);
  }
  first.clear();
  bool found = true;
  first.shared().hashTable.lookup(key, found);
  EXPECT_FALSE(found);
  second.shared().hashTable.lookup(key, found);
  EXPECT_TRUE(found);
}

// ------------------------------------------------------------ iteration pieces

TEST(DepthSkipping, SecondaryWorkersSpreadOverDepths) {
  // Worker 1 skips odd (d + ply), Worker 2 odd (d + ply + 1), Worker 3 odd (d + ply) / 2.
  for (int depth = 1; depth <= 12; ++depth) {
    for (int ply : {0, 1, 7}) {
      EXPECT_EQ(skipsDepth(1, depth, ply), (depth + ply) % 2 == 1);
      EXPECT_EQ(skipsDepth(2, depth, ply), (depth + ply + 1) % 2 == 1);
      EXPECT_EQ(skipsDepth(3, depth, ply), ((depth + ply) / 2) % 2 == 1);
      // The table repeats every 20 Workers.
      EXPECT_EQ(skipsDepth(21, depth, ply), skipsDepth(1, depth, ply));
      EXPECT_EQ(skipsDepth(20, depth, ply), ((depth + ply + 7) / 4) % 2 == 1);
    }
  }
}

std::vector<RootLine> linesWithScores(std::initializer_list<Value> scores) {
  std::vector<RootLine> lines;
  Move m = makeMove(SQ_A2, SQ_A3);
  for (Value score : scores) {
    lines.emplace_back(m++);
    lines.back().score = score;
  }
  return lines;
}

TEST(StrengthLimiter, WeakMoveFollowsTheGenerator) {
  const std::vector<RootLine> lines = linesWithScores({100, 90, 40, -300});
  // Level 0 (weakness 125), delta 60. From state 6 the three draws give
  // r mod 125 = 54, 49 and 83, so the pushes are 25, 32 and 97 and the third
  // line wins (40 + 97 > 100 + 25 > 90 + 32). From state 1 (draws 85, 0, 48)
  // the best line keeps its place (139 > 121 > 99).
  uint64_t state = 6;
  EXPECT_EQ(pickWeakMove(lines, 3, 0, state), lines[2].line[0]);
  uint64_t fromOne = 1;
  EXPECT_EQ(pickWeakMove(lines, 3, 0, fromOne), lines[0].line[0]);
  EXPECT_EQ(fromOne, 3659449627584515ULL);  // three xorshift steps from 1
  // A tie in pushed scores keeps the earlier line (state 10: 155 twice, line 1 first).
  uint64_t tie = 10;
  EXPECT_EQ(pickWeakMove(lines, 3, 0, tie), lines[1].line[0]);

  // Equal scores get no push at all: the first line stays.
  const std::vector<RootLine> equal = linesWithScores({20, 20, 20, 20});
  for (uint64_t seed : {1ULL, 99ULL, 123456789ULL}) {
    uint64_t s = seed;
    EXPECT_EQ(pickWeakMove(equal, 4, 0, s), equal[0].line[0]);
  }
}

TEST(StrengthLimiter, LowerLevelsPlayWorseMovesMoreOften) {
  const std::vector<RootLine> lines = linesWithScores({100, 60, 20, -20});
  auto bestMoveShare = [&](int level) {
    uint64_t state = 88172645463325252ULL;
    int best = 0;
    for (int i = 0; i < 2000; ++i) best += pickWeakMove(lines, 4, level, state) == lines[0].line[0];
    return best;
  };
  EXPECT_LT(bestMoveShare(0), bestMoveShare(19));
  EXPECT_LT(bestMoveShare(0), 2000);
}

class PonderAndTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initSearchEngine();
    hashTable.setSizeMegabytes(1);
    records = std::make_unique<GameRecords>(1);
    board.setFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, CHESS,
                     &records->back());
  }

  HashKey keyAfter(std::initializer_list<const char*> moves) {
    std::vector<UndoRecord> undo(moves.size());
    std::vector<Move> played;
    size_t i = 0;
    for (const char* text : moves) {
      played.push_back(moveFromText(board, text));
      board.doMove(played.back(), undo[i++], board.givesCheck(played.back()));
    }
    const HashKey key = board.undoTop->positionHash;
    for (auto m = played.rbegin(); m != played.rend(); ++m) board.undoMove(*m);
    return key;
  }

  HashTable hashTable;
  Board board;
  std::shared_ptr<GameRecords> records;
};

TEST_F(PonderAndTrackerTest, PonderMoveComesFromTheHashTable) {
  const Move e4 = moveFromText(board, "e2e4");
  const HashKey after = keyAfter({"e2e4"});
  bool found;
  RootLine line(e4);
  EXPECT_FALSE(recoverPonderMove(line, board, hashTable)) << "nothing stored yet";
  EXPECT_EQ(line.line.size(), 1u);

  // A stored move that is not legal after e2e4 is not taken.
  hashTable.store(hashTable.lookup(after, found), after, 0, EXACT_BOUND, 5,
                  makeMove(SQ_E2, SQ_E4), 0);
  EXPECT_FALSE(recoverPonderMove(line, board, hashTable));

  hashTable.store(hashTable.lookup(after, found), after, 0, EXACT_BOUND, 5,
                  makeMove(SQ_C7, SQ_C5), 0);
  ASSERT_TRUE(recoverPonderMove(line, board, hashTable));
  ASSERT_EQ(line.line.size(), 2u);
  EXPECT_EQ(moveText(line.line[1], false), "c7c5");
  EXPECT_EQ(board.undoTop->positionHash, keyAfter({}));

  RootLine none(NO_MOVE);
  EXPECT_FALSE(recoverPonderMove(none, board, hashTable));
}

TEST_F(PonderAndTrackerTest, TrackerPredictsThePositionTwoPliesOn) {
  QuickMoveTracker tracker;
  const std::vector<Move> line = {moveFromText(board, "e2e4"), makeMove(SQ_E7, SQ_E5),
                                  makeMove(SQ_G1, SQ_F3), makeMove(SQ_B8, SQ_C6)};
  tracker.update(line, board);
  EXPECT_EQ(tracker.expectedKey, keyAfter({"e2e4", "e7e5"}));
  EXPECT_EQ(tracker.line[2], makeMove(SQ_G1, SQ_F3));
  EXPECT_EQ(tracker.stableCount, 0);
  tracker.update(line, board);
  tracker.update(line, board);
  EXPECT_EQ(tracker.stableCount, 2);

  // The same third move after another reply still counts as stable.
  const std::vector<Move> other = {line[0], makeMove(SQ_C7, SQ_C5), line[2]};
  tracker.update(other, board);
  EXPECT_EQ(tracker.stableCount, 3);
  EXPECT_EQ(tracker.expectedKey, keyAfter({"e2e4", "c7c5"}));

  tracker.update({line[0], line[1]}, board);  // too short: forgotten
  EXPECT_EQ(tracker.stableCount, 0);
  EXPECT_EQ(tracker.expectedKey, 0u);
  EXPECT_EQ(tracker.line[2], NO_MOVE);
}

}  // namespace
}  // namespace tarvolen
