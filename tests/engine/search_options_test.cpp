// The settings a search receives from the option table: a fresh table gives
// the settings' own defaults, and every option reaches its setting and no other.
#include "engine/search_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace tarvolen
