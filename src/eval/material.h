// What the evaluation needs to know about the material alone, computed once per
// material key and cached in the evaluation caches: the game phase, the imbalance, the
// default scale factors and the endgame rules that apply.
//
// A record is filled completely before its key is stored, and a slot's key is
// only ever the key of a position that lands on that slot, so a record found
// under the Board's key always describes that material. In the crazyhouse
// family the material key leaves the pockets out, while the phase and the
// imbalance count the pieces in hand; the record therefore also keeps a
// signature of the pockets and hits only when that matches too. Only
// probeMaterial writes records.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

class EndgameRule;
struct EvalCaches;

struct MaterialRecord {
  HashKey key;
  const EndgameRule* valueRule;
  const EndgameRule* scaleRules[2];
  int16_t imbalance;
  uint8_t scaleFactors[2];
  int gamePhase;
  uint64_t handSignature;  // pocket counts the record was built with; 0 outside the crazyhouse family
};

constexpr int MATERIAL_CACHE_SIZE = 8192;

struct MaterialCache {
  // Every slot starts with a key whose low bits name another slot, so that no
  // position (not even the empty chess board, whose key is 0) hits an unfilled record.
  MaterialCache();
  MaterialRecord& slotOf(HashKey key) { return entries[key & (MATERIAL_CACHE_SIZE - 1)]; }
  std::vector<MaterialRecord> entries;  // indexed by the low 13 bits of the key
};

// The Board's MaterialRecord from the given caches, filled (with the endgame
// rules of the caches' registry) if the cache did not hold it.
MaterialRecord* probeMaterial(const Board& board, EvalCaches& caches);

// The imbalance of the Board's material (pieces in hand included), computed
// afresh with the tables of its rule set: (White's bonus - Black's) / 16.
int computeImbalance(const Board& board);

}  // namespace tarvolen
