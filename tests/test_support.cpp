#include "test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>

#include "board/bitboard.h"
#include "endgame/kpk.h"
#include "eval/eval_caches.h"
#include "eval/pawns.h"
#include "position/placement.h"
#include "position/board.h"

namespace tarvolen::testing {

void initTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    initPlacementTables();
    initBitboards();
    initKeys();
    buildKpk();
    initConnectedBonus();
  });
}

std::string sharedPath(const std::string& relative) {
  return std::string(TARVOLEN_SOURCE_DIR) + "/../shared/" + relative;
}

namespace {
// Every test process fills the tables before its first test, whichever test
// runs alone.
class TablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { initTables(); }
};
const ::testing::Environment* const tablesEnvironment =
    ::testing::AddGlobalTestEnvironment(new TablesEnvironment);
}  // namespace

bool sharedAvailable() {
  struct stat info;
  return stat(sharedPath("").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

EvalCaches& evalCaches() {
  initTables();
  thread_local EvalCaches caches;
  return caches;
}

}  // namespace tarvolen::testing
