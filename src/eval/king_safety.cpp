// King safety: the shelter and storm cached in the pawn record, the danger
// the enemy pieces build up around the king, the checks they can give, the
// pressure on the king's flank and a flank without pawns. The danger is a
// sum of attack features that is squared at the end, so that one attacker
// costs next to nothing and a massed attack a great deal.
#include <algorithm>
#include <cstdint>

#include "board/bitboard.h"
#include "eval/eval_terms.h"
#include "eval/king_weights.h"

namespace tarvolen {

namespace {

// What a danger costs: its square over 4096 (truncating), within the limit.
// The square is taken in 64 bits: that of a scaled three-check danger can
// pass the 32-bit range.
Value dangerCost(int danger) {
  const int64_t cost = int64_t(danger) * danger / KING_DANGER_DIVISOR;
  return Value(std::min<int64_t>(cost, KING_DANGER_COST_LIMIT));
}

// The danger sum of the attack on the king, the safe checks included;
// unsafe checks and atomic's crowded king go straight into score.
template <Color US>
int kingDangerOf(const Board& board, const EvalContext& context, Square kingSq, Score& score) {
  constexpr Color THEM = ~US;
  const bool atomic = board.rules().explosions;
  const bool crazyhouse = board.rules().drops;

  const Bitboard occupancy = board.occupied();
  const Bitboard theirPieces = board.pieces(THEM);
  const Bitboard adjacent = kingAttacks(kingSq);
  const Bitboard theirAttacks = context.attackedBy[THEM][NO_KIND];
  const Bitboard ourAttacks = context.attackedBy[US][NO_KIND];

  // Squares next to the king that only the king defends. In atomic the king
  // cannot take at all, so any enemy piece next to it counts as well.
  const Bitboard undefended =
      atomic ? adjacent & (theirAttacks | (theirPieces & ~board.pieces(THEM, KING)))
             : adjacent & theirAttacks & ~context.attackedTwice[US];
  const Bitboard weak = context.kingArea[US] & theirAttacks & ~ourAttacks & ~board.pieces(US);
  const bool shielding = (board.undoTop->kingBlockers[US] & board.pieces(US)) != 0;

  int danger = std::min(KING_ATTACK_CAP, context.kingAttackerCount[THEM] * context.kingAttackerWeight[THEM]) +
               ADJACENT_HIT_DANGER * context.kingAdjacentHits[THEM] +
               UNDEFENDED_SQUARE_DANGER * countSquares(undefended) +
               WEAK_SQUARE_DANGER * (countSquares(weak) + (shielding ? 1 : 0)) -
               SHELTER_DANGER_NUMERATOR * mgPart(score) / SHELTER_DANGER_DIVISOR + KING_DANGER_BASE;

  // A piece in hand can drop anywhere, so it weighs like an attacker already
  // there; without drops, an enemy without a queen seldom mates.
  if (crazyhouse) {
    for (int kind = PAWN; kind <= QUEEN; ++kind)
      danger += HandDangerWeight[kind] * board.pocket[makePiece(THEM, kind)];
  } else if (!board.pieces(THEM, QUEEN)) {
    danger += NO_QUEEN_DANGER;
  }

  // Check squares the enemy can reach without losing the checking piece; in
  // atomic the king cannot take a checker next to it.
  Bitboard safe = ~theirPieces & (~ourAttacks | (undefended & context.attackedTwice[THEM]) |
                                  (atomic ? adjacent : Bitboard(0)));

  const Bitboard rookLines = rookAttacks(kingSq, occupancy);
  const Bitboard bishopLines = bishopAttacks(kingSq, occupancy);
  const Bitboard knightSteps = knightAttacks(kingSq);

  // Where a checker can come from: the squares the enemy's pieces of that
  // kind attack and, in crazyhouse, every empty square while one is in hand.
  Bitboard checkFrom[8];
  for (int kind = KNIGHT; kind <= QUEEN; ++kind) {
    checkFrom[kind] = context.attackedBy[THEM][kind];
    if (crazyhouse && board.pocket[makePiece(THEM, kind)] > 0) checkFrom[kind] |= ~occupancy;
  }

  if ((rookLines | bishopLines) & safe & checkFrom[QUEEN]) danger += CheckWeight[QUEEN];

  // The lesser checkers may also use squares that only our queen holds
  // against a double attack. A check on a square we do hold still costs a
  // little, unless our pawns hold it or a blocked enemy pawn stands there.
  Bitboard safeForLesser = safe | (context.attackedTwice[THEM] & ~context.attackedTwice[US] & ~theirPieces &
                                   context.attackedBy[US][QUEEN]);
  Bitboard unsafeChecks =
      ~(context.attackedBy[US][PAWN] | (board.pieces(THEM, PAWN) & shiftUp<US>(board.pieces(PAWN))));

  // Three-check: once a check has been given, any check is a step towards
  // losing, whatever it costs the checker.
  if (board.rules().checksCount && board.undoTop->checksDelivered[THEM] > 0)
    safeForLesser = unsafeChecks = ~theirPieces;

  const PieceType lesserKinds[3] = {ROOK, BISHOP, KNIGHT};
  const Bitboard lesserReach[3] = {rookLines, bishopLines, knightSteps};
  for (int i = 0; i < 3; ++i) {
    const Bitboard checks = lesserReach[i] & checkFrom[lesserKinds[i]];
    if (checks & safeForLesser) danger += CheckWeight[lesserKinds[i]];
    else if (checks & unsafeChecks) score -= UNSAFE_CHECK;
  }

  // Atomic: a capture next to the king blows the king up with it.
  if (atomic) score -= ATOMIC_KING_NEIGHBOUR * countSquares(adjacent & occupancy);
  return danger;
}

template <Color US>
Score kingTermOf(const Board& board, EvalContext& context) {
  constexpr Color THEM = ~US;
  const Square kingSq = board.kingSquare(US);
  // No king (the horde, an exploded atomic king): nothing to shelter or attack.
  if (kingSq == NO_SQUARE) return makeScore(0, 0);
  const Variant variant = board.variant();

  Score score = kingSafetyOf(board, *context.pawns, US, kingSq);

  if (context.kingAttackerCount[THEM] > 0) {
    const int danger = kingDangerOf<US>(board, context, kingSq, score);
    if (danger > 0) {
      if (board.rules().checksCount) {
        // The nearer the third check, the more an attack weighs, in both halves.
        const int checks = std::min(board.undoTop->checksDelivered[THEM], 5);
        const Value cost = dangerCost(danger * ThreeCheckDangerHalves[checks] / 2);
        score -= makeScore(cost, cost);
      } else if (board.rules().drops) {
        // Drops keep an attack going into the endgame.
        const Value cost = dangerCost(danger);
        score -= makeScore(cost, cost);
      } else {
        score -= makeScore(dangerCost(danger), 0);
      }
    }
  }

  // Enemy attacks on our wing, counted twice where they are doubled and our
  // pawns do not hold the square.
  const Bitboard flank = KingFlank[fileOf(kingSq)];
  const Bitboard pressed = context.attackedBy[THEM][NO_KIND] & flank & KingCamp[US];
  const Bitboard doubled = pressed & context.attackedTwice[THEM] & ~context.attackedBy[US][PAWN];
  score -= FlankCrowding[variant] * (countSquares(pressed) + countSquares(doubled));

  // A wing without pawns leaves the king open to the heavy pieces.
  if (!(board.pieces(PAWN) & flank)) score -= PAWNLESS_FLANK;
  return score;
}

}  // namespace

Score kingTerm(const Board& board, EvalContext& context, Color us) {
  return us == WHITE ? kingTermOf<WHITE>(board, context) : kingTermOf<BLACK>(board, context);
}

}  // namespace tarvolen
