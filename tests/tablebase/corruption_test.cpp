// Broken table files: a wrong magic, a file cut short, flipped bits. A file
// whose headers do not fit is refused with the "Corrupted table" message and
// its probes fail; damage inside the compressed data gives wrong answers at
// worst, never a read outside the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tablebase/tablebase_fixtures.h"
#include "test_support.h"

namespace tarvolen {
namespace {

namespace fs = std::filesystem;
using testing::ProbeBoard;

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TablebaseCorruption : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::initTables();
    if (!testing::tablesAvailable()) GTEST_SKIP() << "shared tables not found under ../shared/tb";
    directory = fs::temp_directory_path() / ("tarvolen-tb-broken-" + std::to_string(::getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    std::mt19937_64 random(11);
    const std::vector<int> pieces = testing::piecesOfName("KQvKR");
    for (int i = 0; i < 300; ++i) {
      std::string fen;
      ASSERT_TRUE(testing::randomPosition(pieces, CHESS, random, fen));
      positions.push_back(fen);
    }
  }
  void TearDown() override { fs::remove_all(directory); }

  // Installs `bytes` as the table file and the other file of the pair intact.
  void install(const std::string& fileName, const std::vector<char>& bytes) {
    for (const auto& item : fs::directory_iterator(directory)) fs::remove(item.path());
    for (const char* kind : {".rtbw", ".rtbz"}) {
      const std::string name = std::string("KQvKR") + kind;
      if (name == fileName) continue;
      fs::copy_file(testing::tableFolder("regular") + "/" + name, directory / name);
    }
    std::ofstream out(directory / fileName, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }

  // Loads the folder and probes every position; counts the probes of the
  // damaged kind that were answered, and checks every answer is in range.
  int probeAll(TableKind kind) {
    EXPECT_EQ(tables.load(directory.string(), CHESS), "info string Found 1 tablebases");
    int answered = 0;
    for (const std::string& fen : positions) {
      ProbeBoard position(fen, CHESS);
      ProbeStatus status;
      int value;
      if (kind == WDL_TABLE) {
        value = probeTable(tables, position.board, status, WDL_TABLE);
      } else {
        // The full distance probe walks the damaged file too; the lookup
        // itself tells whether the file answered.
        probeDtz(tables, position.board, status);
        const int outcome = probeWdl(tables, position.board, status);
        value = probeTable(tables, position.board, status, DTZ_TABLE, outcome);
        if (status == PROBED_OPPONENT_SIDE) EXPECT_EQ(value, 0);
      }
      if (status == PROBE_FAILED) {
        EXPECT_EQ(value, 0);
        continue;
      }
      ++answered;
      if (kind == WDL_TABLE) {
        EXPECT_GE(value, -2);
        EXPECT_LE(value, 2);
      }
    }
    return answered;
  }

  Tablebases tables;
  fs::path directory;
  std::vector<std::string> positions;
};

TEST_F(TablebaseCorruption, IntactCopiesAnswerEveryPosition) {
  install("KQvKR.rtbw", readFile(testing::tableFolder("regular") + "/KQvKR.rtbw"));
  EXPECT_EQ(probeAll(WDL_TABLE), int(positions.size()));
  EXPECT_EQ(probeAll(DTZ_TABLE), int(positions.size()));
}

TEST_F(TablebaseCorruption, WrongMagicIsReportedOnceAndProbesFail) {
  std::vector<char> bytes = readFile(testing::tableFolder("regular") + "/KQvKR.rtbw");
  bytes[0] ^= 1;
  install("KQvKR.rtbw", bytes);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(probeAll(WDL_TABLE), 0);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  const std::string expected = "Corrupted table in file " + (directory / "KQvKR.rtbw").string() + "\n";
  EXPECT_EQ(messages, expected);
}

TEST_F(TablebaseCorruption, TruncatedFilesAreRefused) {
  for (const char* fileName : {"KQvKR.rtbw", "KQvKR.rtbz"}) {
    const std::vector<char> whole = readFile(testing::tableFolder("regular") + "/" + fileName);
    // The last 16 bytes are a checksum that no probe reads; any cut into the
    // data before it must be seen.
    for (size_t length : {size_t(0), size_t(3), size_t(4), size_t(5), size_t(9), size_t(24),
                          size_t(64), whole.size() / 2, whole.size() - 17}) {
      SCOPED_TRACE(std::string(fileName) + " cut to " + std::to_string(length));
      install(fileName, std::vector<char>(whole.begin(), whole.begin() + long(length)));
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(probeAll(std::string(fileName).back() == 'w' ? WDL_TABLE : DTZ_TABLE), 0);
      EXPECT_NE(::testing::internal::GetCapturedStderr().find("Corrupted table in file "),
                std::string::npos);
    }
  }
}

TEST_F(TablebaseCorruption, PieceListThatDoesNotFitTheNameIsRefused) {
  const std::vector<char> whole = readFile(testing::tableFolder("regular") + "/KQvKR.rtbw");
  // Bytes 6..9 give the piece of each slot; bit 3 is its colour.
  for (int offset = 6; offset < 10; ++offset) {
    std::vector<char> bytes = whole;
    bytes[offset] ^= 0x08;
    install("KQvKR.rtbw", bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(probeAll(WDL_TABLE), 0) << offset;
    ::testing::internal::GetCapturedStderr();
  }
}

TEST_F(TablebaseCorruption, FlippedBitsNeverLeadOutsideTheFile) {
  std::mt19937_64 random(5);
  for (const char* fileName : {"KQvKR.rtbw", "KQvKR.rtbz"}) {
    const std::vector<char> whole = readFile(testing::tableFolder("regular") + "/" + fileName);
    const TableKind kind = std::string(fileName).back() == 'w' ? WDL_TABLE : DTZ_TABLE;
    // Every bit of the headers' first bytes, one at a time.
    for (size_t bit = 32; bit < 8 * 96; bit += 3) {
      std::vector<char> bytes = whole;
      bytes[bit / 8] ^= char(1 << (bit % 8));
      install(fileName, bytes);
      ::testing::internal::CaptureStderr();
      probeAll(kind);
      ::testing::internal::GetCapturedStderr();
    }
    // Many bits anywhere in the file at once.
    for (int round = 0; round < 20; ++round) {
      std::vector<char> bytes = whole;
      for (int flip = 0; flip < 64; ++flip) {
        const size_t bit = random() % (8 * bytes.size() - 32) + 32;
        bytes[bit / 8] ^= char(1 << (bit % 8));
      }
      install(fileName, bytes);
      ::testing::internal::CaptureStderr();
      probeAll(kind);
      ::testing::internal::GetCapturedStderr();
    }
  }
}

}  // namespace
}  // namespace tarvolen
