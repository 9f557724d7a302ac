// The "bench" and "perft" commands as a user types them: every word bench
// cannot use is refused with one line, no run and no summary, and leaves the
// options as they were; each rule set's count is named; the lines of both
// output streams keep their order when they go to one place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/engine_process.h"

namespace tarvolen::testing {
namespace {

// The engine's standard output and standard error written into one file, as
// a terminal shows them.
std::string mergedOutput(const std::string& script) {
  char directory[] = "/tmp/tarvolen-bench-XXXXXX";
  if (!mkdtemp(directory)) return "";
  const std::string base = directory;
  std::ofstream(base + "/in") << script;
  const std::string command = "cd " + base + " && timeout 120 " + TARVOLEN_BINARY +
                              " < in > both 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  std::ifstream file(base + "/both");
  std::stringstream text;
  text << file.rdbuf();
  std::system(("rm -rf " + base).c_str());
  return text.str();
}

TEST(BenchCommand, RefusesWordsItCannotUse) {
  struct Case {
    const char* words;
    const char* message;  // the start of the refusal after "info string bench: "
  };
  const Case cases[] = {
      {"foo", "unknown rule set foo"},
      {"kingofthehil 16 1 2", "unknown rule set kingofthehil"},
      {"-5", "unknown rule set -5"},
      {"chess abc", "Hash must be a number from 1 to "},
      {"chess 0", "Hash must be a number from 1 to "},
      {"chess 16 x 2", "Threads must be a number from 1 to "},
      {"chess 16 0", "Threads must be a number from 1 to "},
      {"chess 16 1 abc", "the depth limit must be a number from 1 to 128, not abc"},
      {"chess 16 1 0", "the depth limit must be a number from 1 to 128, not 0"},
      {"all 16 1 -5 current nodes", "the nodes limit must be a number from 1 to "},
      {"chess 16 1 65 current perft", "the perft limit must be a number from 1 to 64, not 65"},
      {"chess 16 1 0 default time", "the time limit must be a number from 1 to "},
      {"chess 16 1 2 current foo", "unknown limit kind foo"},
      {"chess 16 1 2 current perft extra", "unexpected word extra"},
  };
  for (const Case& c : cases) {
    auto run = runEngineScript(std::string("bench ") + c.words + "\nisready\n");
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 3u) << c.words << "\n" << run.out;
    EXPECT_EQ(lines[1].rfind(std::string("info string bench: ") + c.message, 0), 0u)
        << c.words << "\n" << lines[1];
    EXPECT_EQ(lines[2], "readyok");
    EXPECT_EQ(run.err, "") << c.words;  // no position searched, no summary
  }
}

// A benchmark refused for its last words sets neither the hash size nor the
// thread count its first words name: the perft after it runs with the values
// set before.
TEST(BenchCommand, ARefusedBenchmarkChangesNoOption) {
  for (const char* words : {"chess 64 2 0", "chess 64 2 2 current foo", "chess 64 2 65 current perft",
                            "chess 64 2 2 /nonexistent/list.epd perft",
                            "chess 64 2 2 current perft extra"}) {
    auto run = runEngineScript(std::string("bench ") + words + "\nperft 1\n");
    EXPECT_NE(run.err.find("\nRule set: chess, 1 position, perft 1, hash 16 MB, 1 thread\n"),
              std::string::npos)
        << words << "\n" << run.err;
    EXPECT_EQ(run.err.find("Nodes searched"), run.err.rfind("Nodes searched")) << words;
  }
  auto run = runEngineScript("bench chess 16 1 2 /nonexistent/list.epd perft\n");
  EXPECT_EQ(run.err, "Unable to open file /nonexistent/list.epd\n");
}

TEST(BenchCommand, AcceptedValuesStayAfterTheBenchmark) {
  auto run = runEngineScript("bench chess 8 2 1 current perft\nperft 1\n");
  EXPECT_NE(run.err.find("\nRule set: chess, 1 position, perft 1, hash 8 MB, 2 threads\n"
                         "\nPosition: 1/1\n"),
            std::string::npos)
      << run.err;
  // The perft after it runs with the benchmark's values too.
  const std::string line = "\nRule set: chess, 1 position, perft 1, hash 8 MB, 2 threads\n";
  EXPECT_NE(run.err.find(line), run.err.rfind(line)) << run.err;
}

TEST(BenchCommand, EveryRuleSetIsNamedBeforeItsCounts) {
  auto run = runEngineScript("bench all 16 1 1 default perft\n");
  size_t from = 0;
  for (const char* counted :
       {"chess, 42 positions", "giveaway, 16 positions", "atomic, 1 position,",
        "crazyhouse, 11 positions", "horde, 1 position,", "kingofthehill, 43 positions",
        "losers, 46 positions", "racingkings, 2 positions", "threecheck, 1 position,",
        "suicide, 16 positions", "bughouse, 11 positions", "loop, 11 positions"}) {
    const size_t at = run.err.find(std::string("\nRule set: ") + counted, from);
    ASSERT_NE(at, std::string::npos) << counted << "\n" << run.err;
    from = at + 1;
  }
  EXPECT_NE(run.err.find("\nNodes searched  : ", from), std::string::npos);
}

// Standard output (the move lines) and standard error (the position lines and
// the totals) sent to one place come out in the order they were written.
TEST(BenchCommand, BothStreamsKeepTheirOrderInOnePlace) {
  const std::string text = mergedOutput("perft 2\nbench chess 16 1 1 current perft\n");
  const size_t firstRuleSet = text.find("\nRule set: chess, 1 position, perft 2");
  const size_t firstMove = text.find("\na2a3: 20\n");
  const size_t lastMove = text.find("\ng1h3: 20\n");
  const size_t firstTotal = text.find("\nNodes searched  : 400\n");
  const size_t secondRuleSet = text.find("\nRule set: chess, 1 position, perft 1");
  const size_t secondMove = text.find("\na2a3: 1\n");
  const size_t secondTotal = text.find("\nNodes searched  : 20\n");
  ASSERT_NE(secondTotal, std::string::npos) << text;
  EXPECT_LT(firstRuleSet, firstMove) << text;
  EXPECT_LT(lastMove, firstTotal) << text;
  EXPECT_LT(firstTotal, secondRuleSet) << text;
  EXPECT_LT(secondRuleSet, secondMove) << text;
  EXPECT_LT(secondMove, secondTotal) << text;
}

}  // namespace
}  // namespace tarvolen::testing
