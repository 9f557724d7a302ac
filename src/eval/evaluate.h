// The static evaluation: the value of a position for the side to move, and the
// term-by-term breakdown printed by the "eval" command.
//
// The evaluation and the breakdown are two instances of one driver: the
// search's instance records nothing, the breakdown's instance writes every
// term into EvalTrace as it goes. EvalTrace is process-wide and written only
// by the command loop's thread; the search never touches it.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

struct EvalCaches;
struct MaterialRecord;

// The value in internal units from the side to move's point of view, with the
// material and pawn records of the given caches. The caller need not test for
// check first.
Value evaluate(const Board& board, EvalCaches& caches);
// The whole breakdown table ending in "Total Evaluation: ... (white side)\n".
std::string traceEvaluation(const Board& board, EvalCaches& caches);

// Scale factor 0..128 of the endgame half eg: the strong side's scaling rule
// or default factor, corrected for opposite-shaded bishops, a king in front
// of few pawns and the horde.
int scaleFactorOf(const Board& board, const MaterialRecord& record, Value eg);

// ---------------------------------------------------------------- breakdown
// Row indices of EvalTrace; 1 to 6 follow the piece kinds, 0 and 7 are never
// recorded or printed.
enum EvalTraceRow : int {
  UNTRACED_ROW = 0,
  PAWNS_ROW = 1,
  KNIGHTS_ROW,
  BISHOPS_ROW,
  ROOKS_ROW,
  QUEENS_ROW,
  KING_SAFETY_ROW,
  MATERIAL_ROW = 8,
  IMBALANCE_ROW,
  MOBILITY_ROW,
  THREATS_ROW,
  PASSED_PAWNS_ROW,
  SPACE_ROW,
  TOTAL_ROW,
  TRACE_ROW_COUNT,
};

// [row][colour][0 middlegame, 1 endgame] in pawn units (one unit is 248).
extern double EvalTrace[TRACE_ROW_COUNT][2][2];

void clearEvalTrace();
// Adds both Scores to the row; the rows printed as a total only (material,
// imbalance, pawns, total) keep White's Score and ignore Black's.
void recordTerm(int row, Score white, Score black);
// The columns of one row after its label, ending with the line break.
void printTermRow(std::ostream& out, int row);
// The evaluation with every term recorded into EvalTrace (which the caller
// clears first); the value is the same as evaluate's.
Value evaluateRecording(const Board& board, EvalCaches& caches);

// ---------------------------------------------------------------- speed
// Evaluates the given positions of each rule set (selected rule-set index and
// FENs) repeatedly for about the given time per rule set and prints the
// evaluations per second of each rule set and of all together.
void runEvalSpeedBenchmark(const std::vector<std::pair<int, std::vector<std::string>>>& positions,
                           std::ostream& out, int millisecondsPerRuleSet = 250);

}  // namespace tarvolen
