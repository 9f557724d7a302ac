// Strength by rating: the two options, the mapping from a rating to a node
// budget, how the limit combines with the limits a search was asked for, and, through the engine binary in both
// protocols, that a limited search keeps to its budget and that the limit
// switched off changes nothing.
#include "search/strength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_process.h"
#include "engine/options.h"
#include "engine/search_options.h"

namespace tarvolen {
namespace {

using testing::EngineSession;

// Caps on each wait for output, not search limits: up to a minute for the line that ends a search,
// twenty seconds for a handshake reply. A wait that runs out makes readUntil return false.
constexpr int SEARCH_TIMEOUT_MS = 60000;
constexpr int PROMPT_MS = 20000;

// ---------------------------------------------------------------- options

TEST(StrengthOptions, DefaultsAreOffAndTheBottomOfTheRange) {
  // The defaults are checked twice, in the table that the protocols show and in the settings read
  // from it. Since the default rating is the lowest, switching on the limit alone gives the
  // weakest play.
  OptionTable table;
  initOptions(table);
  EXPECT_EQ(table["UCI_LimitStrength"].kindName, "check");
  EXPECT_EQ(table["UCI_LimitStrength"].currentText, "false");
  const EngineOption& elo = table["UCI_Elo"];
  EXPECT_EQ(elo.kindName, "spin");
  EXPECT_EQ(elo.minimum, LIMITED_ELO_MIN);
  EXPECT_EQ(elo.maximum, LIMITED_ELO_MAX);
  EXPECT_EQ(asInt(elo), LIMITED_ELO_MIN);
  const SearchSettings settings = searchSettingsFrom(table);
  EXPECT_FALSE(settings.limitStrength);
  EXPECT_EQ(settings.limitedElo, LIMITED_ELO_MIN);
}

// A refused text must leave the earlier value standing, neither clamping it nor resetting it to
// the default.
TEST(StrengthOptions, RatingsOutsideTheRangeOrUnreadableAreRefused) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {std::to_string(LIMITED_ELO_MIN), true},
      {std::to_string(LIMITED_ELO_MAX), true},
      {std::to_string((LIMITED_ELO_MIN + LIMITED_ELO_MAX) / 2), true},
      {std::to_string(LIMITED_ELO_MIN - 1), false},
      {std::to_string(LIMITED_ELO_MAX + 1), false},
      {"0", false},
      {"-1500", false},
      {"", false},
      {"strong", false},
      {"99999999999", false},
  };
  // Differs from the default, so a refusal that reset the option would be noticed. It must itself
  // lie inside the range, or the first assignment would be refused too.
  const int before = LIMITED_ELO_MIN + 100;
  for (const Case& c : cases) {
    OptionTable table;
    initOptions(table);
    assignText(table["UCI_Elo"], std::to_string(before));
    assignText(table["UCI_Elo"], c.text);
    // The conversion runs only for accepted texts; std::stoi would throw on "" or "strong".
    EXPECT_EQ(searchSettingsFrom(table).limitedElo, c.accepted ? std::stoi(c.text) : before)
        << "UCI_Elo = '" << c.text << "'";
  }
  OptionTable table;
  initOptions(table);
  // The option starts at false and the table is shared by the four texts, so one wrongly accepted
  // text would show at once. Matching is exact: "TRUE" does not count as "true".
  for (const char* text : {"1", "yes", "TRUE", ""}) {
    assignText(table["UCI_LimitStrength"], text);
    EXPECT_FALSE(searchSettingsFrom(table).limitStrength) << "UCI_LimitStrength = " << text;
  }
  assignText(table["UCI_LimitStrength"], "true");
  EXPECT_TRUE(searchSettingsFrom(table).limitStrength);
}

// ---------------------------------------------------------------- mapping

TEST(StrengthMapping, WeakerRatingsNeverGetMoreNodes) {
  // Comparing each rating with the one just below it orders the whole range. Equal neighbours are
  // allowed, so several ratings may share a budget.
  uint64_t previous = nodeBudgetForElo(LIMITED_ELO_MIN);
  // A budget of 0 would read as no node limit at all, so the weakest rating still needs at least
  // one node.
  EXPECT_GE(previous, 1u);
  for (int elo = LIMITED_ELO_MIN + 1; elo <= LIMITED_ELO_MAX; ++elo) {
    const uint64_t budget = nodeBudgetForElo(elo);
    EXPECT_GE(budget, previous) << elo;
    previous = budget;
  }
  // The range spans real differences: the top searches far more than the bottom.
  EXPECT_GT(nodeBudgetForElo(LIMITED_ELO_MAX), 10 * nodeBudgetForElo(LIMITED_ELO_MIN));
}

TEST(StrengthMapping, RatingsOutsideTheRangeAreClamped) {
  for (int elo : {-100000, 0, LIMITED_ELO_MIN - 1})
    EXPECT_EQ(nodeBudgetForElo(elo), nodeBudgetForElo(LIMITED_ELO_MIN)) << elo;
  for (int elo : {LIMITED_ELO_MAX + 1, 4000, 100000})
    EXPECT_EQ(nodeBudgetForElo(elo), nodeBudgetForElo(LIMITED_ELO_MAX)) << elo;
}

TEST(StrengthMapping, LimitCombinesWithWhatTheSearchWasAskedFor) {
  const int elo = LIMITED_ELO_MIN;
  const uint64_t budget = nodeBudgetForElo(elo);
  struct Case {
    const char* what;
    bool on;
    uint64_t askedNodes;
    uint64_t nodes;  // the node limit the search then has
    // The default lets the cases that are not analysis leave this field out.
    bool infinite = false;
  };
  // A node limit of 0 means none was asked for, so taking the smaller of the two numbers is not
  // enough: min(0, budget) would leave the search unlimited.
  const Case cases[] = {
      {"off: no limit is added", false, 0, 0},
      {"off: a node limit stays", false, 5, 5},
      {"on: the mapped budget", true, 0, budget},
      {"on: a smaller node limit stays", true, 1, 1},
      {"on: a larger node limit is lowered", true, budget * 10, budget},
      {"on: analysis is not limited", true, 0, 0, true},
  };
  for (const Case& c : cases) {
    SearchLimits limits;
    limits.nodeLimit = c.askedNodes;
    // Depth and move time get nonzero values so that the checks below can tell whether the
    // strength limit disturbed them.
    limits.depthLimit = 9;
    limits.moveTime = 700;
    limits.infinite = c.infinite;
    SearchSettings settings;
    settings.limitStrength = c.on;
    settings.limitedElo = elo;
    // Starts as true because applyStrengthLimit changes the settings as well as the limits, and
    // only a cleared flag shows that it did.
    settings.useNetwork = true;
    applyStrengthLimit(limits, settings);
    EXPECT_EQ(limits.nodeLimit, c.nodes) << c.what;
    // Limited play evaluates as its ratings were measured: by hand.
    EXPECT_EQ(settings.useNetwork, !c.on || c.infinite) << c.what;
    EXPECT_EQ(limits.depthLimit, 9) << c.what;
    EXPECT_EQ(limits.moveTime, 700) << c.what;
  }
}

// ---------------------------------------------------------------- through the engine

std::string fieldAfter(const std::string& line, const std::string& key) {
  // Compares whole words, so "nodes" in "info depth 1 nodes 20" gives "20". A missing key, or one
  // with nothing after it, gives an empty string, which callers take as absent.
  std::istringstream words(line);
  for (std::string word; words >> word;)
    if (word == key && words >> word) return word;
  return "";
}

struct Searched {
  bool finished = false;
  std::string bestMove;
  uint64_t nodes = 0;           // of the last report
  uint64_t firstIteration = 0;  // nodes when the last depth-1 line was reported
};

// A node limit is checked every limit/1024 nodes, so a search may pass it by
// that much and the nodes in flight; and the first iteration is always
// completed, whatever the limit.
bool keptTo(const Searched& searched, uint64_t budget) {
  // The division is in integers: a budget of 40 allows 40 + 0 + 16 = 56 nodes, one of 4096 allows
  // 4096 + 4 + 16 = 4116. Without a depth-1 report firstIteration stays 0 and this allowance alone
  // decides.
  return searched.nodes <= std::max(budget + budget / 1024 + 16, searched.firstIteration);
}

class UciEngine {
 public:
  // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
  // used in a constructor. A failed start is recorded and the test goes on.
  UciEngine() {
    EXPECT_TRUE(session.started());
    session.send("uci");
    std::vector<std::string> lines;
    EXPECT_TRUE(session.readUntil("uciok", lines, PROMPT_MS));
  }

  void send(const std::string& line) { session.send(line); }

  // Waits for "readyok" first, so that the options and position sent before are handled when the
  // search starts. On a timeout, finished stays false and bestMove empty.
  Searched go(const std::string& command) {
    send("isready");
    std::vector<std::string> lines;
    EXPECT_TRUE(session.readUntil("readyok", lines, PROMPT_MS));
    lines.clear();
    send(command);
    Searched result;
    result.finished = session.readUntil("bestmove", lines, SEARCH_TIMEOUT_MS);
    for (const std::string& line : lines) {
      const std::string nodes = fieldAfter(line, "nodes");
      // Skips lines that carry no node count, such as the final "bestmove", since std::stoull
      // throws on an empty string.
      if (line.rfind("info", 0) != 0 || nodes.empty()) continue;
      result.nodes = std::stoull(nodes);
      if (fieldAfter(line, "depth") == "1") result.firstIteration = result.nodes;
    }
    // Relies on the matched line being the last one collected. The check on finished comes first
    // because back() on an empty vector is undefined.
    if (result.finished) result.bestMove = fieldAfter(lines.back(), "bestmove");
    return result;
  }

  EngineSession session;
};

const char* const MIDDLEGAME =
    "position fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8";
// Ten minutes a side plus a second a move, ample time for the node budget to end the search before
// the clock does.
const char* const CLOCK = "go wtime 600000 btime 600000 winc 1000 binc 1000";

TEST(StrengthSearch, LimitedSearchesKeepToTheirBudget) {
  for (int elo : {LIMITED_ELO_MIN, (LIMITED_ELO_MIN + LIMITED_ELO_MAX) / 2, LIMITED_ELO_MAX}) {
    const uint64_t budget = nodeBudgetForElo(elo);
    UciEngine engine;
    engine.send("setoption name UCI_LimitStrength value true");
    engine.send("setoption name UCI_Elo value " + std::to_string(elo));
    for (const char* position : {"position startpos", MIDDLEGAME}) {
      engine.send(position);
      const Searched searched = engine.go(CLOCK);
      ASSERT_TRUE(searched.finished) << elo;
      // A move in coordinates, such as e2e4, has at least four characters; a missing one would be
      // empty.
      EXPECT_GE(searched.bestMove.size(), 4u) << elo << " " << searched.bestMove;
      EXPECT_GT(searched.nodes, 0u) << elo;
      EXPECT_TRUE(keptTo(searched, budget))
          << elo << " " << position << ": " << searched.nodes << " nodes for " << budget;
    }
    // A node limit below the budget is kept.
    engine.send(MIDDLEGAME);
    const Searched small = engine.go("go nodes 40");
    EXPECT_TRUE(keptTo(small, 40)) << elo << ": " << small.nodes << " nodes for 40";
  }
}

TEST(StrengthSearch, LimitedSearchIsRepeatable) {
  // One thread and a node budget make the search the same on every run.
  const int elo = LIMITED_ELO_MAX;
  Searched runs[2];
  // A new engine for each run, so the second cannot profit from anything the first left in memory.
  for (Searched& run : runs) {
    UciEngine engine;
    engine.send("setoption name UCI_LimitStrength value true");
    engine.send("setoption name UCI_Elo value " + std::to_string(elo));
    engine.send(MIDDLEGAME);
    run = engine.go(CLOCK);
    ASSERT_TRUE(run.finished);
  }
  EXPECT_EQ(runs[0].bestMove, runs[1].bestMove);
  EXPECT_EQ(runs[0].nodes, runs[1].nodes);
  EXPECT_TRUE(keptTo(runs[0], nodeBudgetForElo(elo)));
  // The lower bound shows that the budget ended the search; one that stopped early for another
  // reason would pass keptTo.
  EXPECT_GE(runs[0].nodes, nodeBudgetForElo(elo));
}

TEST(StrengthSearch, RatingWithoutTheLimitChangesNothing) {
  Searched plain, rated;
  {
    UciEngine engine;
    engine.send(MIDDLEGAME);
    plain = engine.go("go depth 8");
  }
  {
    UciEngine engine;
    engine.send("setoption name UCI_Elo value " + std::to_string(LIMITED_ELO_MIN));
    // Switched on and then off again, so a limit that lingered after the switch would show in the
    // node count.
    engine.send("setoption name UCI_LimitStrength value true");
    engine.send("setoption name UCI_LimitStrength value false");
    engine.send(MIDDLEGAME);
    rated = engine.go("go depth 8");
  }
  ASSERT_TRUE(plain.finished && rated.finished);
  // Proves that depth 8 needs more than the lowest budget. Otherwise a limit still in force would
  // not cut the search, and the equal counts below would prove nothing.
  EXPECT_GT(plain.nodes, nodeBudgetForElo(LIMITED_ELO_MIN));
  EXPECT_EQ(plain.nodes, rated.nodes);
  EXPECT_EQ(plain.bestMove, rated.bestMove);
}

TEST(StrengthSearch, AnalysisIsNotLimited) {
  UciEngine engine;
  engine.send("setoption name UCI_LimitStrength value true");
  engine.send("setoption name UCI_Elo value " + std::to_string(LIMITED_ELO_MIN));
  engine.send(MIDDLEGAME);
  engine.send("isready");
  std::vector<std::string> lines;
  ASSERT_TRUE(engine.session.readUntil("readyok", lines, PROMPT_MS));
  engine.send("go infinite");
  // No answer before "stop", however far past the budget the search goes.
  lines.clear();
  // The wait is meant to run out. Silence alone is weak evidence, as UCI has an engine hold back
  // its move until "stop" in an infinite search; the node count at the end settles it.
  EXPECT_FALSE(engine.session.readUntil("bestmove", lines, 500));
  engine.send("stop");
  ASSERT_TRUE(engine.session.readUntil("bestmove", lines, SEARCH_TIMEOUT_MS));
  uint64_t nodes = 0;
  for (const std::string& line : lines)
    if (!fieldAfter(line, "nodes").empty()) nodes = std::stoull(fieldAfter(line, "nodes"));
  EXPECT_GT(nodes, nodeBudgetForElo(LIMITED_ELO_MIN));
}

TEST(StrengthSearch, LimitHoldsInAnXBoardGame) {
  const int elo = LIMITED_ELO_MIN;
  EngineSession session;
  ASSERT_TRUE(session.started());
  std::vector<std::string> lines;
  session.send("xboard");
  session.send("protover 2");
  ASSERT_TRUE(session.readUntil("feature done=1", lines, PROMPT_MS));
  // XBoard sends a check option as 1 or 0, whereas the option table itself takes "true" and
  // refuses "1".
  session.send("option UCI_LimitStrength=1");
  session.send("option UCI_Elo=" + std::to_string(elo));
  session.send("new");
  // Turns on the thinking output; without it no node counts would arrive to check.
  session.send("post");
  session.send("level 0 10 0");
  // XBoard clocks run in centiseconds: 60000 is ten minutes, matching the level command.
  session.send("time 60000");
  session.send("otim 60000");
  lines.clear();
  session.send("go");
  ASSERT_TRUE(session.readUntil("move ", lines, SEARCH_TIMEOUT_MS));
  // Thinking lines: depth, score, time (centiseconds), nodes, line.
  uint64_t nodes = 0, firstIteration = 0;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    int depth = 0, score = 0, time = 0;
    uint64_t count = 0;
    // Lines that do not begin with four integers, such as the move itself, fail to parse and are
    // passed over.
    if (!(words >> depth >> score >> time >> count)) continue;
    nodes = count;
    if (depth == 1) firstIteration = count;
  }
  Searched searched;
  searched.nodes = nodes;
  searched.firstIteration = firstIteration;
  EXPECT_GT(nodes, 0u);
  EXPECT_TRUE(keptTo(searched, nodeBudgetForElo(elo))) << nodes;
}

}  // namespace
}  // namespace tarvolen
