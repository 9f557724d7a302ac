/*
 * Turns a score into win, draw and loss shares. Decided scores skip the model; others become
 * centipawns, and two mirrored logistic curves, shaped by the material count, give win and loss,
 * with draws as the remainder.
 */
#include "search/wdl.h"

#include <algorithm>
#include <cmath>

#include "board/bitboard.h"
#include "board/per_rule_set.h"
#include "position/board.h"
#include "position/placement.h"
#include "search/wdl_model.h"

namespace tarvolen {

namespace {

#include "search/wdl_model.inc"

// Equals the full chess set as wdlMaterial counts it: 16 + 24 + 20 + 18.
constexpr double MATERIAL_SCALE = 78.0;

// Horner's scheme from the highest power down; coefficients[k] belongs to x^k.
double polynomial(const double (&coefficients)[4], double x) {
  double value = 0;
  for (int k = 3; k >= 0; --k) value = value * x + coefficients[k];
  return value;
}

// Both branches keep exp's argument at or below zero, so a large |u| cannot overflow into infinity
// / infinity.
double sigmoid(double u) {
  if (u >= 0) return 1 / (1 + std::exp(-u));
  const double e = std::exp(u);
  return e / (1 + e);
}

int perMille(double p) { return int(std::floor(1000 * p + 0.5)); }

}  // namespace

int wdlMaterial(const Board& board) {
  return countSquares(board.pieces(PAWN)) + 3 * countSquares(board.pieces(KNIGHT, BISHOP)) +
         5 * countSquares(board.pieces(ROOK)) + 9 * countSquares(board.pieces(QUEEN));
}

WinDrawLoss winDrawLossOfCentipawns(Variant variant, int centipawns, int material) {
  const WdlModel& model = WDL_MODELS[variant >= 0 && variant < VARIANT_COUNT ? variant : CHESS];
  const double x =
      std::clamp(double(material), model.lowMaterial, model.highMaterial) / MATERIAL_SCALE;
  // The exponentials keep a and b positive, so the win share rises with the score.
  const double a = std::exp(polynomial(model.centre, x));
  const double b = std::exp(polynomial(model.scale, x));
  int win = perMille(sigmoid((centipawns - a) / b));
  int loss = perMille(sigmoid((-centipawns - a) / b));
  // Both shares rounded up can pass 1000 where draws are rare: the side the
  // score favours keeps its share, so the result stays symmetric and monotonic.
  if (centipawns >= 0)
    loss = std::min(loss, 1000 - win);
  else
    win = std::min(win, 1000 - loss);
  return {win, 1000 - win - loss, loss};
}

WinDrawLoss winDrawLoss(Variant variant, Value value, int material) {
  if (value >= TB_WIN_VALUE) return {1000, 0, 0};
  if (value <= -TB_WIN_VALUE) return {0, 0, 1000};
  // Integer division truncates toward zero, so opposite values give opposite centipawns.
  return winDrawLossOfCentipawns(variant, value * 100 / PAWN_UNIT, material);
}

WinDrawLoss decidedWinDrawLoss(Value value) {
  if (value > 0) return {1000, 0, 0};
  if (value < 0) return {0, 0, 1000};
  return {0, 1000, 0};
}

}  // namespace tarvolen
