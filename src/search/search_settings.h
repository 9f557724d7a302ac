// The settings a search runs with: what the front end's options say about the
// number of lines, the playing strength, the draw score, the clock handling and
// the tablebase probes. The front end fills one when it starts a search; the
// pool keeps a copy for the search's whole run, and nothing changes it while
// the search runs. The defaults are those of a freshly started engine.
#pragma once

#include "tablebase/root_probe.h"

namespace tarvolen {

// "Skill Level" at full strength; lower levels play weaker moves.
constexpr int FULL_SKILL = 20;

struct SearchSettings {
  int multiPv = 1;               // lines searched and reported ("MultiPV")
  int skillLevel = FULL_SKILL;   // "Skill Level"
  int contempt = 0;              // centipawns a draw is worth less to us ("Contempt")
  int moveOverhead = 30;         // ms lost per move to the interface ("Move Overhead")
  int minimumThinkingTime = 20;  // ms ("Minimum Thinking Time")
  int slowMover = 89;            // percent of the time share of this move ("Slow Mover")
  int nodesPerMs = 0;            // above 0: times are counted in nodes ("nodestime")
  bool ponder = false;           // the opponent's time is ours too ("Ponder")
  TablebaseOptions tablebases;   // "SyzygyProbeLimit", "SyzygyProbeDepth", "Syzygy50MoveRule"
  bool limitStrength = false;    // play at the rating below ("UCI_LimitStrength")
  int limitedElo = 1700;         // "UCI_Elo", the bottom of its range
  bool useNetwork = true;        // the learned evaluation where a network plays the rule set ("Use NNUE")
  bool proofSearch = false;      // the proof search at the root where it plays the rule set ("Proof Search")
};

}  // namespace tarvolen
