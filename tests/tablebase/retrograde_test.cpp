// An independent distance-to-zeroing count for the small giveaway and
// suicide tables, worked out backwards from the engine's own move generator
// and compared with what the probes answer for every position of the table.
//
// Every position of a table's material is set up once and its legal moves
// sorted into zeroing moves (a capture or a pawn move; the outcome after it
// comes from the win/draw/loss probe, which the consistency sweep checks on
// its own) and quiet moves, which stay inside the table. The count then goes
// round by round: a position wins in k plies when some move reaches, in k
// plies, a zeroing move into a won position or a position the opponent loses
// in k - 1; it loses in k plies when every move loses and the slowest loss
// takes k. A position the count never settles is a draw.
//
// The default run counts every two-piece table (about half a second per
// family); TARVOLEN_TB_DEEP=1 counts every three-piece table too (a minute
// and a half per family). A table of positions worked out by hand follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "board/bitboard.h"
#include "movegen/movegen.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tablebase/tablebase_fixtures.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::ProbeBoard;

inline int signOf(int value) { return (value > 0) - (value < 0); }

// One position of the table and what its moves lead to.
struct CountedPosition {
  std::string fen;
  bool present = false;
  bool finished = false;     // no legal move: the rules give the outcome
  int finishedOutcome = 0;   // -2, 0 or 2 for the side to move
  std::vector<int> zeroing;  // distances the zeroing moves give the mover: 1, 0 or -1
  std::vector<int> quiet;    // indices of the positions the other moves reach
  int distance = 0;          // the count's answer, signed plies; 0 for a draw
};

// The outcome of a position without a legal move: in giveaway the side to
// move wins; in suicide the side with fewer pieces wins, equal counts draw.
int outcomeWithoutMoves(const Board& board, Variant variant) {
  if (variant == GIVEAWAY) return WDL_WIN;
  const int mine = board.pieceTally[board.toMove * 8];
  const int theirs = board.pieceTally[(~board.toMove) * 8];
  return mine < theirs ? WDL_WIN : mine > theirs ? WDL_LOSS : WDL_DRAW;
}

class TableCount {
 public:
  TableCount(const Tablebases& tables, const std::string& name, Variant variant)
      : tables(tables), variant(variant) {
    pieces = testing::piecesOfName(name);
    size_t size = 2;
    for (size_t i = 0; i < pieces.size(); ++i) size *= 64;
    positions.resize(size);
  }

  // Sets up every position and sorts its moves; false when a zeroing move
  // could not be probed or leads to a fifty-move class the count leaves out.
  bool collect(std::string& problem) {
    std::vector<int> squares(pieces.size());
    return place(0, squares, problem);
  }

  // Goes round by round until a round settles nothing new.
  void count() {
    for (int round = 1;; ++round) {
      bool settled = false;
      for (CountedPosition& p : positions) {
        if (!p.present || p.finished || p.distance != 0) continue;
        p.distance = roundValue(p, round);
        settled |= p.distance != 0;
      }
      if (!settled) break;
      longest = round;
    }
  }

  const std::vector<CountedPosition>& all() const { return positions; }
  int longestDistance() const { return longest; }

 private:
  bool place(size_t slot, std::vector<int>& squares, std::string& problem) {
    if (slot == pieces.size()) {
      for (Color toMove : {WHITE, BLACK})
        if (!setUp(squares, toMove, problem)) return false;
      return true;
    }
    for (int square = 0; square < 64; ++square) {
      if (std::find(squares.begin(), squares.begin() + long(slot), square) !=
          squares.begin() + long(slot))
        continue;
      if (kindOf(pieces[slot]) == PAWN && (square < 8 || square >= 56)) continue;
      // Like pieces stand in increasing square order, so each placement is counted once.
      if (slot > 0 && pieces[slot - 1] == pieces[slot] && squares[slot - 1] > square) continue;
      squares[slot] = square;
      if (!place(slot + 1, squares, problem)) return false;
    }
    return true;
  }

  size_t indexOf(const std::vector<int>& squares, int toMove) const {
    size_t index = 0;
    for (size_t i = pieces.size(); i-- > 0;) index = index * 64 + size_t(squares[i]);
    return index * 2 + size_t(toMove);
  }

  // The index of the board's placement; like pieces are sorted by square.
  size_t indexOf(const Board& board) const {
    std::vector<int> squares;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0 && pieces[i] == pieces[i - 1]) continue;
      Bitboard set = board.pieces(colorOf(pieces[i]), kindOf(pieces[i]));
      while (set) squares.push_back(popLowest(set));
    }
    return indexOf(squares, board.toMove);
  }

  bool setUp(const std::vector<int>& squares, Color toMove, std::string& problem) {
    const std::string fen = testing::fenOfPlacement(pieces, squares, toMove);
    if (!fenError(fen, false, variant).empty()) return true;
    CountedPosition& p = positions[indexOf(squares, toMove)];
    p.present = true;
    p.fen = fen;
    ProbeBoard position(fen, variant);
    Board& board = position.board;
    const LegalMoveList moves(board);
    if (moves.size() == 0) {
      p.finished = true;
      p.finishedOutcome = outcomeWithoutMoves(board, variant);
      return true;
    }
    for (const ScoredMove& entry : moves) {
      const Move m = entry.move;
      const bool zeroing = board.isCapture(m) || kindOf(board.movedPiece(m)) == PAWN;
      UndoRecord record;
      board.doMove(m, record, board.givesCheck(m));
      if (zeroing) {
        ProbeStatus status;
        const int after = -probeWdl(tables, board, status);
        if (status == PROBE_FAILED || std::abs(after) == 1) {
          problem = "zeroing move of " + fen + " reaches " + board.toFen() + ", " +
                    (status == PROBE_FAILED ? "which no table answers" : "a fifty-move class");
          return false;
        }
        p.zeroing.push_back(signOf(after));
      } else {
        p.quiet.push_back(int(indexOf(board)));
      }
      board.undoMove(m);
    }
    return true;
  }

  // What a quiet move into q gives the mover, from positions settled before
  // this round (their distances are shorter than the round); 0 when unknown.
  int quietValue(int q, int round, bool& unknown) const {
    const CountedPosition& child = positions[size_t(q)];
    if (child.finished) return -signOf(child.finishedOutcome);
    if (child.distance == 0 || std::abs(child.distance) >= round) {
      unknown = true;
      return 0;
    }
    return child.distance > 0 ? -child.distance - 1 : -child.distance + 1;
  }

  int roundValue(const CountedPosition& p, int round) const {
    bool escape = false;  // a move that does not lose, or not yet known to lose
    int slowestLoss = 0;
    for (int value : p.zeroing) {
      if (value > 0 && round == 1) return 1;
      if (value >= 0) escape = true;
      else slowestLoss = std::min(slowestLoss, -1);
    }
    for (int q : p.quiet) {
      bool unknown = false;
      const int value = quietValue(q, round, unknown);
      if (value == round) return round;
      if (unknown || value >= 0) escape = true;
      else slowestLoss = std::min(slowestLoss, value);
    }
    return !escape && slowestLoss == -round ? -round : 0;
  }

  const Tablebases& tables;
  Variant variant;
  std::vector<int> pieces;
  std::vector<CountedPosition> positions;
  int longest = 0;
};

struct CountCase {
  const char* folder;
  Variant variant;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.folder; }

class RetrogradeCount : public ::testing::TestWithParam<CountCase> {
 protected:
  void SetUp() override {
    testing::initTables();
    if (!testing::tablesAvailable()) GTEST_SKIP() << "shared tables not found under ../shared/tb";
  }
  Tablebases tables;
};

// Table names of at most `pieceLimit` pieces.
std::vector<std::string> smallTables(const std::string& folder, size_t pieceLimit) {
  std::vector<std::string> names;
  for (const std::string& name : testing::wdlTableNames(folder))
    if (name.size() - 1 <= pieceLimit) names.push_back(name);
  return names;
}

// Does the probed distance agree with the count? Exactly, or one ply short:
// a file that stores distances in moves holds an even count of plies as the
// odd number just below, and a position one ply before it, whose distance
// comes from a search over such children, inherits the shortfall.
bool agrees(int counted, int probed) {
  if (signOf(counted) != signOf(probed)) return false;
  const int gap = std::abs(counted) - std::abs(probed);
  return gap == 0 || gap == 1;
}

struct CountReport {
  long compared = 0;
  long roundedDown = 0;
  int longest = 0;
  std::vector<std::string> faults;
};

CountReport compareTable(const Tablebases& tables, const std::string& name, Variant variant) {
  CountReport report;
  TableCount table(tables, name, variant);
  std::string problem;
  if (!table.collect(problem)) {
    report.faults.push_back(name + ": " + problem);
    return report;
  }
  table.count();
  report.longest = table.longestDistance();
  for (const CountedPosition& p : table.all()) {
    if (!p.present || p.finished) continue;
    ProbeBoard position(p.fen, variant);
    ProbeStatus wdlStatus, dtzStatus;
    const int outcome = probeWdl(tables, position.board, wdlStatus);
    const int distance = probeDtz(tables, position.board, dtzStatus);
    ++report.compared;
    const bool outcomeAgrees = wdlStatus != PROBE_FAILED && outcome == 2 * signOf(p.distance);
    if (outcomeAgrees && dtzStatus != PROBE_FAILED && agrees(p.distance, distance)) {
      report.roundedDown += distance != p.distance;
      continue;
    }
    if (report.faults.size() < 3)
      report.faults.push_back(name + ": " + p.fen + " counted " + std::to_string(p.distance) +
                              ", probes " + outcomeName(outcome) + " " + std::to_string(distance) +
                              " (" + probeStatusName(dtzStatus) + ")");
  }
  return report;
}

TEST_P(RetrogradeCount, ProbesMatchTheCountOfEverySmallTable) {
  const CountCase& c = GetParam();
  const std::string folder = testing::tableFolder(c.folder);
  tables.load(folder, c.variant);
  const std::vector<std::string> names = smallTables(folder, testing::deepSweeps() ? 3 : 2);
  ASSERT_FALSE(names.empty());

  std::vector<CountReport> reports(names.size());
  testing::runInParallel(int(names.size()), [&](int i) {
    reports[size_t(i)] = compareTable(tables, names[size_t(i)], c.variant);
  });
  long compared = 0, roundedDown = 0;
  int longest = 0;
  for (const CountReport& report : reports) {
    compared += report.compared;
    roundedDown += report.roundedDown;
    longest = std::max(longest, report.longest);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
  }
  // Beyond a hundred plies the fifty-move classes would come in, which the
  // count leaves out.
  EXPECT_LE(longest, 100);
  std::cout << "[          ] " << c.folder << ": " << names.size() << " tables, " << compared
            << " positions, " << roundedDown << " one ply short as stored in moves, longest "
            << longest << " plies" << std::endl;
}

// Positions whose distance is worked out by hand. The first list holds in
// giveaway and suicide alike (where a side runs out of moves there, it has
// the fewer pieces, so both rule sets give it the win).
TEST_P(RetrogradeCount, HandCountedDistances) {
  const CountCase& c = GetParam();
  tables.load(testing::tableFolder(c.folder), c.variant);
  struct Case {
    const char* fen;
    int distance;
    ProbeStatus status;
    const char* why;
  };
  const Case cases[] = {
      {"8/R7/8/4p3/8/8/8/8 w - - 0 1", 2, PROBE_SUCCESS,
       "a rook move, then any move of the lone pawn zeroes"},
      {"8/5k2/8/8/8/8/2B3N1/8 b - - 0 1", 2, PROBE_THREAT,
       "the king steps next to a piece, which must take it: the capture is the second ply"},
      {"8/8/8/8/8/8/8/K2b4 w - - 0 1", -3, PROBE_SUCCESS,
       "every king move lets the bishop offer itself, and the king must take it"},
      {"8/8/8/8/3R4/8/8/n7 w - - 0 1", 4, PROBE_SUCCESS,
       "rook away, the cornered knight moves, the rook offers itself, the knight takes"},
      {"8/8/8/7Q/8/8/8/n7 b - - 0 1", -5, PROBE_SUCCESS,
       "one knight move more than a lost position four plies from zeroing"},
      {"8/8/8/8/8/8/1P6/Bn6 w - - 0 1", -1, PROBE_ZEROING_BEST,
       "the bishop is shut in: both legal moves are pawn moves"},
      {"7B/6P1/8/8/8/8/8/n7 b - - 0 1", 2, PROBED_OPPONENT_SIDE,
       "after either knight move White has nothing but promotions"},
      {"8/8/8/3p4/3P4/8/2N5/8 w - - 0 1", -1, PROBE_ZEROING_BEST,
       "after any knight move Black has no legal move, which wins for Black"},
  };
  // In suicide a side left without a legal move wins only with fewer pieces.
  const Case suicideCases[] = {
      {"8/8/8/8/k7/8/1P6/B7 b - - 0 1", 1, PROBE_ZEROING_BEST,
       "Kb3 blocks the pawn, which shuts in the bishop: White cannot move and has more pieces"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (c.variant == SUICIDE) all.insert(all.end(), std::begin(suicideCases), std::end(suicideCases));
  for (const Case& test : all) {
    SCOPED_TRACE(std::string(test.fen) + ": " + test.why);
    ProbeBoard position(test.fen, c.variant);
    ProbeStatus status;
    EXPECT_EQ(probeDtz(tables, position.board, status), test.distance);
    EXPECT_EQ(status, test.status);
  }
}

INSTANTIATE_TEST_SUITE_P(KinglessFamilies, RetrogradeCount,
                         ::testing::Values(CountCase{"giveaway", GIVEAWAY},
                                           CountCase{"suicide", SUICIDE}),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                           return std::string(info.param.folder);
                         });

}  // namespace
}  // namespace tarvolen
