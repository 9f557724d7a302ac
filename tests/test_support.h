// Shared set-up for the tests: fills the process-wide tables once.
#pragma once

#include <string>

namespace tarvolen {
struct EvalCaches;
}

namespace tarvolen::testing {

void initTables();
// Path of the shared data folder beside the project, e.g. sharedPath("perft/suite.txt").
std::string sharedPath(const std::string& relative);
bool sharedAvailable();
// The calling thread's own set of evaluation caches, built on its first call.
EvalCaches& evalCaches();

}  // namespace tarvolen::testing
