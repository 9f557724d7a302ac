// Endgame rules: evaluation rules that value a material configuration outright
// and scaling rules that scale the endgame half of the evaluation. Each Worker
// owns an EndgameRegistry that maps material keys to rules for chess, giveaway
// and atomic; the six generic rules are static objects, one per strong colour,
// chosen from piece counts by the material analysis. Rules hold no mutable
// state, so they are shared freely.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

constexpr int FULL_SCALE = 64;
constexpr int ONE_PAWN_SCALE = 48;
constexpr int DRAW_SCALE = 0;
constexpr int NO_SCALE = 255;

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

class EndgameRegistry {
 public:
  EndgameRegistry();  // registers every code of chess, giveaway and atomic for both colours
  const EndgameRule* findValueRule(HashKey materialKey) const;
  const EndgameRule* findScaleRule(HashKey materialKey) const;

 private:
  void registerRule(const std::string& code, Variant variant, RuleKind kind);
  std::map<HashKey, std::unique_ptr<EndgameRule>> valueRuleMap;
  std::map<HashKey, std::unique_ptr<EndgameRule>> scaleRuleMap;
};

// "KRPvKR" with White strong gives "kr6/8/8/8/8/8/8/KRP5 w - - 0 10".
std::string codeToFen(const std::string& code, Color strong);
// Mirrors s left to right when the strong side's pawn is on files e..h and
// top to bottom when the strong side is Black.
Square normalizeSquare(const Board& board, Color strong, Square s);

// The static generic rules, one object per strong colour.
const EndgameRule& loneKingMateRule(Color strong);
const EndgameRule& atomicLoneKingRule(Color strong);
const EndgameRule& bishopWrongPawnsScale(Color strong);
const EndgameRule& queenVsRookFortressScale(Color strong);
const EndgameRule& pawnsOnlyScale(Color strong);
const EndgameRule& pawnVsPawnScale(Color strong);

}  // namespace tarvolen
