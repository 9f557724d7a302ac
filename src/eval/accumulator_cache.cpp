#include "eval/accumulator_cache.h"

namespace tarvolen {

AccumulatorCache::AccumulatorCache() : entries_(new Entry[SIZE]) {}

void AccumulatorCache::clear() {
  for (int i = 0; i < SIZE; ++i) entries_[i].record = nullptr;
}

const nnue::Accumulator& AccumulatorCache::accumulatorOf(const nnue::Network& network,
                                                         const Board& board) {
  // Walk back to the nearest kept accumulator, remembering the records between.
  const UndoRecord* path[WALK_LIMIT];
  int steps = 0;
  const UndoRecord* record = board.undoTop;
  const Entry* base = nullptr;
  while (true) {
    const Entry& entry = slotOf(record);
    if (entry.record == record && entry.key == record->positionHash && entry.network == &network) {
      base = &entry;
      break;
    }
    // A move that changed how a perspective of a mirrored network sees the
    // board leaves no base before it.
    if (steps == WALK_LIMIT || !record->prior || record->changeCount == CHANGES_UNKNOWN ||
        network.changesMirroring(record->changes, record->changeCount))
      break;
    path[steps++] = record;
    record = record->prior;
  }

  if (!base) {
    Entry& fresh = slotOf(board.undoTop);
    network.refresh(board, fresh.accumulator);
    fresh.record = board.undoTop;
    fresh.key = board.undoTop->positionHash;
    fresh.network = &network;
    return fresh.accumulator;
  }

  // Forward again, each position's accumulator from the one before it (a slot
  // shared by two of them is updated in place).
  const nnue::Accumulator* previous = &base->accumulator;
  nnue::PieceChanges changes;
  for (int i = steps - 1; i >= 0; --i) {
    const UndoRecord* child = path[i];
    changes.clear();
    for (int c = 0; c < child->changeCount; ++c) {
      const PieceChange& change = child->changes[c];
      changes.entries[changes.count++] = {change.piece, change.from, change.to};
    }
    Entry& entry = slotOf(child);
    network.update(*previous, changes, entry.accumulator);
    entry.record = child;
    entry.key = child->positionHash;
    entry.network = &network;
    previous = &entry.accumulator;
  }
  return *previous;
}

int AccumulatorCache::evaluate(const nnue::Network& network, const Board& board) {
  return network.evaluate(accumulatorOf(network, board), board);
}

}  // namespace tarvolen
