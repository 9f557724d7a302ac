// Start-up and the command loop. The loop owns one Board and the records of
// the moves that led to it; it reads one line at a time, dispatches on the
// first word and writes every reply whole under the output lock.
#pragma once

#include <deque>
#include <iosfwd>
#include <memory>
#include <string>

#include "position/board.h"

namespace tarvolen {

// "Tarvolen <version>" followed by " by " (start-up) or "\nid author " (uci reply) and the authors.
std::string engineIdentity(bool forUciReply);
// The version digits (day, month, two-digit year) of a build date such as "Apr 12 2017".
std::string versionFromDate(const std::string& buildDate);

// The command loop's state: its Board and the records of the moves played on it.
class XboardSession;

class CommandLoop {
 public:
  CommandLoop();
  ~CommandLoop();
  // Runs one command line; returns false when the loop should end ("quit").
  bool execute(const std::string& line);
  // Reads lines until "quit" or the end of input.
  void run(std::istream& in);

  const Board& board() const { return board_; }
  size_t recordCount() const { return records_ ? records_->size() : 0; }

 private:
  void position(std::istringstream& words);
  void go(std::istringstream& words);
  void setOption(std::istringstream& words);
  void perft(std::istringstream& words);

  Board board_;
  std::shared_ptr<std::deque<UndoRecord>> records_;
  // Set by "xboard": from then on every line goes to the XBoard session.
  std::unique_ptr<XboardSession> xboard_;
};

// Fills the process-wide tables in start-up order (after the identification line).
void initEngine();
// Program entry: start-up, the loop (or the single command given as arguments), exit status.
int runEngine(int argc, char* argv[]);

}  // namespace tarvolen
