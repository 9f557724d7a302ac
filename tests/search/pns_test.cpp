// The proof-number search: its proofs and disproofs against the tablebases of
// giveaway and suicide and against an exhaustive search of short lines, the
// lines it reports, the fifty-move rule and the game's repetitions, and the
// helper at the root of a search (a proven win played with its mate score, a
// best move proven lost taken out).
#include "search/pns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/notation.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "search/search.h"
#include "search/shared_search.h"
#include "search/tt.h"
#include "search/worker.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tablebase/tablebase_fixtures.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::ProbeBoard;

ProofNumberSearch::Budget budgetOf(uint64_t nodes) { return ProofNumberSearch::Budget{nodes, {}}; }

// Does the side to move at the start win within `plies`, whatever the other
// side does? A plain search of every line.
bool winsWithin(Board& board, Color attacker, int plies) {
  const bool attackerToMove = board.toMove == attacker;
  auto won = [&](Value value) {
    return (value > 0 && attackerToMove) || (value < 0 && !attackerToMove);
  };
  if (board.ruleSetGameOver()) return won(board.ruleSetOutcomeValue(0, 0));
  const LegalMoveList moves(board);
  if (moves.size() == 0)
    return won(board.inCheck() ? board.valueWhenMated(0) : board.valueWhenStalemated(0, 0));
  if (plies == 0) return false;
  for (const ScoredMove& scored : moves) {
    UndoRecord record;
    board.doMove(scored.move, record, board.givesCheck(scored.move));
    const bool wins = winsWithin(board, attacker, plies - 1);
    board.undoMove(scored.move);
    if (attackerToMove && wins) return true;
    if (!attackerToMove && !wins) return false;
  }
  return !attackerToMove;
}

// The shortest win of the side to move within the plies, or -1.
int shortestWin(Board& board, int plies) {
  for (int p = 1; p <= plies; ++p)
    if (winsWithin(board, board.toMove, p)) return p;
  return -1;
}

// Plays the line and tells whether it ends in a win for the side that
// started it.
bool lineEndsInWin(const std::string& fen, Variant variant, const std::vector<Move>& line) {
  testing::TestGame game(fen, variant);
  for (Move m : line)
    if (!game.play(m)) return false;
  const Board& board = game.board();
  const bool starterToMove = line.size() % 2 == 0;
  Value value = 0;
  if (board.ruleSetGameOver())
    value = board.ruleSetOutcomeValue(0, 0);
  else if (!hasAnyLegalMove(board))
    value = board.inCheck() ? board.valueWhenMated(0) : board.valueWhenStalemated(0, 0);
  return starterToMove ? value > 0 : value < 0;
}

class ProofSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::initTables();
    initSearchTables();
  }
  ProofNumberSearch search{16, size_t(1) << 18};
};

// ------------------------------------------------------------ tablebases

struct Family {
  const char* folder;
  Variant variant;
};

class ProofSearchTablebases : public ProofSearchTest, public ::testing::WithParamInterface<Family> {};

// Every proof and every disproof, of a win and of the root moves' losses,
// agrees with the table; and most of the table's wins are proven.
TEST_P(ProofSearchTablebases, AgreeWithTheTables) {
  if (!testing::tablesAvailable()) GTEST_SKIP() << "shared tables not found under ../shared/tb";
  const Family family = GetParam();
  Tablebases tables;
  tables.load(testing::tableFolder(family.folder), family.variant);
  std::mt19937_64 random(20270102);
  int tableWins = 0, provenWins = 0, disproofs = 0, movesProvenLost = 0;
  for (const char* name : {"NvP", "RvB", "KBvN", "BPvR", "NNvK", "PPvN", "RNvK"}) {
    const std::vector<int> pieces = testing::piecesOfName(name);
    for (int sample = 0; sample < 12; ++sample) {
      std::string fen;
      ASSERT_TRUE(testing::randomPosition(pieces, family.variant, random, fen)) << name;
      ProbeBoard position(fen, family.variant);
      Board& board = position.board;
      const LegalMoveList legal(board);
      if (board.ruleSetGameOver() || legal.size() == 0) continue;
      ProbeStatus status = PROBE_SUCCESS;
      const WdlOutcome outcome = probeWdl(tables, board, status);
      ASSERT_NE(status, PROBE_FAILED) << fen;

      const ProofOutcome win = search.proveWin(board, budgetOf(100000));
      EXPECT_EQ(board.toFen(), ProbeBoard(fen, family.variant).board.toFen());
      if (outcome == WDL_WIN) ++tableWins;
      if (win.result == ProofResult::PROVEN) {
        ++provenWins;
        EXPECT_EQ(outcome, WDL_WIN) << fen;
        EXPECT_TRUE(lineEndsInWin(fen, family.variant, win.line)) << fen;
      } else if (win.result == ProofResult::DISPROVEN) {
        ++disproofs;
        EXPECT_NE(outcome, WDL_WIN) << fen;
      }

      std::vector<Move> moves;
      for (const ScoredMove& scored : legal) moves.push_back(scored.move);
      const std::vector<ProofOutcome> losses = search.refuteMoves(board, moves, budgetOf(100000));
      ASSERT_EQ(losses.size(), moves.size());
      for (size_t i = 0; i < moves.size(); ++i) {
        if (losses[i].result == ProofResult::UNKNOWN) continue;
        UndoRecord record;
        board.doMove(moves[i], record, board.givesCheck(moves[i]));
        ProbeStatus childStatus = PROBE_SUCCESS;
        const WdlOutcome reply = probeWdl(tables, board, childStatus);
        board.undoMove(moves[i]);
        ASSERT_NE(childStatus, PROBE_FAILED) << fen;
        const std::string what = fen + " " + moveText(moves[i], false);
        if (losses[i].result == ProofResult::PROVEN) {
          ++movesProvenLost;
          EXPECT_EQ(reply, WDL_WIN) << what;
          EXPECT_EQ(losses[i].line.front(), moves[i]) << what;
        } else {
          EXPECT_NE(reply, WDL_WIN) << what;
        }
      }
    }
  }
  EXPECT_GE(provenWins * 10, tableWins * 9) << provenWins << " of " << tableWins;
  std::cout << "[          ] " << provenWins << " of " << tableWins << " wins proven" << std::endl;
  EXPECT_GT(disproofs, 0);
  EXPECT_GT(movesProvenLost, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, ProofSearchTablebases,
                         ::testing::Values(Family{"giveaway", GIVEAWAY}, Family{"suicide", SUICIDE}),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           return std::string(info.param.folder);
                         });

// ------------------------------------------------------------ exhaustive search

// A proven distance is never shorter than the shortest win, and a short win is
// always found, its distance then confirmed by the plain search.
TEST_F(ProofSearchTest, DistancesAgreeWithAnExhaustiveSearch) {
  struct Material {
    Variant variant;
    std::vector<int> pieces;
  };
  const Material materials[] = {
      {GIVEAWAY, {WHITE_ROOK, BLACK_KNIGHT, BLACK_PAWN}},
      {SUICIDE, {WHITE_KING, WHITE_BISHOP, BLACK_PAWN}},
      {LOSERS, {WHITE_KING, WHITE_ROOK, BLACK_KING, BLACK_PAWN}},
      {LOSERS, {WHITE_KING, WHITE_KNIGHT, BLACK_KING, BLACK_BISHOP}},
  };
  constexpr int PLIES = 5;
  std::mt19937_64 random(42);
  int shortWins = 0;
  for (const Material& material : materials) {
    for (int sample = 0; sample < 40; ++sample) {
      std::string fen;
      ASSERT_TRUE(testing::randomPosition(material.pieces, material.variant, random, fen));
      ProbeBoard position(fen, material.variant);
      Board& board = position.board;
      if (board.ruleSetGameOver() || !hasAnyLegalMove(board)) continue;
      const int shortest = shortestWin(board, PLIES);
      const ProofOutcome win = search.proveWin(board, budgetOf(50000));
      if (shortest > 0) {
        ++shortWins;
        ASSERT_EQ(win.result, ProofResult::PROVEN) << fen;
        EXPECT_GE(win.distance, shortest) << fen;
      }
      if (win.result == ProofResult::PROVEN && win.distance <= PLIES) {
        EXPECT_TRUE(winsWithin(board, board.toMove, win.distance)) << fen;
      }
      if (win.result == ProofResult::PROVEN) {
        EXPECT_EQ(int(win.line.size()), win.distance) << fen;
        EXPECT_TRUE(lineEndsInWin(fen, material.variant, win.line)) << fen;
      }
    }
  }
  EXPECT_GT(shortWins, 10);
}

// ------------------------------------------------------------ losers lines

// White gives its pieces away one after the other; every black reply is the
// only legal capture or a king step. A long forced line, found in a small
// budget, whose every move the line shows.
TEST_F(ProofSearchTest, LosersSacrificeLineIsProvenInASmallBudget) {
  const std::string fen = "k7/pppp4/8/8/8/8/8/RRBN3K w - - 0 1";
  ProbeBoard position(fen, LOSERS);
  const ProofOutcome win = search.proveWin(position.board, budgetOf(250000));
  ASSERT_EQ(win.result, ProofResult::PROVEN);
  // The shortest win takes 18 plies (white's bare king is to move after
  // black's ninth capture): "go mate 9", which prunes nothing, finds none
  // shorter, and a mate in 10 at depth 18. The proof is at most two moves longer.
  EXPECT_GE(win.distance, 18);
  EXPECT_LE(win.distance, 22);
  EXPECT_EQ(int(win.line.size()), win.distance);
  EXPECT_TRUE(lineEndsInWin(fen, LOSERS, win.line));
  EXPECT_LT(search.nodes(), 250000u);
}

// A win one quiet move away is no win once that move would reach the
// fifty-move limit; a capture reply that resets the count keeps it.
TEST_F(ProofSearchTest, FiftyMoveRuleEndsTheProof) {
  struct Case {
    const char* fen;
    ProofResult result;
  };
  const Case cases[] = {
      // b1b6, b1b7 or b1b8, and black must take: white keeps its bare king.
      {"k7/p7/8/8/8/8/8/1R5K w - - 0 1", ProofResult::PROVEN},
      {"k7/p7/8/8/8/8/8/1R5K w - - 98 80", ProofResult::PROVEN},
      // The rook's move is the hundredth reversible ply: the game is drawn
      // before black has to take.
      {"k7/p7/8/8/8/8/8/1R5K w - - 99 80", ProofResult::DISPROVEN},
  };
  for (const Case& c : cases) {
    ProbeBoard position(c.fen, LOSERS);
    EXPECT_EQ(search.proveWin(position.board, budgetOf(100000)).result, c.result) << c.fen;
  }
}

// A position of the game before the root counts as a repetition: a line
// that returns to it wins for neither side.
TEST_F(ProofSearchTest, PositionsOfTheGameBeforeTheRootAreDraws) {
  // The kings step out and back: the game stands at its start again, and the
  // position after h1g1 lies in its past.
  const std::string fen = "k7/p7/8/8/8/8/8/2R4K w - - 0 1";
  testing::TestGame game(fen, LOSERS, {"h1g1", "a8b8", "g1h1", "b8a8"});
  Board board = game.board();
  const Move back = makeMove(SQ_H1, SQ_G1);
  // Without the past, h1g1 still wins (the rook is given away a move later).
  ProbeBoard fresh(fen, LOSERS);
  EXPECT_EQ(search.proveWin(fresh.board, budgetOf(100000), {back}).result, ProofResult::PROVEN);
  // With it, h1g1 repeats the game: neither a win for white nor a loss.
  EXPECT_EQ(search.proveWin(board, budgetOf(100000), {back}).result, ProofResult::DISPROVEN);
  const std::vector<ProofOutcome> losses = search.refuteMoves(board, {back}, budgetOf(100000));
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_EQ(losses[0].result, ProofResult::DISPROVEN);
  // The other moves keep their win.
  EXPECT_EQ(search.proveWin(board, budgetOf(100000)).result, ProofResult::PROVEN);
}

// ------------------------------------------------------------ at the root

class RecordingReporter : public SearchReporter {
 public:
  void iteration(const IterationReport& report) override { reports.push_back(report); }
  void noMoves(Value) override {}
  void bestMove(Move, Move, bool) override {}
  void message(const std::string&) override {}
  std::vector<IterationReport> reports;
};

class ProofAtRootTest : public ProofSearchTest {
 protected:
  void SetUp() override {
    table.setSizeMegabytes(1);
    main = std::make_unique<MainWorker>(shared);
    shared.workers = {main.get()};
    shared.reporter = &reporter;
    shared.limits = SearchLimits();
    shared.limits.nodeLimit = 8000000;
    shared.settings.proofSearch = true;  // off by default
  }
  void TearDown() override { shared.workers.clear(); }

  void setPosition(const std::string& fen, Variant variant) {
    ASSERT_EQ(game.setPosition(fen, false, variant), "");
    main->board = game.board();
    main->rootLines.clear();
    for (const ScoredMove& scored : LegalMoveList(main->board)) main->rootLines.emplace_back(scored.move);
  }

  HashTable table;
  Tablebases tablebases;
  SharedSearch shared{table, tablebases};
  std::unique_ptr<MainWorker> main;
  RecordingReporter reporter;
  Game game;
};

TEST_F(ProofAtRootTest, ProvenWinIsTheResultWithItsMateScore) {
  setPosition("k7/pppp4/8/8/8/8/8/RRBN3K w - - 0 1", LOSERS);
  ASSERT_TRUE(proveAtRoot(*main));
  ASSERT_EQ(main->rootLines.size(), 1u);
  const RootLine& line = main->rootLines[0];
  EXPECT_EQ(line.score, mateIn(int(line.line.size()) + 1));
  EXPECT_GE(mateMoves(line.score), 10);
  ASSERT_EQ(reporter.reports.size(), 1u);
  ASSERT_EQ(reporter.reports[0].lines.size(), 1u);
  EXPECT_EQ(reporter.reports[0].lines[0].value, line.score);
  EXPECT_EQ(reporter.reports[0].lines[0].pv, line.line);
  // Its moves count in the search's nodes.
  EXPECT_GT(main->nodeCount(), 0u);
  EXPECT_LE(main->nodeCount(), shared.limits.nodeLimit);
}

TEST_F(ProofAtRootTest, KeepsOutOfOtherSearches) {
  struct Case {
    const char* what;
    Variant variant;
    void (*set)(SearchLimits&, SearchSettings&);
  };
  const Case cases[] = {
      {"chess", CHESS, [](SearchLimits&, SearchSettings&) {}},
      {"giveaway", GIVEAWAY, [](SearchLimits&, SearchSettings&) {}},
      {"the option off", LOSERS, [](SearchLimits&, SearchSettings& s) { s.proofSearch = false; }},
      {"go depth", LOSERS, [](SearchLimits& l, SearchSettings&) { l.depthLimit = 5; }},
      {"go mate", LOSERS, [](SearchLimits& l, SearchSettings&) { l.mateLimit = 12; }},
      {"MultiPV", LOSERS, [](SearchLimits&, SearchSettings& s) { s.multiPv = 2; }},
      {"Skill Level", LOSERS, [](SearchLimits&, SearchSettings& s) { s.skillLevel = 10; }},
  };
  for (const Case& c : cases) {
    shared.limits = SearchLimits();
    shared.limits.nodeLimit = 2000000;
    shared.settings = SearchSettings();
    shared.settings.proofSearch = true;
    c.set(shared.limits, shared.settings);
    // A losers win the proof search finds at once (another position in
    // chess and giveaway): none of these searches runs it.
    setPosition(c.variant == LOSERS ? "k7/pppp4/8/8/8/8/8/RRBN3K w - - 0 1"
                                    : "k7/pp6/8/8/8/8/8/RR5K w - - 0 1",
                c.variant);
    const size_t before = main->rootLines.size();
    EXPECT_FALSE(proveAtRoot(*main)) << c.what;
    EXPECT_FALSE(refuteBestRootMove(*main, 20)) << c.what;
    EXPECT_EQ(main->rootLines.size(), before) << c.what;
    EXPECT_EQ(main->nodeCount(), 0u) << c.what;
  }
  EXPECT_TRUE(reporter.reports.empty());
}

// After an iteration, a best move the proof search shows lost leaves the root
// lines and the search must go on; a best move that does not lose stays.
// Positions the table shows drawn, with moves that lose and moves that do not.
TEST_F(ProofAtRootTest, LostBestMoveIsTakenOut) {
  if (!testing::tablesAvailable()) GTEST_SKIP() << "shared tables not found under ../shared/tb";
  Tablebases tables;
  tables.load(testing::tableFolder("giveaway"), GIVEAWAY);
  auto wdlAfter = [&](Board& board, Move m) {
    UndoRecord record;
    board.doMove(m, record, board.givesCheck(m));
    ProbeStatus status = PROBE_SUCCESS;
    const WdlOutcome outcome = probeWdl(tables, board, status);
    board.undoMove(m);
    return outcome;
  };
  // Lines as an iteration leaves them: searched, with scores.
  auto lines = [](Move first, Move second) {
    std::vector<RootLine> searched{RootLine(first), RootLine(second)};
    for (RootLine& line : searched) line.score = line.previousScore = 0;
    return searched;
  };
  std::mt19937_64 random(7);
  int positions = 0, refuted = 0;
  for (int sample = 0; sample < 3000 && positions < 12; ++sample) {
    std::string fen;
    ASSERT_TRUE(testing::randomPosition(testing::piecesOfName("BNvB"), GIVEAWAY, random, fen));
    setPosition(fen, GIVEAWAY);
    Board& board = main->board;
    if (main->rootLines.size() < 2 || board.ruleSetGameOver()) continue;
    ProbeStatus status = PROBE_SUCCESS;
    if (probeWdl(tables, board, status) != WDL_DRAW) continue;
    std::vector<Move> losing, holding;
    for (const RootLine& line : main->rootLines)
      (wdlAfter(board, line.line[0]) == WDL_WIN ? losing : holding).push_back(line.line[0]);
    if (losing.empty()) continue;
    ++positions;
    const size_t count = main->rootLines.size();

    // The search starts. Giveaway keeps the proof search out of its games;
    // the test lets the best-move test run all the same.
    EXPECT_FALSE(proveAtRoot(*main)) << fen;
    EXPECT_FALSE(main->rootProofs.on);
    main->rootProofs.on = true;
    // A holding move at the top stays, whatever the depth.
    main->rootLines = lines(holding[0], losing[0]);
    EXPECT_FALSE(refuteBestRootMove(*main, 10)) << fen;
    EXPECT_EQ(main->rootLines.size(), 2u);
    // A losing one, once the iterations are deep enough, goes.
    main->rootLines = lines(losing[0], holding[0]);
    EXPECT_FALSE(refuteBestRootMove(*main, 2)) << fen;
    const bool out = refuteBestRootMove(*main, 10);
    refuted += out;
    ASSERT_EQ(main->rootLines.size(), out ? 1u : 2u) << fen;
    EXPECT_EQ(main->rootLines.back().line[0], holding[0]);
    // Tested once: the same best move is not tested again in this search.
    main->rootLines = lines(losing[0], holding[0]);
    EXPECT_FALSE(refuteBestRootMove(*main, 11));
    EXPECT_GT(count, 1u);
  }
  EXPECT_EQ(positions, 12);
  EXPECT_GE(refuted * 4, positions * 3) << refuted << " of " << positions;
}

}  // namespace
}  // namespace tarvolen
