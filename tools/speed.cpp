// Speed and memory benchmarks of the engine, printed as figures:
//   tarvolen_speed perft    perft leaves per second (chess, crazyhouse, atomic)
//   tarvolen_speed eval     evaluations per second over every rule set's benchmark positions
//   tarvolen_speed memory   resident size after start-up, with 1 and with 8 threads
//   tarvolen_speed          all three
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/bench.h"
#include "engine/options.h"
#include "search/engine.h"
#include "engine/perft.h"
#include "engine/uci.h"
#include "eval/evaluate.h"

namespace {

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void memoryBenchmark() {
  using namespace tarvolen;
  Engine engine;
  std::cout << "Resident size after start-up (default options): " << residentKilobytes() / 1024
            << " MB" << std::endl;
  engine.setThreads(8);
  std::cout << "Resident size with Threads 8: " << residentKilobytes() / 1024 << " MB" << std::endl;
}

void evalBenchmark() {
  using namespace tarvolen;
  std::vector<std::pair<int, std::vector<std::string>>> positions;
  for (int v = 0; v < VARIANT_COUNT; ++v) positions.emplace_back(v, benchPositionsOf(v));
  runEvalSpeedBenchmark(positions, std::cout);
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string what = argc > 1 ? argv[1] : "all";
  tarvolen::initEngine();
  if (what == "memory" || what == "all") memoryBenchmark();
  if (what == "eval" || what == "all") evalBenchmark();
  if (what == "perft" || what == "all") tarvolen::runPerftSpeedBenchmark(std::cout);
  if (what != "memory" && what != "eval" && what != "perft" && what != "all") {
    std::cerr << "usage: tarvolen_speed [perft|eval|memory]" << std::endl;
    return 2;
  }
  return 0;
}
