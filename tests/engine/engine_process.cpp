#include "engine/engine_process.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvolen::testing {

namespace {
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

std::vector<std::string> EngineRun::lines() const {
  std::vector<std::string> result;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

EngineRun runEngineScript(const std::string& script, const std::string& arguments) {
  char directory[] = "/tmp/tarvolen-test-XXXXXX";
  EngineRun run;
  if (!mkdtemp(directory)) return run;
  const std::string base = directory;
  std::ofstream(base + "/in") << script;
  const std::string command = std::string("cd ") + base + " && timeout 120 " + TARVOLEN_BINARY + " " +
                              arguments + " < in > out 2> err";
  int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(base + "/out");
  run.err = slurp(base + "/err");
  std::system(("rm -rf " + base).c_str());
  return run;
}

}  // namespace tarvolen::testing
