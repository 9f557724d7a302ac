// What the evaluation needs to know about the material alone, computed once per
// material key and cached per Worker: the game phase, the imbalance, the
// default scale factors and the endgame rules that apply.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

class EndgameRule;

struct MaterialRecord {
  HashKey key;
  const EndgameRule* valueRule;
  const EndgameRule* scaleRules[2];
  int16_t imbalance;
  uint8_t scaleFactors[2];
  int gamePhase;
};

constexpr int MATERIAL_CACHE_SIZE = 8192;

struct MaterialCache {
  MaterialCache() : entries(MATERIAL_CACHE_SIZE) {}
  std::vector<MaterialRecord> entries;  // indexed by the low 13 bits of the key; a key of 0 is never probed as a hit
};

// The Board's MaterialRecord from its Worker's cache (the command loop's caches when it has none).
MaterialRecord* probeMaterial(const Board& board);

}  // namespace tarvolen
