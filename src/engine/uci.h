// Start-up and the command loop. The loop owns one Game (the position, the
// moves that led to it and their records); it reads one line at a time,
// dispatches on the first word and writes every reply whole under the output
// lock.
//
// Standard input is read by a reader thread that queues the lines for the
// loop in order. "stop" and "quit" act at once, even while the loop waits for
// a search (a command that changes what the search uses, a second "go", a
// benchmark), and so does "isready" while the loop waits; everything else,
// "ponderhit" included, runs in order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/options.h"
#include "engine/report.h"
#include "movegen/game.h"
#include "search/engine.h"

namespace tarvolen {

class InputChannel;
class XboardSession;

// The text "help" prints: the commands, the table's options and where to read more.
std::string helpText(const OptionTable& options);

// The command loop's state: the engine that searches for it, the options and
// its Game, which the searches it starts share. Each loop has an engine of its
// own.
class CommandLoop {
 public:
  CommandLoop();
  ~CommandLoop();
  // Runs one command line; returns false when the loop should end ("quit").
  bool execute(const std::string& line);
  // Reads lines until "quit" or the end of input. At the end of input a
  // search with a limit runs to it and prints its result; one that only
  // "stop" would end is stopped.
  void run(std::istream& in);

  const Board& board() const { return game_.board(); }
  const Game& game() const { return game_; }
  const OptionTable& options() const { return options_; }
  const Engine& engine() const { return engine_; }
  // Whether the last command run was refused in whole or in part (an unknown
  // command, option or option value, a FEN or move that was not taken, an
  // unreadable "go" number); the command line's exit status reports it.
  bool lastCommandFailed() const { return failed_; }

 private:
  void position(std::istringstream& words);
  void go(std::istringstream& words);
  void setOption(std::istringstream& words);
  // Reads the number after a "go" keyword into `number`; false (with one
  // line saying why) when there is none to take.
  bool goNumber(std::istringstream& words, const std::string& keyword, int64_t& number,
                int64_t largest);
  // Writes "info string " + text and marks the command as failed.
  void refuse(const std::string& text);
  void perft(std::istringstream& words);
  void benchmark(std::istream& words);
  void dataGeneration(std::istream& words);
  std::string networkEvaluationLine();
  // Waits until no search runs; "stop", "quit" and "isready" still act meanwhile.
  void waitForSearch();
  // Whether "stop" or "quit" was read after the line now running.
  bool stopReadSinceLine() const;
  // Registers the tables of the rule set found on the "SyzygyPath" directories.
  void reloadTablebases(Variant variant);
  Variant currentVariant();

  // The engine first: the options act on it.
  Engine engine_;
  OptionTable options_;
  UciReporter reporter_;
  Game game_;
  // Set by "xboard": from then on every line goes to the XBoard session.
  std::unique_ptr<XboardSession> xboard_;
  // Set while run reads standard input through a reader thread.
  InputChannel* channel_ = nullptr;
  // The number of "stop" and "quit" lines read before the line now running.
  uint64_t stopsBeforeLine_ = 0;
  bool failed_ = false;
};

// The lines that report on a command that went through ("info string Found 42
// tablebases", "info string variant ... startpos ..."). A person at the
// console sees them at once; once "uci" has been read a GUI drives the engine,
// and its clients take any line between their commands for the reply to the
// next one, so they are written only in debug mode ("debug on").
void writeStatus(const std::string& text);

// Fills the process-wide read-only tables in start-up order (after the
// identification line); the command loop needs them.
void initEngine();
// Program entry: start-up, the loop (or the single command given as arguments), exit status.
int runEngine(int argc, char* argv[]);

}  // namespace tarvolen
