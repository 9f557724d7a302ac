/*
 * Checks the UCI command loop by the exact text it prints and the exit status it ends with.
 * runEngineScript feeds a script of commands, and optionally command-line arguments, to the engine
 * and hands back standard output, error output and status; two tests instead drive a CommandLoop
 * inside the test process with std::cout redirected to a string. The first output line is the
 * engine's identification, so replies are counted from lines[1]. Boards are checked by sending "d"
 * and reading its "Fen: " line, through fenLineOf for the last board printed or a plain find for
 * the first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <regex>
#include <sstream>

#include "engine/engine_process.h"
#include "engine/identity.h"
#include "engine/options.h"
#include "engine/uci.h"
#include "eval/nnue.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::runEngineScript;

// The input has the layout of the compiler's __DATE__, which pads a one-digit day with a space.
// The result is day, month, year with two digits each: "Dec  1 2026" gives 01, 12, 26, so the
// padding must turn into a zero.
TEST(UciVersion, DigitsFromTheBuildDate) {
  EXPECT_EQ(versionFromDate("Apr 12 2017"), "120417");
  EXPECT_EQ(versionFromDate("Dec  1 2026"), "011226");
  EXPECT_EQ(versionFromDate("Jan 31 2000"), "310100");
}

TEST(UciProtocol, IdentificationAndOptionListing) {
  auto run = runEngineScript("uci\nquit\n");
  auto lines = run.lines();
  ASSERT_GE(lines.size(), 31u) << run.out;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("Tarvolen [0-9]{6} by the Tarvolen developers")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("id name Tarvolen [0-9]{6}"))) << lines[1];
  EXPECT_EQ(lines[2], "id author the Tarvolen developers");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "option name Debug Log File type string default ");
  EXPECT_EQ(lines[5], "option name Contempt type spin default 0 min -100 max 100");
  EXPECT_EQ(lines[21], "option name SyzygyProbeLimit type spin default 6 min 0 max 6");
  EXPECT_EQ(lines[22], "option name UCI_AnalyseMode type check default false");
  EXPECT_EQ(lines[23], "option name UCI_Opponent type string default ");
  EXPECT_EQ(lines[24], "option name UCI_ShowWDL type check default false");
  EXPECT_EQ(lines[25], "option name UCI_LimitStrength type check default false");
  EXPECT_EQ(lines[26], "option name UCI_Elo type spin default 1700 min 1700 max 3100");
  EXPECT_EQ(lines[27], "option name Use NNUE type check default true");
  EXPECT_EQ(lines[28], "option name EvalFile type string default <built-in>");
  EXPECT_EQ(lines[29], "option name Proof Search type check default false");
  EXPECT_EQ(lines[30], "uciok");
  EXPECT_EQ(lines.size(), 31u);
  EXPECT_EQ(run.status, 0);
}

// Returns the FEN of the last board in the output, because rfind searches from the end. The
// matched text is six characters long, newline included, hence the + 6; the search for the closing
// newline starts at + 1 so that it does not find the leading one again. Without any board the
// result is empty.
std::string fenLineOf(const std::string& out) {
  size_t at = out.rfind("\nFen: ");
  if (at == std::string::npos) return "";
  return out.substr(at + 6, out.find('\n', at + 1) - at - 6);
}

TEST(UciProtocol, RepliesOfTheSimpleCommands) {
  // The eight expected lines also prove silence: ucinewgame, stop and ponderhit must print
  // nothing, and the isready after quit must never be answered.
  auto run = runEngineScript(
      "isready\n\nfoo bar\nsetoption name Foo value 1\n"
      "setoption name UCI_Variant value crazyhouse\nsetoption name uci_variant value atomic\n"
      "setoption name UCI_Variant value Atomic\nsetoption name UCI_Variant value horde\n"
      "ucinewgame\nstop\nponderhit\nquit\nisready\n");
  auto lines = run.lines();
  // The blank line is ignored.
  ASSERT_EQ(lines.size(), 8u) << run.out;
  EXPECT_EQ(lines[1], "readyok");
  EXPECT_EQ(lines[2], "Unknown command: foo bar");
  EXPECT_EQ(lines[3], "info string No such option: Foo");
  EXPECT_EQ(lines[4],
            "info string variant crazyhouse startpos "
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1");
  // The option's name in any letter case.
  EXPECT_EQ(lines[5],
            "info string variant atomic startpos "
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // Values, unlike option names, are matched with their letter case, so Atomic is refused where
  // atomic was taken. Calling rfind with position 0 and comparing with 0 tests for a prefix, which
  // leaves the rest of the list of names open.
  EXPECT_EQ(lines[6].rfind("info string UCI_Variant: value Atomic is not one of chess, ", 0), 0u)
      << lines[6];
  EXPECT_EQ(lines[7],
            "info string variant horde startpos "
            "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1");
  EXPECT_EQ(run.status, 0);
}

// A refused value gets one line naming it and changes nothing: the option
// keeps its value, and a refused rule set neither changes the position's rules
// nor reloads tables. Every kind of option, and names in any case.
TEST(UciProtocol, RefusedOptionValuesChangeNothing) {
  struct Case {
    const char* command;
    const char* reply;  // the output between the variant line and the board
  };
  // Replies repeat the option name as the command spelled it, so "hash" stays in lower case. The
  // numbers sit just past a limit: 501 over a maximum of 500, and 0 under a minimum of 1.
  const Case cases[] = {
      {"setoption name UCI_Variant value kingofthehil",
       "info string UCI_Variant: value kingofthehil is not one of chess, giveaway, atomic, "
       "crazyhouse, horde, kingofthehill, losers, racingkings, threecheck, suicide, bughouse, "
       "loop, 3check, antichess, ignored\n"},
      {"setoption name Ponder value yes",
       "info string Ponder: value yes is neither true nor false, ignored\n"},
      {"setoption name MultiPV value 501",
       "info string MultiPV: value 501 is outside 1..500, ignored\n"},
      {"setoption name hash value 0", "info string hash: value 0 is outside 1..65536, ignored\n"},
      {"setoption name Contempt value", "info string Contempt: no value given, ignored\n"},
      {"setoption name SyzygyPath", "info string SyzygyPath: no value given, ignored\n"},
      {"setoption name Foo value 1", "info string No such option: Foo\n"},
      {"setoption name", "info string No such option: \n"},
      // A button takes no value: it is pressed, and the value is named as ignored.
      {"setoption name Clear Hash value now",
       "info string Clear Hash: a button takes no value; now ignored\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh engine that first switches to atomic, so there is a chosen rule set
    // and a known output line to measure from. The refused command comes next, then a board.
    auto run = runEngineScript(std::string("setoption name UCI_Variant value atomic\n") +
                               c.command + "\nposition startpos\nd\n");
    // The end of the variant line; the reply under test starts at the character after it. If the
    // variant line is absent, the inner find gives npos, the outer one does too, and the assertion
    // stops the test.
    const size_t first = run.out.find('\n', run.out.find("info string variant atomic"));
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(first + 1, std::strlen(c.reply)), c.reply) << c.command;
    // Then comes the board of the atomic start: nothing else was printed.
    EXPECT_EQ(run.out.substr(first + 1 + std::strlen(c.reply), 2), "\n ") << c.command << run.out;
    EXPECT_EQ(fenLineOf(run.out), initialFens[ATOMIC]) << c.command;
    EXPECT_EQ(run.status, 0);
  }
  // The same kinds of refusal again, now without choosing a rule set first, so the engine must
  // still be at its default, chess, and able to play a move.
  auto run = runEngineScript(
      "setoption name Ponder value yes\nsetoption name MultiPV value 501\n"
      "setoption name Contempt value\nsetoption name UCI_Variant value kingofthehil\n"
      "position startpos moves e2e4\nd\n");
  // Chess rules still: after 1. e4 the chess position, no variant fields.
  EXPECT_EQ(fenLineOf(run.out), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
}

// PyChess and other GUIs send these; they are taken without a word.
TEST(UciProtocol, GuiOptionsAreTaken) {
  auto run = runEngineScript(
      "uci\nsetoption name UCI_AnalyseMode value true\n"
      "setoption name UCI_Opponent value GM 2800 human Gary Kasparov\n"
      "setoption name UCI_AnalyseMode value false\nisready\n");
  auto lines = run.lines();
  ASSERT_GE(lines.size(), 2u);
  // With uciok and readyok as the last two lines, none of the three setoption commands between
  // them can have printed anything. The opponent's value has several words and must be taken as
  // one.
  EXPECT_EQ(lines[lines.size() - 2], "uciok");
  EXPECT_EQ(lines.back(), "readyok");
}

TEST(UciProtocol, PositionPlaysMovesUntilTheFirstThatIsNotLegal) {
  // e1e1 is not a legal move, so reading ends there: the two pawn moves stand, while g1f3 after it
  // is not played and the knight is still on g1 with White to move.
  auto run = runEngineScript("position startpos moves e2e4 e7e5 e1e1 g1f3\nd\n");
  EXPECT_EQ(fenLineOf(run.out), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  // Castling is written as the king's own move, e1g1. The rook must land on f1, White's castling
  // right must go, and the halfmove clock counts one.
  run = runEngineScript("position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1\nd\n");
  EXPECT_EQ(fenLineOf(run.out), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1");
  run = runEngineScript(
      "setoption name UCI_Variant value crazyhouse\n"
      "position startpos moves e2e4 d7d5 e4d5 d8d5 P@e4\nd\n");
  // Each side has captured a pawn by move two. White drops its own with P@e4, which empties
  // White's hand, so the brackets hold just Black's pawn.
  EXPECT_EQ(fenLineOf(run.out), "rnb1kbnr/ppp1pppp/8/3q4/4P3/8/PPPP1PPP/RNBQKBNR[p] b KQkq - 0 3");
}

TEST(UciProtocol, PositionUsesTheRuleSetSelectedBeforeIt) {
  // Changing the rule set must not convert a board already set up: the first "d" still shows the
  // atomic start without check counters. Only the next position command takes up threecheck and
  // brings 3+3.
  auto run = runEngineScript(
      "setoption name UCI_Variant value atomic\nposition startpos\n"
      "setoption name UCI_Variant value threecheck\nd\nposition startpos\nd\n");
  size_t first = run.out.find("\nFen: ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(run.out.substr(first + 6, run.out.find('\n', first + 1) - first - 6),
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(fenLineOf(run.out), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3+3 0 1");
}

TEST(UciProtocol, RefusedFenLeavesThePositionAsItWas) {
  // One legal move first makes the board differ from the start position, so an accidental reset
  // would show. Then come a rank of nine squares, an empty board and a missing FEN, each answered
  // as an invalid FEN, and two position commands with neither startpos nor fen.
  auto run = runEngineScript(
      "position startpos moves e2e4\nposition fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
      "position fen 8/8/8/8/8/8/8/8 w - - 0 1\nposition fen\nposition\nposition bogus\nd\n");
  auto lines = run.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1].rfind("info string Invalid FEN: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("info string Invalid FEN: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("info string Invalid FEN: ", 0), 0u) << lines[3];
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], "info string position needs startpos or fen");
  EXPECT_EQ(lines[5], "info string position needs startpos or fen, not bogus");
  EXPECT_EQ(fenLineOf(run.out), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
}

// Only "moves" begins a move list after startpos: a move in its place is named
// and nothing after it is played.
TEST(UciProtocol, MovesWithoutTheirKeywordAreNotPlayed) {
  auto run = runEngineScript("position startpos moves e2e4\nposition startpos e2e4 e7e5\nd\n");
  auto lines = run.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "info string position: moves expected after startpos, not e2e4; no move played");
  // The startpos part of the refused command does take effect: the earlier e2e4 is gone and the
  // board is back at the start, with neither e2e4 nor e7e5 played.
  EXPECT_EQ(fenLineOf(run.out), initialFens[CHESS]);
}

TEST(UciProtocol, DisplayOfEveryRuleSetsStartPosition) {
  for (int v = 0; v < VARIANT_COUNT; ++v) {
    auto run = runEngineScript(std::string("setoption name UCI_Variant value ") + variantNames[v] +
                               "\nposition startpos\nd\n");
    auto lines = run.lines();
    // The identification, the variant line, a blank line, 17 board lines (nine borders and eight
    // ranks), another blank, then Fen, Key and Checkers make 24. A change to the display's layout
    // moves the indexes below.
    ASSERT_EQ(lines.size(), 24u) << run.out;
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], " +---+---+---+---+---+---+---+---+");
    EXPECT_EQ(lines[20], "");
    EXPECT_EQ(lines[21], std::string("Fen: ") + initialFens[v]);
    EXPECT_TRUE(std::regex_match(lines[22], std::regex("Key: [0-9A-F]{16}"))) << lines[22];
    EXPECT_EQ(lines[23], "Checkers: ");
  }
  // The bishop on b4 attacks the king on e1 through c3 and d2, so the checkers line must name b4.
  // A checking square is followed by a space, as the expected text shows.
  auto run = runEngineScript("position fen 4k3/8/8/8/1b6/8/8/4K3 w - - 0 1\nd\n");
  EXPECT_NE(run.out.find("\nCheckers: b4 \n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" | k |   |   |   |"), std::string::npos);
}

// "eval" shows the network's view after the hand-written breakdown where a
// network plays the rule set, and whether the search uses it.
TEST(UciProtocol, EvalShowsTheNetworksViewWhereOnePlays) {
  // And none in a rule set that no network plays, where there is one.
  std::string without;
  // Finds the first rule set without a built-in network. If each one has a network, the string
  // stays empty and the third eval is left out of the script.
  for (int v = 0; v < VARIANT_COUNT && without.empty(); ++v)
    if (!nnue::builtinNetwork(Variant(v))) without = variantNames[v];
  auto run = runEngineScript("setoption name Use NNUE value false\neval\nsetoption name Use NNUE value true\neval\n" +
                             (without.empty() ? std::string()
                                              : "setoption name UCI_Variant value " + without +
                                                    "\nposition startpos\neval\n"));
  const std::vector<std::string> lines = run.lines();
  std::vector<std::string> network;
  for (const std::string& line : lines)
    if (line.rfind("NNUE evaluation: ", 0) == 0) network.push_back(line);
  // Two network lines are expected, one with Use NNUE off and one with it on, both in chess. The
  // extra eval in a rule set without a network may add no such line, yet it must still print its
  // hand-written total, which the count of three below checks.
  ASSERT_EQ(network.size(), 2u) << run.out;
  size_t evaluations = 0;
  for (const std::string& line : lines) evaluations += line.rfind("Total Evaluation", 0) == 0;
  EXPECT_EQ(evaluations, without.empty() ? 2u : 3u) << run.out;
  EXPECT_TRUE(std::regex_match(network[0],
                               std::regex("NNUE evaluation: -?[0-9]+\\.[0-9]{2} \\(white side\\), "
                                          "not in use \\(Use NNUE is off\\)")))
      << network[0];
  EXPECT_NE(network[1].find("), in use"), std::string::npos) << network[1];
}

// Flipping swaps the colours and mirrors the ranks while files stay. White's e5 and Black's d5
// pawns become Black's e4 and White's d4, the side to move changes, and the en passant square d6
// becomes d3. The move number stays, and a second flip must restore the original exactly.
TEST(UciProtocol, FlipMirrorsTheLoopsBoard) {
  auto run = runEngineScript("position startpos moves e2e4 g8f6 e4e5 d7d5\nflip\nd\nflip\nd\n");
  size_t first = run.out.find("\nFen: ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(run.out.substr(first + 6, run.out.find('\n', first + 1) - first - 6),
            "rnbqkbnr/pppp1ppp/8/8/3Pp3/5N2/PPP1PPPP/RNBQKB1R b KQkq d3 0 3");
  EXPECT_EQ(fenLineOf(run.out), "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3");
}

// With arguments the engine runs that one command and ends without reading its input, so the
// isready waiting there gets no answer. A position command that succeeds leaves the identification
// as the whole output.
TEST(UciProtocol, ArgumentsRunAsOneCommandAndEnd) {
  auto run = runEngineScript("isready\n", "d");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fenLineOf(run.out), initialFens[CHESS]);
  EXPECT_EQ(run.out.find("readyok"), std::string::npos);
  run = runEngineScript("", "position startpos moves e2e4");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines().size(), 1u);
}

TEST(UciProtocol, EndOfInputActsAsQuit) {
  // The last command has no newline after it and must still be carried out before the engine ends
  // with status 0.
  auto run = runEngineScript("isready");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines().back(), "readyok");
}

TEST(UciProtocol, PerftPrintsEveryMoveAndTheSummary) {
  auto run = runEngineScript("perft 1\nperft 2\nperft\nperft x\n");
  auto lines = run.lines();
  ASSERT_GE(lines.size(), 21u) << run.out;
  EXPECT_EQ(lines[1], "a2a3: 1");
  EXPECT_EQ(lines[20], "g1h3: 1");
  EXPECT_NE(run.err.find("Nodes searched  : 20\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Nodes searched  : 400\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\nPosition: 1/1\n"), std::string::npos);
  EXPECT_EQ(lines.back().rfind("info string ", 0), 0u);
}

TEST(UciProtocol, BenchFileThatCannotBeOpened) {
  // The missing file must be reported on error output and no positions searched, which the absent
  // node total shows.
  auto run = runEngineScript("bench chess 16 1 13 missing.epd\n");
  EXPECT_NE(run.err.find("Unable to open file missing.epd\n"), std::string::npos);
  EXPECT_EQ(run.err.find("Nodes searched"), std::string::npos);
}

// The names some clients use for two rule sets: the listing offers them after
// the twelve, and each plays the rule set it stands for from its own start.
TEST(UciProtocol, ClientNamesOfRuleSets) {
  struct Case {
    const char* name;
    const char* startFen;
    const char* movesAfterE4D5;  // "perft 1" total after 1. e4 d5
  };
  // After 1. e4 d5 White has 31 chess moves: 16 by pawns, 5 by knights, 5 by the bishop, 4 by the
  // queen and 1 by the king. Under giveaway rules e4d5 is the one capture, so it is the one move.
  const Case cases[] = {
      {"3check", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3+3 0 1", "31"},
      // Giveaway rules: the capture is forced, and nobody may castle.
      {"antichess", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "1"},
  };
  for (const Case& c : cases) {
    auto run = runEngineScript(std::string("setoption name UCI_Variant value ") + c.name +
                               "\nposition startpos\nd\n"
                               "position startpos moves e2e4 d7d5\nperft 1\n");
    auto lines = run.lines();
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[1], std::string("info string variant ") + c.name + " startpos " + c.startFen);
    size_t firstFen = run.out.find("\nFen: ");
    ASSERT_NE(firstFen, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(firstFen + 6, run.out.find('\n', firstFen + 1) - firstFen - 6),
              c.startFen);
    // The newline at the end of the searched text matters: without it a total of 1 would also
    // match 10 or any other number that begins with 1.
    EXPECT_NE(run.err.find(std::string("Nodes searched  : ") + c.movesAfterE4D5 + "\n"),
              std::string::npos)
        << c.name << "\n" << run.err;
  }
}

TEST(UciProtocol, ClientNameOfGiveawayLoadsGiveawayTables) {
  if (!testing::sharedAvailable()) GTEST_SKIP() << "../shared is absent; no tablebases to load";
  // The path is set while the rules are still chess, for which the giveaway folder holds no
  // tables, hence the first count of 0. Choosing antichess must then search the path again and
  // report a count other than 0, after the variant line.
  auto run = runEngineScript("setoption name SyzygyPath value " +
                             testing::sharedPath("tb/giveaway") +
                             "\nsetoption name UCI_Variant value antichess\n");
  auto lines = run.lines();
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[1], "info string Found 0 tablebases");
  EXPECT_EQ(lines[2].rfind("info string variant antichess startpos ", 0), 0u) << lines[2];
  EXPECT_NE(lines[3], "info string Found 0 tablebases");
  EXPECT_EQ(lines[3].rfind("info string Found ", 0), 0u) << lines[3];
}

TEST(UciProtocol, BlankLinesAreIgnored) {
  auto run = runEngineScript("\n   \n\r\n\t \r\nisready\n\n");
  auto lines = run.lines();
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[1], "readyok");
}

TEST(UciProtocol, HelpListsCommandsOptionsAndTheReadme) {
  // The first round has no arguments and sends help as a command through the script; the other
  // three pass it on the command line.
  for (const char* arguments : {"", "--help", "-h", "help"}) {
    // The command-line forms print the help and end without reading input.
    auto run = runEngineScript(*arguments ? "isready\n" : "help\nisready\n", arguments);
    EXPECT_EQ(run.status, 0);
    for (const char* part : {"position", "setoption name", "go ", "bench", "perft", "quit",
                             "UCI_Variant", "SyzygyProbeLimit", "README.md", "XBoard", "xboard",
                             "--version"})
      EXPECT_NE(run.out.find(part), std::string::npos)
          << arguments << ": " << part << "\n" << run.out;
    // Compares two truth values: readyok must appear when help came through the script, since the
    // loop goes on reading, and must be missing when it came as an argument.
    EXPECT_EQ(run.out.find("readyok") != std::string::npos, !*arguments) << arguments;
    EXPECT_EQ(run.out.find("Unknown command"), std::string::npos) << run.out;
  }
  // Only as the single argument is it the help switch.
  auto run = runEngineScript("", "-h x");
  // A command built from arguments is echoed with a space after its last word, unlike one typed
  // into the script.
  EXPECT_NE(run.out.find("Unknown command: -h x "), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 1);
}

// A command given on the command line runs once; the exit status says whether
// it was refused (1) or went through (0). "--version" prints the
// identification alone.
TEST(UciProtocol, CommandLineExitStatus) {
  struct Case {
    const char* arguments;
    int status;
    const char* printed;
  };
  const Case cases[] = {
      {"bnech", 1, "Unknown command: bnech "},
      {"foo", 1, "Unknown command: foo "},
      {"perft 0", 1, "info string perft needs a depth from 1 to 64"},
      {"position fen 8/8/8/8 w - - 0 1", 1, "info string Invalid FEN: "},
      {"position startpos moves e2e5", 1, "info string Illegal move: e2e5"},
      {"setoption name Foo value 1", 1, "info string No such option: Foo"},
      {"setoption name Hash value huge", 1, "info string Hash: value huge is not a number"},
      {"go depth abc", 1, "info string go: depth abc is not a number; depth ignored"},
      {"go depth 2", 0, "bestmove "},
      {"perft 1", 0, "a2a3: 1"},
      {"bench foo", 1, "info string bench: "},
      {"bench chess 16 1 1", 0, "bestmove "},
      {"setoption name Hash value 8", 0, ""},
      {"d", 0, "Fen: "},
  };
  // Each script holds an isready that must go unanswered, which shows that the loop ends after the
  // command from the arguments whether it was refused or not.
  for (const Case& c : cases) {
    auto run = runEngineScript("isready\n", c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.out.find(c.printed), std::string::npos) << c.arguments << "\n" << run.out;
    EXPECT_EQ(run.out.find("readyok"), std::string::npos) << c.arguments;
  }
  for (const char* arguments : {"--version", "-v"}) {
    auto run = runEngineScript("isready\n", arguments);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines().size(), 1u) << run.out;
    EXPECT_TRUE(std::regex_match(run.lines()[0],
                                 std::regex("Tarvolen [0-9]{6} by the Tarvolen developers")))
        << run.out;
  }
}

// "debug on" and "off" are taken; anything else after "debug" is refused.
TEST(UciProtocol, DebugTakesOnOrOff) {
  auto run = runEngineScript("debug on\ndebug off\ndebug maybe\ndebug\nisready\n");
  auto lines = run.lines();
  // The identification, two refusals and readyok make four lines, so "debug on" and "debug off"
  // print nothing themselves.
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[1], "info string debug takes on or off");
  EXPECT_EQ(lines[2], "info string debug takes on or off");
  EXPECT_EQ(lines[3], "readyok");
}

// The lines reporting on a command that went through are printed at once for
// a person at the console; after "uci" a GUI's client would take them for the
// reply to its next command, so they wait for "debug on". Refusals always show.
TEST(UciProtocol, StatusLinesAfterUciOnlyInDebugMode) {
  const std::string variant = "setoption name UCI_Variant value atomic\n";
  const std::string refused = "setoption name UCI_Variant value atomc\n";
  struct Case {
    std::string script;
    bool statusShown;
  };
  // The cases cover the state before uci, after it, and after debug is switched on and off again.
  // The one with ucinewgame shows that a later command does not bring out the held line.
  const Case cases[] = {
      {variant, true},
      {"uci\n" + variant, false},
      {"uci\n" + variant + "ucinewgame\n", false},
      {"uci\ndebug on\n" + variant, true},
      {"uci\ndebug on\ndebug off\n" + variant, false},
  };
  for (const Case& c : cases) {
    // The misspelled variant is added to each script, so the same run shows that a refusal appears
    // even where the status line is held back.
    auto run = runEngineScript(c.script + refused + "isready\n");
    EXPECT_EQ(run.out.find("info string variant atomic") != std::string::npos, c.statusShown)
        << c.script << run.out;
    EXPECT_NE(run.out.find("info string UCI_Variant: value atomc is not one of"),
              std::string::npos)
        << c.script;
    EXPECT_EQ(run.lines().back(), "readyok");
  }
}

TEST(UciProtocol, IllegalMoveIsNamedWhereReadingStops) {
  auto run = runEngineScript("position startpos moves e2e4 e7e5 e1e1 g1f3\nd\n"
                             "position startpos moves e2e4\nposition startpos moves\n");
  auto lines = run.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "info string Illegal move: e1e1");
  EXPECT_EQ(fenLineOf(run.out), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  // Legal move lists, and an empty one, say nothing.
  EXPECT_EQ(run.out.find("Illegal move", run.out.rfind("\nFen: ")), std::string::npos) << run.out;
}

// A spin value without a number, or out of range, gets one line and changes nothing.
TEST(UciProtocol, SpinValueThatIsNoNumberIsNamed) {
  testing::initTables();
  std::ostringstream sink;
  // The loop runs inside this process and writes to std::cout, so its buffer is swapped for the
  // string's. It has to be put back before sink goes out of scope, or std::cout would write to a
  // destroyed buffer.
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  CommandLoop loop;
  // A number too large for 32 bits gets its own message, apart from one that fits but misses the
  // range. 65537 is one above the maximum for Hash.
  const std::pair<const char*, const char*> cases[] = {
      {"setoption name Hash value abc", "info string Hash: value abc is not a number, ignored\n"},
      {"setoption name hash value 99999999999",
       "info string hash: value 99999999999 does not fit in 32 bits, ignored\n"},
      {"setoption name Skill Level value -x",
       "info string Skill Level: value -x is not a number, ignored\n"},
      {"setoption name Hash value 65537",
       "info string Hash: value 65537 is outside 1..65536, ignored\n"},
      {"setoption name Hash", "info string Hash: no value given, ignored\n"},
  };
  for (const auto& [line, reply] : cases) {
    // Emptied before each command so that the comparison sees that command's reply alone.
    sink.str("");
    loop.execute(line);
    EXPECT_EQ(sink.str(), reply) << line;
  }
  std::cout.rdbuf(saved);
  OptionTable options = loop.options();
  // Besides the stored texts keeping their defaults, the hash table itself must still have its 16
  // megabytes, so no refused value reached the engine.
  EXPECT_EQ(options["Hash"].currentText, "16");
  EXPECT_EQ(options["Skill Level"].currentText, "20");
  EXPECT_EQ(loop.engine().hashTable().sizeMegabytes(), 16u);
}

// Random and mangled command lines: the loop never crashes, and a refused
// position leaves the board exactly as it was.
TEST(UciFuzz, RandomCommandLinesNeverBreakTheLoop) {
  testing::initTables();
  std::ostringstream sink;
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  std::streambuf* savedErr = std::cerr.rdbuf(sink.rdbuf());
  CommandLoop loop;
  // The fixed seed gives the same command lines on each run, so a failure can be repeated. One
  // loop serves all rounds: board, rules and options carry over from line to line.
  std::mt19937 random(99);
  // Real commands, squares, FEN fields and option names are mixed with near misses. Neither quit
  // nor go is among the words; quitx stands in the list as an unknown command.
  const std::vector<std::string> words = {
      "position", "startpos", "fen", "moves", "e2e4", "e7e5", "g1f3", "P@e4", "setoption", "name",
      "value", "UCI_Variant", "crazyhouse", "atomic", "horde", "giveaway", "Hash", "1", "-5", "abc",
      "d", "flip", "isready", "ucinewgame", "8/8/8/8/8/8/8/8", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
      "w", "b", "KQkq", "-", "0", "1", "[]", "UCI_Chess960", "true", "perft", "Clear", "Threads",
      "racingkings", "threecheck", "3+3", "~", "e1g1", "quitx", "Skill", "Level"};
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    // Zero to nine words; with zero the line is empty. Every seventh round also gets one arbitrary
    // byte at its end, which may be a control character or lie outside ASCII.
    for (int k = random() % 10; k > 0; --k) line += words[random() % words.size()] + " ";
    if (round % 7 == 0) line += char(random() % 256);
    if (line.rfind("perft", 0) == 0) continue;
    // Both the FEN and the hash key are taken before the command, so a refused position can be
    // shown to have changed neither.
    const std::string before = loop.board().toFen();
    const HashKey keyBefore = loop.board().undoTop->positionHash;
    sink.str("");
    loop.execute(line);
    if (sink.str().find("Invalid FEN") != std::string::npos) {
      ASSERT_EQ(loop.board().toFen(), before) << line;
      ASSERT_EQ(loop.board().undoTop->positionHash, keyBefore) << line;
    }
    // Checked after each executed line, refused or not: the key kept on the board must equal one
    // recomputed from the board. A move, flip or change of rules that updates the key wrongly is
    // caught at the line that did it.
    ScratchState state = recomputeState(loop.board());
    ASSERT_EQ(state.positionHash, loop.board().undoTop->positionHash) << line;
  }
  std::cout.rdbuf(saved);
  std::cerr.rdbuf(savedErr);
}

}  // namespace
}  // namespace tarvolen

namespace tarvolen {
namespace {

TEST(UciProtocol, DisplayShowsTablebaseAnswersForPositionsInTheTables) {
  if (!testing::sharedAvailable()) GTEST_SKIP() << "../shared is absent; no tablebases to load";
  // White mates in three half-moves, Kb3 Kb1 Rh1, which agrees with the DTZ of 3 expected below.
  // The start position is displayed last so that the final check can search from the last Fen line
  // on.
  auto run = runEngineScript("setoption name SyzygyPath value " + testing::sharedPath("tb/regular") +
                             "\nposition fen 8/8/8/8/8/2K5/7R/k7 w - - 0 1\nd\nposition startpos\nd\n");
  EXPECT_NE(run.out.find("info string Found 42 tablebases"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nTablebases WDL:  Win ("), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nTablebases DTZ:    3 ("), std::string::npos) << run.out;
  // The start position has more pieces than any loaded table: no such lines.
  EXPECT_EQ(run.out.find("Tablebases", run.out.rfind("\nFen: ")), std::string::npos);
}

}  // namespace
}  // namespace tarvolen
