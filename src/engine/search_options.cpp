#include "engine/search_options.h"

#include <algorithm>
#include <string>

#include "engine/output.h"
#include "search/pool.h"
#include "search/tt.h"

namespace tarvolen {

namespace {

// The texts of the pool's and the table's sizes as they last took effect.
std::string& appliedThreadsText() {
  static std::string text = "1";
  return text;
}

std::string& appliedHashText() {
  static std::string text = "16";
  return text;
}

void applyThreadsOption(EngineOption& option) {
  const int wanted = std::max(1, asInt(option));
  if (resizePool(wanted)) {
    appliedThreadsText() = option.currentText;
    return;
  }
  writeBlock("info string Could not create " + std::to_string(wanted) +
             " threads (out of memory); keeping " + std::to_string(allWorkers().size()));
  option.currentText = appliedThreadsText();
}

void applyHashOption(EngineOption& option) {
  const int wanted = asInt(option);
  if (resizeHashTable(wanted)) {
    appliedHashText() = option.currentText;
    return;
  }
  writeBlock("info string Failed to allocate " + std::to_string(wanted) +
             "MB for transposition table; keeping " + std::to_string(hashTable.sizeMegabytes()) +
             "MB");
  option.currentText = appliedHashText();
}

}  // namespace

SearchSettings searchSettingsFrom(OptionTable& table) {
  SearchSettings settings;
  settings.multiPv = asInt(table["MultiPV"]);
  settings.skillLevel = asInt(table["Skill Level"]);
  settings.contempt = asInt(table["Contempt"]);
  settings.moveOverhead = asInt(table["Move Overhead"]);
  settings.minimumThinkingTime = asInt(table["Minimum Thinking Time"]);
  settings.slowMover = asInt(table["Slow Mover"]);
  settings.nodesPerMs = asInt(table["nodestime"]);
  settings.ponder = asInt(table["Ponder"]) != 0;
  settings.tablebases.probeLimit = asInt(table["SyzygyProbeLimit"]);
  settings.tablebases.probeDepth = asInt(table["SyzygyProbeDepth"]);
  settings.tablebases.useFiftyMoveRule = asInt(table["Syzygy50MoveRule"]) != 0;
  settings.limitStrength = asInt(table["UCI_LimitStrength"]) != 0;
  settings.limitedElo = asInt(table["UCI_Elo"]);
  return settings;
}

void installSearchOptionActions() {
  installPoolHooks();
  onThreadsChange = applyThreadsOption;
  onHashChange = applyHashOption;
}

}  // namespace tarvolen
