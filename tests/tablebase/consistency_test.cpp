// Every table of the shared folders against itself, one ply down: the
// outcome of a position must be the best outcome over its legal moves, and
// its distance to zeroing must agree with the distances of its children. A
// wrong index, a wrong orientation, a wrong block walk or a wrong rule-set
// outcome shows up as a disagreement somewhere in the sample.
//
// The default run samples every table; TARVOLEN_TB_DEEP=1 walks every
// position of the small tables and takes large samples of the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>

#include "movegen/movegen.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tablebase/tablebase_fixtures.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::ProbeBoard;

inline int signOf(int value) { return (value > 0) - (value < 0); }

struct FamilyCase {
  const char* folder;
  Variant variant;
  int samples;      // per table in the default run
  int deepSamples;  // per table with TARVOLEN_TB_DEEP=1
  int exhaustiveUpTo;  // with TARVOLEN_TB_DEEP=1, tables of at most this many pieces are walked whole
};

void PrintTo(const FamilyCase& family, std::ostream* out) { *out << family.folder; }

// Tables whose probes may fail: the distance file is missing, or a
// promotion leads to a table that is not in the folder.
const std::set<std::string>& tablesWithGaps(const std::string& folder) {
  static const std::set<std::string> regular = {"KQPvKB", "KQPvKP", "KQQvKP"};
  static const std::set<std::string> kingless = {"KBNvK", "PPPvP", "PPPvR", "PPvPP", "RPPvP", "RPvPP"};
  static const std::set<std::string> none;
  if (folder == "regular") return regular;
  if (folder == "suicide" || folder == "giveaway") return kingless;
  return none;
}

// Distance files whose generator reports disagreements with their own
// win/draw/loss files (see the folder's README).
bool distanceFileKnownOff(const std::string& folder, const std::string& name) {
  return folder == "atomic" && (name == "KPvK" || name == "KBvKN");
}

struct TableReport {
  std::string name;
  long positions = 0;
  long partial = 0;          // some child could not be probed (table gap)
  long distanceChecked = 0;  // positions whose stored distance was compared with the children
  long lonePieceShortcuts = 0;
  long knownOff = 0;
  std::vector<std::string> faults;

  void fault(const std::string& what, const Board& board) { note(what + " at " + board.toFen()); }
  void note(const std::string& what) {
    if (faults.size() < 5) faults.push_back(name + ": " + what);
  }
};

bool hasLonePiece(const Board& board) {
  return board.pieceTally[WHITE * 8] == 1 || board.pieceTally[BLACK * 8] == 1;
}

void checkPosition(const Tablebases& tables, Board& board, const std::string& folder,
                   bool gapsAllowed, TableReport& report) {
  ProbeStatus status;
  const int outcome = probeWdl(tables, board, status);
  if (status == PROBE_FAILED) {
    report.fault("probeWdl failed", board);
    return;
  }
  ++report.positions;

  // One ply down: outcomes of all children, and the distance the children imply.
  const LegalMoveList moves(board);
  int bestSign = -3, bestZeroing = -3;
  int impliedDistance = 0xFFFF;
  bool childFailed = false;
  for (const ScoredMove& entry : moves) {
    const Move m = entry.move;
    bool zeroing = board.isCapture(m) || kindOf(board.movedPiece(m)) == PAWN;
    UndoRecord record;
    board.doMove(m, record, board.givesCheck(m));
    ProbeStatus childStatus;
    const int value = -probeWdl(tables, board, childStatus);
    int distance = 0;
    bool distanceKnown = childStatus != PROBE_FAILED;
    if (distanceKnown) {
      // In the giveaway family a move that forces the opponent to capture is
      // not zeroing itself: the capture zeroes one ply later, which the
      // child's own distance (one ply) tells.
      if (zeroing) {
        distance = dtzBeforeZeroing(value);
      } else if (board.inCheck() && !hasAnyLegalMove(board)) {
        distance = 1;
      } else {
        ProbeStatus distanceStatus;
        distance = -probeDtz(tables, board, distanceStatus);
        distance += signOf(distance);
        distanceKnown = distanceStatus != PROBE_FAILED;
      }
    }
    board.undoMove(m);
    if (childStatus == PROBE_FAILED) {
      childFailed = true;
      continue;
    }
    bestSign = std::max(bestSign, signOf(value));
    if (zeroing) bestZeroing = std::max(bestZeroing, value);
    if (!distanceKnown) childFailed = true;
    else if (signOf(distance) == signOf(outcome) && distance < impliedDistance)
      impliedDistance = distance;
  }
  if (childFailed) {
    ++report.partial;
    if (!gapsAllowed) report.fault("a child probe failed", board);
  }

  if (moves.size() == 0) {
    if (board.variant() == CHESS && outcome != (board.inCheck() ? WDL_LOSS : WDL_DRAW))
      report.fault("mate or stalemate valued " + std::to_string(outcome), board);
  } else {
    // The fifty-move classes can change along a non-zeroing move, the
    // win/draw/loss sign cannot; a zeroing move keeps its class exactly.
    if (childFailed ? signOf(outcome) < bestSign : signOf(outcome) != bestSign)
      report.fault("outcome " + std::to_string(outcome) + " but best child sign " + std::to_string(bestSign), board);
    if (outcome < bestZeroing)
      report.fault("a zeroing move reaches " + std::to_string(bestZeroing) + " above " + std::to_string(outcome), board);
  }

  ProbeStatus distanceStatus;
  const int distance = probeDtz(tables, board, distanceStatus);
  if (distanceStatus == PROBE_FAILED) {
    if (!gapsAllowed) report.fault("probeDtz failed", board);
    return;
  }
  if (signOf(distance) != signOf(outcome))
    report.fault("distance " + std::to_string(distance) + " for outcome " + std::to_string(outcome), board);
  if (outcome != 0 && (std::abs(outcome) == 1) != (std::abs(distance) > 100))
    report.fault("distance " + std::to_string(distance) + " outside the class of " + std::to_string(outcome), board);

  // Where the distance came from the table itself, compare it with the
  // children's. Files that store distances in moves round them, so one ply
  // either way is within the format.
  if (outcome == 0 || moves.size() == 0 || childFailed || distanceStatus == PROBED_OPPONENT_SIDE) return;
  if (impliedDistance == 0xFFFF) impliedDistance = -1;
  ++report.distanceChecked;
  const int gap = distance - impliedDistance;
  if (std::abs(gap) <= 1) return;
  if (distanceFileKnownOff(folder, report.name)) {
    ++report.knownOff;
  } else if (board.variant() == GIVEAWAY && gap == -2 && std::abs(distance) == 1 && hasLonePiece(board)) {
    // The published giveaway files give some positions with a lone piece a
    // distance of one move where the children need two.
    ++report.lonePieceShortcuts;
  } else {
    report.fault("distance " + std::to_string(distance) + " but the children give " +
                     std::to_string(impliedDistance),
                 board);
  }
}

TableReport sweepTable(const Tablebases& tables, const FamilyCase& family, const std::string& name,
                       bool deep) {
  TableReport report;
  report.name = name;
  const bool gapsAllowed = tablesWithGaps(family.folder).count(name) > 0;
  const std::vector<int> pieces = testing::piecesOfName(name);
  auto visit = [&](const std::string& fen) {
    ProbeBoard position(fen, family.variant);
    checkPosition(tables, position.board, family.folder, gapsAllowed, report);
  };
  if (deep && int(pieces.size()) <= family.exhaustiveUpTo) {
    testing::forEachPosition(pieces, family.variant, visit);
    return report;
  }
  std::mt19937_64 random(std::hash<std::string>()(name));
  const int samples = deep ? family.deepSamples : family.samples;
  for (int i = 0; i < samples; ++i) {
    std::string fen;
    if (!testing::randomPosition(pieces, family.variant, random, fen)) {
      report.note("no legal position found");
      break;
    }
    visit(fen);
  }
  return report;
}

class TablebaseConsistency : public ::testing::TestWithParam<FamilyCase> {
 protected:
  void SetUp() override {
    testing::initTables();
    if (!testing::tablesAvailable()) GTEST_SKIP() << "shared tables not found under ../shared/tb";
  }
};

TEST_P(TablebaseConsistency, EveryTableAgreesWithItsChildren) {
  const FamilyCase& family = GetParam();
  const std::string folder = testing::tableFolder(family.folder);
  const std::vector<std::string> names = testing::wdlTableNames(folder);
  ASSERT_FALSE(names.empty());
  Tablebases tables;
  tables.load(folder, family.variant);

  const bool deep = testing::deepSweeps();
  std::vector<TableReport> reports(names.size());
  testing::runInParallel(int(names.size()),
                         [&](int i) { reports[i] = sweepTable(tables, family, names[i], deep); });

  long positions = 0, checked = 0, shortcuts = 0;
  for (const TableReport& report : reports) {
    positions += report.positions;
    checked += report.distanceChecked;
    shortcuts += report.lonePieceShortcuts;
    EXPECT_GT(report.positions, 0) << report.name;
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
    if (distanceFileKnownOff(family.folder, report.name))
      EXPECT_LE(report.knownOff, 1 + report.distanceChecked / 20) << report.name;
  }
  // The lone-piece shortcuts of the giveaway files are rare; many of them
  // would mean a fault of ours.
  EXPECT_LE(shortcuts * 200, checked) << shortcuts << " of " << checked;
  std::cout << "[          ] " << family.folder << ": " << names.size() << " tables, " << positions
            << " positions, " << checked << " stored distances compared, " << shortcuts
            << " lone-piece shortcuts" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(TablebaseFamilies, TablebaseConsistency,
                         ::testing::Values(FamilyCase{"regular", CHESS, 120, 20000, 3},
                                           FamilyCase{"atomic", ATOMIC, 120, 20000, 3},
                                           FamilyCase{"suicide", SUICIDE, 30, 4000, 2},
                                           FamilyCase{"giveaway", GIVEAWAY, 30, 4000, 2}),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                           return std::string(info.param.folder);
                         });

}  // namespace
}  // namespace tarvolen
