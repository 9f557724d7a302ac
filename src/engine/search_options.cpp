/*
 * Carries option values into the engine and takes back those it cannot accept. The three change
 * actions run after the new text is stored: each asks the engine to adopt it and, on refusal,
 * prints one line and restores previousText, so the table keeps showing what is in use. Settings
 * that need no such step are gathered into one structure for a search.
 */
#include "engine/search_options.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "engine/output.h"
#include "search/engine.h"

namespace tarvolen {

namespace {

// Megabytes of memory the system can still give without swapping (Linux's
// MemAvailable), or -1 when it does not say.
int64_t systemAvailableMegabytes() {
  std::ifstream info("/proc/meminfo");
  std::string key;
  int64_t kilobytes = 0;
  // Each line is read as a name and a number, and the rest, such as the unit, is skipped. A file
  // that cannot be opened or a line without a number ends the loop and gives -1.
  while (info >> key >> kilobytes) {
    if (key == "MemAvailable:") return kilobytes / 1024;
    info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return -1;
}

std::function<int64_t()>& memoryProbe() {
  static std::function<int64_t()> probe = systemAvailableMegabytes;
  return probe;
}

}  // namespace

void applyThreadsOption(Engine& engine, EngineOption& option) {
  const int wanted = std::max(1, asInt(option));
  if (engine.setThreads(wanted)) return;
  writeBlock("info string Could not create " + std::to_string(wanted) +
             " threads (out of memory); keeping " + std::to_string(engine.threads()));
  // Set directly, since assignText would run this action again.
  option.currentText = option.previousText;
}

void applyHashOption(Engine& engine, EngineOption& option) {
  const int wanted = asInt(option);
  // A table larger than the free memory (the present table's counts as free)
  // might be granted by the allocator and then fail while it is cleared, or
  // push the machine into swapping: it is refused before any allocation.
  const int64_t available = memoryProbe() ? memoryProbe()() : -1;
  const int64_t current = int64_t(engine.hashTable().sizeMegabytes());
  // With 1000 MB available and a present table of 256 MB, 1256 passes and 1257 is refused. A
  // negative figure skips the check.
  if (available >= 0 && wanted > available + current) {
    writeBlock("info string Hash: " + std::to_string(wanted) +
               " MB cannot be had (about " + std::to_string(available + current) +
               " MB of memory is free); keeping " + std::to_string(current) + " MB");
    option.currentText = option.previousText;
    return;
  }
  // The memory figure is only an estimate, so the resize can still fail here.
  if (engine.resizeHash(wanted)) return;
  writeBlock("info string Failed to allocate " + std::to_string(wanted) +
             "MB for transposition table; keeping " + std::to_string(engine.hashTable().sizeMegabytes()) +
             "MB");
  option.currentText = option.previousText;
}

void applyNetworkOption(Engine& engine, EngineOption& option) {
  // An empty answer means the network was loaded; otherwise it is the reason for the refusal.
  const std::string refusal = engine.loadNetwork(option.currentText);
  if (refusal.empty()) return;
  writeBlock("info string EvalFile: " + option.currentText + " not loaded: " + refusal +
             "; keeping " + option.previousText);
  option.currentText = option.previousText;
}

SearchSettings searchSettingsFrom(OptionTable& table) {
  SearchSettings settings;
  // A name absent from the table would be inserted as an empty button and read as 0, which is why
  // the table is not const. Check options read as 1 or 0.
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
  settings.useNetwork = asInt(table["Use NNUE"]) != 0;
  settings.proofSearch = asInt(table["Proof Search"]) != 0;
  return settings;
}

void setAvailableMemoryProbe(std::function<int64_t()> probe) {
  memoryProbe() = probe ? std::move(probe) : systemAvailableMegabytes;
}

}  // namespace tarvolen
