// Tablebase probes: the win/draw/loss value and the distance to the next
// zeroing move (capture or pawn move) of a position covered by a registered
// table. A table does not answer reliably where a capture is the best move,
// so the probes first resolve captures by a small search (in the giveaway
// family, where captures are compulsory, an alpha-beta over captures and
// capture threats) and read the table only for the rest. The rule-set
// outcomes (no legal move, a finished game, bare kings) are decided without
// reading any table.
//
// Every probe reads the tables it is given; a position of another rule set
// than the one they were loaded for finds no table there. Probes make and
// unmake moves on the Board they are given and leave it as it was. They run
// in every worker thread at once and allocate nothing.
#pragma once

#include <string>

#include "position/board.h"
#include "tablebase/decode.h"

namespace tarvolen {

class Tablebases;

enum WdlOutcome : int {
  WDL_LOSS = -2,
  WDL_BLESSED_LOSS = -1,  // lost, but saved by the fifty-move rule
  WDL_DRAW = 0,
  WDL_CURSED_WIN = 1,  // won, but spoiled by the fifty-move rule
  WDL_WIN = 2,
};

enum ProbeStatus : int {
  PROBED_OPPONENT_SIDE = -1,  // the distance table stores only the other side to move
  PROBE_FAILED = 0,           // no table, table unusable, or a sub-probe failed
  PROBE_SUCCESS = 1,
  PROBE_ZEROING_BEST = 2,  // the value comes from a capture or pawn move
  PROBE_THREAT = 3,        // giveaway family: from a move that forces the opponent's captures
};

// "Loss", "Blessed loss", "Draw", "Cursed win", "Win"; "None" for anything else.
const char* outcomeName(int outcome);
// "Probed opponent side", "Failed", "Success", "Best move zeroes DTZ", "Threat"; "None" otherwise.
const char* probeStatusName(int status);

// The table lookup with the rule-set pre-checks. For WDL_TABLE the outcome
// -2..2; for DTZ_TABLE the unsigned distance in plies of a position whose
// outcome is `outcome` (status PROBED_OPPONENT_SIDE when the file stores only
// the other side to move).
int probeTable(const Tablebases& tables, Board& board, ProbeStatus& status, TableKind kind,
               int outcome = WDL_DRAW);

// The outcome for the side to move, all rule sets (the giveaway family goes
// through probeGiveaway).
WdlOutcome probeWdl(const Tablebases& tables, Board& board, ProbeStatus& status);

// Giveaway family: alpha-beta over the compulsory captures inside alpha..beta.
int probeGiveaway(const Tablebases& tables, Board& board, ProbeStatus& status, int alpha, int beta);

// Distance to zeroing in plies, positive when the side to move wins, with 100
// added for outcomes spoiled or saved by the fifty-move rule; 0 for a draw.
int probeDtz(const Tablebases& tables, Board& board, ProbeStatus& status);

// The distance of an outcome whose best move zeroes: 1, 101, 0, -101, -1.
int dtzBeforeZeroing(int outcome);

// The two lines "d" prints ("\nTablebases WDL: ...\nTablebases DTZ: ..."),
// or an empty text when the position has castling rights or more pieces than
// the largest registered table.
std::string tablebaseDisplayLines(const Tablebases& tables, const Board& board);

}  // namespace tarvolen
