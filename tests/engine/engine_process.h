// Runs the engine binary as a GUI would: feeds it a script on standard input
// and returns what it wrote to standard output (and, if asked, standard error).
#pragma once

#include <string>
#include <vector>

namespace tarvolen::testing {

struct EngineRun {
  std::string out, err;
  int status = -1;
  std::vector<std::string> lines() const;  // standard output split at line ends
};

EngineRun runEngineScript(const std::string& script, const std::string& arguments = "");

}  // namespace tarvolen::testing
