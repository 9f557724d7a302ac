// The caches and endgame rules that one searching thread owns. A Worker owns
// one set; a Board without a Worker (the command loop's, a scratch Board) uses
// the set of the thread that evaluates it. A set is touched only by the one
// thread that owns it, so nothing here locks. Building a set registers the
// endgame rules, which needs the start-up tables (attack tables and keys).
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

// The set a Board evaluates with: its Worker's set, or for a Board without a
// Worker the calling thread's own set (built on the thread's first call).
EvalCaches& evalCachesOf(const Board& board);

// The set a Worker owns (defined with the Workers).
EvalCaches* workerEvalCaches(Worker* worker);

}  // namespace tarvolen
