/*
 * Checks a transposition table: how it is sized, which slot a lookup hands out, when a store
 * overwrites, how mate scores shift with ply, and how usage and search age are counted. Work on an
 * entry takes two steps: lookup picks a slot and reports whether it holds the key, then store
 * writes to that slot. The table's generation links the tests, since lookups stamp it on hits,
 * stores stamp it on overwritten entries, and both replacement and usage read it. Several tests
 * write slots directly or reuse a slot pointer, which holds only while the table is not resized.
 */
#include "search/tt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace tarvolen {
namespace {

// A key whose top 16 bits are key16 and whose low 32 bits pick the cluster.
HashKey keyAt(uint16_t key16, uint32_t cluster) { return (HashKey(key16) << 48) | cluster; }

// Compares raw bytes, so keys, moves and any padding in the clusters count too. The table must
// already have a size, because the scan starts at its first cluster.
bool isAllZero(const HashTable& table) {
  // Key 0 has zero low bits and so selects cluster 0, the start of the array.
  const auto* bytes = reinterpret_cast<const unsigned char*>(table.clusterOf(0));
  const size_t size = size_t(table.clusterCount()) * sizeof(HashCluster);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

class HashTableTest : public ::testing::Test {
 protected:
  void SetUp() override { table.setSizeMegabytes(1); }

  // Looks the key up and stores into whatever slot comes back, so a full cluster loses an entry.
  // The value is also passed as the evaluation, which lets a test see later whether either one
  // changed.
  HashEntry* put(HashKey key, Depth depth, BoundKind bound = LOWER_BOUND, Move move = NO_MOVE,
                 Value value = 0) {
    bool found;
    HashEntry* entry = table.lookup(key, found);
    table.store(entry, key, value, bound, depth, move, value);
    return entry;
  }

  void advanceGenerations(int count) {
    for (int i = 0; i < count; ++i) table.advanceGeneration();
  }

  HashTable table;
};

// ---------------------------------------------------------------- sizing

TEST(HashTableSizing, ClusterCountIsLargestPowerOfTwoThatFits) {
  struct Case {
    int mb;
    uint32_t clusters;
  };
  // 1 MB over 32768 clusters makes 32 bytes each. 3 MB would hold 98304 clusters, which rounds
  // down to 65536; 5 MB would hold 163840, which rounds down to 131072.
  const Case cases[] = {{1, 32768}, {16, 524288}, {2048, 67108864}, {3, 65536}, {5, 131072}};
  for (const Case& c : cases) EXPECT_EQ(clusterCountFor(c.mb), c.clusters) << c.mb << " MB";
}

TEST(HashTableSizing, NewSizeGivesAlignedEmptyTable) {
  HashTable table;
  table.setSizeMegabytes(1);
  ASSERT_EQ(table.clusterCount(), 32768u);
  bool found;
  const HashKey key = keyAt(0x1234, 77);
  table.store(table.lookup(key, found), key, 5, EXACT_BOUND, 3, makeMove(SQ_E2, SQ_E4), 5);

  // Going from 32768 to 65536 clusters is a real change of size, so the entry stored above must be
  // gone.
  table.setSizeMegabytes(3);
  EXPECT_EQ(table.clusterCount(), 65536u);
  // With 32-byte clusters, a 64-byte aligned start keeps each cluster inside one 64-byte block.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(table.clusterOf(0)) % 64, 0u);
  EXPECT_TRUE(isAllZero(table));
  table.lookup(key, found);
  EXPECT_FALSE(found);
}

TEST(HashTableSizing, SameClusterCountKeepsEntries) {
  HashTable table;
  table.setSizeMegabytes(2);
  bool found;
  const HashKey key = keyAt(0xBEEF, 4242);
  table.store(table.lookup(key, found), key, 123, LOWER_BOUND, 7, makeMove(SQ_G1, SQ_F3), 45);

  table.setSizeMegabytes(3);  // 3 MB rounds down to the 2 MB cluster count
  ASSERT_EQ(table.clusterCount(), 65536u);
  const HashEntry* entry = table.lookup(key, found);
  ASSERT_TRUE(found);
  EXPECT_EQ(entry->value, 123);
  EXPECT_EQ(entry->move, makeMove(SQ_G1, SQ_F3));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVOLEN_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature. The call sits in an #if of its own because a
// preprocessor without it could not parse the expression, even behind a false defined().
#define TARVOLEN_SANITIZED_BUILD 1
#endif
#endif

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(HashTableDeathTest, AllocationFailureEndsProcess) {
#if !defined(__linux__) || defined(TARVOLEN_SANITIZED_BUILD)
  GTEST_SKIP() << "needs a Linux address-space limit and the plain allocator";
#else
  // Runs only in the child process of EXPECT_EXIT. The hard limit is lowered as well, which an
  // ordinary process cannot undo, so calling this directly would restrict the remaining tests.
  auto sizeUnderLimit = [] {
    // Leave far less address space than a 2048 MB table needs.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(1) << 30;
    setrlimit(RLIMIT_AS, &limit);
    HashTable table;
    table.setSizeMegabytes(2048);
  };
  // The pattern is matched against the child's standard error; exit code 1 alone would not pass.
  EXPECT_EXIT(sizeUnderLimit(), ::testing::ExitedWithCode(1),
              "^Failed to allocate 2048MB for transposition table\\.\n$");
#endif
}

// ---------------------------------------------------------------- lookup

TEST_F(HashTableTest, KeyWithZeroTopBitsIsNeverFound) {
  const HashKey zeroTop = keyAt(0, 9);
  HashEntry* stored = put(zeroTop, 12, EXACT_BOUND, makeMove(SQ_D2, SQ_D4), 300);

  bool found;
  EXPECT_EQ(table.lookup(zeroTop, found), stored);
  EXPECT_FALSE(found);
  // The slot still reads as empty, so another position of the cluster takes it.
  EXPECT_EQ(table.lookup(keyAt(0x0001, 9), found), stored);
  EXPECT_FALSE(found);
}

TEST_F(HashTableTest, EmptySlotIsTakenBeforeReplacing) {
  put(keyAt(0x1111, 5), 1);
  HashEntry* second = put(keyAt(0x2222, 5), 1);

  bool found;
  HashEntry* entry = table.lookup(keyAt(0x3333, 5), found);
  EXPECT_FALSE(found);
  EXPECT_EQ(entry, second + 1);
  EXPECT_EQ(entry, &table.clusterOf(keyAt(0, 5))->entry[2]);
}

TEST_F(HashTableTest, HitRefreshesGenerationAndKeepsBound) {
  const HashKey key = keyAt(0xABCD, 100);
  put(key, 8, UPPER_BOUND, makeMove(SQ_B1, SQ_C3), -40);
  // Three steps of 4 bring the generation to 12, so the entry is stale until the lookup below
  // restamps it.
  advanceGenerations(3);

  bool found;
  const HashEntry* entry = table.lookup(key, found);
  ASSERT_TRUE(found);
  EXPECT_EQ(entry->genBound, uint8_t(table.generation() | UPPER_BOUND));
  EXPECT_EQ(entry->depth, 8);
  EXPECT_EQ(entry->value, -40);
}

// Every case runs at several current generations, including ones where the
// older entries' generations lie on the far side of the 8-bit wrap.
TEST_F(HashTableTest, ReplacementTargetHasLeastWorth) {
  struct Slot {
    int depth;
    int age;  // searches since written
    BoundKind bound;
  };
  struct Case {
    const char* name;
    Slot slots[3];
    int expected;
  };
  // Worth is depth minus 8 per search of age, and the lowest worth is replaced. Depth 20 at age 2
  // gives 20 - 16 = 4, below 5. Depth 16 at age 1 gives 8, which ties with the fresh depth 8, and
  // the earlier slot goes. In the last case slot 0 is worth 3 - 8 = -5, so NO_DEPTH has to be
  // lower still.
  const Case cases[] = {
      {"depths 10, 5, 5 of this search", {{10, 0, LOWER_BOUND}, {5, 0, UPPER_BOUND}, {5, 0, LOWER_BOUND}}, 1},
      {"all equal keeps the first", {{7, 0, EXACT_BOUND}, {7, 0, NO_BOUND}, {7, 0, LOWER_BOUND}}, 0},
      {"depth 20 two searches old (worth 4) before depth 5",
       {{5, 0, LOWER_BOUND}, {20, 2, EXACT_BOUND}, {5, 0, EXACT_BOUND}}, 1},
      {"aged and deep at the front", {{20, 2, EXACT_BOUND}, {5, 0, LOWER_BOUND}, {5, 0, UPPER_BOUND}}, 0},
      {"one search of age costs eight plies; the tie keeps the earlier entry",
       {{9, 0, LOWER_BOUND}, {16, 1, EXACT_BOUND}, {8, 0, NO_BOUND}}, 1},
      {"evaluation-only entry counts its negative depth",
       {{3, 1, UPPER_BOUND}, {10, 0, LOWER_BOUND}, {NO_DEPTH, 0, NO_BOUND}}, 2},
  };
  const uint8_t currentGenerations[] = {0, 4, 8, 128, 252};

  // Generations move in steps of 4 and wrap, so this loop reaches any multiple of 4; another value
  // in the list would make it run forever.
  for (uint8_t current : currentGenerations) {
    while (table.generation() != current) table.advanceGeneration();
    for (const Case& c : cases) {
      HashCluster* cluster = table.clusterOf(keyAt(0, 21));
      for (int i = 0; i < 3; ++i) {
        HashEntry& e = cluster->entry[i];
        e = HashEntry{};
        // Nonzero keys make the slots read as occupied, and none equals the 0x9999 looked up
        // below, so the lookup has to choose a victim.
        e.key16 = uint16_t(0x100 + i);
        e.depth = int8_t(c.slots[i].depth);
        // The cast performs the wrap: at generation 0, an age of 2 gives 0 - 8, stored as 248. The
        // low two bits stay clear for the bound.
        e.genBound = uint8_t((current - GENERATION_STEP * c.slots[i].age) | c.slots[i].bound);
      }
      const uint8_t genBoundBefore = cluster->entry[c.expected].genBound;

      // Starts as true so that the check fails if lookup leaves it unwritten.
      bool found = true;
      const HashEntry* target = table.lookup(keyAt(0x9999, 21), found);
      EXPECT_FALSE(found) << c.name;
      EXPECT_EQ(target, &cluster->entry[c.expected]) << c.name << ", generation " << int(current);
      EXPECT_EQ(target->genBound, genBoundBefore) << "replacement target was refreshed: " << c.name;
    }
  }
}

// ---------------------------------------------------------------- store

TEST_F(HashTableTest, StoreIntoSamePositionRespectsDepth) {
  const Move oldMove = makeMove(SQ_E2, SQ_E4);
  const Move newMove = makeMove(SQ_D2, SQ_D4);
  struct Case {
    Depth depth;
    BoundKind bound;
    Move move;
    bool overwrites;
    Move expectedMove;
  };
  // The stored entry has depth 9. A bound that is not exact overwrites from depth 6 but not from
  // 5, while an exact one does so even at 4. The move follows its own rule: a real move replaces
  // the old one even when the rest is kept, and NO_MOVE never erases it.
  const Case cases[] = {
      {4, LOWER_BOUND, NO_MOVE, false, oldMove}, {4, UPPER_BOUND, newMove, false, newMove},
      {4, EXACT_BOUND, NO_MOVE, true, oldMove},  {5, LOWER_BOUND, newMove, false, newMove},
      {6, UPPER_BOUND, NO_MOVE, true, oldMove},  {6, LOWER_BOUND, newMove, true, newMove},
  };
  const HashKey key = keyAt(0x4444, 300);

  for (const Case& c : cases) {
    table.clearAll();
    HashEntry* entry = put(key, 9, LOWER_BOUND, oldMove, 100);
    table.advanceGeneration();
    // Stores through the old pointer without a new lookup, since a hit would itself refresh the
    // generation and hide whether store wrote it.
    table.store(entry, key, -55, c.bound, c.depth, c.move, -66);

    const Depth expectedDepth = c.overwrites ? c.depth : 9;
    EXPECT_EQ(entry->move, c.expectedMove) << "depth " << c.depth << " bound " << int(c.bound);
    EXPECT_EQ(entry->depth, expectedDepth) << "depth " << c.depth << " bound " << int(c.bound);
    EXPECT_EQ(entry->value, c.overwrites ? -55 : 100);
    EXPECT_EQ(entry->eval, c.overwrites ? -66 : 100);
    EXPECT_EQ(entry->bound(), c.overwrites ? c.bound : LOWER_BOUND);
    if (c.overwrites) {
      EXPECT_EQ(entry->generationBits(), table.generation());
    }
  }
}

TEST_F(HashTableTest, StoreOfOtherPositionReplacesEverything) {
  const HashKey oldKey = keyAt(0x5555, 400);
  const HashKey newKey = keyAt(0x6666, 400);
  HashEntry* entry = put(oldKey, 30, EXACT_BOUND, makeMove(SQ_A2, SQ_A3), 250);

  // The depth rule protects an entry only from its own position: here even NO_DEPTH displaces an
  // exact entry of depth 30.
  table.store(entry, newKey, NO_VALUE, NO_BOUND, NO_DEPTH, NO_MOVE, -120);
  EXPECT_EQ(entry->key16, 0x6666);
  EXPECT_EQ(entry->move, NO_MOVE);  // another position's move must not survive
  EXPECT_EQ(entry->value, NO_VALUE);
  EXPECT_EQ(entry->eval, -120);
  EXPECT_EQ(entry->depth, NO_DEPTH);
  EXPECT_EQ(entry->bound(), NO_BOUND);

  bool found;
  EXPECT_EQ(table.lookup(newKey, found), entry);
  EXPECT_TRUE(found);
}

// ---------------------------------------------------------------- values

TEST(HashTableValues, MateScoresCountFromTheStoredNode) {
  // Stored mate scores count from the node, not the root: a mate 10 plies from the root, seen at
  // ply 5, is 5 plies from the node. Read back at ply 2, it becomes 7.
  EXPECT_EQ(valueForStorage(mateIn(10), 5), mateIn(5));
  EXPECT_EQ(valueFromStorage(mateIn(5), 2), mateIn(7));
  EXPECT_EQ(valueForStorage(matedIn(10), 5), matedIn(5));
  EXPECT_EQ(valueFromStorage(matedIn(5), 2), matedIn(7));

  struct Case {
    Value v;
    int ply;
    Value stored;
  };
  // The shift starts exactly at MATE_BOUND_VALUE on either side; one point nearer zero, the ply
  // has no effect.
  const Case cases[] = {
      {0, 9, 0},
      {KNOWN_WIN_VALUE, 9, KNOWN_WIN_VALUE},
      {MATE_BOUND_VALUE - 1, 9, MATE_BOUND_VALUE - 1},
      {-MATE_BOUND_VALUE + 1, 9, -MATE_BOUND_VALUE + 1},
      {MATE_BOUND_VALUE, 9, MATE_BOUND_VALUE + 9},
      {-MATE_BOUND_VALUE, 9, -MATE_BOUND_VALUE - 9},
      {TB_WIN_VALUE - 20, 20, TB_WIN_VALUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valueForStorage(c.v, c.ply), c.stored) << c.v << " at ply " << c.ply;
    EXPECT_EQ(valueFromStorage(c.stored, c.ply), c.v) << c.stored << " at ply " << c.ply;
  }
  // NO_VALUE marks a missing score, so it must come back without a ply shift.
  EXPECT_EQ(valueFromStorage(NO_VALUE, 17), NO_VALUE);
}

// ---------------------------------------------------------------- usage and generations

TEST_F(HashTableTest, UsageCountsCurrentGenerationInFirstClusters) {
  // A fresh table at generation 0: every empty slot matches the generation.
  EXPECT_EQ(table.usagePermille(), 999);

  // The sample is clusters 0 to 332 with three slots each, 999 in all, which is why a full count
  // reads 999. One step of the generation makes them all stale.
  table.advanceGeneration();
  EXPECT_EQ(table.usagePermille(), 0);
  const HashKey first = keyAt(0x7001, 0);
  put(first, 3);
  put(keyAt(0x7002, 0), 3);
  put(keyAt(0x7003, 332), 3);
  put(keyAt(0x7004, 333), 3);  // outside the sample
  EXPECT_EQ(table.usagePermille(), 3);

  table.advanceGeneration();
  EXPECT_EQ(table.usagePermille(), 0);
  bool found;
  table.lookup(first, found);  // a hit brings the entry into this search
  ASSERT_TRUE(found);
  EXPECT_EQ(table.usagePermille(), 1);
}

TEST_F(HashTableTest, GenerationWrapsAfterSixtyFourSearches) {
  EXPECT_EQ(table.generation(), 0);
  advanceGenerations(63);
  EXPECT_EQ(table.generation(), 252);
  // 63 steps of 4 give 252; the next would be 256, which wraps to 0 in eight bits.
  table.advanceGeneration();
  EXPECT_EQ(table.generation(), 0);
}

}  // namespace
}  // namespace tarvolen
