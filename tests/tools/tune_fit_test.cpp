// The square-table tuner's parts: the data format, the capture search that
// settles a position, the fit of the logistic's scale, the tables it may
// touch and the local search itself on a fixture of 200 racingkings
// self-play positions (tests/tools/racingkings_positions.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "../../tools/tune_fit.h"

namespace tarvolen::tune {
namespace {

TEST(TuneData, RecordsRoundTrip) {
  const std::vector<DataRecord> records = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 31, 0.5},
      {"r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R[Pp] w KQkq - 0 4", -212, 0},
      {"8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1", 31997, 1},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 3+2 0 2", -31990, 1},
  };
  std::stringstream file;
  writeDataFile(file, "crazyhouse", records);
  const DataFile data = readDataFile(file);
  EXPECT_EQ(data.variantName, "crazyhouse");
  EXPECT_EQ(data.rejectedLines, 0);
  ASSERT_EQ(data.records.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(data.records[i].fen, records[i].fen);
    EXPECT_EQ(data.records[i].score, records[i].score);
    EXPECT_EQ(data.records[i].result, records[i].result);
  }
}

TEST(TuneData, RefusesLinesThatAreNoRecord) {
  const char* const bad[] = {
      "8/8/8/8/8/8/8/K6k w - - 0 1",        // no fields
      "8/8/8/8/8/8/8/K6k w - - 0 1;12",     // no result
      "8/8/8/8/8/8/8/K6k w - - 0 1;12;2",   // result out of range
      "8/8/8/8/8/8/8/K6k w - - 0 1;1.5;1",  // score not an integer
      "8/8/8/8/8/8/8/K6k w - - 0 1;x;1",
      ";12;1",                               // no FEN
      "8/8/8/8/8/8/8/K6k w - - 0 1;12;1;0",  // a field too many
  };
  std::stringstream file;
  file << "# variant atomic\n# nodes 2000\n";
  for (const char* line : bad) file << line << '\n';
  file << "8/8/8/8/8/8/8/K6k w - - 0 1;-7;0.5\n";
  const DataFile data = readDataFile(file);
  EXPECT_EQ(data.variantName, "atomic");
  EXPECT_EQ(data.comments, std::vector<std::string>{"nodes 2000"});  // kept for the tuned file's header
  EXPECT_EQ(data.rejectedLines, int(std::size(bad)));
  ASSERT_EQ(data.records.size(), 1u);
  EXPECT_EQ(data.records[0].score, -7);
  EXPECT_EQ(data.records[0].result, 0.5);
}

TEST(TuneSettle, KeepsTheLeafOfTheBestCaptureLine) {
  struct Case {
    const char* fen;
    const char* leaf;
  };
  const Case cases[] = {
      // The queen is hanging: take it.
      {"4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1", "4k3/8/8/3Q4/8/8/8/4K3 b - - 0 1"},
      // The pawn is defended: taking it loses the queen, so stand pat.
      {"4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1", "4k3/2p5/3p4/8/8/8/8/3QK3 w - - 0 1"},
      // No captures at all.
      {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", "4k3/8/8/8/8/8/8/3QK3 b - - 0 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(settledFen(c.fen, CHESS), c.leaf) << c.fen;
}

TEST(TuneScale, FitFindsTheScaleOfSyntheticResults) {
  for (double k : {0.0012, 0.004, 0.02}) {
    std::vector<double> evals, results;
    for (int e = -1500; e <= 1500; e += 7) {
      evals.push_back(e);
      results.push_back(sigmoid(k, e));
    }
    EXPECT_NEAR(fitScale(evals, results), k, k * 1e-3);
  }
}

TEST(TuneTables, RefusesTheTablesThatAreGiven) {
  const std::pair<int, int> given[] = {
      {CHESS, KNIGHT}, {CHESS, KING},    {RACING_KINGS, PAWN}, {ATOMIC, ROOK},
      {LOSERS, PAWN},  {HORDE, KNIGHT}, {ATOMIC, BISHOP}};
  for (auto [variant, kind] : given) {
    std::string refusal;
    EXPECT_TRUE(tunedTableOf(variant, kind, refusal).name.empty()) << variant << " " << kind;
    EXPECT_FALSE(refusal.empty());
  }
  std::string refusal;
  const TunedTable shared = tunedTableOf(HORDE, QUEEN, refusal);
  EXPECT_EQ(shared.name, "SHARED_QUEEN");
  EXPECT_EQ(shared.sharers.size(), 7u);
  const TunedTable king = tunedTableOf(LOSERS, KING, refusal);
  EXPECT_EQ(king.name, "SHARED_KING");
  EXPECT_EQ(king.sharers, (std::vector<int>{ATOMIC, LOSERS, THREE_CHECK}));
  const TunedTable horde = tunedTableOf(HORDE, PAWN, refusal);
  EXPECT_TRUE(horde.fixed[0][2][0] && horde.fixed[6][3][1]);  // the telling rows 1 and 7
  EXPECT_FALSE(horde.fixed[3][2][0]);
  const TunedTable hill = tunedTableOf(KING_OF_THE_HILL, KING, refusal);
  EXPECT_TRUE(hill.fixed[3][0][0] && hill.fixed[4][3][1]);  // rank 4, and the centre of rank 5
  EXPECT_FALSE(hill.fixed[4][2][0]);
}

// The rule sets a tuned table names as its sharers are those whose square
// bonuses the engine reads from that same table, the table's own rule set
// among them: tuning it moves every one of them.
TEST(TuneTables, SharersReadTheSameSquareBonuses) {
  for (int variant = 0; variant < MAIN_VARIANT_COUNT; ++variant)
    for (int kind = PAWN; kind <= KING; ++kind) {
      std::string refusal;
      const TunedTable table = tunedTableOf(variant, kind, refusal);
      if (table.name.empty()) continue;
      SCOPED_TRACE(std::string(variantNames[variant]) + " " + table.name);
      EXPECT_NE(std::find(table.sharers.begin(), table.sharers.end(), variant), table.sharers.end());
      for (int sharer : table.sharers)
        for (int r = 0; r < 8; ++r)
          for (int f = 0; f < 4; ++f)
            EXPECT_EQ(PlacementBonus[sharer][kind][r][f], PlacementBonus[variant][kind][r][f])
                << variantNames[sharer] << " rank " << r + 1 << " file index " << f;
    }
}

class TuneSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream file(std::string(TARVOLEN_SOURCE_DIR) + "/tests/tools/racingkings_positions.txt");
    ASSERT_TRUE(file) << "fixture missing";
    data = readDataFile(file);
    ASSERT_EQ(data.records.size(), 200u);
  }
  // The tuner changes the engine's placement table; put the start-up one back.
  void TearDown() override { initPlacementTables(); }

  static TunedTable tableOf(int kind) {
    std::string refusal;
    return tunedTableOf(RACING_KINGS, kind, refusal);
  }

  DataFile data;
};

TEST_F(TuneSearch, BringsAPerturbedTableBackTowardsItsValues) {
  TunerSettings settings;
  settings.holdoutEvery = 0;
  settings.minPositions = 5;
  settings.maxChange = 100;
  const std::vector<TunedTable> tables = {tableOf(KNIGHT)};
  Tuner tuner(RACING_KINGS, data.records, tables, settings);
  ASSERT_GT(tuner.positionCount(false), 150u);
  // Results drawn from the engine's own tables: those tables are the best fit.
  const double k = 0.004;
  tuner.relabel(k);
  EXPECT_LT(tuner.error(k, false), 1e-12);

  // The central knight squares of ranks 3 to 6, both halves, pushed by +-40.
  int distanceBefore = 0;
  for (int r = 2; r <= 5; ++r)
    for (int f = 2; f <= 3; ++f)
      for (int half = 0; half < 2; ++half) {
        tuner.setValue(0, r, f, half,
                       tuner.startValue(0, r, f, half) + ((r + f + half) % 2 ? 40 : -40));
        distanceBefore += 40;
      }
  tuner.refresh();
  const double errorBefore = tuner.error(k, false);
  ASSERT_GT(errorBefore, 1e-6);

  EXPECT_GT(tuner.run(k, nullptr), 0);
  EXPECT_LT(tuner.error(k, false), errorBefore / 4);
  int distanceAfter = 0;
  for (int r = 2; r <= 5; ++r)
    for (int f = 2; f <= 3; ++f)
      for (int half = 0; half < 2; ++half)
        distanceAfter += std::abs(tuner.value(0, r, f, half) - tuner.startValue(0, r, f, half));
  EXPECT_LT(distanceAfter, distanceBefore / 2);
}

TEST_F(TuneSearch, LowersTheErrorAndKeepsTheFixedEntries) {
  TunerSettings settings;
  settings.holdoutEvery = 0;
  settings.minPositions = 10;
  const std::vector<TunedTable> tables = {tableOf(ROOK), tableOf(KING)};
  Tuner tuner(RACING_KINGS, data.records, tables, settings);
  const double k = tuner.fitScale();
  const double before = tuner.error(k, false);
  tuner.run(k, nullptr);
  EXPECT_LT(tuner.error(k, false), before);

  int moved = 0;
  for (size_t t = 0; t < tables.size(); ++t)
    for (int r = 0; r < 8; ++r)
      for (int f = 0; f < 4; ++f)
        for (int half = 0; half < 2; ++half) {
          const int start = tuner.startValue(t, r, f, half), now = tuner.value(t, r, f, half);
          if (tables[t].fixed[r][f][half]) EXPECT_EQ(now, start) << t << " " << r << " " << f;
          moved += now != start;
          EXPECT_LE(std::abs(now - start), settings.maxChange);
        }
  EXPECT_GT(moved, 0);
  // The racing king still gains on every rank forward.
  for (int r = 1; r < 8; ++r)
    for (int f = 0; f < 4; ++f)
      for (int half = 0; half < 2; ++half)
        EXPECT_GT(tuner.value(1, r, f, half), tuner.value(1, r - 1, f, half)) << r << " " << f;
  // The engine's table follows: a white rook on a1 is worth its bonus there.
  const Score a1 = PlacementTable[RACING_KINGS][WHITE_ROOK][SQ_A1];
  EXPECT_EQ(mgPart(a1), PieceWorth[RACING_KINGS][MIDDLEGAME][ROOK] + tuner.value(0, 0, 0, 0));
  EXPECT_EQ(egPart(a1), PieceWorth[RACING_KINGS][ENDGAME][ROOK]);
}

// The shapes the rules ask of a table: a move that would break one is refused.
TEST(TuneTables, ShapesHold) {
  int rising[8][4][2];
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 4; ++f) rising[r][f][0] = rising[r][f][1] = 10 * r - f;
  EXPECT_TRUE(shapeHolds(TunedTable::RISES_WITH_RANK, rising));
  rising[4][1][1] = rising[3][1][1];
  EXPECT_FALSE(shapeHolds(TunedTable::RISES_WITH_RANK, rising));
  EXPECT_TRUE(shapeHolds(TunedTable::ANY, rising));

  std::string refusal;
  const TunedTable hill = tunedTableOf(KING_OF_THE_HILL, KING, refusal);
  EXPECT_EQ(hill.shape, TunedTable::HILL_NEIGHBOURS_LARGE);
  int cells[8][4][2];
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 4; ++f)
      for (int half = 0; half < 2; ++half)
        cells[r][f][half] = mgPart(PlacementBonus[KING_OF_THE_HILL][KING][r][f]) * (1 - half) +
                            egPart(PlacementBonus[KING_OF_THE_HILL][KING][r][f]) * half;
  EXPECT_TRUE(shapeHolds(hill.shape, cells));
  cells[4][2][0] = 149;  // c5 / f5
  EXPECT_FALSE(shapeHolds(hill.shape, cells));
}

// The ridge's pull: with a heavy one no entry leaves its start, with a light
// one the search still moves entries and lowers the error.
TEST_F(TuneSearch, RidgeHoldsEntriesAtTheirStart) {
  for (const double ridge : {1.0, 1e-9}) {
    TunerSettings settings;
    settings.holdoutEvery = 0;
    settings.minPositions = 10;
    settings.ridge = ridge;
    Tuner tuner(RACING_KINGS, data.records, {tableOf(KNIGHT)}, settings);
    const double k = tuner.fitScale();
    const double before = tuner.error(k, false);
    tuner.run(k, nullptr);
    int moved = 0;
    for (int r = 0; r < 8; ++r)
      for (int f = 0; f < 4; ++f)
        for (int half = 0; half < 2; ++half)
          moved += tuner.value(0, r, f, half) != tuner.startValue(0, r, f, half);
    if (ridge >= 1.0) {
      EXPECT_EQ(moved, 0);
    } else {
      EXPECT_GT(moved, 0);
      EXPECT_LT(tuner.error(k, false), before);
    }
  }
}

}  // namespace
}  // namespace tarvolen::tune
