#include "engine/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "board/types.h"
#include "search/engine.h"
#include "search/tt.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// Fills a new table for each test, so values assigned in one test do not reach the next. No engine
// and no path action are passed.
class OptionsTableTest : public ::testing::Test {
 protected:
  void SetUp() override { initOptions(table); }
  OptionTable table;
};

TEST_F(OptionsTableTest, UciListingPrintsEveryOptionInCreationOrder) {
  // Each option begins with a line end and none follows the last. An empty default leaves a space
  // after "default", and a combo lists its default again among its "var" entries.
  const std::string expected =
      "\noption name Debug Log File type string default "
      "\noption name Contempt type spin default 0 min -100 max 100"
      "\noption name Threads type spin default 1 min 1 max 512"
      "\noption name Hash type spin default 16 min 1 max 65536"
      "\noption name Clear Hash type button"
      "\noption name Ponder type check default false"
      "\noption name MultiPV type spin default 1 min 1 max 500"
      "\noption name Skill Level type spin default 20 min 0 max 20"
      "\noption name Move Overhead type spin default 30 min 0 max 5000"
      "\noption name Minimum Thinking Time type spin default 20 min 0 max 5000"
      "\noption name Slow Mover type spin default 89 min 10 max 1000"
      "\noption name nodestime type spin default 0 min 0 max 10000"
      "\noption name UCI_Chess960 type check default false"
      "\noption name UCI_Variant type combo default chess var chess var giveaway var atomic"
      " var crazyhouse var horde var kingofthehill var losers var racingkings var threecheck"
      " var suicide var bughouse var loop var 3check var antichess"
      "\noption name SyzygyPath type string default <empty>"
      "\noption name SyzygyProbeDepth type spin default 1 min 1 max 100"
      "\noption name Syzygy50MoveRule type check default true"
      "\noption name SyzygyProbeLimit type spin default 6 min 0 max 6"
      "\noption name UCI_AnalyseMode type check default false"
      "\noption name UCI_Opponent type string default "
      "\noption name UCI_ShowWDL type check default false"
      "\noption name UCI_LimitStrength type check default false"
      "\noption name UCI_Elo type spin default 1700 min 1700 max 3100"
      "\noption name Use NNUE type check default true"
      "\noption name EvalFile type string default <built-in>"
      "\noption name Proof Search type check default false";
  EXPECT_EQ(table.size(), 26u);
  EXPECT_EQ(optionListText(table), expected);
}

// Both options are given values other than their defaults first; a listing built from current
// values would show 50 and atomic here.
TEST_F(OptionsTableTest, ListingPrintsDefaultsNotCurrentValues) {
  assignText(table["Contempt"], "50");
  assignText(table["UCI_Variant"], "atomic");
  const std::string listing = optionListText(table);
  EXPECT_NE(listing.find("option name Contempt type spin default 0 min"), std::string::npos);
  EXPECT_NE(listing.find("option name UCI_Variant type combo default chess var"),
            std::string::npos);
}

TEST_F(OptionsTableTest, LookupIgnoresLetterCase) {
  EXPECT_TRUE(table.contains("HASH"));
  EXPECT_TRUE(table.contains("clear hash"));
  EXPECT_TRUE(table.contains("uci_variant"));
  // Comparing addresses shows that both spellings reach one stored option and not two with equal
  // contents.
  EXPECT_EQ(&table["hash"], &table["Hash"]);
  EXPECT_EQ(&table["SYZYGYPATH"], &table["SyzygyPath"]);
  // Had a spelling above been taken for a new name, operator[] would have added an entry and the
  // size would be over 26.
  EXPECT_EQ(table.size(), 26u);
  // listIndex counts from zero in creation order: the log file is first with 0, and
  // SyzygyProbeLimit, the eighteenth in the listing, has 17.
  EXPECT_EQ(table["debug log FILE"].listIndex, 0u);
  EXPECT_EQ(table["syzygyprobelimit"].listIndex, 17u);
}

// operator[] adds a name it does not find, so code that only wants to know whether an option
// exists must ask contains(), which leaves the table alone.
TEST_F(OptionsTableTest, AbsentNameIsInsertedAsEmptyButton) {
  EXPECT_FALSE(table.contains("Foo"));
  const EngineOption& inserted = table["Foo"];
  EXPECT_EQ(inserted.kindName, "button");
  EXPECT_EQ(inserted.currentText, "");
  EXPECT_FALSE(inserted.onChange);
  EXPECT_TRUE(table.contains("foo"));
  EXPECT_EQ(table.size(), 27u);
}

// The order that makes lookup ignore case. "Hash" and "hash" are each not less than the other, so
// they count as one key; when one name is the start of the other, the shorter comes first, as
// "Hash" does before "Hashes".
TEST(OptionsNameOrder, ComparesLowerCaseThenLength) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"a", "B", true},          {"B", "a", false},         {"Hash", "hash", false},
      {"hash", "HASH", false},   {"Hash", "Hashes", true},  {"Hashes", "Hash", false},
      {"Clear Hash", "Contempt", true}, {"UCI_Chess960", "UCI_Variant", true},
      {"", "a", true},           {"a", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(nameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// ---------------------------------------------------------------- validation

struct AssignCase {
  // Selects the option built by countingOption. "wide spin" is a name of these tests only and
  // stands for a spin with other limits.
  const char* kind;
  const char* text;
  bool accepted;
};

class OptionsAssign : public ::testing::TestWithParam<AssignCase> {};

// Builds an option whose action adds one to calls. The action holds a reference, so calls must
// outlive the option. A kind not named here gives a button.
EngineOption countingOption(const std::string& kind, int& calls) {
  auto count = [&calls](const EngineOption&) { ++calls; };
  if (kind == "check") return makeCheckOption(false, count);
  if (kind == "spin") return makeSpinOption(16, 1, 2048, count);
  // Limits at both ends of the 32-bit range: a number cut down to 32 bits would always fall inside
  // them, so the refusal has to come from reading the number itself. 4294967296, for one, would
  // become 0.
  if (kind == "wide spin") return makeSpinOption(0, INT32_MIN, INT32_MAX, count);
  if (kind == "combo")
    return makeComboOption("chess", std::vector<std::string>(variantNames.begin(),
                                                             variantNames.end()),
                           count);
  if (kind == "string") return makeStringOption("<empty>", count);
  return makeButtonOption(count);
}

// One case per parameter: an accepted text runs the action exactly once, a refused one neither
// runs it nor touches the stored text.
TEST_P(OptionsAssign, StoresAndActsOnlyWhenValid) {
  const AssignCase& c = GetParam();
  int calls = 0;
  EngineOption option = countingOption(c.kind, calls);
  const std::string before = option.currentText;
  assignText(option, c.text);
  // A button accepts whatever it is sent and runs its action, yet keeps no text.
  const bool stores = c.accepted && option.kindName != "button";
  EXPECT_EQ(option.currentText, stores ? std::string(c.text) : before);
  EXPECT_EQ(calls, c.accepted ? 1 : 0);
}

// A spin needs a number at the front, after optional spaces: "32MB" passes and is stored whole,
// "MB32" fails. 4294967312 is 2^32 + 16, which would look like a valid 16 if cut to 32 bits. Check
// and combo values must match exactly, so a capital or a trailing space is enough for a refusal.
INSTANTIATE_TEST_SUITE_P(
    OptionsKinds, OptionsAssign,
    ::testing::Values(
        AssignCase{"spin", "64", true}, AssignCase{"spin", "1", true},
        AssignCase{"spin", "2048", true}, AssignCase{"spin", "16", true},
        AssignCase{"spin", "4096", false}, AssignCase{"spin", "0", false},
        AssignCase{"spin", "-5", false}, AssignCase{"spin", "", false},
        AssignCase{"spin", "abc", false}, AssignCase{"spin", "MB32", false},
        AssignCase{"spin", "-", false}, AssignCase{"spin", " ", false},
        AssignCase{"spin", "32MB", true}, AssignCase{"spin", "  7", true},
        AssignCase{"spin", "4294967312", false},
        AssignCase{"spin", "99999999999999999999999", false},
        AssignCase{"wide spin", "2147483647", true},
        AssignCase{"wide spin", "-2147483648", true},
        AssignCase{"wide spin", "2147483648", false},
        AssignCase{"wide spin", "-2147483649", false},
        AssignCase{"wide spin", "4294967296", false}, AssignCase{"check", "true", true},
        AssignCase{"check", "false", true}, AssignCase{"check", "TRUE", false},
        AssignCase{"check", "True", false}, AssignCase{"check", "1", false},
        AssignCase{"check", "true ", false}, AssignCase{"check", "", false},
        AssignCase{"combo", "atomic", true}, AssignCase{"combo", "loop", true},
        AssignCase{"combo", "chess", true}, AssignCase{"combo", "Atomic", false},
        AssignCase{"combo", "atomic ", false}, AssignCase{"combo", "atom", false},
        AssignCase{"combo", "", false}, AssignCase{"string", "tables/six", true},
        AssignCase{"string", " spaced name ", true}, AssignCase{"string", "", false},
        AssignCase{"button", "", true}, AssignCase{"button", "anything", true}));

// What the command loop prints after the option's name and ": " when a value
// is refused; every kind has its refusals, and an accepted value has none.
TEST(OptionsValue, RefusalsNameTheValueAndWhy) {
  // Shared by all cases and still 0 at the end, because valueRefusal only judges a value and must
  // not run the option's action.
  int calls = 0;
  const struct {
    const char* kind;
    const char* text;
    // An empty refusal means the value is accepted. A spin has three different ones besides the
    // missing value: no number at all, a number too large for 32 bits, and a number that fits but
    // lies outside the limits.
    const char* refusal;
  } cases[] = {
      {"spin", "64", ""},
      {"spin", "32MB", ""},
      {"spin", "4096", "value 4096 is outside 1..2048, ignored"},
      {"spin", "-5", "value -5 is outside 1..2048, ignored"},
      {"spin", "abc", "value abc is not a number, ignored"},
      {"spin", "4294967312", "value 4294967312 does not fit in 32 bits, ignored"},
      {"spin", "", "no value given, ignored"},
      {"check", "true", ""},
      {"check", "TRUE", "value TRUE is neither true nor false, ignored"},
      {"check", "", "no value given, ignored"},
      {"combo", "kingofthehill", ""},
      {"combo", "kingofthehil",
       "value kingofthehil is not one of chess, giveaway, atomic, crazyhouse, horde, "
       "kingofthehill, losers, racingkings, threecheck, suicide, bughouse, loop, ignored"},
      {"combo", "Atomic", "value Atomic is not one of chess, giveaway, atomic, crazyhouse, horde, "
                          "kingofthehill, losers, racingkings, threecheck, suicide, bughouse, "
                          "loop, ignored"},
      {"string", "GM 2800 human Gary Kasparov", ""},
      {"string", "", "no value given, ignored"},
      {"button", "", ""},
  };
  for (const auto& c : cases) {
    const EngineOption option = countingOption(c.kind, calls);
    EXPECT_EQ(valueRefusal(option, c.text), c.refusal) << c.kind << " " << c.text;
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(OptionsTableTest, GuiOptionsAreTakenAndChangeNothingElse) {
  assignText(table["UCI_AnalyseMode"], "true");
  EXPECT_EQ(asInt(table["UCI_AnalyseMode"]), 1);
  assignText(table["UCI_Opponent"], "GM 2800 human Gary Kasparov");
  EXPECT_EQ(table["UCI_Opponent"].currentText, "GM 2800 human Gary Kasparov");
  EXPECT_EQ(table["UCI_AnalyseMode"].kindName, "check");
  EXPECT_EQ(table["UCI_Opponent"].kindName, "string");
  // With no action attached, storing the text is all that an assignment to these two can do.
  EXPECT_FALSE(table["UCI_AnalyseMode"].onChange);
  EXPECT_FALSE(table["UCI_Opponent"].onChange);
}

// For a spin the result is the number at the front of the text. For a check or a string it is 1
// for "true" and 0 otherwise, so a string holding "17" still gives 0.
TEST(OptionsValue, AsIntReadsLeadingNumberOrTrue) {
  int calls = 0;
  EngineOption spin = countingOption("wide spin", calls);
  // The wide limits let the negative and the largest value through. In "0x10" reading stops at the
  // x, which leaves 0; the stored text is the full one in each case.
  const std::pair<const char*, int> spins[] = {
      {"32MB", 32}, {"  -5", -5}, {"+12", 12}, {"2147483647", 2147483647}, {"0x10", 0}};
  for (const auto& [text, number] : spins) {
    assignText(spin, text);
    EXPECT_EQ(spin.currentText, text);
    EXPECT_EQ(asInt(spin), number) << text;
  }

  EngineOption check = countingOption("check", calls);
  EXPECT_EQ(asInt(check), 0);
  assignText(check, "true");
  EXPECT_EQ(asInt(check), 1);

  EngineOption text = countingOption("string", calls);
  assignText(text, "17");
  EXPECT_EQ(asInt(text), 0);
  assignText(text, "true");
  EXPECT_EQ(asInt(text), 1);
}

// Reads the defaults through the same calls as assigned values, so the texts the table starts with
// must be readable by asInt as well.
TEST_F(OptionsTableTest, DefaultsReadBack) {
  EXPECT_EQ(asInt(table["Hash"]), 16);
  EXPECT_EQ(asInt(table["Threads"]), 1);
  EXPECT_EQ(asInt(table["Contempt"]), 0);
  EXPECT_EQ(asInt(table["Slow Mover"]), 89);
  EXPECT_EQ(asInt(table["Syzygy50MoveRule"]), 1);
  EXPECT_EQ(asInt(table["Ponder"]), 0);
  EXPECT_EQ(table["UCI_Variant"].currentText, "chess");
  EXPECT_EQ(table["SyzygyPath"].currentText, "<empty>");
  EXPECT_EQ(table["Debug Log File"].currentText, "");
}

// ---------------------------------------------------------------- change actions

TEST_F(OptionsTableTest, PonderAndVariantCompareExactly) {
  // Option names ignore case but values do not: "TRUE" is refused and the old "false" stays.
  assignText(table["Ponder"], "TRUE");
  EXPECT_EQ(table["Ponder"].currentText, "false");
  assignText(table["Ponder"], "true");
  EXPECT_EQ(asInt(table["Ponder"]), 1);

  assignText(table["UCI_Variant"], "Atomic");
  EXPECT_EQ(table["UCI_Variant"].currentText, "chess");
  assignText(table["UCI_Variant"], "atomic");
  EXPECT_EQ(table["UCI_Variant"].currentText, "atomic");
}

// A table whose "Threads", "Hash" and "Clear Hash" act on an engine of its
// own, and whose "SyzygyPath" runs the front end's action.
class OptionsOnEngineTest : public ::testing::Test {
 protected:
  // The action passed for the path counts its calls and keeps the text it saw, so a test can tell
  // an action that ran from one that did not.
  void SetUp() override {
    initOptions(table, &engine, [this](EngineOption& option) {
      ++pathCalls;
      pathSeen = option.currentText;
    });
  }
  // Declared before the table, so it is destroyed after it: the options act on this engine and
  // must not outlast it.
  Engine engine;
  OptionTable table;
  int pathCalls = 0;
  std::string pathSeen;
};

TEST_F(OptionsOnEngineTest, HashResizesOnlyOnValidValues) {
  // The default of 16 megabytes in clusters of 32 bytes is 524288 clusters. It must hold from the
  // start, before an assignment to "Hash".
  ASSERT_EQ(engine.hashTable().clusterCount(), 16u * 1024 * 1024 / 32);

  assignText(table["hash"], "64");
  EXPECT_EQ(table["Hash"].currentText, "64");
  EXPECT_EQ(engine.hashTable().clusterCount(), 64u * 1024 * 1024 / 32);

  // One above the largest size, one below the smallest, no number, and 2^32 + 16, which cut to 32
  // bits would resize the table to 16 megabytes.
  for (const char* ignored : {"65537", "0", "abc", "4294967312"}) {
    assignText(table["Hash"], ignored);
    EXPECT_EQ(table["Hash"].currentText, "64") << ignored;
    EXPECT_EQ(engine.hashTable().clusterCount(), 64u * 1024 * 1024 / 32) << ignored;
  }

  // The text keeps its "MB" while the number read is 3. The cluster count is a power of two: 3
  // megabytes would hold 98304 clusters, so the table gets 65536, which is 2 megabytes.
  assignText(table["Hash"], "3MB");
  EXPECT_EQ(table["Hash"].currentText, "3MB");
  EXPECT_EQ(engine.hashTable().clusterCount(), 2u * 1024 * 1024 / 32);
}

TEST_F(OptionsOnEngineTest, ClearHashEmptiesTheTableAndTheStatistics) {
  assignText(table["Hash"], "1");
  HashTable& hash = engine.shared().hashTable;
  const HashKey key = 0x9D39247E33776D41ULL;
  bool found = false;
  // The first lookup supplies the entry to write to; the second one shows that the position is
  // really found. Without that assertion, not finding it after the clearing would prove nothing.
  HashEntry* entry = hash.lookup(key, found);
  hash.store(entry, key, 100, EXACT_BOUND, 5, Move(0x0C1C), 50);
  hash.lookup(key, found);
  ASSERT_TRUE(found);
  Worker& main = engine.shared().mainWorker();
  // A nonzero history value and a lowered flag, so that the clearing has something to undo in
  // both.
  main.statistics->history[WHITE][12][28] = 500;
  main.resetNodeCheck = false;

  assignText(table["Clear Hash"], "");

  hash.lookup(key, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(main.statistics->history[WHITE][12][28], 0);
  EXPECT_TRUE(main.resetNodeCheck);
  EXPECT_EQ(table["Clear Hash"].currentText, "");
}

TEST_F(OptionsOnEngineTest, ThreadsResizeTheEngineAndSyzygyPathRunsTheFrontEndsAction) {
  // The 513 is above the limit of 512. The engine and the option's text must both stay at 4, or
  // the table would show a count that is not in use.
  assignText(table["Threads"], "4");
  assignText(table["Threads"], "513");
  EXPECT_EQ(engine.threads(), 4);
  EXPECT_EQ(asInt(table["Threads"]), 4);

  assignText(table["SyzygyPath"], "/tables/a:/tables/b");
  // An empty text is refused for a string option, so the action has still run just once and the
  // path it saw is the first.
  assignText(table["SyzygyPath"], "");
  EXPECT_EQ(pathCalls, 1);
  EXPECT_EQ(pathSeen, "/tables/a:/tables/b");
}

TEST_F(OptionsOnEngineTest, EvalFileLoadsANetworkOrKeepsTheOneInUse) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tarvolen-net-" + std::to_string(getpid()))).string();
  // Writes the first size bytes of the built-in network over the file. The stream closes when the
  // lambda returns, so the file is complete before the option loads it.
  const auto write = [&](size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(nnue::builtinNetworkData()), std::streamsize(size));
  };
  std::ostringstream sink;
  // Refusals are printed on std::cout, so its output is caught here. A network that loads prints
  // nothing.
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  write(nnue::builtinNetworkSize());
  assignText(table["EvalFile"], path);
  EXPECT_EQ(table["EvalFile"].currentText, path);
  EXPECT_EQ(sink.str(), "");

  write(nnue::builtinNetworkSize() / 2);  // cut short: refused
  assignText(table["EvalFile"], path);
  // A second reason for refusal, a file that does not exist. Each of the two refusals prints one
  // line, and the option keeps the path of the network that did load.
  assignText(table["EvalFile"], path + ".missing");
  std::cout.rdbuf(saved);
  EXPECT_EQ(table["EvalFile"].currentText, path);
  const std::string said = sink.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  EXPECT_EQ(said.rfind("info string EvalFile: " + path, 0), 0u) << said;
  EXPECT_EQ(engine.network(CHESS)->headerText(), nnue::builtinNetwork().headerText());

  assignText(table["EvalFile"], "<built-in>");
  EXPECT_EQ(table["EvalFile"].currentText, "<built-in>");
  std::remove(path.c_str());
}

TEST_F(OptionsOnEngineTest, EvalFilePlaysTheRuleSetItsNetworkWasTrainedFor) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tarvolen-net-" + std::to_string(getpid()))).string();
  // Writes a network file with the built-in weights and a header naming the given rule sets, so
  // the header alone decides which rule set the network goes to.
  const auto write = [&](const std::string& ruleSets) {
    const std::string header = "architecture=" + std::string(nnue::ARCHITECTURE) +
                               "\nqa=255\nqb=64\nscale=400\nrule_set=" + ruleSets + "\n";
    const std::vector<unsigned char> file =
        testing::networkFile(nnue::builtinNetwork().weights(), header);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  };
  std::ostringstream sink;
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  // Two rule sets in one header: the network goes to racing kings, which has the larger number,
  // 5000 against 10, and chess keeps its built-in network.
  write("chess:10,racingkings:5000");
  assignText(table["EvalFile"], path);
  EXPECT_EQ(sink.str(), "");
  // An assertion, because the next line follows the pointer.
  ASSERT_NE(engine.network(RACING_KINGS), nullptr);
  EXPECT_NE(engine.network(RACING_KINGS)->headerText().find("racingkings:5000"), std::string::npos);
  EXPECT_TRUE(engine.networkPlays(RACING_KINGS));
  // Every other rule set keeps its built-in network, or none.
  for (int v = 0; v < VARIANT_COUNT; ++v)
    if (v != RACING_KINGS) EXPECT_EQ(engine.network(Variant(v)), nnue::builtinNetwork(Variant(v))) << v;

  // Another file for another rule set: the first one's rule set goes back to
  // its built-in network.
  write("horde:70");
  // The path is the same text as before, but assigning it again reads the file anew.
  assignText(table["EvalFile"], path);
  EXPECT_NE(engine.network(HORDE)->headerText().find("horde:70"), std::string::npos);
  EXPECT_EQ(engine.network(RACING_KINGS), nnue::builtinNetwork(RACING_KINGS));

  // A network of a rule set this program does not know is refused, in one line.
  write("xiangqi:900");
  // Drops what was printed earlier, so the single line counted below belongs to this refusal.
  sink.str("");
  assignText(table["EvalFile"], path);
  // Put back before the checks, so that their failure messages reach the real output and not the
  // sink.
  std::cout.rdbuf(saved);
  const std::string said = sink.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("xiangqi"), std::string::npos) << said;
  // A refused file leaves the last good network, the one for horde, in place.
  EXPECT_NE(engine.network(HORDE)->headerText().find("horde:70"), std::string::npos);

  // The mark brings every rule set back to its built-in network, including the one the file had
  // replaced.
  assignText(table["EvalFile"], "<built-in>");
  for (int v = 0; v < VARIANT_COUNT; ++v)
    EXPECT_EQ(engine.network(Variant(v)), nnue::builtinNetwork(Variant(v))) << v;
  std::remove(path.c_str());
}

// Without an engine the same assignments must still be accepted, and there is nothing to resize or
// clear.
TEST_F(OptionsTableTest, WithoutAnEngineSizesChangeOnlyTheirText) {
  assignText(table["Threads"], "2");
  assignText(table["Hash"], "64");
  assignText(table["Clear Hash"], "");
  assignText(table["SyzygyPath"], "/elsewhere");
  EXPECT_EQ(table["Threads"].currentText, "2");
  EXPECT_EQ(table["Hash"].currentText, "64");
  EXPECT_EQ(table["SyzygyPath"].currentText, "/elsewhere");
}

// ---------------------------------------------------------------- debug log

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// Gives each test its own directory and its own stand-ins for standard input
// and output, and puts everything back whatever the test did.
class OptionsDebugLog : public OptionsTableTest {
 protected:
  void SetUp() override {
    // The derived SetUp replaces the one of the base class, so the table has to be filled by
    // calling it here.
    OptionsTableTest::SetUp();
    // A writable array, since mkdtemp puts the name it chose in place of the X characters.
    char pattern[] = "/tmp/tarvolen-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    savedInput = std::cin.rdbuf(input.rdbuf());
    savedOutput = std::cout.rdbuf(output.rdbuf());
  }
  void TearDown() override {
    stopDebugLog();
    std::cin.rdbuf(savedInput);
    std::cout.rdbuf(savedOutput);
    std::cin.clear();
    std::filesystem::remove_all(directory);
  }
  std::string pathOf(const std::string& name) const { return directory + "/" + name; }

  std::string directory;
  // Three lines, read in order by the tests, which can so tell whether a line was lost when the
  // log opened or closed.
  std::istringstream input{"position startpos\nisready\ngo depth 1\n"};
  std::ostringstream output;
  std::streambuf* savedInput = nullptr;
  std::streambuf* savedOutput = nullptr;
};

TEST_F(OptionsDebugLog, CopiesInputAndOutputWithPrefixes) {
  assignText(table["Debug Log File"], pathOf("a.txt"));
  std::string line;
  std::getline(std::cin, line);
  EXPECT_EQ(line, "position startpos");
  std::cout << "readyok" << std::endl;
  // The end of line flushed the tee, so the file already holds both lines.
  EXPECT_EQ(fileText(pathOf("a.txt")), ">> position startpos\n<< readyok\n");

  // One memory of the last character serves both directions: input that
  // continues an unfinished output line gets no prefix of its own.
  std::cout << "info ";
  // The last character logged was the space after "info", so "isready" joins that line without ">>
  // ". Its line end is logged too, and so the output after it begins with "<< " again.
  std::getline(std::cin, line);
  EXPECT_EQ(line, "isready");
  std::cout << "bestmove e2e4\n" << std::flush;
  EXPECT_EQ(fileText(pathOf("a.txt")),
            ">> position startpos\n<< readyok\n<< info isready\n<< bestmove e2e4\n");

  // Called directly, because assignText refuses an empty text for a string option.
  setDebugLogFile("");
  EXPECT_EQ(std::cin.rdbuf(), input.rdbuf());
  EXPECT_EQ(std::cout.rdbuf(), output.rdbuf());
  // Reading goes on at the third line, so the log had not taken more input than was asked of it.
  std::getline(std::cin, line);
  std::cout << "not logged" << std::endl;
  EXPECT_EQ(line, "go depth 1");
  // The prefixes go to the log only; the real output carries just what the program wrote.
  EXPECT_EQ(output.str(), "readyok\ninfo bestmove e2e4\nnot logged\n");
  EXPECT_EQ(fileText(pathOf("a.txt")),
            ">> position startpos\n<< readyok\n<< info isready\n<< bestmove e2e4\n");
}

// While a log is open another name is refused in one line and the option
// keeps showing the file logged to; the same name again changes nothing.
TEST_F(OptionsDebugLog, SecondNameKeepsTheFirstFile) {
  assignText(table["Debug Log File"], pathOf("a.txt"));
  assignText(table["Debug Log File"], pathOf("b.txt"));
  EXPECT_EQ(table["Debug Log File"].currentText, pathOf("a.txt"));
  assignText(table["Debug Log File"], pathOf("a.txt"));
  std::cout << "readyok" << std::endl;
  // The refusal is printed on std::cout while the log is open, so it lands in the log with the
  // output prefix. Giving the first name again adds no line and does not empty the file, or this
  // text would be gone.
  const std::string refusal = "<< info string Debug Log File: already logging to " +
                              pathOf("a.txt") + "; set it to <empty> first, " +
                              pathOf("b.txt") + " ignored\n";
  EXPECT_EQ(fileText(pathOf("a.txt")), refusal + "<< readyok\n");
  EXPECT_FALSE(std::filesystem::exists(pathOf("b.txt")));
}

// "<empty>" ends the log (a setoption cannot send an empty value), and no
// file of that name is made.
TEST_F(OptionsDebugLog, EmptyMarkStopsTheLog) {
  assignText(table["Debug Log File"], pathOf("a.txt"));
  assignText(table["Debug Log File"], "<empty>");
  // The option then shows an empty text and not the mark itself, as it did before a log was
  // opened.
  EXPECT_EQ(table["Debug Log File"].currentText, "");
  EXPECT_EQ(std::cout.rdbuf(), output.rdbuf());
  EXPECT_FALSE(std::filesystem::exists("<empty>"));
  // Once the log has been ended, another name is taken as if it were the first.
  assignText(table["Debug Log File"], pathOf("b.txt"));
  std::cout << "in b" << std::endl;
  EXPECT_EQ(fileText(pathOf("b.txt")), "<< in b\n");
}

// An empty value is refused both with no log and with one open; it neither starts nor ends
// logging.
TEST_F(OptionsDebugLog, EmptyValueChangesNothing) {
  assignText(table["Debug Log File"], "");
  EXPECT_EQ(table["Debug Log File"].currentText, "");
  EXPECT_EQ(std::cout.rdbuf(), output.rdbuf());

  assignText(table["Debug Log File"], pathOf("a.txt"));
  assignText(table["Debug Log File"], "");
  EXPECT_EQ(table["Debug Log File"].currentText, pathOf("a.txt"));
  EXPECT_NE(std::cout.rdbuf(), output.rdbuf());
  std::cout << "still logged" << std::endl;
  EXPECT_EQ(fileText(pathOf("a.txt")), "<< still logged\n");
}

TEST_F(OptionsDebugLog, StopRestoresStreamsAndReopenReplacesContents) {
  assignText(table["Debug Log File"], pathOf("a.txt"));
  std::cout << "first" << std::endl;
  stopDebugLog();
  EXPECT_EQ(std::cin.rdbuf(), input.rdbuf());
  EXPECT_EQ(std::cout.rdbuf(), output.rdbuf());
  // Stopping when no log is open does nothing, so callers need not know whether one is.
  stopDebugLog();
  EXPECT_EQ(std::cout.rdbuf(), output.rdbuf());

  setDebugLogFile(pathOf("a.txt"));
  std::cout << "second" << std::endl;
  stopDebugLog();
  // Opening the file again starts it afresh: "first" is gone from the log, though the real output
  // still has both lines.
  EXPECT_EQ(fileText(pathOf("a.txt")), "<< second\n");
  EXPECT_EQ(output.str(), "first\nsecond\n");
}

// What cannot take the log is refused in one line, and the streams stay as
// they were: a directory, a missing folder, devices that swallow writes. (A
// pipe and the engine's own input are refused too; the engine process tests
// cover them, since a fault there would block.)
TEST_F(OptionsDebugLog, RefusesWhatIsNoRegularFileOrTerminal) {
  // The first two reasons come from the system when the file cannot be opened; the devices are
  // refused for what they are.
  const std::pair<std::string, std::string> cases[] = {
      {directory, "Is a directory"},
      {pathOf("missing/log.txt"), "No such file or directory"},
      {"/dev/full", "not a regular file or a terminal"},
      {"/dev/null", "not a regular file or a terminal"},
  };
  for (const auto& [path, reason] : cases) {
    // Emptied for each case, so the comparison below demands exactly one refusal line and nothing
    // else.
    output.str("");
    assignText(table["Debug Log File"], path);
    EXPECT_EQ(output.str(),
              "info string Debug Log File: cannot write " + path + ": " + reason + "\n");
    EXPECT_EQ(std::cin.rdbuf(), input.rdbuf()) << path;
    EXPECT_EQ(std::cout.rdbuf(), output.rdbuf()) << path;
    EXPECT_EQ(table["Debug Log File"].currentText, "") << path;
  }
  // A refusal leaves the way open for a good file.
  assignText(table["Debug Log File"], pathOf("a.txt"));
  std::cout << "logged" << std::endl;
  EXPECT_EQ(fileText(pathOf("a.txt")), "<< logged\n");
}

TEST_F(OptionsDebugLog, ReplacesTheContentsOfAnExistingFile) {
  // The temporary stream closes at the end of this statement, so the old text is in the file
  // before the log opens it. It is longer than the new log, so anything not cut off would show at
  // the end.
  std::ofstream(pathOf("a.txt")) << "an older and longer log\n";
  assignText(table["Debug Log File"], pathOf("a.txt"));
  std::cout << "new" << std::endl;
  stopDebugLog();
  EXPECT_EQ(fileText(pathOf("a.txt")), "<< new\n");
}

// Goes past the option table to show that the function itself leaves the streams alone when it
// fails, and that a later good path still opens a log.
TEST_F(OptionsDebugLog, UncreatableFileLeavesStreamsAlone) {
  setDebugLogFile(pathOf("missing/dir/log.txt"));
  EXPECT_EQ(std::cin.rdbuf(), input.rdbuf());
  EXPECT_EQ(std::cout.rdbuf(), output.rdbuf());
  setDebugLogFile(pathOf("a.txt"));
  EXPECT_NE(std::cout.rdbuf(), output.rdbuf());
}

}  // namespace
}  // namespace tarvolen
