// Where the option table meets the engine: the settings of a search read from
// the options when "go" arrives, and the change actions of "Threads" and
// "Hash", which resize the engine's Workers and hash table and say so when the
// memory cannot be had.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/options.h"
#include "search/search_settings.h"

namespace tarvolen {

class Engine;

// The settings the search reads, from the table's current values.
SearchSettings searchSettingsFrom(OptionTable& table);

// The "Threads" and "Hash" actions: the engine takes the option's new size. A
// resize that fails keeps the Workers or the table, puts the option's text back
// to the one before (previousText), and says so in an "info string" line.
void applyThreadsOption(Engine& engine, EngineOption& option);
void applyHashOption(Engine& engine, EngineOption& option);
// The "EvalFile" action: the engine loads the network file; a file it refuses
// keeps the network in use and the text before, and is named with the reason
// in an "info string" line.
void applyNetworkOption(Engine& engine, EngineOption& option);

// The source of the free memory in megabytes (negative: unknown) that a new
// "Hash" size is weighed against; by default the system's own figure. Tests
// put in a fixed figure; an empty function restores the default.
void setAvailableMemoryProbe(std::function<int64_t()> probe);

}  // namespace tarvolen
