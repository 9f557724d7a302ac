// The XBoard (CECP version 2) front end. After "xboard" the command loop hands
// every line to an XboardSession, which keeps the game itself (a Game: the
// start position, the moves played from it, which undo and remove take back,
// the Board and records after them), which side the engine plays (or force and
// analyze mode), the clocks and the time control. Searches run on the same
// worker pool as UCI's; the session installs a reporter that writes XBoard's
// thinking lines and plays the engine's move into the game when a search ends.
//
// With "hard" the engine ponders: once its move is sent it searches the
// position after the reply it expects, as a ponder search. The user's move
// is then either that reply (a ponder hit: the search goes on as the engine's
// timed search) or another one (the ponder search is stopped unseen and the
// new position searched). The game takes the reply only when the user plays it.
//
// Threads: commands run on the loop's thread; the reporter runs on the
// MainWorker's thread; the ponder thread starts the ponder searches, which
// the reporter cannot do from inside the search that sends the move. The
// game, the kind of the running search and the ponder request are guarded by
// the session's mutex, which is never held while waiting for a search, so the
// reporter can always take it. The control mutex is held by a command for
// its whole run and by the ponder thread while it starts a search, so that
// searches are started and stopped by one thread at a time; it guards the
// loop-thread state (mode, clocks, time control).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "movegen/game.h"
#include "position/board.h"
#include "engine/options.h"
#include "search/engine.h"
#include "search/search_report.h"

namespace tarvolen {

// A variant as XBoard names it: the rule set, the start position and the
// Chess960 flag ("fischerandom" is chess with the flag; "antichess" is
// giveaway from the chess start without castling rights), and for a name
// XBoard has no rules of its own for, the board it is set up on
// ("8x8+0_fairy": size, pocket size and the XBoard rule set it builds on).
struct XboardVariant {
  const char* name;
  Variant variant;
  bool chess960;
  const char* startFen;
  const char* setupBoard;
};
// The variant of that name (or of a name other engines use for it, such as
// "king-of-the-hill"); false for a name the engine does not play.
bool findXboardVariant(const std::string& name, XboardVariant& found);
// The "setup" line that tells XBoard the pieces, board and start position of
// a variant it has no rules of its own for; empty for the others.
std::string xboardSetupText(const XboardVariant& entry);

// The "feature" lines that answer "protover 2", the last one "feature done=1";
// the options of the table are offered as XBoard options.
std::string featureText(const OptionTable& options);
// A score as XBoard shows it: centipawns for the side to move, and 100000 + N
// for a mate in N, -100000 - N when mated in N.
int xboardScore(Value v);
// One thinking line per reported line: "depth score centiseconds nodes pv",
// with showWdl the win/draw/loss shares after the moves.
std::string thinkingText(const IterationReport& report, bool showWdl = false);
// The lines of a report worth posting: exact scores only (not those an
// aspiration window cut off), and with dropRepeatedMates no mate line that
// repeats, deeper, the last one posted for its rank. lastPosted keeps the
// last line posted per rank.
std::vector<ReportedLine> postedLines(const std::vector<ReportedLine>& lines,
                                      std::vector<ReportedLine>& lastPosted, bool dropRepeatedMates);
// A move as the engine sends it: coordinates, "e7e8q", "P@e4"; castling in
// Chess960 as "O-O" and "O-O-O".
std::string xboardMoveText(Move m, bool chess960);
// The legal move that the text names (also "O-O", "O-O-O" and drops with a
// lower-case letter), or NO_MOVE.
Move xboardMoveFromText(const Board& board, const std::string& text);
// The result line when the game on the board has ended ("1-0 {White mates}",
// "1/2-1/2 {Stalemate}", "0-1 {Black wins by three checks}", ...), else empty.
// The board must link the records of the whole game for the repetition test.
std::string gameResultText(const Board& board);
// Whether XBoard, testing legality with its own rules, agrees that the game
// on the board has ended as gameResultText says; where it does not, it takes
// a win claim for false (and forfeits the claimant), though it always takes a
// side's claim of its own loss.
bool xboardJudgesEnding(const Board& board);

class XboardSession {
 public:
  // The session searches on the engine and works with the option table of the
  // command loop that started it; both outlive it.
  XboardSession(Engine& engine, OptionTable& options);
  ~XboardSession();
  XboardSession(const XboardSession&) = delete;
  XboardSession& operator=(const XboardSession&) = delete;

  // Runs one command line; returns false on "quit".
  bool execute(const std::string& line);

  // The current position (waits for nothing; for tests).
  std::string fen() const;

  // The end of the input: no ponder search starts from now on and a running
  // one is stopped unseen; a game search still runs to its end.
  void inputEnded();
  // Registers the tables of the session's rule set found on the "SyzygyPath"
  // directories ("SyzygyPath" and "egtpath" changes, a new rule set).
  void reloadTablebases();

 private:
  enum class Mode { FORCE, PLAYING, ANALYZING };
  enum class SearchKind { NONE, PLAY, PONDER, ANALYSIS };

  class Reporter : public SearchReporter {
   public:
    explicit Reporter(XboardSession& session) : session_(session) {}
    void iteration(const IterationReport& report) override;
    void noMoves(Value value) override;
    void bestMove(Move best, Move ponder, bool chess960) override;
    void message(const std::string& text) override;

    // Whether thinking lines show the win/draw/loss shares ("UCI_ShowWDL");
    // set before each search.
    std::atomic<bool> showWdl{false};

   private:
    XboardSession& session_;
  };

  // Game state (under mutex_). A new game from the FEN, in the rule set given
  // or the present one; false, and the game as it was, when the FEN is refused.
  bool resetGame(const std::string& fen, bool chess960, Variant variant);
  bool resetGame(const std::string& fen);

  // Searches.
  void stopSearch();
  void finishPlaySearch();
  void stopPondering();
  SearchLimits clockLimits(size_t plies, int64_t engineClockMs) const;
  SearchSettings searchSettings() const;
  void think();
  void ponderLoop();
  void startPonder();
  bool ponderHitOn(const std::string& text);
  void analyze();
  void startGameSearch(SearchLimits& limits);
  void restartAnalysis();
  bool gameOverAnnounced();
  std::string claimText(const std::string& result, Color side) const;

  // Commands.
  void userMove(const std::string& text);
  void newGame();
  void setVariant(const std::string& name);
  void setBoard(const std::string& fen);
  void takeBack(size_t count, const std::string& command);
  void level(const std::string& line, std::istringstream& words);
  void setHolding(const std::string& line, std::istringstream& words);
  void setSideToMove(Color side);
  void setOption(const std::string& line, const std::string& text);
  void assignOption(const std::string& name, const std::string& value);
  void includeMoves(bool include, const std::string& line, const std::string& text);

  Engine& engine_;
  OptionTable& options_;

  std::mutex controlMutex_;
  mutable std::mutex mutex_;
  Game game_;
  Move hintMove_ = NO_MOVE;
  std::vector<ReportedLine> lastPosted_;  // per rank, in the running search
  std::atomic<SearchKind> searchKind_{SearchKind::NONE};
  // The reply to ponder on that the last move of the engine expects, until
  // the ponder thread takes it; the reply of the running ponder search.
  Move ponderRequest_ = NO_MOVE;
  Move ponderMove_ = NO_MOVE;
  bool closed_ = false;  // no more ponder searches
  std::condition_variable ponderWake_;

  // Loop-thread state.
  Mode mode_ = Mode::PLAYING;
  Color engineColor_ = BLACK;
  std::atomic<bool> opponentIsComputer_{false};
  std::atomic<bool> readsSetup_{false};  // the GUI answered "accepted variants"
  std::vector<Move> excluded_;
  int movesPerSession_ = 40;
  int64_t baseMs_ = 5 * 60 * 1000;
  int64_t incrementMs_ = 0;
  int64_t moveTimeMs_ = 0;
  int depthLimit_ = 0;
  int64_t nodesPerSecond_ = 0;  // "nps": 0 for the wall clock
  int64_t engineClockCs_ = 5 * 60 * 100;
  int64_t opponentClockCs_ = 5 * 60 * 100;
  std::atomic<bool> ponder_{false};
  int64_t thinkStartMs_ = 0;
  std::atomic<bool> post_{false};

  Reporter reporter_;
  std::thread ponderThread_;
};

}  // namespace tarvolen
