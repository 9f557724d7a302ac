// The caches and endgame rules that one searching thread owns. A Worker owns
// one set; a Board without a Worker (the command loop's, a scratch Board) uses
// the set of the thread that evaluates it.
#pragma once

#include "endgame/endgame.h"
#include "eval/material.h"
#include "eval/pawns.h"

namespace tarvolen {

struct EvalCaches {
  MaterialCache material;
  PawnCache pawns;
  EndgameRegistry endgames;
};

// The caches of the Board's Worker, or the calling thread's own set.
EvalCaches& evalCachesOf(const Board& board);

}  // namespace tarvolen
