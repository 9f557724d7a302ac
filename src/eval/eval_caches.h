// The caches and endgame rules that one evaluating thread owns: the material
// and pawn records, the registry of endgame rules, and, when the learned
// evaluation is in use, its network and the accumulators of the line searched. The evaluation takes a
// set as a parameter; each Worker owns one, and so do the "eval" command, the
// evaluation benchmark and every test that evaluates. A set is touched only by
// the one thread that uses it, so nothing here locks. Building a set registers
// the endgame rules, which needs the start-up tables (attack tables and keys).
#pragma once

#include "endgame/endgame.h"
#include "eval/accumulator_cache.h"
#include "eval/material.h"
#include "eval/nnue.h"
#include "eval/pawns.h"

namespace tarvolen {

struct EvalCaches {
  MaterialCache material;
  PawnCache pawns;
  EndgameRegistry endgames;
  // The network that evaluates instead of the hand-written terms, or none.
  const nnue::Network* network = nullptr;
  AccumulatorCache accumulators;
};

}  // namespace tarvolen
