// Perft against the shared reference suite, for all twelve rule sets, and the
// per-move breakdown. By default every depth whose count is at most 1,000,000
// is checked; TARVOLEN_PERFT_DEEP=1 checks every depth of the suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/perft.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// Compared with the count the suite gives, so a depth is judged before any of it is searched.
constexpr uint64_t DEFAULT_LEAF_LIMIT = 1000000;

struct SuiteLine {
  std::string ruleSet;
  bool chess960;
  std::string fen;
  std::vector<uint64_t> counts;  // counts[d - 1] for depth d
  int lineNumber;
};

// Reads "<rule set>;<chess960>;<FEN>;D1 <n>;D2 <n>;...".
std::vector<SuiteLine> readSuite(const std::string& path) {
  std::vector<SuiteLine> lines;
  std::ifstream file(path);
  std::string text;
  for (int number = 1; std::getline(file, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream stream(text);
    for (std::string field; std::getline(stream, field, ';');) fields.push_back(field);
    // The three leading fields and at least one depth are needed; a shorter line is dropped
    // without a message.
    if (fields.size() < 4) continue;
    SuiteLine line{fields[0], fields[1] == "1", fields[2], {}, number};
    for (size_t i = 3; i < fields.size(); ++i) {
      std::istringstream depthField(fields[i]);
      std::string depthWord;
      uint64_t count = 0;
      // The depth word is read and dropped: the place of the field alone sets the depth, so the
      // fields must run D1, D2, D3 with no gap. A field without a number stores 0 as its expected
      // count.
      depthField >> depthWord >> count;
      line.counts.push_back(count);
    }
    lines.push_back(line);
  }
  return lines;
}

const std::vector<SuiteLine>& suite() {
  // Read once, on the first call, and shared by the later ones. A file that cannot be opened gives
  // an empty list, which the test turns into a skip.
  static const std::vector<SuiteLine> lines = readSuite(testing::sharedPath("perft/suite.txt"));
  return lines;
}

bool deepRun() {
  const char* flag = std::getenv("TARVOLEN_PERFT_DEEP");
  return flag && std::string(flag) == "1";
}

// A line without castling rights reads the same either way; one with rights
// must give the same counts with the Chess960 flag on.
bool holdsCastlingRights(const std::string& fen) {
  std::istringstream words(fen);
  std::string board, side, castling;
  words >> board >> side >> castling;
  return castling != "-" && !castling.empty();
}

void checkLine(const SuiteLine& line, bool chess960) {
  SCOPED_TRACE("suite line " + std::to_string(line.lineNumber) + ": " + line.ruleSet + " " +
               line.fen + (chess960 ? " (Chess960 on)" : ""));
  const uint64_t limit = deepRun() ? UINT64_MAX : DEFAULT_LEAF_LIMIT;
  UndoRecord root;
  Board board;
  board.setFromFen(line.fen, chess960, variantFromName(line.ruleSet), &root);
  const std::string fenBefore = board.toFen();
  const HashKey keyBefore = board.undoTop->positionHash;
  for (size_t depth = 1; depth <= line.counts.size(); ++depth) {
    const uint64_t expected = line.counts[depth - 1];
    // Depth 1 is exempt from the limit. The break also ends the line at the first count above it,
    // so any later depth is left out.
    if (depth > 1 && expected > limit) break;
    // Depth 1 takes the size of the legal move list, so the generator is checked directly and
    // perftCount only from depth 2 on.
    const uint64_t counted = depth == 1 ? uint64_t(LegalMoveList(board).size())
                                        : perftCount(board, int(depth));
    ASSERT_EQ(counted, expected) << "depth " << depth;
  }
  // The same board has served every depth, so its text and key must be what they were before the
  // first one.
  EXPECT_EQ(board.toFen(), fenBefore);
  EXPECT_EQ(board.undoTop->positionHash, keyBefore);
}

class PerftSuite : public ::testing::TestWithParam<const char*> {};

TEST_P(PerftSuite, MatchesReferenceCounts) {
  testing::initTables();
  if (!testing::sharedAvailable() || suite().empty())
    GTEST_SKIP() << "shared perft suite not found at " << testing::sharedPath("perft/suite.txt");
  int lines = 0;
  for (const SuiteLine& line : suite()) {
    if (line.ruleSet != GetParam()) continue;
    ++lines;
    checkLine(line, line.chess960);
    if (!line.chess960 && holdsCastlingRights(line.fen)) checkLine(line, true);
  }
  // Without this a rule set missing from the suite would pass with nothing checked.
  EXPECT_GT(lines, 0) << "no suite line for " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(EveryRuleSet, PerftSuite, ::testing::ValuesIn(variantNames),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param);
                         });

TEST(Perft, DivideFollowsLegalOrderAndSumsToTheCount) {
  testing::initTables();
  UndoRecord root;
  Board board;
  board.setFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10", false,
                   CHESS, &root);
  const LegalMoveList legal(board);
  const std::vector<PerftEntry> entries = perftDivide(board, 3);
  ASSERT_EQ(int(entries.size()), legal.size());
  uint64_t sum = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Entry i must belong to legal move i, so perftDivide may not sort or regroup its moves. The
    // size ASSERT above keeps the index inside both lists.
    EXPECT_EQ(entries[i].move, legal.moves[i].move);
    sum += entries[i].count;
  }
  EXPECT_EQ(sum, 97862u);
  EXPECT_EQ(sum, perftCount(board, 3));

  // At depth 1 nothing is left to play after the move, so each entry counts itself once.
  for (const PerftEntry& entry : perftDivide(board, 1)) EXPECT_EQ(entry.count, 1u);
}

TEST(Perft, ShallowDepthsCountLegalMoves) {
  testing::initTables();
  UndoRecord root;
  Board board;
  board.setFromFen(initialFens[CHESS], false, CHESS, &root);
  // Depth 0 counts the position itself as one leaf.
  EXPECT_EQ(perftCount(board, 0), 1u);
  EXPECT_EQ(perftCount(board, 1), 20u);
  EXPECT_EQ(perftCount(board, 2), 400u);
}

}  // namespace
}  // namespace tarvolen
