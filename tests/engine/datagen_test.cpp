// The built-in data generation: its words, the records it writes (every one a
// position the engine reads back, of the run's rule set, quiet, with a result
// that agrees with the others of its game), repeatable runs, and a stop that
// keeps whole games.
#include "engine/datagen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_process.h"
#include "movegen/movegen.h"
#include "position/training_record.h"
#include "search/search.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// Reads whole records until a read comes up short. That last read must have got no bytes at all,
// which holds only if the file length is a multiple of TRAINING_RECORD_SIZE. A file that cannot be
// opened gives an empty vector and no failure here, so callers check the size themselves.
std::vector<TrainingRecord> readRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<TrainingRecord> records;
  TrainingRecord record;
  while (in.read(reinterpret_cast<char*>(record.bytes.data()), TRAINING_RECORD_SIZE))
    records.push_back(record);
  EXPECT_EQ(in.gcount(), 0) << "a partial record at the end of " << path;
  return records;
}

// The process id keeps test processes that run at the same time off each other's files; the name
// keeps the files within one process apart.
std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("tarvolen-datagen-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

class DatagenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::initTables();
    initSearchTables();
  }
  // Runs after a failed ASSERT too, so a test that returns early still leaves no files behind.
  void TearDown() override {
    for (const std::string& path : paths) std::remove(path.c_str());
  }

  // Settings for a run of a few short games. The output path is noted for removal in TearDown, so
  // a test that changes the output afterwards would have to remove that file itself. Runs to be
  // compared within one test need different names, or they would share a file.
  DatagenSettings small(const std::string& name) {
    DatagenSettings settings;
    settings.threads = 2;
    settings.hashMegabytes = 1;
    settings.nodes = 400;
    settings.openingNodes = 200;
    settings.games = 6;
    settings.plyLimit = 120;
    settings.output = tempPath(name);
    paths.push_back(settings.output);
    return settings;
  }

  // A run that fails is reported with its progress text but does not end the test, so the totals
  // may then hold just their initial values.
  DatagenTotals run(const DatagenSettings& settings, std::function<bool()> stop = nullptr) {
    std::ostringstream progress;
    DatagenTotals totals;
    EXPECT_TRUE(runDatagen(settings, stop, progress, &totals)) << progress.str();
    EXPECT_NE(progress.str().find("datagen: "), std::string::npos);
    return totals;
  }

  std::vector<std::string> paths;
};

TEST_F(DatagenTest, WordsAreReadOrRefusedWithoutChangingTheSettings) {
  DatagenSettings settings;
  std::istringstream good("atomic threads 3 nodes 900 games 5 seed 7 output out.bin");
  EXPECT_EQ(readDatagenWords(good, settings), "");
  EXPECT_EQ(settings.variant, ATOMIC);
  EXPECT_EQ(settings.threads, 3);
  EXPECT_EQ(settings.nodes, 900u);
  EXPECT_EQ(settings.games, 5u);
  EXPECT_EQ(settings.seed, 7u);
  EXPECT_EQ(settings.output, "out.bin");

  // In turn: a thread count of zero, a value that is no number, no output, no games, an unknown
  // word, too many threads, a negative count, and a word with its value missing.
  const char* refused[] = {
      "threads 0 games 1 output a",  "nodes abc games 1 output a", "games 1",
      "output a",                    "games 1 output a colour 3",  "threads 513 games 1 output a",
      "games -1 output a",           "output",
  };
  for (const char* words : refused) {
    DatagenSettings kept;
    // A marker that differs from the 0 and 513 in the words above. In "games 1" the count itself
    // is good and the fault is the absent output, so games still at 0 shows that nothing is stored
    // until the whole line has been accepted.
    kept.threads = 3;
    std::istringstream in(words);
    EXPECT_NE(readDatagenWords(in, kept), "") << words;
    EXPECT_EQ(kept.threads, 3) << words;
    EXPECT_EQ(kept.output, "") << words;
    EXPECT_EQ(kept.games, 0u) << words;
  }
}

TEST_F(DatagenTest, RecordsAreQuietPositionsOfTheRunsRuleSetWithTheirGamesResult) {
  DatagenSettings settings = small("chess");
  const DatagenTotals totals = run(settings);
  const std::vector<TrainingRecord> records = readRecords(settings.output);
  EXPECT_EQ(totals.games, settings.games);
  EXPECT_EQ(records.size(), totals.positions);
  // Keeps the loop below from passing on an empty or nearly empty file.
  ASSERT_GT(records.size(), 20u);
  EXPECT_EQ(totals.wins[0] + totals.wins[1] + totals.wins[2], totals.games);
  for (const TrainingRecord& record : records) {
    // An assertion, since the checks after it read fields that mean nothing in a malformed record.
    ASSERT_EQ(recordError(record), "");
    EXPECT_EQ(record.ruleSet(), CHESS);
    Board board;
    UndoRecord undo;
    ASSERT_EQ(unpack(record, board, undo), "");
    EXPECT_FALSE(board.inCheck()) << board.toFen();
    EXPECT_LT(std::abs(record.score()), 20000) << board.toFen();
  }
}

TEST_F(DatagenTest, TheSameSeedGivesTheSameGamesAnotherSeedOthers) {
  DatagenSettings first = small("a"), second = small("b"), other = small("c");
  second.threads = 1;  // the order of the games differs, not the games
  other.seed = 99;
  run(first);
  run(second);
  run(other);
  // Puts the records in byte order, because two threads may finish their games in another order
  // than one. Duplicates stay in, so equal vectors mean the same records, each the same number of
  // times.
  auto sorted = [](std::vector<TrainingRecord> records) {
    std::vector<std::string> bytes;
    for (const TrainingRecord& r : records) bytes.emplace_back(r.bytes.begin(), r.bytes.end());
    std::sort(bytes.begin(), bytes.end());
    return bytes;
  };
  const auto a = sorted(readRecords(first.output));
  EXPECT_EQ(a, sorted(readRecords(second.output)));
  EXPECT_NE(a, sorted(readRecords(other.output)));
}

TEST_F(DatagenTest, AStopKeepsTheFinishedGamesWhole) {
  DatagenSettings settings = small("stop");
  settings.games = 0;
  settings.minutes = 10;  // only the stop ends this run
  // Atomic, so the count stays right if more than one thread polls. Polls 1 to 40 let the run go
  // on; the 41st and later ones ask it to stop.
  std::atomic<int> polls{0};
  const DatagenTotals totals = run(settings, [&] { return ++polls > 40; });
  const std::vector<TrainingRecord> records = readRecords(settings.output);
  // No least number of records is asked for, since the stop may come before a game has ended. That
  // no record was cut off is checked inside readRecords.
  EXPECT_EQ(records.size(), totals.positions);
  // The time limit of 10 minutes is 600000 ms, so ending below 60000 shows that the stop was
  // obeyed.
  EXPECT_LT(totals.elapsedMs, 60000);
}

TEST_F(DatagenTest, EveryRuleSetWritesRecordsItReadsBack) {
  for (int v = 0; v < VARIANT_COUNT; ++v) {
    // The rule set's name goes into the file name, so each pass has its own file, and TearDown
    // removes them all.
    DatagenSettings settings = small(variantNames[v]);
    settings.variant = Variant(v);
    settings.games = 2;
    settings.nodes = 200;
    const DatagenTotals totals = run(settings);
    const std::vector<TrainingRecord> records = readRecords(settings.output);
    EXPECT_EQ(records.size(), totals.positions) << variantNames[v];
    for (const TrainingRecord& record : records) {
      ASSERT_EQ(recordError(record), "") << variantNames[v];
      EXPECT_EQ(record.ruleSet(), v);
      Board board;
      UndoRecord undo;
      ASSERT_EQ(unpack(record, board, undo), "") << variantNames[v];
    }
  }
}

// The command as a user types it: refused words get one line and run nothing,
// good ones write the file and report on standard error.
TEST(UciProtocol, DatagenCommand) {
  // Both commands name the same file. The first is refused for "abc", so the records found there
  // come from the racingkings run, as the loop over them confirms.
  const std::string path = tempPath("command");
  auto run = testing::runEngineScript("datagen games 2 nodes abc output " + path +
                                      "\ndatagen racingkings games 2 threads 2 nodes 300 output " +
                                      path + "\nisready\n");
  EXPECT_NE(run.out.find("info string datagen: nodes needs a number"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("datagen: racingkings, games 2"), std::string::npos) << run.err;
  // The loop still answers after a refused command and a finished run.
  EXPECT_NE(run.out.find("readyok"), std::string::npos);
  const std::vector<TrainingRecord> records = readRecords(path);
  EXPECT_FALSE(records.empty());
  for (const TrainingRecord& record : records) EXPECT_EQ(record.ruleSet(), RACING_KINGS);
  // This test has no fixture to remove its file.
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tarvolen
