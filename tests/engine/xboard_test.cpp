// The XBoard front end: the texts it writes (scores, thinking lines, moves,
// result lines across rule sets), the session's game state under the game
// commands (driven in this process, output captured), pondering, and games
// against the engine binary behind pipes.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_process.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/output.h"
#include "engine/search_options.h"
#include "engine/xboard.h"
#include "movegen/movegen.h"
#include "search/engine.h"
#include "search/search.h"
#include "search/tt.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::EngineSession;
using testing::steadyMs;
using testing::TestGame;

// Limit for replies that need no search, such as "pong", the hint or the feature list; waits for a
// move or a thinking line use the longer limit below.
constexpr int PROMPT_MS = 20000;
constexpr int SEARCH_TIMEOUT_MS = 60000;

// Ordinary scores are scaled by 100/248 and cut toward zero: 500 gives 201, and -1 gives 0. Mates
// count plies, which become moves on top of 100000: mateIn(3) is two moves, so 100002, and
// matedIn(4) is -100002. The last case is 31871 * 100 / 248 = 12851, which must not be taken for a
// mate.
TEST(XboardText, ScoresInCentipawnsAndMates) {
  EXPECT_EQ(xboardScore(248), 100);
  EXPECT_EQ(xboardScore(-1), 0);
  EXPECT_EQ(xboardScore(500), 201);
  EXPECT_EQ(xboardScore(mateIn(1)), 100001);
  EXPECT_EQ(xboardScore(mateIn(3)), 100002);
  EXPECT_EQ(xboardScore(matedIn(2)), -100001);
  EXPECT_EQ(xboardScore(matedIn(4)), -100002);
  EXPECT_EQ(xboardScore(matedIn(0)), -100000);
  EXPECT_EQ(xboardScore(31871), 12851);  // a tablebase win stays in centipawns
}

TEST(XboardText, ThinkingLineFields) {
  TestGame game("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS, {}, true);
  IterationReport report;
  report.elapsed = 1234;
  report.nodes = 56789;
  report.chess960 = true;
  ReportedLine first;
  first.depth = 7;
  first.value = 248;
  for (const ScoredMove& scored : LegalMoveList(game.board()))
    if (isCastling(scored.move) && moveTo(scored.move) == SQ_H1) first.pv.push_back(scored.move);
  ASSERT_EQ(first.pv.size(), 1u);
  ReportedLine second;
  second.multiPv = 2;
  second.depth = 6;
  second.value = mateIn(5);
  second.pv = {moveFromText(game.board(), "a1a8")};
  report.lines = {first, second};
  EXPECT_EQ(thinkingText(report), "7 100 123 56789 O-O\n6 100003 123 56789 a1a8");
}

TEST(XboardText, MovesAsTheGuiWritesThem) {
  TestGame castling("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS, {}, true);
  const Move longCastle = xboardMoveFromText(castling.board(), "O-O-O");
  ASSERT_NE(longCastle, NO_MOVE);
  EXPECT_TRUE(isCastling(longCastle));
  EXPECT_EQ(xboardMoveText(longCastle, true), "O-O-O");
  EXPECT_EQ(xboardMoveFromText(castling.board(), "0-0"), xboardMoveFromText(castling.board(), "O-O"));

  TestGame normal("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CHESS);
  EXPECT_EQ(xboardMoveText(xboardMoveFromText(normal.board(), "O-O"), false), "e1g1");

  TestGame house("4k3/P7/8/8/8/8/8/4K3[Nn] w - - 0 1", CRAZYHOUSE);
  EXPECT_EQ(xboardMoveText(xboardMoveFromText(house.board(), "n@e4"), false), "N@e4");
  EXPECT_EQ(xboardMoveText(xboardMoveFromText(house.board(), "a7a8q"), false), "a7a8q");
  EXPECT_EQ(xboardMoveFromText(house.board(), "e1e3"), NO_MOVE);
  EXPECT_EQ(xboardMoveFromText(house.board(), "O-O"), NO_MOVE);
}

// One game: a start position, the moves played from it, and the result line expected at its end.
// An empty result means the game must still be going on.
struct FinishedGame {
  const char* fen;
  Variant variant;
  std::vector<std::string> moves;
  const char* result;
};

TEST(XboardText, ResultLinesAcrossRuleSets) {
  const FinishedGame games[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", CHESS, {"d1d8"}, "1-0 {White mates}"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", CHESS,
       {"f2f3", "e7e5", "g2g4", "d8h4"}, "0-1 {Black mates}"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", CHESS, {}, "1/2-1/2 {Stalemate}"},
      {"k7/8/8/8/8/8/8/K6R w - - 100 80", CHESS, {}, "1/2-1/2 {Fifty move rule}"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", CHESS,
       {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
       "1/2-1/2 {Draw by repetition}"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", CHESS, {}, ""},
      {"8/8/8/8/8/8/8/q7 w - - 0 1", GIVEAWAY, {}, "1-0 {White has no pieces left}"},
      {"8/8/8/8/8/p7/P7/8 w - - 0 1", GIVEAWAY, {}, "1-0 {White is stalemated and wins}"},
      {"8/8/8/8/8/p7/P7/8 w - - 0 1", SUICIDE, {}, "1/2-1/2 {Stalemate}"},
      {"8/8/8/7p/p7/P7/8/8 w - - 0 1", SUICIDE, {}, "1-0 {White is stalemated and wins}"},
      {"k7/1p6/8/8/8/8/8/KQ6 w - - 0 1", ATOMIC, {"b1b7"}, "1-0 {Black king exploded}"},
      {"4k3/8/8/8/8/P3q3/8/8 b - - 0 1", HORDE, {"e3a3"}, "0-1 {White has no pieces left}"},
      {"8/8/8/8/8/3K4/8/k7 w - - 0 1", KING_OF_THE_HILL, {"d3e4"},
       "1-0 {White king reached the hill}"},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", LOSERS, {"d1d8"},
       "0-1 {Black is checkmated and wins}"},
      {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", LOSERS, {}, "0-1 {Black has lost all its pieces}"},
      {"8/1K6/8/8/8/8/8/k7 w - - 0 1", RACING_KINGS, {"b7b8"},
       "1-0 {White king reached the eighth rank}"},
      {"8/k5K1/8/8/8/8/8/8 w - - 0 1", RACING_KINGS, {"g7h8"}, ""},
      {"8/6K1/k7/8/8/8/8/8 w - - 0 1", RACING_KINGS, {"g7h8"},
       "1-0 {White king reached the eighth rank}"},
      {"8/1K4k1/8/8/8/8/8/8 w - - 0 1", RACING_KINGS, {"b7b8", "g7g8"},
       "1/2-1/2 {Both kings reached the eighth rank}"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 1+3 0 1", THREE_CHECK, {"h1h8"},
       "1-0 {White wins by three checks}"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 2+3 0 1", THREE_CHECK, {"h1h8"}, ""},
      {"6k1/5ppp/8/8/8/8/5PPP/6K1[R] w - - 0 1", CRAZYHOUSE, {"R@d8"}, "1-0 {White mates}"},
      {"6k1/5ppp/8/8/8/8/5PPP/6K1[R] w - - 0 1", LOOP, {"R@e8"}, "1-0 {White mates}"},
  };
  for (const FinishedGame& game : games) {
    TestGame finished(game.fen, game.variant, game.moves);
    EXPECT_EQ(gameResultText(finished.board()), game.result)
        << variantNames[game.variant] << " " << game.fen;
  }
}

TEST(XboardText, VariantNames) {
  XboardVariant entry;
  ASSERT_TRUE(findXboardVariant("3check", entry));
  EXPECT_EQ(entry.variant, THREE_CHECK);
  ASSERT_TRUE(findXboardVariant("fischerandom", entry));
  EXPECT_EQ(entry.variant, CHESS);
  EXPECT_TRUE(entry.chess960);
  ASSERT_TRUE(findXboardVariant("antichess", entry));
  EXPECT_EQ(entry.variant, GIVEAWAY);
  EXPECT_EQ(std::string(entry.startFen), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1");
  ASSERT_TRUE(findXboardVariant("normal", entry));
  EXPECT_EQ(std::string(entry.startFen), initialFens[CHESS]);
  EXPECT_FALSE(findXboardVariant("shogi", entry));
  EXPECT_FALSE(findXboardVariant("", entry));
  EXPECT_FALSE(findXboardVariant("kingofthehil", entry));
  // The names other engines give the rule sets.
  const std::pair<const char*, Variant> aliases[] = {
      {"king-of-the-hill", KING_OF_THE_HILL}, {"racing-kings", RACING_KINGS},
      {"threecheck", THREE_CHECK},            {"chess", CHESS},
      {"chess960", CHESS},
  };
  for (const auto& [alias, variant] : aliases) {
    ASSERT_TRUE(findXboardVariant(alias, entry)) << alias;
    EXPECT_EQ(entry.variant, variant) << alias;
  }
}

// XBoard has no rules of its own for these names: the engine sets up the
// board, pieces and start position, and XBoard's own names need nothing.
TEST(XboardText, SetupForVariantsXboardDoesNotKnow) {
  const std::pair<const char*, const char*> setups[] = {
      {"kingofthehill",
       "setup (PNBRQKpnbrqk) 8x8+0_fairy rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"racingkings", "setup (PNBRQKpnbrqk) 8x8+0_fairy 8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1"},
      {"horde",
       "setup (PNBRQ.....K.pnbrq.....k.) 8x8+0_fairy "
       "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1\n"
       "piece K& KisO2"},
      {"antichess",
       "setup (PNBRQKpnbrqk) 8x8+0_giveaway rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
      {"loop",
       "setup (PNBRQKpnbrqk) 8x8+5_crazyhouse rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"normal", ""}, {"crazyhouse", ""}, {"atomic", ""}, {"losers", ""}, {"3check", ""},
  };
  for (const auto& [name, setup] : setups) {
    XboardVariant entry;
    ASSERT_TRUE(findXboardVariant(name, entry)) << name;
    EXPECT_EQ(xboardSetupText(entry), setup) << name;
  }
}

// Which endings XBoard, with its own rules, sees as the engine does.
TEST(XboardText, EndingsXboardJudges) {
  const FinishedGame games[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", CHESS, {"d1d8"}, "yes"},
      {"8/8/8/8/8/8/8/q7 w - - 0 1", GIVEAWAY, {}, "yes"},
      {"k7/1p6/8/8/8/8/8/KQ6 w - - 0 1", ATOMIC, {"b1b7"}, "yes"},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", ATOMIC, {"d1d8"}, "no"},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", LOSERS, {"d1d8"}, "no"},
      {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", LOSERS, {}, "yes"},
      {"8/8/8/8/8/3K4/8/k7 w - - 0 1", KING_OF_THE_HILL, {"d3e4"}, "no"},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", KING_OF_THE_HILL, {"d1d8"}, "yes"},
      {"4k3/8/8/8/8/P3q3/8/8 b - - 0 1", HORDE, {"e3a3"}, "no"},
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", ATOMIC, {}, "no"},
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", CHESS, {}, "yes"},
      {"6k1/5ppp/8/8/8/8/5PPP/3R4 w - - 0 1", HORDE, {"d1d8"}, "no"},
      {"8/1K6/8/8/8/8/8/k7 w - - 0 1", RACING_KINGS, {"b7b8"}, "no"},
      {"8/1K4k1/8/8/8/8/8/8 w - - 0 1", RACING_KINGS, {"b7b8", "g7g8"}, "no"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 1+3 0 1", THREE_CHECK, {"h1h8"}, "yes"},
  };
  for (const FinishedGame& game : games) {
    TestGame finished(game.fen, game.variant, game.moves);
    ASSERT_FALSE(gameResultText(finished.board()).empty()) << game.fen;
    EXPECT_EQ(xboardJudgesEnding(finished.board()) ? "yes" : "no", std::string(game.result))
        << variantNames[game.variant] << " " << game.fen;
  }
}

// XBoard has no mark for a score an aspiration window cut off, and a found
// mate is reported again at every depth.
TEST(XboardText, PostedThinkingLines) {
  auto line = [](int depth, Value value, std::vector<Move> pv, ScoreBound bound,
                 int multiPv = 1) {
    ReportedLine reported;
    reported.depth = depth;
    reported.value = value;
    reported.pv = std::move(pv);
    reported.bound = bound;
    reported.multiPv = multiPv;
    return reported;
  };
  const Move a = makeMove(SQ_E2, SQ_E4), b = makeMove(SQ_D2, SQ_D4);
  const Value mate = MATE_VALUE - 3;
  struct Case {
    ReportedLine reported;
    bool posted;
  };
  const Case cases[] = {
      {line(1, 20, {a}, ScoreBound::EXACT), true},
      {line(2, 60, {a}, ScoreBound::LOWER), false},
      {line(2, -10, {b}, ScoreBound::UPPER), false},
      {line(2, 30, {a}, ScoreBound::EXACT), true},
      {line(3, 30, {a}, ScoreBound::EXACT), true},  // a deeper score that stays is news
      {line(4, mate, {a, b}, ScoreBound::EXACT), true},
      {line(5, mate, {a, b}, ScoreBound::EXACT), false},
      {line(6, mate, {a, b}, ScoreBound::EXACT), false},
      {line(6, mate, {b, a}, ScoreBound::EXACT, 2), true},  // another rank has its own last line
      {line(7, mate, {b, a}, ScoreBound::EXACT), true},     // another line of the same mate
      {line(8, mate + 1, {b, a}, ScoreBound::EXACT), true},  // a shorter mate
  };
  std::vector<ReportedLine> last;
  for (const Case& c : cases) {
    const std::vector<ReportedLine> posted = postedLines({c.reported}, last, true);
    EXPECT_EQ(posted.size(), c.posted ? 1u : 0u) << "depth " << c.reported.depth;
  }
  // Analysis shows every exact line: a client may wait for a depth.
  last.clear();
  for (const Case& c : cases) {
    const bool exact = c.reported.bound == ScoreBound::EXACT;
    EXPECT_EQ(postedLines({c.reported}, last, false).size(), exact ? 1u : 0u);
  }
}

// ------------------------------------------------------------ session in this process

void prepareEngine() {
  static std::once_flag once;
  std::call_once(once, [] { initSearchTables(); });
}

// Redirects std::cout into a string for the object's lifetime and then gives the stream its old
// buffer back. The sink is declared before the saved pointer, so it is already constructed when
// the initializer installs its buffer.
class OutputCapture {
 public:
  OutputCapture() : saved_(std::cout.rdbuf(sink_.rdbuf())) {}
  ~OutputCapture() { std::cout.rdbuf(saved_); }
  // Under the output lock: the engine's threads write while the test reads.
  std::string take() {
    std::lock_guard<std::mutex> lock(outputMutex());
    // Reading and clearing happen under one lock, so no text written in between is lost and each
    // piece is returned once.
    std::string text = sink_.str();
    sink_.str("");
    return text;
  }

 private:
  std::ostringstream sink_;
  std::streambuf* saved_;
};

class XboardSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepareEngine();
    initOptions(options, &engine, [this](EngineOption&) { session->reloadTablebases(); });
    assignText(options["Hash"], "1");
    session = std::make_unique<XboardSession>(engine, options);
  }
  void TearDown() override { session.reset(); }

  // Runs the lines and returns what they wrote.
  std::string run(const std::string& lines) {
    // execute returns false for "quit", so that command cannot go through here. Only output
    // present when the last line returns is collected; a search started by the lines may write
    // more later.
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) EXPECT_TRUE(session->execute(line)) << line;
    return capture.take();
  }

  // What was written until a line starting with the prefix (the engine's
  // threads write it while the test waits), after the text already read.
  std::string waitFor(const std::string& prefix, std::string text = "") {
    const long long deadline = steadyMs() + SEARCH_TIMEOUT_MS;
    // Polls every 2 ms and keeps all the text gathered, not just the matching line. The prefix
    // counts only at the start of the text or after a newline. On a timeout the test is marked as
    // failed and the text so far is returned.
    while (steadyMs() < deadline) {
      text += capture.take();
      if (text.rfind(prefix, 0) == 0 || text.find("\n" + prefix) != std::string::npos) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no line starting with \"" << prefix << "\" in\n" << text;
    return text;
  }

  // The engine's move in the text ("move e7e5" to "e7e5"), or empty.
  static std::string movePlayed(const std::string& text) {
    // Uses the first move line. For "move e7e5\n" the match is at 0, the space at 4 and the start
    // at 5, which leaves the four characters before the newline.
    const size_t at = text.rfind("move ", 0) == 0 ? 0 : text.find("\nmove ");
    if (at == std::string::npos) return "";
    const size_t start = text.find(' ', at + 1) + 1;
    return text.substr(start, text.find('\n', start) - start);
  }

  // Waits for the line of the depth of the ponder search that follows the
  // move in the text, and returns its first move.
  std::string waitForPonderDepth(const std::string& text, int depth = 3) {
    const std::string prefix = std::to_string(depth) + " ";
    // Cutting the text at the engine's move drops the thinking lines of the game search, which
    // could have the same depth. The text must therefore contain a move line; without one, substr
    // throws.
    std::string after = text.substr(text.find("move "));
    if (after.find("\n" + prefix) == std::string::npos) after += waitFor(prefix);
    // A second move line would mean that the ponder search had sent a move before the user
    // replied.
    EXPECT_EQ(after.find("\nmove "), std::string::npos) << after;
    std::istringstream line(after.substr(after.find("\n" + prefix) + 1));
    // A thinking line has four numbers before its moves, so the fifth word is the first move.
    std::string depthWord, score, time, nodes, first;
    line >> depthWord >> score >> time >> nodes >> first;
    return first;
  }

  // The depth of each thinking line before the engine's move in the text,
  // but for the lines whose first move is the one given.
  static std::vector<int> depthsBeforeMove(const std::string& text, const std::string& skipped) {
    std::vector<int> depths;
    std::istringstream lines(text);
    // Stops at the first move line. Lines that do not parse as depth, score, time, nodes and a
    // move, such as a "pong", are passed over, and the depths keep the order in which they were
    // written.
    for (std::string line; std::getline(lines, line) && line.rfind("move ", 0) != 0;) {
      std::istringstream fields(line);
      int depth = 0;
      std::string score, time, nodes, first;
      if (fields >> depth >> score >> time >> nodes >> first && first != skipped)
        depths.push_back(depth);
    }
    return depths;
  }

  // Plays e2e4 against the engine, which pondering and posting at depth 3,
  // answers it; returns its move and the reply it expects (its hint), once its
  // ponder search has searched that reply to the depth limit.
  void startPonderingAfterE4(std::string& answer, std::string& expected) {
    const std::string text = waitFor("move ", run("new\nhard\npost\nsd 3\nusermove e2e4"));
    answer = movePlayed(text);
    // With "sd 3" the ponder search writes nothing more after depth 3. Waiting for that line first
    // keeps thinking lines out of the hint's reply, which is expected to begin at position 0.
    const std::string shownFirst = waitForPonderDepth(text);
    const std::string hint = run("hint");
    ASSERT_EQ(hint.rfind("Hint: ", 0), 0u) << hint;
    // Drops the six characters of "Hint: " and the final newline: "Hint: e7e5\n" has 11
    // characters, and 11 - 7 leaves 4.
    expected = hint.substr(6, hint.size() - 7);
    // The ponder search's lines are read from the position before the reply.
    EXPECT_EQ(shownFirst, expected);
  }

  OutputCapture capture;
  // The command loop's part: the engine and the options the session works with.
  Engine engine;
  OptionTable options;
  // Declared after the capture, so that even without TearDown it would be destroyed first.
  std::unique_ptr<XboardSession> session;
};

TEST_F(XboardSessionTest, FeatureReply) {
  const std::string text = run("protover 2");
  for (const char* expected :
       {"feature done=0\n", " setboard=1 ", " usermove=1 ", " ping=1 ", " sigint=0 ", " san=0 ",
        " colors=0 ", " draw=1 ", " nps=1 ", " analyze=1 ", " memory=1 ", " smp=1 ",
        " egt=\"syzygy\" ", " exclude=1 ",
        "variants=\"normal,fischerandom,giveaway,antichess,suicide,atomic,crazyhouse,bughouse,"
        "losers,kingofthehill,horde,racingkings,3check,loop\"",
        "\nfeature option=\"Clear_Hash -button\"\n",
        "\nfeature option=\"SyzygyPath -path \"\n",
        "\nfeature option=\"Debug_Log_File -file \"\n",
        "\nfeature option=\"Skill_Level -spin 20 0 20\"\n",
        "\nfeature done=1\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // What XBoard sets by commands of its own is not offered again; python-chess
  // refuses sigterm=0 with a warning.
  for (const char* absent : {"option=\"Hash ", "option=\"Threads ", "option=\"Ponder ",
                             "option=\"UCI_Variant ", "option=\"UCI_Chess960 ", "sigterm", "<empty>"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
  // Every option name is one word.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("feature option=\"", 0) == 0) {
      const std::string name = line.substr(16, line.find(" -") - 16);
      EXPECT_EQ(name.find(' '), std::string::npos) << line;
    }
  EXPECT_NE(text.find("feature myname=\"Tarvolen "), std::string::npos);
  EXPECT_EQ(text.find("myname=\"Tarvolen " + std::string(" by ")), std::string::npos);
}

TEST_F(XboardSessionTest, MovesInForceModeAndIllegalMovesLeaveTheGame) {
  // In force mode the engine does not answer moves, so the "pong" is the only output.
  EXPECT_EQ(run("new\nforce\nusermove e2e4\nusermove e7e5\nping 3"), "pong 3\n");
  const std::string afterTwo = session->fen();
  // Four refusals in a row: a move the king cannot make, Black's move repeated on White's turn, a
  // missing move, and text that is no move. Only the missing one gets the "no move given" error,
  // and none may change the position.
  EXPECT_EQ(run("usermove e1e3\nusermove e7e5\nusermove\nusermove zz"),
            "Illegal move: e1e3\nIllegal move: e7e5\nError (no move given): usermove\n"
            "Illegal move: zz\n");
  EXPECT_EQ(session->fen(), afterTwo);
  EXPECT_EQ(run("g1f3"), "");  // a bare move is a move too
  EXPECT_EQ(session->fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
}

TEST_F(XboardSessionTest, UndoAndRemoveReplayTheGame) {
  // Three half-moves are played. "undo" takes back one and leaves two, "remove" takes back two and
  // leaves none. On the empty game both report an error and the start position stays.
  run("new\nforce\nusermove e2e4\nusermove e7e5\nusermove g1f3");
  EXPECT_EQ(run("undo"), "");
  EXPECT_EQ(session->fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  EXPECT_EQ(run("remove"), "");
  EXPECT_EQ(session->fen(), initialFens[CHESS]);
  EXPECT_EQ(run("undo\nremove"),
            "Error (no move to take back): undo\nError (no move to take back): remove\n");
  EXPECT_EQ(session->fen(), initialFens[CHESS]);
}

TEST_F(XboardSessionTest, VariantsAndSetboard) {
  EXPECT_EQ(run("new\nvariant 3check\nforce"), "");
  EXPECT_EQ(session->fen(), initialFens[THREE_CHECK]);
  // With "1+3" the rook's check on h8 is the last one White needs, yet no result line is written
  // in force mode.
  EXPECT_EQ(run("setboard 4k3/8/8/8/8/8/8/4K2R w K - 1+3 0 1\nusermove h1h8"), "");
  EXPECT_EQ(run("variant shogi"), "Error (unsupported variant): variant shogi\n");
  const std::string kept = session->fen();
  const std::string refused = run("setboard 8/8/8/8/8/8/8/8 w - - 0 1");
  // Only the beginning of the reply is compared, since more text may follow the error line.
  EXPECT_EQ(refused.rfind("Error (illegal position): setboard 8/8/8/8/8/8/8/8 w - - 0 1\n", 0), 0u)
      << refused;
  EXPECT_EQ(session->fen(), kept);

  // The rights "HA" name the rook files. Castling long from g1 puts the king on c1 and the a-rook
  // on d1, while the rook on h1 stays. The first 30 characters cover the board and the side to
  // move.
  run("variant fischerandom\nsetboard 6k1/5ppp/8/8/8/8/5PPP/R5KR w HA - 0 1\nusermove O-O-O");
  EXPECT_EQ(session->fen().substr(0, 30), "6k1/5ppp/8/8/8/8/5PPP/2KR3R b ");

  // A full board cannot take more pieces in hand; a sparse one can.
  EXPECT_EQ(run("variant crazyhouse\nforce\nholding [PQ] [n]"),
            "Error (illegal holding): holding [PQ] [n]\n");
  EXPECT_EQ(session->fen(), initialFens[CRAZYHOUSE]);
  // The brackets hold the pieces of both sides, so after the queen and the knight are dropped only
  // White's pawn is left. Neither drop resets the half-move counter, which ends at 2.
  run("setboard 4k3/8/8/8/8/8/8/4K3[] w - - 0 1\nholding [PQ] [n]");
  EXPECT_EQ(run("usermove Q@e3\nusermove n@e6"), "");
  EXPECT_EQ(session->fen(), "4k3/8/4n3/8/8/4Q3/8/4K3[P] w - - 2 2");
}

TEST_F(XboardSessionTest, ErrorsForUnknownAndMalformedCommands) {
  // Each bad command gets exactly one error line, in order, with the reason in brackets and the
  // command repeated. The next batch holds commands that are accepted without a word.
  EXPECT_EQ(run("foo bar\nlevel x 5 0\nst abc\ntime\noption Nonsense=3\negtpath gaviota /tmp"),
            "Error (unknown command): foo bar\n"
            "Error (malformed time control): level x 5 0\n"
            "Error (malformed time): st abc\n"
            "Error (malformed time): time\n"
            "Error (unknown option): option Nonsense=3\n"
            "Error (unsupported tablebases): egtpath gaviota /tmp\n");
  EXPECT_EQ(run("level 40 5 0\nlevel 0 2:30 1\nst 0.05\nsd 3\ntime 3000\notim 2900\n"
                "accepted done\nrejected sigterm\ncomputer\nname Someone\nrating 2000 2100\n"
                "random\neasy\nhard\npost\nnopost\n.\nresult 1-0 {White mates}\nhint"),
            "");
  // The GUI's forms are translated into option values: a check box sent as 1 is stored as "true",
  // and "memory 4" sets the Hash option.
  EXPECT_EQ(run("option Contempt=7\noption Ponder=1\nmemory 4\ncores 1"), "");
  EXPECT_EQ(options["Contempt"].currentText, "7");
  EXPECT_EQ(options["Ponder"].currentText, "true");
  EXPECT_EQ(options["Hash"].currentText, "4");
  // "quit" is sent directly because run expects execute to return true.
  EXPECT_FALSE(session->execute("quit"));
}

TEST_F(XboardSessionTest, VariantsXboardDoesNotKnowAreSetUp) {
  // Only a GUI that took the variants feature is sent the setup.
  EXPECT_EQ(run("new\nvariant king-of-the-hill"), "");
  EXPECT_EQ(run("accepted variants\nnew\nvariant king-of-the-hill"),
            "setup (PNBRQKpnbrqk) 8x8+0_fairy rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "
            "0 1\n");
  EXPECT_EQ(run("usermove e2e4"), "");
  const std::string kept = session->fen();
  // An empty name changes nothing.
  EXPECT_EQ(run("variant \nvariant"),
            "Error (no variant named): variant\nError (no variant named): variant\n");
  EXPECT_EQ(session->fen(), kept);
  EXPECT_EQ(run("force\nusermove e7e5\nusermove d1h5"), "");
  EXPECT_EQ(run("new\nvariant 3check"), "");
}

// The engine's claims: a win XBoard cannot see is not claimed by the winner
// (XBoard would forfeit it) but conceded by the loser; a user is told.
TEST_F(XboardSessionTest, ClaimsXboardScoresRight) {
  struct Case {
    const char* variant;
    const char* fen;
    const char* move;  // the engine's opponent plays it, then the engine is asked to move
    bool computer;
    const char* expected;
  };
  const Case cases[] = {
      // The engine lost: it says so, and XBoard takes that.
      {"kingofthehill", "8/8/8/8/8/3K4/8/k7 w - - 0 1", "d3e4", true,
       "1-0 {White king reached the hill}\n"},
      {"racingkings", "8/1K6/8/8/8/8/8/k7 w - - 0 1", "b7b8", true,
       "1-0 {White king reached the eighth rank}\n"},
      {"horde", "4k3/8/8/8/8/P3q3/8/8 b - - 0 1", "e3a3", true,
       "0-1 {White has no pieces left}\n"},
      {"atomic", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", true, "1-0 {White mates}\n"},
      // The engine won by a rule XBoard does not know: no claim to a computer, a word to a user.
      {"losers", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", true, ""},
      {"losers", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", false,
       "telluser 0-1 {Black is checkmated and wins}\n"},
      // XBoard knows these: the winner claims.
      {"normal", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 0 1", "g8f8", true, ""},
      {"giveaway", "8/8/8/8/8/8/1q6/R7 w - - 0 1", "a1a8", true, ""},
  };
  run("accepted variants");
  for (const Case& c : cases) {
    run(std::string("new\nvariant ") + c.variant + "\nforce\nsetboard " + c.fen);
    capture.take();
    if (c.computer) run("computer");
    const std::string text = run(std::string("usermove ") + c.move + "\ngo");
    if (*c.expected || text.rfind("move ", 0) != 0)
      EXPECT_EQ(text, c.expected) << c.variant << " " << c.fen;
    run("force");
    capture.take();
  }
  // The engine's winning move: claimed only where XBoard sees the win.
  std::string text = waitFor(
      "move ", run("new\nvariant kingofthehill\nsetboard 8/8/8/8/8/3K4/8/k7 w - - 0 1\ncomputer\n"
                   "sd 3\ngo"));
  EXPECT_EQ(text.find("{"), std::string::npos) << text;
  EXPECT_EQ(run("usermove a1b1"), "Illegal move (the game is over): a1b1\n");
  text = waitFor("move ",
                 run("new\nsetboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ncomputer\nsd 3\ngo"));
  EXPECT_NE(text.find("move d1d8\n1-0 {White mates}"), std::string::npos) << text;
  // A draw XBoard does not see is offered, and an offer in such a game is taken.
  run("new\nvariant racingkings\nforce\nsetboard 8/1K4k1/8/8/8/8/8/8 w - - 0 1\n"
      "usermove b7b8\nusermove g7g8");
  EXPECT_EQ(run("draw\ngo"), "offer draw\noffer draw\n");
  // The engine's drawing move comes after the offer.
  run("new\nvariant racingkings\nforce\nsetboard 8/1K4k1/8/8/8/8/8/r6R w - - 0 1\n"
      "computer\nsd 3\nplayother");
  capture.take();
  text = waitFor("move ", run("usermove b7b8"));
  EXPECT_NE(text.find("offer draw\nmove g7g8"), std::string::npos) << text;
  run("new");
  EXPECT_EQ(run("draw"), "");
}

// A client that did not take the variants feature (python-chess) is told
// every ending as it is.
TEST_F(XboardSessionTest, OtherClientsAreToldEveryEnding) {
  run("new\nvariant losers\nforce\nsetboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  capture.take();
  EXPECT_EQ(run("usermove d1d8\ngo"), "0-1 {Black is checkmated and wins}\n");
}

// Each edge leaves the game and the settings as they were.
TEST_F(XboardSessionTest, MalformedNumbersAndListsAreRefused) {
  run("new\nforce\nmemory 4\ncores 1\ntime 3000");
  const std::string kept = session->fen();
  const std::pair<const char*, const char*> cases[] = {
      {"time -9223372036854775808", "Error (malformed time): time -9223372036854775808\n"},
      {"time 99999999999999999999", "Error (malformed time): time 99999999999999999999\n"},
      {"otim -1000000001", "Error (malformed time): otim -1000000001\n"},
      {"memory", "Error (malformed number): memory\n"},
      {"memory abc", "Error (malformed number): memory abc\n"},
      {"cores", "Error (malformed number): cores\n"},
      {"cores 2x", "Error (malformed number): cores 2x\n"},
      {"sd abc", "Error (malformed depth): sd abc\n"},
      {"sd -1", "Error (malformed depth): sd -1\n"},
      {"nps fast", "Error (malformed node rate): nps fast\n"},
      {"holding [a]b] []", "Error (malformed holding): holding [a]b] []\n"},
      {"holding [K] []", "Error (malformed holding): holding [K] []\n"},
      {"option Skill_Level=21", "Error (bad value, a number from 0 to 20): option Skill_Level=21\n"},
      {"option Skill Level=abc",
       "Error (bad value, a number from 0 to 20): option Skill Level=abc\n"},
      {"option Syzygy50MoveRule=2", "Error (bad value, 0 or 1): option Syzygy50MoveRule=2\n"},
      {"option Skill_Level", "Error (missing value): option Skill_Level\n"},
      {"option Skill_Level_=3", "Error (unknown option): option Skill_Level_=3\n"},
  };
  const std::string skill = options["Skill Level"].currentText;
  for (const auto& [command, reply] : cases) EXPECT_EQ(run(command), reply) << command;
  EXPECT_EQ(session->fen(), kept);
  EXPECT_EQ(options["Hash"].currentText, "4");
  EXPECT_EQ(options["Threads"].currentText, "1");
  EXPECT_EQ(options["Skill Level"].currentText, skill);
  // Names with '_' for blanks, and the path emptied, are taken.
  EXPECT_EQ(run("option Skill_Level=7\noption SyzygyPath="), "");
  EXPECT_EQ(options["Skill Level"].currentText, "7");
  EXPECT_EQ(options["SyzygyPath"].currentText, "<empty>");
  run("option Skill_Level=" + skill);
  // A depth past what fits an int is as deep as the engine goes.
  EXPECT_EQ(run("sd 2147483648"), "");
}

// With nodestime the clock is a node budget that carries over from move to
// move; "new" starts it afresh, so the first move of each game searches alike.
TEST_F(XboardSessionTest, NewGameStartsTheNodeTimeBudgetAfresh) {
  const std::string saved = options["nodestime"].currentText;
  run("option nodestime=2\nlevel 0 0:02 0\npost");
  auto lastNodes = [](const std::string& text) {
    uint64_t nodes = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string depth, score, time;
      uint64_t count = 0;
      if (words >> depth >> score >> time >> count && std::isdigit((unsigned char)depth[0]))
        nodes = count;
    }
    return nodes;
  };
  const std::string first = waitFor("move ", run("new\ntime 200\notim 200\nusermove e2e4"));
  // A few more moves, the engine playing both sides, spend the budget down.
  for (int move = 0; move < 6; ++move) waitFor("move ", run("time 100\notim 100\ngo"));
  const std::string again = waitFor("move ", run("new\ntime 200\notim 200\nusermove e2e4"));
  EXPECT_EQ(lastNodes(again), lastNodes(first)) << first << "\n----\n" << again;
  run("option nodestime=" + saved);
}

TEST_F(XboardSessionTest, SetboardTakesFieldsPartedByBlanksAndTabs) {
  const std::string text =
      waitFor("move ", run("new\nforce\nsetboard 4k3/8/8/8/8/8/8/4K3  w  -  -  0  1\nsd 2\ngo"));
  EXPECT_EQ(movePlayed(text).substr(0, 2), "e1") << text;
  run("force\nsetboard 4k3/8/8/8/8/8/8/4K3\tb\t-\t-\t0\t1");
  EXPECT_EQ(session->fen(), "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
}

// After "exclude all" nothing is analysed until a move is included again.
TEST_F(XboardSessionTest, ExcludeAllAnalysesNothing) {
  run("new\nforce\nsetboard 4k3/8/8/8/8/8/8/4K3 b - - 0 1\npost\nanalyze\nexclude all");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  capture.take();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(capture.take(), "");
  const std::string text = waitFor("1 ", run("include e8d7"));
  EXPECT_NE(text.find("e8d7"), std::string::npos) << text;
  run("exit");
}

// "nps": the time per move counts nodes (python-chess's node limit is
// "nps 1" with "st NODES").
TEST_F(XboardSessionTest, NodeRateTurnsMoveTimeIntoNodes) {
  const std::string text = waitFor("move ", run("new\npost\nnps 1\nst 400\nusermove e2e4"));
  std::istringstream lines(text);
  uint64_t nodes = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string depth, score, time;
    uint64_t count = 0;
    if (words >> depth >> score >> time >> count && std::isdigit((unsigned char)depth[0]))
      nodes = std::max(nodes, count);
  }
  EXPECT_GT(nodes, 0u) << text;
  EXPECT_LE(nodes, 400u + 64u) << text;  // the limit is checked every few nodes
}

TEST_F(XboardSessionTest, PonderHitSendsTheMoveOfTheSearchAtOnce) {
  std::string answer, expected;
  startPonderingAfterE4(answer, expected);
  // The game does not take the expected reply before the user plays it.
  EXPECT_EQ(session->fen(), TestGame(initialFens[CHESS], CHESS, {"e2e4", answer}).board().toFen());

  // The ponder search had reached its depth: the move comes without another iteration.
  const std::string text = waitFor("move ", run("usermove " + expected));
  EXPECT_EQ(text.rfind("move ", 0), 0u) << text;
  const std::string next = movePlayed(text);
  TestGame game(initialFens[CHESS], CHESS, {"e2e4", answer, expected, next});
  EXPECT_EQ(session->fen(), game.board().toFen());
}

TEST_F(XboardSessionTest, PonderMissSearchesTheNewPosition) {
  std::string answer, expected;
  startPonderingAfterE4(answer, expected);
  const std::string other = expected == "a2a3" ? "h2h3" : "a2a3";
  const std::string text = waitFor("move ", run("usermove " + other));
  // One move only, the new search's, which the game played after the user's move.
  EXPECT_EQ(text.find("move "), text.rfind("move ")) << text;
  const std::string next = movePlayed(text);
  TestGame game(initialFens[CHESS], CHESS, {"e2e4", answer, other, next});
  EXPECT_EQ(session->fen(), game.board().toFen());

  // The engine ponders again; a command that changes the game stops that search unseen.
  waitForPonderDepth(text);
  const std::string stopped = run("force\nping 5");
  EXPECT_EQ(stopped.find("move "), std::string::npos) << stopped;
  EXPECT_EQ(session->fen(), game.board().toFen());
}

// A ponder search stopped in the middle of an iteration shows no last line:
// the GUI would take it for the new search's.
TEST_F(XboardSessionTest, PonderMissShowsOnlyTheNewSearch) {
  std::string text =
      waitFor("move ", run("new\nhard\npost\nlevel 0 0:01 0\ntime 100\notim 100\nusermove e2e4"));
  const std::string answer = movePlayed(text);
  const std::string expected = waitForPonderDepth(text, 6);
  const std::string other = expected == "a2a3" ? "h2h3" : "a2a3";
  text = waitFor("move ", run("time 90\nusermove " + other));
  // Lines of the ponder search written before the user's move start with the
  // expected reply; after it, the new search's lines start at depth 1.
  const std::vector<int> depths = depthsBeforeMove(text, expected);
  ASSERT_FALSE(depths.empty()) << text;
  EXPECT_EQ(depths.front(), 1) << text;
  TestGame game(initialFens[CHESS], CHESS, {"e2e4", answer, other, movePlayed(text)});
  EXPECT_EQ(session->fen(), game.board().toFen());
}

TEST_F(XboardSessionTest, EasyStopsPonderingButNotTheGameSearch) {
  std::string answer, expected;
  startPonderingAfterE4(answer, expected);
  EXPECT_EQ(run("easy\nnopost\nping 1"), "pong 1\n");
  const std::string text = waitFor("move ", run("usermove " + expected));
  TestGame game(initialFens[CHESS], CHESS, {"e2e4", answer, expected, movePlayed(text)});
  EXPECT_EQ(session->fen(), game.board().toFen());
  // Without "hard" nothing is searched after the move.
  EXPECT_EQ(run("ping 2"), "pong 2\n");
}

// ------------------------------------------------------------ the engine binary

class XboardEngine {
 public:
  XboardEngine() {
    EXPECT_TRUE(session.started());
    send("xboard");
    send("protover 2");
    std::vector<std::string> lines;
    EXPECT_TRUE(session.readUntil("feature done=1", lines, PROMPT_MS));
  }
  void send(const std::string& line) { session.send(line); }
  std::vector<std::string> readUntil(const std::string& prefix, int timeoutMs) {
    std::vector<std::string> lines;
    EXPECT_TRUE(session.readUntil(prefix, lines, timeoutMs)) << prefix;
    return lines;
  }

  EngineSession session;
};

TEST(XboardEngineTest, PlaysRepliesAndAnnouncesItsMate) {
  XboardEngine engine;
  engine.send("new");
  engine.send("sd 3");
  engine.send("post");
  engine.send("usermove e2e4");
  std::vector<std::string> lines = engine.readUntil("move ", SEARCH_TIMEOUT_MS);
  ASSERT_GE(lines.size(), 2u);
  std::istringstream thinking(lines[0]);
  int depth = 0, score = 0, time = -1;
  long nodes = -1;
  std::string firstMove;
  EXPECT_TRUE(thinking >> depth >> score >> time >> nodes >> firstMove) << lines[0];
  EXPECT_GE(depth, 1);
  TestGame game(initialFens[CHESS], CHESS, {"e2e4"});
  EXPECT_NE(moveFromText(game.board(), lines.back().substr(5)), NO_MOVE) << lines.back();

  // Black to mate in one: the engine moves and announces the result.
  engine.send("force");
  engine.send("setboard 6k1/8/8/8/8/8/r4PPP/6K1 b - - 0 1");
  engine.send("go");
  lines = engine.readUntil("0-1", SEARCH_TIMEOUT_MS);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "move a2a1");
  EXPECT_EQ(lines.back(), "0-1 {Black mates}");
  engine.send("ping 9");
  EXPECT_EQ(engine.readUntil("pong", PROMPT_MS).back(), "pong 9");
}

// On a two-second clock the ponder search spends more than the engine's time
// for the move, and still sends no move before the user's; the hit then
// gives the move, played after the reply.
TEST(XboardEngineTest, PonderSearchOnTheClockWaitsForTheReply) {
  XboardEngine engine;
  for (const char* line : {"new", "hard", "post", "level 0 0:02 0", "time 200", "otim 200",
                           "usermove e2e4"})
    engine.send(line);
  const std::string answer = engine.readUntil("move ", SEARCH_TIMEOUT_MS).back().substr(5);
  engine.send("hint");
  const std::string expected = engine.readUntil("Hint: ", PROMPT_MS).back().substr(6);
  std::string line;
  int centiseconds = 0;
  while (centiseconds < 60) {
    ASSERT_TRUE(engine.session.readLine(line, SEARCH_TIMEOUT_MS));
    ASSERT_EQ(line.rfind("move", 0), std::string::npos) << line;
    std::istringstream fields(line);
    int depth = 0, score = 0;
    fields >> depth >> score >> centiseconds;
  }
  engine.send("time 190");
  engine.send("otim 150");
  engine.send("usermove " + expected);
  const std::string next = engine.readUntil("move ", SEARCH_TIMEOUT_MS).back().substr(5);
  TestGame game(initialFens[CHESS], CHESS, {"e2e4", answer, expected});
  EXPECT_NE(moveFromText(game.board(), next), NO_MOVE) << next;
  engine.send("force");
  engine.send("ping 2");
  for (const std::string& later : engine.readUntil("pong 2", PROMPT_MS))
    EXPECT_EQ(later.rfind("move", 0), std::string::npos) << later;
}

TEST(XboardEngineTest, AnalyzesUntilExit) {
  XboardEngine engine;
  engine.send("new");
  engine.send("force");
  engine.send("setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  engine.send("analyze");
  // Waits for depth 4 with the score 100001, a mate in one, which must begin with d1d8.
  std::vector<std::string> lines = engine.readUntil("4 100001 ", SEARCH_TIMEOUT_MS);
  EXPECT_NE(lines.back().find(" d1d8"), std::string::npos) << lines.back();
  engine.send("exclude d1d8");
  engine.send("exit");
  engine.send("ping 4");
  // Analysis only shows lines: leaving it with "exit" must not produce a move, and the engine must
  // then end with status 0.
  lines = engine.readUntil("pong 4", PROMPT_MS);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("move", 0), std::string::npos) << line;
  EXPECT_EQ(engine.session.finish(PROMPT_MS), 0);
}

}  // namespace
}  // namespace tarvolen
