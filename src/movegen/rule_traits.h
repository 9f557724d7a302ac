// What each rule set changes in the way moves are produced, as compile-time
// traits, and the one place that turns a Board's rule set into those traits.
// The generators, the pseudo-legality test and perft are templates on these
// traits, so the hot loops carry no rule-set branches; every entry point
// switches on the rule set once. Internal to the move generation and perft.
#pragma once

#include "board/bitboard.h"
#include "position/board.h"

namespace tarvolen::movegen {

// The traits of a rule set, read off its record. Only the rule sets that
// generate moves their own way have traits (a record's generatesAs).
template <Variant V>
struct TraitsOf {
  static constexpr const RuleSet& kRecord = ruleSets[V];
  static_assert(kRecord.generatesAs == V, "a rule set that generates like another has no traits");
  // Pieces come back from the pocket.
  static constexpr bool kDrops = kRecord.drops;
  // The king is an ordinary piece and any capture is compulsory.
  static constexpr bool kGiveaway = kRecord.compulsoryCaptures == CaptureDuty::ANY_CAPTURE;
  // Castling rights are ignored.
  static constexpr bool kNeverCastles = !kRecord.castling;
  // Captures explode.
  static constexpr bool kAtomic = kRecord.explosions;
  // Double pushes from the first rank.
  static constexpr bool kHorde = kRecord.pawnHorde;
  // Legal captures are compulsory.
  static constexpr bool kLosers = kRecord.compulsoryCaptures == CaptureDuty::LEGAL_CAPTURE;
  // No checks; the race to rank 8.
  static constexpr bool kRacing = kRecord.gameEnd == GameEnd::KING_RACE;
};

// Standard chess; kingofthehill and threecheck generate exactly like it.
struct ChessRules : TraitsOf<CHESS> {};
struct GiveawayRules : TraitsOf<GIVEAWAY> {};
struct SuicideRules : TraitsOf<SUICIDE> {};
struct AtomicRules : TraitsOf<ATOMIC> {};
// Bughouse and loop generate like crazyhouse.
struct CrazyhouseRules : TraitsOf<CRAZYHOUSE> {};
struct HordeRules : TraitsOf<HORDE> {};
struct LosersRules : TraitsOf<LOSERS> {};
struct RacingKingsRules : TraitsOf<RACING_KINGS> {};

// A rule set that generates like another must agree with it in every flag
// the generators read.
constexpr bool generatesLikeItsTraits(const RuleSet& r) {
  const RuleSet& g = ruleSets[r.generatesAs];
  return g.generatesAs == g.id && r.drops == g.drops &&
         r.compulsoryCaptures == g.compulsoryCaptures && r.castling == g.castling &&
         r.explosions == g.explosions && r.pawnHorde == g.pawnHorde &&
         (r.gameEnd == GameEnd::KING_RACE) == (g.gameEnd == GameEnd::KING_RACE) &&
         r.royalKing == g.royalKing;
}
constexpr bool everyRuleSetGeneratesLikeItsTraits() {
  for (const RuleSet& r : ruleSets)
    if (!generatesLikeItsTraits(r)) return false;
  return true;
}
static_assert(everyRuleSetGeneratesLikeItsTraits(), "a rule set disagrees with its move traits");

// Calls visit(Rules{}) with the traits of the board's rule set and returns its result.
template <class Visitor>
inline auto withRules(const Board& board, Visitor&& visit) {
  switch (board.rules().generatesAs) {
    case GIVEAWAY: return visit(GiveawayRules{});
    case SUICIDE: return visit(SuicideRules{});
    case ATOMIC: return visit(AtomicRules{});
    case CRAZYHOUSE: return visit(CrazyhouseRules{});
    case HORDE: return visit(HordeRules{});
    case LOSERS: return visit(LosersRules{});
    case RACING_KINGS: return visit(RacingKingsRules{});
    default: return visit(ChessRules{});
  }
}

// Rule sets whose games never end by a rule of their own (only by mate and
// draws): the legal list may skip asking.
inline bool mayEndByRule(const Board& board) { return board.rules().endsByOwnRule(); }

inline Bitboard squaresAround(Square s) { return s == NO_SQUARE ? 0 : kingAttacks(s); }

// Atomic, in check: the squares of enemy pieces whose capture may end the
// check by its explosion, because the captured piece stands on or next to
// every checker, or next to the enemy king. Captures next to our own king are
// left out, since their blast would take our king.
inline Bitboard atomicRescueTargets(const Board& board, Color us) {
  Bitboard nearEveryChecker = ~Bitboard(0);
  for (Bitboard checkers = board.checkers(); checkers;) {
    const Square checkerSq = popLowest(checkers);
    nearEveryChecker &= kingAttacks(checkerSq) | squareBit[checkerSq];
  }
  return board.pieces(~us) & ~squaresAround(board.kingSquare(us)) &
         (squaresAround(board.kingSquare(~us)) | nearEveryChecker);
}

// Atomic, in check: may the en-passant capture end the check? Judged both by
// where the taken pawn stands and by where the explosion happens, so that no
// rescue is missed; the legality test decides the rest.
inline bool atomicEnPassantRescues(const Board& board, Color us) {
  const Square target = board.undoTop->enPassant;
  if (target == NO_SQUARE) return false;
  const Square victim = us == WHITE ? target - 8 : target + 8;
  const Bitboard nearEnemyKing = squaresAround(board.kingSquare(~us));
  if (squaresAround(board.kingSquare(us)) & squareBit[target]) return false;
  if (nearEnemyKing & (squareBit[victim] | squareBit[target])) return true;
  const Bitboard checkers = board.checkers();
  return !(checkers & ~(kingAttacks(victim) | squareBit[victim])) ||
         !(checkers & ~(kingAttacks(target) | squareBit[victim]));
}

// In check: the squares the king may step to before the legality test. Steps
// along the line of a checking slider stay attacked once the king has moved
// and are left out, except onto the checker itself; in atomic the king never
// captures, and a square next to the enemy king is safe whatever line it is on.
template <class R>
inline Bitboard evasionKingTargets(const Board& board, Color us, Square kingSq,
                                   bool captureCompulsory) {
  const Bitboard checkers = board.checkers();
  Bitboard checkingLines = 0;
  for (Bitboard sliders = checkers & ~board.pieces(PAWN, KNIGHT) & ~board.pieces(KING); sliders;) {
    const Square checkerSq = popLowest(sliders);
    checkingLines |= lineThrough[checkerSq][kingSq] & ~squareBit[checkerSq];
  }
  Bitboard targets;
  if constexpr (R::kAtomic)
    targets = kingAttacks(kingSq) & ~board.occupied() &
              ~(checkingLines & ~squaresAround(board.kingSquare(~us)));
  else
    targets = kingAttacks(kingSq) & ~board.pieces(us) & ~checkingLines;
  if constexpr (R::kLosers)
    if (captureCompulsory) targets &= board.pieces(~us);
  return targets;
}

}  // namespace tarvolen::movegen
