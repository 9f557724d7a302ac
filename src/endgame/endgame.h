// Endgame rules: evaluation rules that value a material configuration outright
// and scaling rules that scale the endgame half of the evaluation. Each Worker
// owns an EndgameRegistry that maps material keys to rules for chess, giveaway
// and atomic; the six generic rules are static objects, one per strong colour,
// chosen from piece counts by the material analysis. Rules hold no mutable
// state, so they are shared freely.
//
// Every rule is one formula of (board, strong colour, weak colour). An
// evaluation rule's formula gives the result for the strong side and the rule
// turns it to the side to move; a scaling rule's formula gives the scale
// factor itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

constexpr int FULL_SCALE = 64;
constexpr int ONE_PAWN_SCALE = 48;
constexpr int DRAW_SCALE = 0;
constexpr int NO_SCALE = 255;

// Known-win additions stop one below the mate range.
constexpr Value KNOWN_WIN_CAP = MATE_BOUND_VALUE - 1;

enum RuleKind : int { VALUE_RULE, SCALE_RULE };

class EndgameRule {
 public:
  explicit EndgameRule(Color strong) : strongColor(strong), weakColor(~strong) {}
  virtual ~EndgameRule() = default;
  Color strongSide() const { return strongColor; }
  // A value rule returns a Value from the side to move's point of view; a
  // scaling rule returns a scale factor 0..128, or NO_SCALE when it does not apply.
  virtual int apply(const Board& board) const = 0;

  const Color strongColor;
  const Color weakColor;
};

using RuleFormula = int (*)(const Board& board, Color strong, Color weak);

class EvaluationRule final : public EndgameRule {
 public:
  EvaluationRule(Color strong, RuleFormula f) : EndgameRule(strong), formula(f) {}
  int apply(const Board& board) const override {
    const int result = formula(board, strongColor, weakColor);
    return board.toMove == strongColor ? result : -result;
  }

 private:
  const RuleFormula formula;
};

class ScalingRule final : public EndgameRule {
 public:
  ScalingRule(Color strong, RuleFormula f) : EndgameRule(strong), formula(f) {}
  int apply(const Board& board) const override { return formula(board, strongColor, weakColor); }

 private:
  const RuleFormula formula;
};

// One code the registry knows: its material ("KRPvKR"), its rule set, its
// kind of rule and its formula.
struct RegisteredCode {
  const char* code;
  Variant variant;
  RuleKind kind;
  RuleFormula formula;
};
// Every registered code, in registration order.
const std::vector<RegisteredCode>& registeredCodes();

class EndgameRegistry {
 public:
  EndgameRegistry();  // registers every code of chess, giveaway and atomic for both colours
  const EndgameRule* findValueRule(HashKey materialKey) const;
  const EndgameRule* findScaleRule(HashKey materialKey) const;

 private:
  void registerRule(const RegisteredCode& entry);
  std::map<HashKey, std::unique_ptr<EndgameRule>> valueRuleMap;
  std::map<HashKey, std::unique_ptr<EndgameRule>> scaleRuleMap;
};

// "KRPvKR" with White strong gives "kr6/8/8/8/8/8/8/KRP5 w - - 0 10".
std::string codeToFen(const std::string& code, Color strong);
// Mirrors s left to right when the strong side's pawn is on files e..h and
// top to bottom when the strong side is Black.
Square normalizeSquare(const Board& board, Color strong, Square s);

// The formulas of the registered chess scaling codes.
int knightPawnVsKing(const Board& board, Color strong, Color weak);
int knightPawnVsBishop(const Board& board, Color strong, Color weak);
int rookPawnVsRook(const Board& board, Color strong, Color weak);
int rookPawnVsBishop(const Board& board, Color strong, Color weak);
int bishopPawnVsBishop(const Board& board, Color strong, Color weak);
int bishopPawnVsKnight(const Board& board, Color strong, Color weak);
int twoBishopPawnsVsBishop(const Board& board, Color strong, Color weak);
int twoRookPawnsVsRookPawn(const Board& board, Color strong, Color weak);

// The static generic rules, one object per strong colour.
const EndgameRule& loneKingMateRule(Color strong);
const EndgameRule& atomicLoneKingRule(Color strong);
const EndgameRule& bishopWrongPawnsScale(Color strong);
const EndgameRule& queenVsRookFortressScale(Color strong);
const EndgameRule& pawnsOnlyScale(Color strong);
const EndgameRule& pawnVsPawnScale(Color strong);

// ------------------------------------------------ square queries of the rules

// The first piece of a kind of a colour, NO_SQUARE when there is none.
inline Square pieceSquare(const Board& board, Color c, PieceType kind) {
  return board.locations[makePiece(c, kind)][0];
}
inline int distanceBetween(Square a, Square b) { return kingDistance[a][b]; }
inline int fileDistance(Square a, Square b) {
  const int d = fileOf(a) - fileOf(b);
  return d < 0 ? -d : d;
}
inline int rankDistance(Square a, Square b) {
  const int d = rankOf(a) - rankOf(b);
  return d < 0 ? -d : d;
}
// a1 is a dark square.
inline bool isDarkSquare(Square s) { return ((fileOf(s) + rankOf(s)) & 1) == 0; }
inline bool sameShade(Square a, Square b) { return isDarkSquare(a) == isDarkSquare(b); }

}  // namespace tarvolen
