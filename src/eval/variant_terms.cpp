// The terms that only some rule sets have: capture threats and offers in
// giveaway and losers, the checks already given in three-check, breaking
// through the horde, the king's reach of the centre in king of the hill and
// the king race. Each reads the attack maps the driver has finished.
#include <algorithm>

#include "board/bitboard.h"
#include "eval/eval_terms.h"
#include "eval/variant_weights.h"

namespace tarvolen {

namespace {

// Rank r (0..7) counted from colour c's side.
Bitboard relativeRankSet(Color c, int r) { return rankSet[c == WHITE ? r : 7 - r]; }

Bitboard pushedOneRank(Color c, Bitboard b) { return c == WHITE ? shiftSet<8>(b) : shiftSet<-8>(b); }

// Both halves of a Score divided by divisor, each truncating towards zero.
Score dividedScore(Score s, int divisor) { return makeScore(mgPart(s) / divisor, egPart(s) / divisor); }

constexpr Square CENTRE_SQUARES[4] = {SQ_D4, SQ_E4, SQ_D5, SQ_E5};

}  // namespace

// Captures are compulsory, so a capture we must make is a liability, the more
// so when the piece that has to take stands alone and can be taken back.
// Empty squares we can move to under the enemy's attack are offers that make
// the enemy capture, which is what both rule sets want.
Score captureThreatTerm(const Board& board, const EvalContext& context, Color us) {
  const Color them = ~us;
  const Bitboard ourAttacks = context.attackedBy[us][NO_KIND];
  const Bitboard theirAttacks = context.attackedBy[them][NO_KIND];
  const Bitboard capturable = board.pieces(them) & ourAttacks;
  const Bitboard threatened = board.pieces(us) & theirAttacks;
  Score score = makeScore(0, 0);

  if (capturable) {
    const int row = ((capturable & theirAttacks) ? 1 : 0) + (threatened ? 2 : 0);
    for (int kind = PAWN; kind <= KING; ++kind) {
      const Bitboard targets = board.pieces(them) & context.attackedBy[us][kind];
      if (targets & ~context.attackedTwice[us]) score -= GiveawayThreat[row][kind];
      else if (targets) score -= GiveawayThreat[row][0];
    }
    if (!threatened) return score;
    score -= GIVEAWAY_OWN_COUNT * countSquares(board.pieces(us));
  }

  const Bitboard empty = ~board.occupied();
  const Bitboard singlePushes = pushedOneRank(us, board.pieces(us, PAWN)) & empty;
  const Bitboard doublePushes = pushedOneRank(us, singlePushes & relativeRankSet(us, 2)) & empty;
  const Bitboard pushes = singlePushes | doublePushes;
  const Bitboard pieceTargets = empty & (context.attackedBy[us][KNIGHT] | context.attackedBy[us][BISHOP] |
                                         context.attackedBy[us][ROOK] | context.attackedBy[us][QUEEN] |
                                         context.attackedBy[us][KING]);
  const Bitboard offers = (pushes | pieceTargets) & theirAttacks;
  const Bitboard looseOffers =
      ((pushes & ~ourAttacks) | (pieceTargets & ~context.attackedTwice[us])) & theirAttacks;
  score += GIVEAWAY_OFFER * countSquares(offers) + GIVEAWAY_LOOSE_OFFER * countSquares(looseOffers);
  return score;
}

// Every check given brings the third nearer; after the third the game is over
// and the term is never reached.
Score checksGivenTerm(const Board& board, const EvalContext&, Color us) {
  int given = board.undoTop->checksDelivered[us];
  if (given > CHECKS_TO_WIN) given = CHECKS_TO_WIN;
  return ChecksGivenBonus[given];
}

// A horde is beaten by breaking through its wall of pawns, which a rook or a
// queen does best where the wall is thinnest; one already behind the wall (on
// the horde's first rank) has broken through.
Score hordeBreakthrough(const Board& board, const EvalContext& context, Color us) {
  const Color them = ~us;
  if (board.kingSquare(them) != NO_SQUARE) return makeScore(0, 0);
  const Bitboard heavyPieces = board.pieces(us, ROOK) | board.pieces(us, QUEEN);
  if (!heavyPieces) return makeScore(0, 0);

  const Bitboard hordePawns = board.pieces(them, PAWN);
  int thinnest = 0;
  if (!((context.attackedBy[us][ROOK] | context.attackedBy[us][QUEEN]) & relativeRankSet(them, 0))) {
    // The pawns a piece meets breaking through between files f - 1 and f,
    // then between f and f + 1; the board's edge is a file with no pawns.
    int pawnsOnFile[10] = {};
    for (int file = 0; file < 8; ++file) pawnsOnFile[file + 1] = countSquares(hordePawns & fileSet[file]);
    thinnest = 8;
    for (int file = 1; file <= 8; ++file) {
      const int left = std::min(pawnsOnFile[file - 1], pawnsOnFile[file]);
      const int right = std::min(pawnsOnFile[file], pawnsOnFile[file + 1]);
      thinnest = std::min(thinnest, left + right);
    }
  }

  const Score breakthrough = dividedScore(HORDE_BREAKTHROUGH * countSquares(hordePawns), thinnest + 1);
  return dividedScore(breakthrough, board.pieces(us, QUEEN) ? 2 : 4);
}

// The effort to stand on each central square: the king's distance to it, one
// more if our own piece must first leave it, one more per enemy piece that
// guards it.
Score centreReachTerm(const Board& board, const EvalContext&, Color us) {
  const Square kingSq = board.kingSquare(us);
  if (kingSq == NO_SQUARE) return makeScore(0, 0);
  const Bitboard occupancy = board.occupied();
  Score score = makeScore(0, 0);
  for (const Square centre : CENTRE_SQUARES) {
    int effort = kingDistance[kingSq][centre] + ((board.pieces(us) & squareBit[centre]) ? 1 : 0) +
                 countSquares(board.attackersTo(centre, occupancy) & board.pieces(~us)) - 1;
    if (effort > 5) effort = 5;
    score += CentreReachBonus[effort];
  }
  return score;
}

// The king moves one rank a move at best; every rank on the way where no
// square reachable by then is both free of our pieces and unguarded costs one
// more move. Both kings run towards rank 8.
Score kingRaceTerm(const Board& board, const EvalContext& context, Color us) {
  const Square kingSq = board.kingSquare(us);
  if (kingSq == NO_SQUARE) return makeScore(0, 0);
  const int kingRank = rankOf(kingSq);
  const Bitboard blocked = board.pieces(us) | context.attackedBy[~us][NO_KIND];
  int moves = 7 - kingRank;
  for (int rank = kingRank + 1; rank <= 7; ++rank) {
    const Bitboard reachable = rankSet[rank] & distanceRing[kingSq][rank - kingRank - 1];
    if (!(reachable & ~blocked)) ++moves;
  }
  return RaceProgressBonus[std::min(moves, 7)];
}

}  // namespace tarvolen
