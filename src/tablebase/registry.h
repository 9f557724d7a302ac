// The tablebase registry: every material configuration for which a table file
// exists on the search path, found by material key. Each configuration has a
// win/draw/loss entry and a distance-to-zeroing entry; an entry's file is
// mapped and its headers decoded the first time a probe needs it.
//
// loadTablebases rebuilds the registry and may run only while no search runs.
// During a search the registry itself is read without locks; the one-time
// mapping of an entry happens under the registry lock, and the entry's state
// (atomic) tells the other threads when its data may be read.
#pragma once

#include <atomic>
#include <string>

#include "board/types.h"
#include "tablebase/decode.h"
#include "tablebase/file_mapping.h"

namespace tarvolen {

struct TableEntry {
  enum State : int { UNMAPPED, READY, UNAVAILABLE };

  std::string name;  // "KQvK"
  HashKey key = 0;         // material key of the configuration as named
  HashKey swappedKey = 0;  // the same with colours swapped
  TableKind kind = WDL_TABLE;
  TableFacts facts;
  std::string path;  // the file, once found
  MappedFile mapping;
  TableLayout layout;
  std::atomic<int> state{UNMAPPED};
};

struct TableSlot {
  HashKey key;
  TableEntry* wdl;
  TableEntry* dtz;
};

// Clears the registry (unmapping every file) and, unless the path is empty or
// "<empty>", registers every configuration of the rule set whose
// win/draw/loss file lies in one of the ";"-separated directories (only
// regular files count, and none is opened here). Returns the
// line that reports it, "info string Found N tablebases", or an empty text
// when the path was empty (then nothing is printed).
std::string loadTablebases(const std::string& paths, Variant variant);

// Largest piece count of a registered table (0 when none).
int largestTable();
// Number of registered win/draw/loss tables.
int registeredTableCount();
// The selected rule set the registry was built for.
Variant tablebaseVariant();

// What a table's name ("KQvKR", white's pieces first) tells of the table in a
// family: its piece counts and the symmetries its layout depends on. The name
// must be one the registry registers (piece letters, one 'v' between the sides).
TableFacts tableFactsOf(const std::string& name, TablebaseFamily family);
// The file extension, dot included, of the family's tables of the kind (".rtbw").
const char* tableExtension(TablebaseFamily family, TableKind kind);

// The slot of a material key, or nullptr.
const TableSlot* findTable(HashKey materialKey);
// Maps the entry's file on first use; true when its data may be read. A file
// that cannot be opened, mapped or read as a table is reported once, with one
// line on standard error, and the entry stays unavailable until the next
// loadTablebases: its probes fail and the engine goes on without it.
bool mapTable(TableEntry& entry);

}  // namespace tarvolen
