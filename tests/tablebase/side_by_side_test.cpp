// Several tablebase registries in one process: each answers from its own
// folders and rule set, whatever the others load, probe or release, on one
// thread or on several at once.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tablebase/tablebase_fixtures.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::ProbeBoard;
using Answers = std::array<int, 4>;  // outcome, its status, distance, its status

Answers answersOf(const Tablebases& tables, const std::string& fen, Variant variant) {
  ProbeBoard position(fen, variant);
  ProbeStatus wdlStatus, dtzStatus;
  const int outcome = probeWdl(tables, position.board, wdlStatus);
  const int distance = probeDtz(tables, position.board, dtzStatus);
  return {outcome, wdlStatus, distance, dtzStatus};
}

struct Family {
  const char* folder;
  Variant variant;
};
constexpr Family FAMILIES[2] = {{"regular", CHESS}, {"atomic", ATOMIC}};

// Does the process map any file of the folder?
bool folderMapped(const std::string& folder) {
  const std::string prefix = std::filesystem::canonical(folder).string() + "/";
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(prefix) != std::string::npos) return true;
  return false;
}

class TablebasesSideBySide : public ::testing::Test {
 protected:
  // Positions legal in chess and atomic alike, of a table in both folders
  // (first half) and of another (second half), and each family's answers to
  // them from a registry loaded alone.
  void SetUp() override {
    testing::initTables();
    if (!testing::tablesAvailable()) GTEST_SKIP() << "shared tables not found under ../shared/tb";
    std::mt19937_64 random(13);
    for (const char* name : {"KRvK", "KQvKR"})
      while (fens.size() < (name[1] == 'R' ? 80u : 160u)) {
        std::string fen;
        ASSERT_TRUE(testing::randomPosition(testing::piecesOfName(name), CHESS, random, fen));
        if (fenError(fen, false, ATOMIC).empty()) fens.push_back(fen);
      }
    for (int f = 0; f < 2; ++f) {
      Tablebases alone;
      alone.load(testing::tableFolder(FAMILIES[f].folder), FAMILIES[f].variant);
      for (const std::string& fen : fens)
        expected[f].push_back(answersOf(alone, fen, FAMILIES[f].variant));
    }
  }

  // Probes positions [from, to) of the family in the registry against the answers.
  void expectAnswers(const Tablebases& tables, int family, size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i)
      EXPECT_EQ(answersOf(tables, fens[i], FAMILIES[family].variant), expected[family][i])
          << FAMILIES[family].folder << ": " << fens[i];
  }

  std::vector<std::string> fens;
  std::vector<Answers> expected[2];
};

TEST_F(TablebasesSideBySide, EachRegistryAnswersFromItsOwnTables) {
  // The two rule sets must disagree somewhere, or the comparison shows nothing.
  int differing = 0;
  for (size_t i = 0; i < fens.size(); ++i) differing += expected[0][i] != expected[1][i];
  EXPECT_GT(differing, 0);
  for (const Answers& answers : expected[0]) ASSERT_NE(answers[1], PROBE_FAILED);
  for (const Answers& answers : expected[1]) ASSERT_NE(answers[1], PROBE_FAILED);

  const std::string regular = testing::tableFolder("regular");
  const std::string atomic = testing::tableFolder("atomic");
  auto chess = std::make_unique<Tablebases>();
  Tablebases atomicTables;
  EXPECT_EQ(chess->load(regular, CHESS),
            "info string Found " + std::to_string(testing::wdlTableNames(regular).size()) +
                " tablebases");
  EXPECT_EQ(
      atomicTables.load(atomic, ATOMIC),
      "info string Found " + std::to_string(testing::wdlTableNames(atomic).size()) + " tablebases");
  EXPECT_EQ(chess->variant(), CHESS);
  EXPECT_EQ(atomicTables.variant(), ATOMIC);

  // Probed in turns, the first half: each maps its own files.
  const size_t half = fens.size() / 2;
  for (size_t i = 0; i < half; ++i) {
    expectAnswers(*chess, 0, i, i + 1);
    expectAnswers(atomicTables, 1, i, i + 1);
  }
  // Neither answers the other's rule set.
  ProbeStatus status;
  ProbeBoard chessBoard(fens[0], CHESS), atomicBoard(fens[0], ATOMIC);
  probeWdl(atomicTables, chessBoard.board, status);
  EXPECT_EQ(status, PROBE_FAILED);
  probeWdl(*chess, atomicBoard.board, status);
  EXPECT_EQ(status, PROBE_FAILED);

  // Emptying the chess registry, then destroying it, leaves the atomic one
  // as it was, down to tables it maps only now; the destroyed one's files
  // are unmapped.
  EXPECT_TRUE(folderMapped(regular));
  EXPECT_EQ(chess->load("<empty>", CHESS), "");
  EXPECT_EQ(answersOf(*chess, fens[0], CHESS)[1], PROBE_FAILED);
  expectAnswers(atomicTables, 1, 0, half);
  EXPECT_FALSE(chess->load(regular, CHESS).empty());
  expectAnswers(*chess, 0, 0, half);
  chess.reset();
  EXPECT_FALSE(folderMapped(regular));
  EXPECT_TRUE(folderMapped(atomic));
  expectAnswers(atomicTables, 1, 0, fens.size());
  EXPECT_EQ(atomicTables.count(), int(testing::wdlTableNames(atomic).size()));
}

TEST_F(TablebasesSideBySide, RegistriesLoadAndProbeOnSeveralThreadsAtOnce) {
  // Each thread loads its own registry while the others probe theirs; every
  // answer must be that of a registry used alone.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      const int family = t % 2;
      for (int round = 0; round < 2; ++round) {
        Tablebases tables;
        tables.load(testing::tableFolder(FAMILIES[family].folder), FAMILIES[family].variant);
        expectAnswers(tables, family, 0, fens.size());
      }
    });
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace tarvolen
