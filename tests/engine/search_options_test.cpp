// The settings a search receives from the option table: a fresh table gives
// the settings' own defaults, and every option reaches its setting and no other.
#include "engine/search_options.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "search/engine.h"
#include "search/tt.h"

namespace tarvolen {
namespace {

// Every setting as a number, in declaration order.
std::vector<int> fieldsOf(const SearchSettings& s) {
  return {s.multiPv,
          s.skillLevel,
          s.contempt,
          s.moveOverhead,
          s.minimumThinkingTime,
          s.slowMover,
          s.nodesPerMs,
          int(s.ponder),
          s.tablebases.probeLimit,
          s.tablebases.probeDepth,
          int(s.tablebases.useFiftyMoveRule),
          int(s.limitStrength),
          s.limitedElo};
}

class SearchOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { initOptions(table); }
  OptionTable table;
};

TEST_F(SearchOptionsTest, FreshOptionsGiveTheDefaultSettings) {
  EXPECT_EQ(fieldsOf(searchSettingsFrom(table)), fieldsOf(SearchSettings()));
}

TEST_F(SearchOptionsTest, EachOptionReachesItsOwnSetting) {
  struct Case {
    const char* name;
    const char* text;
    size_t field;  // index in fieldsOf
    int value;
  };
  const Case cases[] = {
      {"MultiPV", "7", 0, 7},
      {"Skill Level", "3", 1, 3},
      {"Contempt", "-40", 2, -40},
      {"Move Overhead", "250", 3, 250},
      {"Minimum Thinking Time", "600", 4, 600},
      {"Slow Mover", "120", 5, 120},
      {"nodestime", "900", 6, 900},
      {"Ponder", "true", 7, 1},
      {"SyzygyProbeLimit", "4", 8, 4},
      {"SyzygyProbeDepth", "9", 9, 9},
      {"Syzygy50MoveRule", "false", 10, 0},
      {"UCI_LimitStrength", "true", 11, 1},
      {"UCI_Elo", "2000", 12, 2000},
  };
  for (const Case& c : cases) {
    initOptions(table);
    assignText(table[c.name], c.text);
    std::vector<int> expected = fieldsOf(SearchSettings());
    expected[c.field] = c.value;
    EXPECT_EQ(fieldsOf(searchSettingsFrom(table)), expected) << c.name << " = " << c.text;
  }
}

// A Hash size beyond the free memory is refused before anything is
// allocated, and the table and the option keep the size in force. The free
// memory is a fixed figure here, so that no test ever allocates gigabytes.
TEST(SearchOptionsHash, SizeBeyondTheFreeMemoryIsRefused) {
  Engine engine;
  OptionTable options;
  initOptions(options, &engine);
  setAvailableMemoryProbe([] { return int64_t(100); });
  std::ostringstream sink;
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  const uint32_t clusters16 = engine.hashTable().clusterCount();
  struct Case {
    const char* text;
    const char* kept;
    const char* line;
  };
  const Case cases[] = {
      {"65536", "16", "info string Hash: 65536 MB cannot be had (about 116 MB of memory is free); "
                      "keeping 16 MB\n"},
      {"117", "16", "info string Hash: 117 MB cannot be had (about 116 MB of memory is free); "
                    "keeping 16 MB\n"},
      // The present table counts as free: 16 + 100 MB may be had.
      {"116", "116", ""},
  };
  for (const Case& c : cases) {
    sink.str("");
    assignText(options["Hash"], c.text);
    EXPECT_EQ(options["Hash"].currentText, c.kept) << c.text;
    EXPECT_EQ(sink.str(), c.line) << c.text;
  }
  // 116 MB is rounded down to the power of two below it.
  EXPECT_EQ(engine.hashTable().sizeMegabytes(), 64u);
  setAvailableMemoryProbe(nullptr);
  std::cout.rdbuf(saved);
  assignText(options["Hash"], "16");
  EXPECT_EQ(engine.hashTable().clusterCount(), clusters16);
}

}  // namespace
}  // namespace tarvolen
