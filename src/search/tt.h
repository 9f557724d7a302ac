// The transposition table: one array per engine of 32-byte clusters, each
// holding three 10-byte entries, that remembers per position the best move, a
// search value with its bound kind, the search depth and the static
// evaluation. A position picks its cluster by the low 32 bits of its key and is
// recognised inside it only by the top 16 bits, so two positions can share an
// entry: readers treat the stored move as a suggestion to verify and the value
// as a bound only.
//
// All Workers probe and store concurrently without locks; an entry may be seen
// half-written. Each field is read and written as one relaxed atomic access
// (a plain move on x86-64), so the accepted mixing of two writers' fields is
// not undefined behaviour and race detectors stay quiet about it. Sizing and
// clearing run only while no search is running. The generation is advanced by
// the main Worker at the start of every search, before the other Workers start.
#pragma once

#include <cstdint>
#include <type_traits>

#include "board/types.h"

namespace tarvolen {

enum BoundKind : uint8_t { NO_BOUND = 0, UPPER_BOUND = 1, LOWER_BOUND = 2, EXACT_BOUND = 3 };

// Generation bits live in bits 2..7 of genBound, the bound kind in bits 0..1.
constexpr uint8_t GENERATION_MASK = 0xFC;
constexpr uint8_t BOUND_MASK = 0x03;
constexpr uint8_t GENERATION_STEP = 4;

// A field of a shared entry: every read and write is a single relaxed atomic
// access. It converts to its value and takes plain assignments, so entries read
// like plain structs; copy a field's value out (Move m = entry->move), not the
// field itself. Copying whole entries is a plain copy, meant only for tables no
// search is using.
template <typename T>
class RelaxedField {
 public:
  RelaxedField() = default;
  operator T() const { return __atomic_load_n(&raw_, __ATOMIC_RELAXED); }
  RelaxedField& operator=(T value) {
    __atomic_store_n(&raw_, value, __ATOMIC_RELAXED);
    return *this;
  }

 private:
  T raw_;
};

// key16 == 0 marks an empty slot. value is kept in stored form (mate scores
// counted from this node, see valueForStorage); eval and value may be NO_VALUE;
// depth is NO_DEPTH for entries that carry only an evaluation.
struct HashEntry {
  RelaxedField<uint16_t> key16;
  RelaxedField<uint16_t> move;
  RelaxedField<int16_t> value;
  RelaxedField<int16_t> eval;
  RelaxedField<uint8_t> genBound;
  RelaxedField<int8_t> depth;

  BoundKind bound() const { return BoundKind(genBound & BOUND_MASK); }
  uint8_t generationBits() const { return uint8_t(genBound & GENERATION_MASK); }
};

// Two clusters share one 64-byte cache line, so a probe touches one line.
struct HashCluster {
  HashEntry entry[3];
  char padding[2];
};

static_assert(sizeof(HashEntry) == 10, "a hash entry is 10 bytes");
static_assert(std::is_trivially_copyable<HashEntry>::value, "entries are zeroed and copied as bytes");
static_assert(sizeof(HashCluster) == 32, "a hash cluster is 32 bytes");

constexpr int ENTRIES_PER_CLUSTER = 3;

// Cluster count for a "Hash" size in megabytes: the largest power of two not
// above mb * 1 MiB / 32, in unsigned 32-bit arithmetic (2048 MB still fits).
uint32_t clusterCountFor(int mb);

class HashTable {
 public:
  HashTable() = default;
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
  ~HashTable();

  // Replaces the table with an empty one unless the cluster count stays the
  // same, in which case the contents are kept. The new table is zeroed (in
  // parallel) before this returns, so no search pays for its first touch. When
  // the memory cannot be had, an existing table is kept (emptied) and false is
  // returned, for the caller to say so; without one (at start-up) the process
  // ends with status 1.
  bool setSizeMegabytes(int mb);
  // Zeroes every cluster, with several threads for a large table.
  void clearAll();

  // An entry of the key's cluster: the one holding the key (found = true,
  // refreshed to the current generation), else an empty slot, else the least
  // worth keeping.
  HashEntry* lookup(HashKey key, bool& found);
  // Writes a search result into an entry returned by lookup for the same key.
  void store(HashEntry* entry, HashKey key, Value value, BoundKind bound, Depth depth, Move move,
             Value eval);

  void advanceGeneration() { generation_ = uint8_t(generation_ + GENERATION_STEP); }
  // Entries of the current generation among the first 999, unscaled (0..999).
  int usagePermille() const;

  uint32_t clusterCount() const { return clusterCount_; }
  size_t sizeMegabytes() const { return size_t(clusterCount_) * sizeof(HashCluster) >> 20; }
  uint8_t generation() const { return generation_; }
  HashCluster* clusterOf(HashKey key) const {
    return clusters_ + (uint32_t(key) & (clusterCount_ - 1));
  }

 private:
  uint32_t clusterCount_ = 0;
  HashCluster* clusters_ = nullptr;
  void* rawMemory_ = nullptr;
  uint8_t generation_ = 0;
};

// Mate scores are stored counted from the node instead of from the root, so an
// entry stays right when the same position is reached at another ply.
Value valueForStorage(Value v, int ply);
Value valueFromStorage(Value v, int ply);

// Cache prefetch hint; has no effect on results.
inline void prefetchAddress(const void* address) { __builtin_prefetch(address); }

}  // namespace tarvolen
