// Where the option table meets the search: the settings of a search read from
// the options when "go" arrives, and the change actions of "Threads" and
// "Hash", which resize the worker pool and the hash table and say so when the
// memory cannot be had.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/options.h"
#include "search/search_settings.h"

namespace tarvolen {

// The settings the search reads, from the table's current values.
SearchSettings searchSettingsFrom(OptionTable& table);

// Installs the pool's reset hook and the "Threads" and "Hash" change actions of
// the global table. A resize that fails keeps the pool or the table, puts the
// option's text back to the one last applied, and says so in an "info string"
// line.
void installSearchOptionActions();

// The source of the free memory in megabytes (negative: unknown) that a new
// "Hash" size is weighed against; by default the system's own figure. Tests
// put in a fixed figure; an empty function restores the default.
void setAvailableMemoryProbe(std::function<int64_t()> probe);

}  // namespace tarvolen
