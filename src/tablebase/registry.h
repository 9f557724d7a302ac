// The tablebase registry: every material configuration for which a table file
// exists on the search path, found by material key. Each configuration has a
// win/draw/loss entry and a distance-to-zeroing entry; an entry's file is
// mapped and its headers decoded the first time a probe needs it.
//
// A Tablebases value is one such registry; several may live side by side,
// each with its own folders, rule set and mappings. load rebuilds it and may
// run only while no search probes it. During a search it is read without
// locks; the one-time mapping of an entry happens under its lock, and the
// entry's state (atomic) tells the other threads when its data may be read.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

class Tablebases {
 public:
  Tablebases();
  ~Tablebases();  // unmaps every file
  Tablebases(const Tablebases&) = delete;
  Tablebases& operator=(const Tablebases&) = delete;

  // Clears the registry (unmapping every file) and, unless the path is empty
  // or "<empty>", registers every configuration of the rule set whose
  // win/draw/loss file lies in one of the ";"-separated directories (only
  // regular files count, and none is opened here). Returns the line that
  // reports it, "info string Found N tablebases", or an empty text when the
  // path was empty (then nothing is printed).
  std::string load(const std::string& paths, Variant variant);

  // Largest piece count of a registered table (0 when none).
  int largest() const { return largest_; }
  // Number of registered win/draw/loss tables.
  int count() const { return int(entries_[WDL_TABLE].size()); }
  // The selected rule set the registry was built for.
  Variant variant() const { return variant_; }

  // The slot of a material key, or nullptr.
  const TableSlot* find(HashKey materialKey) const;
  // Maps the entry's file on first use; true when its data may be read. A
  // file that cannot be opened, mapped or read as a table is reported once,
  // with one line on standard error, and the entry stays unavailable until
  // the next load: its probes fail and the engine goes on without it. The
  // entry must be one of this registry's. Safe from several threads at once:
  // the mapping is a cache, and the set of tables does not change.
  bool map(TableEntry& entry) const;

 private:
  void registerTable(const std::string& name);

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<TableEntry>> entries_[2];
  std::vector<TableSlot> slots_;
  std::vector<std::string> directories_;
  int largest_ = 0;
  Variant variant_ = CHESS;
};

// What a table's name ("KQvKR", white's pieces first) tells of the table in a
// family: its piece counts and the symmetries its layout depends on. The name
// must be one the registry registers (piece letters, one 'v' between the sides).
TableFacts tableFactsOf(const std::string& name, TablebaseFamily family);
// The file extension, dot included, of the family's tables of the kind (".rtbw").
const char* tableExtension(TablebaseFamily family, TableKind kind);

}  // namespace tarvolen
