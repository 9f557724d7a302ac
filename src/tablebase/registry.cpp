// Finding, registering and mapping tablebase files.
#include "tablebase/registry.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

#include "position/board.h"

namespace tarvolen {

namespace {

// The top 12 bits of a material key choose one of 4096 buckets. insertSlot and findTable both
// derive the bucket from this constant, so a key is looked up where it was stored.
constexpr int BUCKET_BITS = 12;
// A bucket holds at most 14 different keys; insertSlot ends the process when another one falls
// into a full bucket.
constexpr int SLOTS_PER_BUCKET = 14;

struct FamilyFiles {
  const char* extension[2];  // win/draw/loss, distance to zeroing
  uint8_t magic[2][4];
};

// Indexed by TablebaseFamily; each family has its own magic numbers.
constexpr FamilyFiles FAMILY_FILES[5] = {
    {{"", ""}, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {{".rtbw", ".rtbz"}, {{0x71, 0xE8, 0x23, 0x5D}, {0xD7, 0x66, 0x0C, 0xA5}}},
    {{".gtbw", ".gtbz"}, {{0xBC, 0x55, 0xBC, 0x21}, {0xD6, 0xF5, 0x1B, 0x50}}},
    {{".stbw", ".stbz"}, {{0x7B, 0xF6, 0x93, 0x15}, {0xE4, 0xCF, 0xE7, 0x23}}},
    {{".atbw", ".atbz"}, {{0x55, 0x8D, 0xA4, 0x49}, {0x91, 0xA9, 0x5E, 0xEB}}},
};

// The file families a rule set reads: its own, and the one tried for
// pawnless configurations whose own file is missing.
struct RuleSetFiles {
  bool hasTables;
  TablebaseFamily primary;
  bool hasFallback;
  TablebaseFamily fallback;
};

RuleSetFiles filesOf(Variant variant) {
  const RuleSet& rules = ruleSetOf(variant);
  return {rules.tablebases != TablebaseFamily::NONE, rules.tablebases,
          rules.tablebaseFallback != TablebaseFamily::NONE, rules.tablebaseFallback};
}

// Empty parts are dropped: "a;;b" gives "a" and "b". The loop ends because start moves one past
// the end of the text after the last part.
std::vector<std::string> splitPath(const std::string& paths) {
  std::vector<std::string> directories;
  size_t start = 0;
  while (start <= paths.size()) {
    size_t end = paths.find(';', start);
    if (end == std::string::npos) end = paths.size();
    if (end > start) directories.push_back(paths.substr(start, end - start));
    start = end + 1;
  }
  return directories;
}

// The first directory that holds the file as a readable regular file, as a
// full path, or empty. Something else under the name (a FIFO, a directory) is
// passed over without being opened.
std::string findFile(const std::vector<std::string>& directories, const std::string& fileName) {
  for (const std::string& directory : directories) {
    std::string path = directory + "/" + fileName;
    if (isReadableRegularFile(path)) return path;
  }
  return std::string();
}

struct FoundFile {
  std::string path;
  TablebaseFamily family;
};

// Every directory is searched for the primary extension before the fallback is tried, so a primary
// file in the last directory wins over a fallback file in the first. When nothing is found the
// path is empty and the family is the primary one.
FoundFile locateFile(const std::vector<std::string>& directories, const std::string& name,
                     bool hasPawns, const RuleSetFiles& files, TableKind kind) {
  std::string path = findFile(directories, name + FAMILY_FILES[int(files.primary)].extension[kind]);
  if (!path.empty()) return {path, files.primary};
  if (files.hasFallback && !hasPawns) {
    path = findFile(directories, name + FAMILY_FILES[int(files.fallback)].extension[kind]);
    if (!path.empty()) return {path, files.fallback};
  }
  return {std::string(), files.primary};
}

}  // namespace

TableFacts tableFactsOf(const std::string& name, TablebaseFamily family) {
  TableFacts facts;
  facts.family = family;
  const size_t split = name.find('v');
  const std::string sides[2] = {name.substr(0, split), name.substr(split + 1)};
  for (int color = 0; color < 2; ++color)
    for (char letter : sides[color]) {
      const int kind = int(std::strchr(pieceLetters, letter) - pieceLetters);
      ++facts.codeCounts[makePiece(color, kind)];
      ++facts.pieceCount;
      if (kind == PAWN) ++facts.pawnCounts[color];
    }
  facts.hasPawns = facts.pawnCounts[WHITE] + facts.pawnCounts[BLACK] > 0;
  facts.symmetric = sides[0] == sides[1];
  for (int count : facts.codeCounts) {
    if (count == 1) ++facts.uniqueCount;
    if (count >= 2 && (facts.leastRepeat == 0 || count < facts.leastRepeat)) facts.leastRepeat = count;
  }
  return facts;
}

const char* tableExtension(TablebaseFamily family, TableKind kind) {
  return FAMILY_FILES[int(family)].extension[kind];
}

namespace {

void insertSlot(std::vector<TableSlot>& slots, HashKey key, TableEntry* wdl, TableEntry* dtz) {
  TableSlot* bucket = &slots[size_t(key >> (64 - BUCKET_BITS)) * SLOTS_PER_BUCKET];
  for (int i = 0; i < SLOTS_PER_BUCKET; ++i)
    if (!bucket[i].wdl || bucket[i].key == key) {
      bucket[i] = {key, wdl, dtz};
      return;
    }
  std::cerr << "HSHMAX too low!" << std::endl;
  std::exit(1);
}

// Piece kinds as letters, strongest first, in the order of the names.
std::string lettersOf(const std::vector<int>& kinds) {
  std::string letters;
  for (int kind : kinds) letters += pieceLetters[kind];
  return letters;
}

// Every configuration with kings on both sides and up to six pieces, the
// stronger side named first.
template <class Visit>
void enumerateKingTables(const Visit& visit) {
  auto add = [&](const std::vector<int>& strong, const std::vector<int>& weak) {
    visit("K" + lettersOf(strong) + "vK" + lettersOf(weak));
  };
  for (int p1 = PAWN; p1 <= QUEEN; ++p1) {
    add({p1}, {});
    for (int p2 = PAWN; p2 <= p1; ++p2) {
      add({p1, p2}, {});
      add({p1}, {p2});
      for (int q = PAWN; q <= QUEEN; ++q) add({p1, p2}, {q});
      for (int p3 = PAWN; p3 <= p2; ++p3) {
        add({p1, p2, p3}, {});
        for (int p4 = PAWN; p4 <= p3; ++p4) add({p1, p2, p3, p4}, {});
        for (int q = PAWN; q <= QUEEN; ++q) add({p1, p2, p3}, {q});
      }
      for (int q1 = PAWN; q1 <= p1; ++q1)
        for (int q2 = PAWN; q2 <= (q1 == p1 ? p2 : q1); ++q2) add({p1, p2}, {q1, q2});
    }
  }
}

// All piece lists of the given length, strongest first, king included as a kind.
void collectLists(int length, int highest, std::vector<int>& current,
                  std::vector<std::vector<int>>& lists) {
  if (int(current.size()) == length) {
    lists.push_back(current);
    return;
  }
  // No kind may exceed the previous one, which keeps each list in descending order and free of
  // reordered duplicates. The pop after the recursion restores current for the next kind.
  for (int kind = highest; kind >= PAWN; --kind) {
    current.push_back(kind);
    collectLists(length, kind, current, lists);
    current.pop_back();
  }
}

// Every configuration of up to six pieces with at least one piece on each
// side: the side with more pieces is named first, and with equal counts the
// side whose list is higher piece by piece (K > Q > R > B > N > P).
template <class Visit>
void enumerateKinglessTables(const Visit& visit) {
  std::vector<std::vector<int>> listsOfLength[TB_PIECE_LIMIT];
  for (int length = 1; length < TB_PIECE_LIMIT; ++length) {
    std::vector<int> current;
    collectLists(length, KING, current, listsOfLength[length]);
  }
  for (int strongLength = 1; strongLength < TB_PIECE_LIMIT; ++strongLength)
    for (int weakLength = 1; weakLength <= strongLength && strongLength + weakLength <= TB_PIECE_LIMIT;
         ++weakLength)
      for (const auto& strong : listsOfLength[strongLength])
        for (const auto& weak : listsOfLength[weakLength]) {
          if (weakLength == strongLength && weak > strong) continue;
          visit(lettersOf(strong) + "v" + lettersOf(weak));
        }
}

bool hasMagic(const MappedFile& file, const uint8_t* magic) {
  // The size is tested first so that a file shorter than four bytes is never read past its end.
  return file.size() >= 4 && std::memcmp(file.data(), magic, 4) == 0;
}

}  // namespace

Tablebases::Tablebases() : slots_(size_t(SLOTS_PER_BUCKET) << BUCKET_BITS) {}

Tablebases::~Tablebases() = default;

// Registers one configuration, named white pieces first, if its file exists.
void Tablebases::registerTable(const std::string& name) {
  const RuleSetFiles files = filesOf(variant_);
  const TableFacts provisional = tableFactsOf(name, files.primary);
  const FoundFile found = locateFile(directories_, name, provisional.hasPawns, files, WDL_TABLE);
  if (found.path.empty()) return;
  if (provisional.pieceCount > largest_) largest_ = provisional.pieceCount;

  UndoRecord record;
  Board board;
  const HashKey key = board.setFromMaterial(name, WHITE, variant_, &record).undoTop->materialHash;
  const HashKey swappedKey =
      board.setFromMaterial(name, BLACK, variant_, &record).undoTop->materialHash;

  // The distance file is looked up now too, so that a file swapped for
  // something else before its first use is reported like a damaged one.
  const FoundFile foundFiles[2] = {
      found, locateFile(directories_, name, provisional.hasPawns, files, DTZ_TABLE)};
  TableEntry* made[2];
  for (int kind = 0; kind < 2; ++kind) {
    auto entry = std::make_unique<TableEntry>();
    entry->name = name;
    entry->key = key;
    entry->swappedKey = swappedKey;
    entry->kind = TableKind(kind);
    entry->facts = tableFactsOf(name, foundFiles[kind].family);
    entry->path = foundFiles[kind].path;
    made[kind] = entry.get();
    entries_[kind].push_back(std::move(entry));
  }
  insertSlot(slots_, key, made[WDL_TABLE], made[DTZ_TABLE]);
  if (swappedKey != key) insertSlot(slots_, swappedKey, made[WDL_TABLE], made[DTZ_TABLE]);
}

std::string Tablebases::load(const std::string& paths, Variant variant) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& list : entries_) list.clear();
  for (TableSlot& slot : slots_) slot = {0, nullptr, nullptr};
  largest_ = 0;
  variant_ = variant;
  directories_.clear();
  if (paths.empty() || paths == "<empty>") return std::string();

  initTablebaseIndexTables();
  directories_ = splitPath(paths);
  const RuleSetFiles files = filesOf(variant);
  const auto visit = [this](const std::string& name) { registerTable(name); };
  if (files.hasTables) {
    if (files.primary == TablebaseFamily::CHESS || files.primary == TablebaseFamily::ATOMIC)
      enumerateKingTables(visit);
    else
      enumerateKinglessTables(visit);
  }
  return "info string Found " + std::to_string(entries_[WDL_TABLE].size()) + " tablebases";
}

const TableSlot* Tablebases::find(HashKey materialKey) const {
  const TableSlot* bucket = &slots_[size_t(materialKey >> (64 - BUCKET_BITS)) * SLOTS_PER_BUCKET];
  for (int i = 0; i < SLOTS_PER_BUCKET && bucket[i].wdl; ++i)
    if (bucket[i].key == materialKey) return &bucket[i];
  return nullptr;
}

bool Tablebases::map(TableEntry& entry) const {
  const int known = entry.state.load(std::memory_order_acquire);
  if (known != TableEntry::UNMAPPED) return known == TableEntry::READY;

  std::lock_guard<std::mutex> guard(lock_);
  const int now = entry.state.load(std::memory_order_relaxed);
  if (now != TableEntry::UNMAPPED) return now == TableEntry::READY;

  FoundFile found{entry.path, entry.facts.family};
  if (found.path.empty())
    found =
        locateFile(directories_, entry.name, entry.facts.hasPawns, filesOf(variant_), entry.kind);
  int outcome = TableEntry::UNAVAILABLE;
  if (!found.path.empty()) {
    entry.path = found.path;
    entry.facts.family = found.family;
    const MappedFile::Outcome mapped = entry.mapping.map(found.path);
    const uint8_t* magic = FAMILY_FILES[int(found.family)].magic[entry.kind];
    const bool usable = mapped == MappedFile::MAPPED && hasMagic(entry.mapping, magic) &&
                        loadTableHeader(entry.layout, entry.facts, entry.kind,
                                        entry.mapping.data(), entry.mapping.size());
    if (usable) {
      outcome = TableEntry::READY;
    } else {
      // Reported once: from now on the entry is unavailable and its probes fail.
      const MappedFile::Outcome reported =
          mapped == MappedFile::MAPPED ? MappedFile::EMPTY : mapped;
      std::cerr << failureText(reported, found.path, entry.mapping.lastError()) << std::endl;
      entry.mapping.reset();
    }
  }
  entry.state.store(outcome, std::memory_order_release);
  return outcome == TableEntry::READY;
}

}  // namespace tarvolen
