// Runs the engine binary as a GUI would. runEngineScript feeds it a whole
// script on standard input and returns what it wrote; EngineSession keeps it
// running behind pipes, so a test can send one command at a time and read the
// replies with time limits while the engine searches.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvolen::testing {

struct EngineRun {
  std::string out, err;
  int status = -1;
  std::vector<std::string> lines() const;  // standard output split at line ends
};

EngineRun runEngineScript(const std::string& script, const std::string& arguments = "");

class EngineSession {
 public:
  // Starts the binary; its standard error is discarded.
  EngineSession();
  // Ends the engine: closes its input, then kills it if it has not exited after a few seconds.
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool started() const { return pid_ > 0; }
  // Writes one command line.
  void send(const std::string& line);
  // The next line of output, waiting at most timeoutMs; false on timeout or end of output.
  bool readLine(std::string& line, int timeoutMs);
  // Reads lines until one starts with the prefix, collecting every line read
  // (the matching one last); false when the time runs out first.
  bool readUntil(const std::string& prefix, std::vector<std::string>& lines, int timeoutMs);
  // Closes the engine's input and waits for it to exit; its exit status, or -1
  // when it has not ended within the time (it is then killed).
  int finish(int timeoutMs);

 private:
  pid_t pid_ = -1;
  int toEngine_ = -1;
  int fromEngine_ = -1;
  std::string pending_;  // output read but not yet returned as lines
};

// Milliseconds of a steady clock, for measuring how long replies take.
long long steadyMs();

}  // namespace tarvolen::testing
