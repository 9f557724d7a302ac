// The "eval" breakdown: the recorded terms of one evaluation as a table in
// pawn units, one row per term and one column pair per side.
#include <iomanip>
#include <ostream>
#include <sstream>

#include "eval/evaluate.h"
#include "position/placement.h"

namespace tarvolen {

// Collects the terms of one evaluation in a shared table and renders them as text. The table is
// indexed by row, then side, then phase (0 middlegame, 1 endgame), and holds pawn units.
// traceEvaluation clears it, runs the recording evaluation and then prints from it, in that order.
// The table is a plain global with no lock, so only one trace may run at a time.
double EvalTrace[TRACE_ROW_COUNT][2][2];

namespace {

// One unit of the table: the endgame worth of a chess pawn, in every rule set
// (printed with its fractions).
constexpr double PAWNS = PAWN_UNIT;

// Rows that carry one combined score: recordTerm fills only their white cells, and printTermRow
// dashes out the side columns.
constexpr bool isTotalOnly(int row) {
  return row == MATERIAL_ROW || row == IMBALANCE_ROW || row == PAWNS_ROW || row == TOTAL_ROW;
}

// The printed rows in their order, with their right-aligned labels.
struct RowLabel {
  int row;
  const char* label;
};
constexpr RowLabel PRINTED_ROWS[] = {
    {MATERIAL_ROW, "       Material | "},     {IMBALANCE_ROW, "      Imbalance | "},
    {PAWNS_ROW, "          Pawns | "},        {KNIGHTS_ROW, "        Knights | "},
    {BISHOPS_ROW, "         Bishop | "},      {ROOKS_ROW, "          Rooks | "},
    {QUEENS_ROW, "         Queens | "},       {MOBILITY_ROW, "       Mobility | "},
    {KING_SAFETY_ROW, "    King safety | "},  {THREATS_ROW, "        Threats | "},
    {PASSED_PAWNS_ROW, "   Passed pawns | "}, {SPACE_ROW, "          Space | "},
};

constexpr const char* SEPARATOR = "----------------+-------------+-------------+-------------\n";

void setNumberFormat(std::ostream& out) {
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.setf(std::ios::showpoint);
  out.unsetf(std::ios::showpos);
  out << std::setprecision(2);
}

}  // namespace

void clearEvalTrace() {
  for (auto& row : EvalTrace)
    for (auto& side : row) side[0] = side[1] = 0.0;
}

void recordTerm(int row, Score white, Score black) {
  EvalTrace[row][WHITE][0] += mgPart(white) / PAWNS;
  EvalTrace[row][WHITE][1] += egPart(white) / PAWNS;
  if (isTotalOnly(row)) return;
  EvalTrace[row][BLACK][0] += mgPart(black) / PAWNS;
  EvalTrace[row][BLACK][1] += egPart(black) / PAWNS;
}

void printTermRow(std::ostream& out, int row) {
  setNumberFormat(out);
  const double(&white)[2] = EvalTrace[row][WHITE];
  const double(&black)[2] = EvalTrace[row][BLACK];
  if (isTotalOnly(row)) {
    out << "  ---   --- |   ---   --- | ";
  } else {
    // A width lasts for one output only, hence the repeats. Five characters fit -9.99; -10.00
    // takes six and shifts the row.
    out << std::setw(5) << white[0] << " " << std::setw(5) << white[1] << " | " << std::setw(5) << black[0]
        << " " << std::setw(5) << black[1] << " | ";
  }
  // In a total-only row black is zero, so the difference is the recorded score itself.
  out << std::setw(5) << white[0] - black[0] << " " << std::setw(5) << white[1] - black[1] << " \n";
}

std::string traceEvaluation(const Board& board, EvalCaches& caches) {
  clearEvalTrace();
  const Value v = evaluateRecording(board, caches);
  const Value whiteSide = board.toMove == WHITE ? v : -v;

  std::ostringstream out;
  setNumberFormat(out);
  out << "      Eval term |    White    |    Black    |    Total    \n"
      << "                |   MG    EG  |   MG    EG  |   MG    EG  \n"
      << SEPARATOR;
  for (const RowLabel& printed : PRINTED_ROWS) {
    out << printed.label;
    printTermRow(out, printed.row);
  }
  out << SEPARATOR << "          Total | ";
  printTermRow(out, TOTAL_ROW);
  out << "\nTotal Evaluation: " << whiteSide / PAWNS << " (white side)\n";
  return out.str();
}

}  // namespace tarvolen
