// The first layers of the learned evaluation that one evaluating thread keeps:
// a position's accumulator is the accumulator of an earlier position of the
// same line (its UndoRecords link back to it) changed by the pieces each move
// since then changed (the records note them), or, when none within a few plies
// is kept (or a move since then took a king across the middle of the board,
// in a network that mirrors by the king's wing), a fresh one from the Board. Entries are found by their record's
// address and checked by its position key, so the record a search reuses at a
// ply for the next sibling never passes for the one before.
#pragma once

#include <cstdint>
#include <memory>

#include "eval/nnue.h"
#include "position/board.h"

namespace tarvolen {

class AccumulatorCache {
 public:
  AccumulatorCache();
  AccumulatorCache(const AccumulatorCache&) = delete;
  AccumulatorCache& operator=(const AccumulatorCache&) = delete;

  // The network's evaluation of the board's position, in centipawns from the
  // side to move's view (with the extra inputs the network has: pockets, checks).
  int evaluate(const nnue::Network& network, const Board& board);
  // The accumulator of the board's position, kept for the plies that follow.
  const nnue::Accumulator& accumulatorOf(const nnue::Network& network, const Board& board);
  // Forgets every entry (another network, or a test's fresh start).
  void clear();

 private:
  struct Entry {
    const UndoRecord* record = nullptr;
    HashKey key = 0;
    const nnue::Network* network = nullptr;
    nnue::Accumulator accumulator;
  };
  static constexpr int SIZE_BITS = 7;
  static constexpr int SIZE = 1 << SIZE_BITS;
  // The plies walked back for a kept accumulator before a fresh one is made.
  static constexpr int WALK_LIMIT = 10;

  Entry& slotOf(const UndoRecord* record) {
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(record));
    return entries_[(address >> 3) * 0x9E3779B97F4A7C15ULL >> (64 - SIZE_BITS)];
  }

  std::unique_ptr<Entry[]> entries_;
};

}  // namespace tarvolen
