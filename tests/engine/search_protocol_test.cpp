// The search as a GUI sees it: the engine runs behind pipes, and each test
// sends "go" with one kind of limit and reads the "info" and "bestmove" lines
// with time limits, in every rule set.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/types.h"
#include "engine/engine_process.h"

namespace tarvolen {
namespace {

using testing::EngineSession;
using testing::steadyMs;

// Generous bounds: the engine is checked for answering, not for speed.
constexpr int SEARCH_TIMEOUT_MS = 60000;
// An upper bound for replies that come at once: generous, because a loaded
// machine or a sanitizer build can slow the engine's start-up many times over.
constexpr int PROMPT_MS = 20000;

struct SearchResult {
  bool finished = false;
  std::vector<std::string> lines;  // every line up to and including "bestmove"
  std::string bestMove, ponderMove;
  long long elapsedMs = 0;

  std::vector<std::string> infoLines() const {
    std::vector<std::string> result;
    for (const std::string& line : lines)
      if (line.rfind("info depth", 0) == 0) result.push_back(line);
    return result;
  }
};

std::string fieldAfter(const std::string& line, const std::string& key) {
  std::istringstream words(line);
  for (std::string word; words >> word;)
    if (word == key && words >> word) return word;
  return "";
}

// The moves of an "info" line's principal variation.
std::vector<std::string> pvOf(const std::string& line) {
  std::vector<std::string> moves;
  const size_t at = line.find(" pv ");
  if (at == std::string::npos) return moves;
  std::istringstream words(line.substr(at + 4));
  for (std::string move; words >> move;) moves.push_back(move);
  return moves;
}

class Engine {
 public:
  Engine() { EXPECT_TRUE(session.started()); }

  void send(const std::string& line) { session.send(line); }

  void selectVariant(const std::string& name) {
    send("setoption name UCI_Variant value " + name);
    std::vector<std::string> lines;
    ASSERT_TRUE(session.readUntil("info string variant", lines, PROMPT_MS));
  }

  // Waits for "readyok"; the lines before it are returned.
  std::vector<std::string> sync(int timeoutMs = PROMPT_MS) {
    send("isready");
    std::vector<std::string> lines;
    EXPECT_TRUE(session.readUntil("readyok", lines, timeoutMs));
    if (!lines.empty()) lines.pop_back();
    return lines;
  }

  // The legal moves of the current position, from the engine's own "perft 1".
  std::vector<std::string> legalMoves() {
    send("perft 1");
    std::vector<std::string> moves;
    for (const std::string& line : sync(SEARCH_TIMEOUT_MS)) {
      const size_t at = line.find(": 1");
      if (at != std::string::npos && at + 3 == line.size()) moves.push_back(line.substr(0, at));
    }
    return moves;
  }

  SearchResult waitForBestMove(long long sentAt, int timeoutMs = SEARCH_TIMEOUT_MS) {
    SearchResult result;
    result.finished = session.readUntil("bestmove", result.lines, timeoutMs);
    result.elapsedMs = steadyMs() - sentAt;
    if (result.finished) {
      result.bestMove = fieldAfter(result.lines.back(), "bestmove");
      result.ponderMove = fieldAfter(result.lines.back(), "ponder");
    }
    return result;
  }

  SearchResult go(const std::string& command, int timeoutMs = SEARCH_TIMEOUT_MS) {
    const long long sentAt = steadyMs();
    send(command);
    return waitForBestMove(sentAt, timeoutMs);
  }

  // True when no line starting with the prefix arrives within the time.
  bool silentFor(const std::string& prefix, int ms) {
    const long long deadline = steadyMs() + ms;
    std::string line;
    while (session.readLine(line, int(std::max(0LL, deadline - steadyMs()))))
      if (line.rfind(prefix, 0) == 0) return false;
    return true;
  }

  EngineSession session;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// ------------------------------------------------------------ every rule set

class SearchInEveryRuleSet : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    engine.selectVariant(variantNames[GetParam()]);
    engine.send("position startpos");
    legal = engine.legalMoves();
    ASSERT_FALSE(legal.empty());
  }

  Engine engine;
  std::vector<std::string> legal;
};

TEST_P(SearchInEveryRuleSet, FixedDepthEndsWithALegalMoveAndPonderReply) {
  SearchResult result = engine.go("go depth 8");
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(contains(legal, result.bestMove)) << result.bestMove;
  ASSERT_FALSE(result.infoLines().empty());
  EXPECT_EQ(fieldAfter(result.infoLines().back(), "depth"), "8");
  EXPECT_EQ(pvOf(result.infoLines().back()).front(), result.bestMove);
  if (!result.ponderMove.empty()) {
    engine.send("position startpos moves " + result.bestMove);
    EXPECT_TRUE(contains(engine.legalMoves(), result.ponderMove)) << result.ponderMove;
  }
}

TEST_P(SearchInEveryRuleSet, MoveTimeIsKept) {
  SearchResult result = engine.go("go movetime 300");
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(contains(legal, result.bestMove));
  EXPECT_GE(result.elapsedMs, 290);  // both clocks count whole milliseconds
  EXPECT_LE(result.elapsedMs, 300 + 700);
}

TEST_P(SearchInEveryRuleSet, InfiniteSearchAnswersReadyAndStopsOnlyOnStop) {
  const long long sentAt = steadyMs();
  engine.send("go infinite");
  EXPECT_TRUE(engine.silentFor("bestmove", 400));
  const long long askedAt = steadyMs();
  std::vector<std::string> beforeReady = engine.sync();
  EXPECT_LE(steadyMs() - askedAt, 500) << "isready must not wait for the search";
  for (const std::string& line : beforeReady) EXPECT_NE(line.rfind("bestmove", 0), 0u);

  engine.send("stop");
  SearchResult result = engine.waitForBestMove(sentAt, PROMPT_MS);
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(contains(legal, result.bestMove));
  // Exactly one bestmove.
  for (const std::string& line : engine.sync()) EXPECT_NE(line.rfind("bestmove", 0), 0u);
}

TEST_P(SearchInEveryRuleSet, PonderHitTurnsPonderingIntoANormalSearch) {
  engine.send("setoption name Ponder value true");
  const long long sentAt = steadyMs();
  engine.send("go ponder wtime 3000 btime 3000");
  EXPECT_TRUE(engine.silentFor("bestmove", 500)) << "a ponder search waits for the ponder hit";
  engine.send("ponderhit");
  // The time spent pondering counts: after the hit the search ends within its maximum.
  SearchResult result = engine.waitForBestMove(sentAt, 3000 + 1000);
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(contains(legal, result.bestMove));
}

TEST_P(SearchInEveryRuleSet, ClockWithOneMoveToGoSpendsTheMaximum) {
  // 1000 ms for one move: 1000 - 3 x 30 overhead + 20 minimum = 930 ms, and
  // right after a new game no iteration stops before that.
  engine.send("ucinewgame");
  SearchResult result = engine.go("go wtime 1000 btime 1000 winc 0 binc 0 movestogo 1");
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(contains(legal, result.bestMove));
  EXPECT_GE(result.elapsedMs, 900);
  EXPECT_LE(result.elapsedMs, 930 + 500);
}

TEST_P(SearchInEveryRuleSet, NodeLimitStopsCloseToIt) {
  SearchResult result = engine.go("go nodes 20000");
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(contains(legal, result.bestMove));
  ASSERT_FALSE(result.infoLines().empty());
  const long long nodes = std::stoll(fieldAfter(result.infoLines().back(), "nodes"));
  EXPECT_GE(nodes, 20000);
  EXPECT_LE(nodes, 20000 + 10000);
}

TEST_P(SearchInEveryRuleSet, SearchMovesRestrictTheRoot) {
  const std::string first = legal.front(), last = legal.back();
  SearchResult result = engine.go("go depth 5 searchmoves " + first + " " + last);
  ASSERT_TRUE(result.finished);
  EXPECT_TRUE(result.bestMove == first || result.bestMove == last) << result.bestMove;
  for (const std::string& info : result.infoLines()) {
    const std::string root = pvOf(info).front();
    EXPECT_TRUE(root == first || root == last) << info;
  }
}

TEST_P(SearchInEveryRuleSet, ThreeLinesWithMultiPv) {
  engine.send("setoption name MultiPV value 3");
  SearchResult result = engine.go("go depth 5");
  ASSERT_TRUE(result.finished);
  std::vector<std::string> lastDepth;
  for (const std::string& info : result.infoLines())
    if (fieldAfter(info, "depth") == "5") lastDepth.push_back(info);
  const size_t expected = std::min<size_t>(3, legal.size());
  ASSERT_GE(lastDepth.size(), expected);
  lastDepth.erase(lastDepth.begin(), lastDepth.end() - expected);
  std::vector<std::string> roots;
  for (size_t i = 0; i < expected; ++i) {
    EXPECT_EQ(fieldAfter(lastDepth[i], "multipv"), std::to_string(i + 1));
    roots.push_back(pvOf(lastDepth[i]).front());
    EXPECT_TRUE(contains(legal, roots.back()));
  }
  std::sort(roots.begin(), roots.end());
  EXPECT_EQ(std::unique(roots.begin(), roots.end()), roots.end()) << "lines must differ";
  EXPECT_EQ(pvOf(lastDepth.front()).front(), result.bestMove);
}

std::string ruleSetName(const ::testing::TestParamInfo<int>& info) {
  return variantNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(AllRuleSets, SearchInEveryRuleSet, ::testing::Range(0, VARIANT_COUNT),
                         ruleSetName);

// ------------------------------------------------------------ single cases

TEST(SearchProtocol, RootsWithoutMovesReportTheirValue) {
  struct Case {
    const char* variant;
    const char* fen;
    const char* score;
  };
  const Case cases[] = {
      {"chess", "7k/6Q1/5K2/8/8/8/8/8 b - - 0 1", "mate 0"},  // checkmated
      {"chess", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0"},    // stalemated
      // A won game is a mate given: a positive count, never the "mate 0" of a loss.
      {"losers", "7k/6Q1/5K2/8/8/8/8/8 b - - 0 1", "mate 1"},  // being mated wins
      {"giveaway", "8/8/8/8/8/p7/P7/7K b - - 0 1", "mate 1"},  // no move wins
  };
  Engine engine;
  for (const Case& c : cases) {
    engine.selectVariant(c.variant);
    engine.send(std::string("position fen ") + c.fen);
    SearchResult result = engine.go("go depth 5", PROMPT_MS);
    ASSERT_TRUE(result.finished) << c.fen;
    ASSERT_EQ(result.lines.size(), 2u) << c.fen;
    EXPECT_EQ(result.lines[0], std::string("info depth 0 score ") + c.score) << c.fen;
    EXPECT_EQ(result.lines[1], "bestmove (none)");
  }
  // An infinite search of such a root still waits for "stop".
  engine.selectVariant("chess");
  engine.send("position fen 7k/6Q1/5K2/8/8/8/8/8 b - - 0 1");
  const long long sentAt = steadyMs();
  engine.send("go infinite");
  EXPECT_TRUE(engine.silentFor("bestmove", 300));
  engine.send("stop");
  EXPECT_EQ(engine.waitForBestMove(sentAt, PROMPT_MS).lines.back(), "bestmove (none)");
}

TEST(SearchProtocol, MateLimitStopsAtTheMate) {
  Engine engine;
  // 1. Kf7 Kh7 2. Qh1 mate, among others; no mate in one exists.
  engine.send("position fen 7k/8/5K2/8/8/8/8/Q7 w - - 0 1");
  SearchResult result = engine.go("go mate 2");
  ASSERT_TRUE(result.finished);
  ASSERT_FALSE(result.infoLines().empty());
  EXPECT_EQ(result.infoLines().back().find(" score mate 2 ") != std::string::npos, true)
      << result.infoLines().back();
}

// "go mate N" ends with a mate in at most N moves, or after depth 2N without
// one, and always answers a move.
TEST(SearchProtocol, MateSearchEndsWithOrWithoutAMate) {
  struct Case {
    const char* fen;  // empty: the start position
    const char* go;
    const char* lastDepth;  // of the last info line; empty: any
    const char* score;      // in the last info line; empty: any
  };
  const char* const mateInTwo = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";  // 1. Ra6
  const Case cases[] = {
      {"", "go mate 1", "2", ""},
      {"", "go mate 2", "4", ""},
      {"", "go mate 3", "6", ""},
      {mateInTwo, "go mate 1", "2", ""},
      {mateInTwo, "go mate 2", "", " score mate 2 "},
      {mateInTwo, "go mate 40", "", " score mate 2 "},
      // The side to move is mated in two: no mate of its own, depth 2N.
      {"k7/pp6/1P6/R7/8/8/8/2K5 b - - 0 1", "go mate 2", "4", ""},
      // A huge N neither overflows nor waits for 2N plies once the mate is found.
      {mateInTwo, "go mate 2147483647", "", " score mate 2 "},
      // Mates that a pruned search of depth 2N misses (it needs depth 10 and 7).
      {"R2bk1nr/8/4P2p/5pp1/1P6/7P/4K2P/3R4 w k - 0 30", "go mate 2", "", " score mate 2 "},
      {"1n2k3/2p5/p3p3/4P3/5KPP/r4N2/5q2/1n5R b - - 3 28", "go mate 3", "", " score mate 3 "},
  };
  for (const Case& c : cases) {
    Engine engine;
    engine.send(*c.fen ? std::string("position fen ") + c.fen : "position startpos");
    const std::vector<std::string> legal = engine.legalMoves();
    SearchResult result = engine.go(c.go);
    ASSERT_TRUE(result.finished) << c.fen << " " << c.go;
    EXPECT_TRUE(contains(legal, result.bestMove)) << c.go << " " << result.bestMove;
    ASSERT_FALSE(result.infoLines().empty());
    const std::string last = result.infoLines().back();
    if (*c.lastDepth) EXPECT_EQ(fieldAfter(last, "depth"), c.lastDepth) << c.go << "\n" << last;
    if (*c.score) EXPECT_NE(last.find(c.score), std::string::npos) << c.go << "\n" << last;
  }
}

// A number after a "go" keyword that cannot be read, or is not positive, gets
// one line; that limit is left out, the rest of the line is still read, and
// the search answers a move.
TEST(SearchProtocol, UnreadableGoNumbersAreNamedAndLeftOut) {
  struct Case {
    const char* go;
    const char* line;       // the one info string line
    const char* lastDepth;  // of the last info line; empty: any
  };
  const Case cases[] = {
      {"go mate -1", "info string go: mate -1 is not positive; mate ignored", ""},
      {"go mate 0", "info string go: mate 0 is not positive; mate ignored", ""},
      {"go nodes -5", "info string go: nodes -5 is not positive; nodes ignored", ""},
      {"go depth abc", "info string go: depth abc is not a number; depth ignored", ""},
      {"go depth 3x", "info string go: depth 3x is not a number; depth ignored", ""},
      {"go depth", "info string go: depth needs a number; depth ignored", ""},
      {"go depth 99999999999", "info string go: depth 99999999999 is above 2147483647; depth ignored",
       ""},
      {"go movetime -20", "info string go: movetime -20 is not positive; movetime ignored", ""},
      {"go movestogo -1 depth 3", "info string go: movestogo -1 is not 0 or more; movestogo ignored",
       "3"},
      // The keyword after a missing number is read as a keyword.
      {"go depth nodes 5000 mate -3 depth 4",
       "info string go: depth needs a number; depth ignored", "4"},
      {"go wtime -50 btime 1000", "info string go: wtime -50 is below 0, read as 0", ""},
  };
  for (const Case& c : cases) {
    Engine engine;
    engine.send("position startpos");
    engine.sync();
    SearchResult result = engine.go(c.go, PROMPT_MS);
    ASSERT_TRUE(result.finished) << c.go;
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.front(), c.line) << c.go;
    if (*c.lastDepth && !result.infoLines().empty())
      EXPECT_EQ(fieldAfter(result.infoLines().back(), "depth"), c.lastDepth) << c.go;
    EXPECT_FALSE(result.bestMove.empty()) << c.go;
  }
}

// The part of an info line a user reads: everything but the depths and totals.
std::string linePart(const std::string& line) {
  const std::string score = line.substr(line.find(" multipv "));
  std::string kept = score.substr(0, score.find(" nodes "));
  return kept + score.substr(score.find(" pv "));
}

// Once a mate is found, a limited search stops deepening at once, and an
// infinite one goes on without repeating the line: at most the last report,
// written when the search ends, repeats it with the final depth.
TEST(SearchProtocol, FoundMateIsNotRepeatedDepthAfterDepth) {
  for (const char* go : {"go depth 60", "go movetime 20000", "go nodes 50000000",
                         "go wtime 100000 btime 100000", "go infinite"}) {
    Engine engine;
    // The reports are under test, not the evaluation: the hand-written one
    // sees this mate by depth 3 (the network, by the plies it reduces, later).
    engine.send("setoption name Use NNUE value false");
    engine.send("position fen kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1");
    const long long sentAt = steadyMs();
    engine.send(go);
    if (std::string(go) == "go infinite") {
      EXPECT_TRUE(engine.silentFor("bestmove", 500));
      engine.send("stop");
    }
    SearchResult result = engine.waitForBestMove(sentAt, PROMPT_MS);
    ASSERT_TRUE(result.finished) << go;
    EXPECT_EQ(result.bestMove, "a1a6") << go;
    const std::vector<std::string> info = result.infoLines();
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.back().find(" score mate 2 "), std::string::npos) << info.back();
    for (size_t i = 1; i + 1 < info.size(); ++i)
      EXPECT_NE(linePart(info[i]), linePart(info[i - 1])) << go << "\n" << info[i];
    EXPECT_LE(info.size(), 5u) << go;
    if (std::string(go) != "go infinite") EXPECT_LE(std::stoi(fieldAfter(info.back(), "depth")), 4) << go;
  }
}

TEST(SearchProtocol, PonderHitAfterTheStopDecisionEndsAtOnce) {
  // One legal move (Kxb2): the first iteration decides to stop, and a ponder
  // search then only waits for the hit.
  Engine engine;
  engine.send("setoption name Ponder value true");
  engine.send("position fen k7/8/8/8/8/8/1r6/K7 w - - 0 1");
  const long long sentAt = steadyMs();
  engine.send("go ponder wtime 60000 btime 60000");
  EXPECT_TRUE(engine.silentFor("bestmove", 300));
  const long long hitAt = steadyMs();
  engine.send("ponderhit");
  SearchResult result = engine.waitForBestMove(sentAt, PROMPT_MS);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.bestMove, "a1b2");
  EXPECT_LE(steadyMs() - hitAt, 1000);
}

TEST(SearchProtocol, ClockOfTheSideToMoveSetsTheBudget) {
  Engine engine;
  // Black to move with 2000 ms and one move to go: 2000 - 90 + 20 = 1930 ms,
  // whatever White has left.
  engine.send("ucinewgame");
  engine.send("position startpos moves e2e4");
  SearchResult result = engine.go("go wtime 100 btime 2000 movestogo 1");
  ASSERT_TRUE(result.finished);
  EXPECT_GE(result.elapsedMs, 1900);
  EXPECT_LE(result.elapsedMs, 1930 + 500);

  // 60 s without moves to go: optimum 1277 ms and maximum 7909 ms. After a
  // new game an iteration ends the search only past 1277 x 715 / 628 = 1453 ms.
  engine.send("ucinewgame");
  engine.send("position startpos");
  result = engine.go("go wtime 60000 btime 60000");
  ASSERT_TRUE(result.finished);
  EXPECT_GE(result.elapsedMs, 1450);
  EXPECT_LE(result.elapsedMs, 7909 + 500);
}

TEST(SearchProtocol, SecondGoWaitsForTheFirst) {
  Engine engine;
  engine.send("position startpos");
  const long long sentAt = steadyMs();
  engine.send("go depth 7");
  engine.send("go depth 7");
  SearchResult first = engine.waitForBestMove(sentAt);
  SearchResult second = engine.waitForBestMove(sentAt);
  ASSERT_TRUE(first.finished);
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(fieldAfter(second.infoLines().back(), "depth"), "7");
}

TEST(SearchProtocol, CommandsThatChangeTablesWaitForTheSearch) {
  Engine engine;
  engine.send("position startpos");
  const long long sentAt = steadyMs();
  engine.send("go movetime 400");
  engine.send("position startpos moves e2e4");
  engine.send("setoption name Hash value 32");
  engine.send("d");
  SearchResult result = engine.waitForBestMove(sentAt);
  ASSERT_TRUE(result.finished);
  // The board display comes only after the bestmove: the commands waited.
  for (const std::string& line : result.lines) EXPECT_EQ(line.rfind("Fen: ", 0), std::string::npos);
  std::vector<std::string> lines;
  ASSERT_TRUE(engine.session.readUntil("Fen: ", lines, PROMPT_MS));
  EXPECT_EQ(lines.back(), "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
}

// A search that only "stop" or "ponderhit" would end must not make a waiting
// command wait forever: the command stops it first.
TEST(SearchProtocol, WaitingCommandsStopAnOpenEndedSearch) {
  for (const char* search : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
    for (const char* command : {"position startpos moves e2e4", "ucinewgame",
                                "setoption name Hash value 8", "go depth 1"}) {
      Engine engine;
      engine.send("position startpos");
      const long long sentAt = steadyMs();
      engine.send(search);
      EXPECT_TRUE(engine.silentFor("bestmove", 100)) << search;
      engine.send(command);
      EXPECT_TRUE(engine.waitForBestMove(sentAt, PROMPT_MS).finished) << search << " / " << command;
      engine.sync();
      engine.send("quit");
      EXPECT_EQ(engine.session.finish(PROMPT_MS), 0);
    }
  }
}

TEST(SearchProtocol, QuitDuringASearchEndsTheProgram) {
  Engine engine;
  engine.send("position startpos");
  const long long sentAt = steadyMs();
  engine.send("go infinite");
  EXPECT_TRUE(engine.silentFor("bestmove", 200));
  engine.send("quit");
  EXPECT_TRUE(engine.waitForBestMove(sentAt, PROMPT_MS).finished);
  EXPECT_EQ(engine.session.finish(PROMPT_MS), 0);
}

TEST(SearchProtocol, SeveralThreadsPlayLegalMoves) {
  Engine engine;
  for (int threads : {2, 4}) {
    engine.send("setoption name Threads value " + std::to_string(threads));
    engine.send("position startpos moves e2e4 c7c5");
    std::vector<std::string> legal = engine.legalMoves();
    SearchResult result = engine.go("go movetime 300");
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(contains(legal, result.bestMove)) << threads << " threads: " << result.bestMove;
    result = engine.go("go depth 8");
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(contains(legal, result.bestMove)) << threads << " threads: " << result.bestMove;
  }
}

TEST(SearchProtocol, InfoLineFields) {
  Engine engine;
  engine.send("position startpos");
  SearchResult result = engine.go("go depth 6");
  ASSERT_TRUE(result.finished);
  const std::regex shape(
      "info depth [0-9]+ seldepth [0-9]+ multipv 1 score (cp -?[0-9]+|mate -?[0-9]+)"
      "( lowerbound| upperbound)? nodes [0-9]+ nps [0-9]+( hashfull [0-9]+)? tbhits 0"
      " time [0-9]+ pv( [a-h][1-8][a-h][1-8][nbrqk]?)+");
  for (const std::string& info : result.infoLines()) EXPECT_TRUE(std::regex_match(info, shape)) << info;
  EXPECT_EQ(result.infoLines().size(), 6u);
}

}  // namespace
}  // namespace tarvolen
