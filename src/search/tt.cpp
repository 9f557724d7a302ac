#include "search/tt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace tarvolen {

uint32_t clusterCountFor(int mb) {
  // In 64 bits: sizes of 4096 MB and more overflow 32. The largest size taken,
  // 65536 MB, is 2^31 clusters.
  const uint64_t room = uint64_t(std::max(mb, 0)) * 1048576u / sizeof(HashCluster);
  const uint32_t clusterRoom = uint32_t(std::min<uint64_t>(room, uint64_t(1) << 31));
  // The option never goes below 1 MB; a smaller request still gets one cluster
  // so that the index mask stays valid.
  if (clusterRoom == 0) return 1;
  return 1u << (31 - __builtin_clz(clusterRoom));
}

HashTable::~HashTable() { std::free(rawMemory_); }

namespace {

// Tables up to this size are zeroed by the calling thread alone.
constexpr size_t SERIAL_CLEAR_BYTES = size_t(32) << 20;
constexpr unsigned CLEAR_THREADS_LIMIT = 8;

// Zeroes the bytes with a few threads: a fresh table's pages are faulted in
// here, at sizing time, and not by the first search.
void zeroInParallel(void* start, size_t bytes) {
  unsigned threads = std::min(std::max(1u, std::thread::hardware_concurrency()), CLEAR_THREADS_LIMIT);
  if (bytes <= SERIAL_CLEAR_BYTES) threads = 1;
  const size_t chunk = (bytes / threads + 4095) & ~size_t(4095);
  char* const base = static_cast<char*>(start);
  std::vector<std::thread> helpers;
  try {
    for (unsigned i = 1; i < threads && i * chunk < bytes; ++i)
      helpers.emplace_back([=] { std::memset(base + i * chunk, 0, std::min(chunk, bytes - i * chunk)); });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this thread share the rest.
  }
  const size_t covered = helpers.size() + 1;
  std::memset(base, 0, std::min(chunk, bytes));
  if (covered * chunk < bytes) std::memset(base + covered * chunk, 0, bytes - covered * chunk);
  for (std::thread& helper : helpers) helper.join();
}

// The table starts on a 2 MiB boundary and fills whole 2 MiB blocks, so that
// the kernel can back it with huge pages: one translation entry then covers
// 2 MiB of probes instead of 4 KiB, which matters for a table of hundreds of
// megabytes that every node probes at random.
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

size_t allocationBytes(uint32_t clusters) {
  const size_t bytes = size_t(clusters) * sizeof(HashCluster);
  return (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
}

// The memory for a table of that many clusters, or nullptr. Where transparent
// huge pages are given only on request, they are asked for; a kernel without
// them ignores the request.
void* allocateTable(uint32_t clusters) {
  const size_t bytes = allocationBytes(clusters);
  void* memory = std::aligned_alloc(HUGE_PAGE_BYTES, bytes);
#ifdef MADV_HUGEPAGE
  if (memory) ::madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

}  // namespace

bool HashTable::setSizeMegabytes(int mb) {
  const uint32_t newCount = clusterCountFor(mb);
  if (newCount == clusterCount_) return true;

  // The new table next to the old one first; failing that, the new one alone;
  // failing that too, the old size again.
  const uint32_t oldCount = clusterCount_;
  void* memory = allocateTable(newCount);
  std::free(rawMemory_);
  rawMemory_ = nullptr;
  clusters_ = nullptr;
  clusterCount_ = 0;
  if (!memory) memory = allocateTable(newCount);

  uint32_t count = newCount;
  if (!memory && oldCount) {
    count = oldCount;
    memory = allocateTable(oldCount);
  }
  if (!memory) {
    std::fprintf(stderr, "Failed to allocate %dMB for transposition table.\n", mb);
    std::exit(1);
  }

  rawMemory_ = memory;
  clusters_ = static_cast<HashCluster*>(memory);
  clusterCount_ = count;
  clearAll();
  return count == newCount;
}

void HashTable::clearAll() {
  if (clusters_) zeroInParallel(clusters_, size_t(clusterCount_) * sizeof(HashCluster));
}

HashEntry* HashTable::lookup(HashKey key, bool& found) {
  const uint16_t key16 = uint16_t(key >> 48);
  HashEntry* const entries = clusterOf(key)->entry;

  for (int i = 0; i < ENTRIES_PER_CLUSTER; ++i) {
    HashEntry& candidate = entries[i];
    const uint16_t storedKey = candidate.key16;
    if (storedKey == 0) {
      found = false;
      return &candidate;
    }
    if (storedKey == key16) {
      // Touching an entry keeps it young, so it outlives the older ones.
      if (candidate.generationBits() != generation_)
        candidate.genBound = uint8_t(generation_ | candidate.bound());
      found = true;
      return &candidate;
    }
  }

  // Worth falls by 8 per search of age. 259 = 256 for the wrap of the 8-bit
  // generation plus 3 so the bound bits never borrow into the age.
  auto worth = [this](const HashEntry& e) {
    return int(e.depth) - 2 * ((259 + int(generation_) - int(e.genBound)) & GENERATION_MASK);
  };
  HashEntry* replaced = &entries[0];
  for (int i = 1; i < ENTRIES_PER_CLUSTER; ++i)
    if (worth(entries[i]) < worth(*replaced)) replaced = &entries[i];

  found = false;
  return replaced;
}

void HashTable::store(HashEntry* entry, HashKey key, Value value, BoundKind bound, Depth depth,
                      Move move, Value eval) {
  const uint16_t key16 = uint16_t(key >> 48);

  // A store without a move keeps the move already known for this position.
  if (move != NO_MOVE || entry->key16 != key16) entry->move = move;

  // A shallower result replaces a deeper one of the same position only when it
  // is exact; four plies of slack let fresher results win.
  if (entry->key16 != key16 || depth > entry->depth - 4 || bound == EXACT_BOUND) {
    entry->key16 = key16;
    entry->value = int16_t(value);
    entry->eval = int16_t(eval);
    entry->genBound = uint8_t(generation_ | bound);
    entry->depth = int8_t(depth);
  }
}

int HashTable::usagePermille() const {
  const uint32_t sampled = clusterCount_ < 333 ? clusterCount_ : 333;
  int current = 0;
  for (uint32_t c = 0; c < sampled; ++c)
    for (const HashEntry& e : clusters_[c].entry)
      if (e.generationBits() == generation_) ++current;
  return current;
}

Value valueForStorage(Value v, int ply) {
  return v >= MATE_BOUND_VALUE ? v + ply : v <= -MATE_BOUND_VALUE ? v - ply : v;
}

Value valueFromStorage(Value v, int ply) {
  if (v == NO_VALUE) return NO_VALUE;
  return v >= MATE_BOUND_VALUE ? v - ply : v <= -MATE_BOUND_VALUE ? v + ply : v;
}

}  // namespace tarvolen
