// Finding and registering table files: the counts per folder, the search
// path, the rule-set families and their fallbacks, and missing files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tablebase/root_probe.h"
#include "tablebase/tablebase_fixtures.h"
#include "test_support.h"

namespace tarvolen {
namespace {

namespace fs = std::filesystem;
using testing::ProbeBoard;

// A skip raised in SetUp also keeps the test body from running, so the tests here need no check of
// their own. Each test starts with an empty registry.
class TablebaseRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::initTables();
    if (!testing::tablesAvailable()) GTEST_SKIP() << "shared tables not found under ../shared/tb";
  }
  Tablebases tables;
};

// The wording stays plural for a count of 1 as well, and there is no newline at the end.
std::string foundLine(size_t count) {
  return "info string Found " + std::to_string(count) + " tablebases";
}

// A fresh directory under the system's temporary folder, removed at the end.
struct ScratchDirectory {
  // The process number keeps parallel test runs apart, and a leftover folder of the same name is
  // removed first. Two objects alive at once in one process need different labels, or the second
  // would empty the first one's folder.
  explicit ScratchDirectory(const std::string& label) {
    path = fs::temp_directory_path() / ("tarvolen-tb-" + label + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // Runs on an early return from a failed ASSERT too, so a failing test leaves no folder behind.
  ~ScratchDirectory() { fs::remove_all(path); }
  // The file name is kept because a table is found by its name. An existing target makes copy_file
  // throw, so each file can be copied in only once.
  void copyIn(const std::string& from) const { fs::copy_file(from, path / fs::path(from).filename()); }
  fs::path path;
};

// Puts something that is not a regular file under a table's name.
enum class Special { FIFO, DIRECTORY, DANGLING_LINK };

// Whatever holds the name is removed first, since mkfifo and create_symlink fail on an existing
// entry. The link points to a name ending in ".gone" that is never created. ASSERT_EQ needs a
// function returning void and leaves only this one when it fails.
void makeSpecial(Special kind, const fs::path& where) {
  fs::remove_all(where);
  switch (kind) {
    case Special::FIFO: ASSERT_EQ(::mkfifo(where.c_str(), 0644), 0); break;
    case Special::DIRECTORY: fs::create_directory(where); break;
    case Special::DANGLING_LINK: fs::create_symlink(where.string() + ".gone", where); break;
  }
}

const char* nameOf(Special kind) {
  return kind == Special::FIFO ? "FIFO" : kind == Special::DIRECTORY ? "directory" : "dangling link";
}

constexpr Special EVERY_SPECIAL[] = {Special::FIFO, Special::DIRECTORY, Special::DANGLING_LINK};

// Lines of a captured stream.
int lineCount(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

TEST_F(TablebaseRegistry, FindsEveryWdlFileOfEachFolder) {
  struct Case {
    const char* folder;
    Variant variant;
    int largest;
  };
  for (const Case& c : {Case{"regular", CHESS, 5}, Case{"atomic", ATOMIC, 5},
                        Case{"suicide", SUICIDE, 4}, Case{"giveaway", GIVEAWAY, 4}}) {
    SCOPED_TRACE(c.folder);
    const std::string folder = testing::tableFolder(c.folder);
    const std::vector<std::string> names = testing::wdlTableNames(folder);
    // The same registry is loaded four times in a row. The count must match the current folder
    // alone, so each load has to drop what the previous one registered.
    EXPECT_EQ(tables.load(folder, c.variant), foundLine(names.size()));
    EXPECT_EQ(tables.count(), int(names.size()));
    EXPECT_EQ(tables.largest(), c.largest);
    // Each file is registered under its own material, as published.
    for (const std::string& name : names) {
      UndoRecord record;
      Board board;
      // The table name itself sets up the material, which gives the key that a real position with
      // these pieces would carry.
      const HashKey key = board.setFromMaterial(name, WHITE, c.variant, &record).undoTop->materialHash;
      const TableSlot* slot = tables.find(key);
      // Asserted, since the next line dereferences the slot.
      ASSERT_NE(slot, nullptr) << name;
      EXPECT_EQ(slot->wdl->name, name);
    }
  }
}

TEST_F(TablebaseRegistry, EmptyPathRegistersNothingAndPrintsNothing) {
  const std::string regular = testing::tableFolder("regular");
  for (const char* path : {"<empty>", ""}) {
    // Real tables are registered again in each round, so the zero counts show that the load after
    // it cleared them.
    tables.load(regular, CHESS);
    EXPECT_EQ(tables.load(path, CHESS), "");
    EXPECT_EQ(tables.count(), 0);
    EXPECT_EQ(tables.largest(), 0);
  }
}

TEST_F(TablebaseRegistry, RuleSetsWithoutTablesRegisterNothing) {
  const std::string every = testing::tableFolder("regular") + ";" + testing::tableFolder("atomic") +
                            ";" + testing::tableFolder("suicide") + ";" +
                            testing::tableFolder("giveaway");
  for (Variant variant : {CRAZYHOUSE, HORDE, LOSERS, KING_OF_THE_HILL, BUGHOUSE, LOOP}) {
    // The path is valid and full of files, so the result line is still returned, with a count of
    // 0. An empty path, by contrast, returns no line.
    EXPECT_EQ(tables.load(every, variant), foundLine(0)) << variantNames[variant];
    EXPECT_EQ(tables.largest(), 0);
  }
}

TEST_F(TablebaseRegistry, RuleSetChoosesItsOwnFamily) {
  // Both loads use the same path. Regular comes first on it, yet the atomic load must take its own
  // files, so the rule set decides and not the order of the folders.
  const std::string both = testing::tableFolder("regular") + ";" + testing::tableFolder("atomic");
  EXPECT_EQ(tables.load(both, CHESS), foundLine(42));
  EXPECT_EQ(tables.variant(), CHESS);
  EXPECT_EQ(tables.load(both, ATOMIC), foundLine(36));
  EXPECT_EQ(tables.variant(), ATOMIC);
  // Kings next to each other: a position of atomic only, answered by its own files.
  ProbeBoard atomic("8/8/8/8/8/8/2kQ4/2K5 w - - 0 1", ATOMIC);
  ProbeStatus status;
  probeWdl(tables, atomic.board, status);
  EXPECT_NE(status, PROBE_FAILED);
  // Boards of another rule set are not answered from these files.
  ProbeBoard chess("8/8/8/8/8/8/7k/KQ6 w - - 0 1", CHESS);
  // The registry still holds the atomic load. KQvK is a regular table on the same path, but it
  // must not answer while another rule set is loaded.
  probeWdl(tables, chess.board, status);
  EXPECT_EQ(status, PROBE_FAILED);
}

TEST_F(TablebaseRegistry, FileOnlyInTheSecondDirectoryIsFound) {
  ScratchDirectory first("first"), second("second");
  second.copyIn(testing::tableFolder("regular") + "/KRvK.rtbw");
  second.copyIn(testing::tableFolder("regular") + "/KRvK.rtbz");
  // Two files were copied in but one table is reported: the .rtbw file is what counts, and the
  // .rtbz file belongs to it.
  EXPECT_EQ(tables.load(first.path.string() + ";" + second.path.string(), CHESS), foundLine(1));
  EXPECT_EQ(tables.largest(), 3);
  ProbeBoard position("8/8/8/4k3/8/8/8/R3K3 w - - 0 1", CHESS);
  ProbeStatus status;
  EXPECT_EQ(probeWdl(tables, position.board, status), WDL_WIN);
  EXPECT_EQ(status, PROBE_SUCCESS);
  // The distance probe shows that the second file of the pair was found in the later directory
  // too.
  EXPECT_GT(probeDtz(tables, position.board, status), 0);
  EXPECT_NE(status, PROBE_FAILED);
}

TEST_F(TablebaseRegistry, GiveawayFallsBackToSuicideFilesOnlyWithoutPawns) {
  const std::string suicide = testing::tableFolder("suicide");
  size_t pawnless = 0;
  // Adds 1 for each name without pawns, as the negated bool converts to 0 or 1.
  for (const std::string& name : testing::wdlTableNames(suicide)) pawnless += !testing::nameHasPawns(name);
  // Only the pawnless suicide files may be registered for giveaway. The two rule sets score a side
  // without a move differently, and pawns can block each other into that state.
  EXPECT_EQ(tables.load(suicide, GIVEAWAY), foundLine(pawnless));

  ProbeStatus status;
  ProbeBoard knights("8/8/3n4/8/8/2N5/8/8 w - - 0 1", GIVEAWAY);
  probeWdl(tables, knights.board, status);
  EXPECT_NE(status, PROBE_FAILED);
  // Neither pawn can capture and both sides have moves, so the rules alone cannot settle this
  // position and the probe has to fail for want of a table.
  ProbeBoard pawns("8/8/3p4/8/8/2P5/8/8 w - - 0 1", GIVEAWAY);
  probeWdl(tables, pawns.board, status);
  EXPECT_EQ(status, PROBE_FAILED);
}

TEST_F(TablebaseRegistry, MissingDistanceFileFailsOnlyTheDistanceProbe) {
  for (Variant variant : {GIVEAWAY, SUICIDE}) {
    SCOPED_TRACE(variantNames[variant]);
    tables.load(testing::tableFolder(variant == GIVEAWAY ? "giveaway" : "suicide"), variant);
    std::mt19937_64 random(7);
    int failures = 0;
    for (int i = 0; i < 200; ++i) {
      std::string fen;
      ASSERT_TRUE(testing::randomPosition(testing::piecesOfName("KBNvK"), variant, random, fen));
      ProbeBoard position(fen, variant);
      ProbeStatus status;
      const int outcome = probeWdl(tables, position.board, status);
      ASSERT_NE(status, PROBE_FAILED) << fen;
      // A draw has distance 0, the same number a failed probe returns, and would say nothing about
      // the missing file.
      if (outcome == WDL_DRAW) continue;
      // Only a distance found without the file may succeed: a zeroing move,
      // or a move that forces the opponent to capture.
      const int distance = probeDtz(tables, position.board, status);
      if (status == PROBE_FAILED) {
        ++failures;
        EXPECT_EQ(distance, 0) << fen;
      } else {
        EXPECT_TRUE(status == PROBE_ZEROING_BEST || status == PROBE_THREAT) << fen;
        // A zeroing move counts 1 ply. A threat counts 2, the quiet move and the capture it
        // forces. The sign depends on who wins, so the size alone is compared.
        EXPECT_EQ(std::abs(distance), status == PROBE_THREAT ? 2 : 1) << fen;
      }
    }
    // Makes sure the sample contained positions that really needed the file; otherwise the failure
    // branch would never have been tested.
    EXPECT_GT(failures, 0);
  }
}

TEST_F(TablebaseRegistry, MissingPromotionTableFailsCleanly) {
  tables.load(testing::tableFolder("regular"), CHESS);
  // KQPvKB: promoting gives KQQvKB, which the folder lacks. The outcome needs
  // only captures; the distance needs the promotion.
  ProbeBoard position("8/1P6/8/8/8/2k5/8/KQ3b2 b - - 0 1", CHESS);
  ProbeStatus status;
  probeWdl(tables, position.board, status);
  EXPECT_NE(status, PROBE_FAILED);
  // The same squares with the pawn turned into a queen on b8. Probed directly, this material has
  // no table and must report a failure through the status.
  ProbeBoard promoted("1Q6/8/8/8/8/2k5/8/KQ3b2 b - - 0 1", CHESS);
  probeWdl(tables, promoted.board, status);
  EXPECT_EQ(status, PROBE_FAILED);
}

TEST_F(TablebaseRegistry, OnlyRegularFilesAreTables) {
  const std::string regular = testing::tableFolder("regular");
  for (Special kind : EVERY_SPECIAL) {
    SCOPED_TRACE(nameOf(kind));
    ScratchDirectory first("special"), second("real");
    // A FIFO would block a reading open for ever; it must not even be opened.
    makeSpecial(kind, first.path / "KQvK.rtbw");
    makeSpecial(kind, first.path / "KQvK.rtbz");
    // Both names are taken by special entries, so a search that checked only for existence would
    // count 1 here.
    EXPECT_EQ(tables.load(first.path.string(), CHESS), foundLine(0));
    // The real file further along the path is the one found.
    second.copyIn(regular + "/KQvK.rtbw");
    second.copyIn(regular + "/KQvK.rtbz");
    const std::string both = first.path.string() + ";" + second.path.string();
    // The special entry comes first on the path under the same name. The search must pass over it
    // and go on to the next directory instead of giving up.
    EXPECT_EQ(tables.load(both, CHESS), foundLine(1));
    ProbeBoard position("8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1", CHESS);
    ProbeStatus status;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(probeWdl(tables, position.board, status), WDL_WIN);
    EXPECT_EQ(status, PROBE_SUCCESS);
    EXPECT_GT(probeDtz(tables, position.board, status), 0);
    EXPECT_NE(status, PROBE_FAILED);
    // Silence shows that the probes mapped the real files and never tried the special entries,
    // which would have left a message.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(TablebaseRegistry, UnmappableFileIsReportedOnceAndTheEngineGoesOn) {
  const std::string regular = testing::tableFolder("regular");
  struct Case {
    Special kind;
    const char* expected;  // start of the one line on standard error
  };
  // The start of the message depends on where the failure occurs: a dangling link cannot be opened
  // at all, while a FIFO or directory is reported at the mapping step.
  for (const Case& c : {Case{Special::FIFO, "CreateFileMapping() failed, name = "},
                        Case{Special::DIRECTORY, "CreateFileMapping() failed, name = "},
                        Case{Special::DANGLING_LINK, "Cannot open table file "}}) {
    for (const char* damaged : {"KRvK.rtbw", "KRvK.rtbz"}) {
      SCOPED_TRACE(std::string(nameOf(c.kind)) + " for " + damaged);
      ScratchDirectory folder("replaced");
      folder.copyIn(regular + "/KRvK.rtbw");
      folder.copyIn(regular + "/KRvK.rtbz");
      folder.copyIn(regular + "/KQvK.rtbw");
      EXPECT_EQ(tables.load(folder.path.string(), CHESS), foundLine(2));
      // Swapped after registration: only the first map can see it.
      makeSpecial(c.kind, folder.path / damaged);
      // The last letter tells the two files apart: w for the outcome file, z for the distance
      // file.
      const bool wdlDamaged = std::string(damaged).back() == 'w';
      ::testing::internal::CaptureStderr();
      // Repeated rounds check that a failed map is remembered, so that later probes neither try
      // again nor print again.
      for (int round = 0; round < 3; ++round) {
        ProbeBoard rook("8/8/8/4k3/8/8/8/R3K3 w - - 0 1", CHESS);
        ProbeStatus status;
        const int outcome = probeWdl(tables, rook.board, status);
        if (wdlDamaged) {
          EXPECT_EQ(status, PROBE_FAILED);
          // The draw returned with a failure is only a filler value; a caller has to read the
          // status before using it.
          EXPECT_EQ(outcome, WDL_DRAW);
        } else {
          EXPECT_EQ(outcome, WDL_WIN);
        }
        // Fails whichever file is damaged, because a distance probe needs the outcome as well: an
        // intact .rtbz file does not help without its .rtbw file.
        EXPECT_EQ(probeDtz(tables, rook.board, status), 0);
        EXPECT_EQ(status, PROBE_FAILED);
        // The other table is untouched.
        ProbeBoard queen("8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1", CHESS);
        EXPECT_EQ(probeWdl(tables, queen.board, status), WDL_WIN);
        EXPECT_EQ(status, PROBE_SUCCESS);
      }
      const std::string messages = ::testing::internal::GetCapturedStderr();
      // Three rounds with two probes of the rook position make six chances to complain, and just
      // one line may appear.
      EXPECT_EQ(lineCount(messages), 1) << messages;
      // rfind with position 0 can match only at the very start, so this tests that the message
      // begins with the expected text followed by the full path of the damaged file.
      EXPECT_EQ(messages.rfind(std::string(c.expected) + (folder.path / damaged).string(), 0), 0u)
          << messages;
    }
  }
}

}  // namespace
}  // namespace tarvolen
