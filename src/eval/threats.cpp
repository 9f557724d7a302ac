// Threats against pieces, passed pawns, space and the initiative correction.
// All four read the finished attack maps of the EvalContext; each colour's
// term is a template on that colour, reached through one dispatching wrapper.
#include <algorithm>
#include <cstdlib>

#include "board/bitboard.h"
#include "eval/eval_terms.h"
#include "eval/threat_weights.h"

namespace tarvolen {

namespace {

// Squares the pawns of US standing on the given squares attack.
template <Color US>
constexpr Bitboard pawnAttacksOf(Bitboard pawns) {
  return US == WHITE ? shiftSet<7>(pawns) | shiftSet<9>(pawns) : shiftSet<-7>(pawns) | shiftSet<-9>(pawns);
}

constexpr Bitboard CENTRE_FILES = FILE_A << 2 | FILE_A << 3 | FILE_A << 4 | FILE_A << 5;
constexpr Bitboard QUEEN_WING = FILE_A | FILE_A << 1 | FILE_A << 2 | FILE_A << 3;
constexpr Bitboard KING_WING = ~QUEEN_WING;

template <Color US>
Score threatsAgainst(const Board& board, const EvalContext& context) {
  constexpr Color THEM = ~US;
  const Bitboard (&ours)[8] = context.attackedBy[US];
  const Bitboard (&theirs)[8] = context.attackedBy[THEM];
  const Bitboard nonPawns = board.pieces(THEM) & ~board.pieces(THEM, PAWN);
  Score score = makeScore(0, 0);

  // Pieces our pawns attack: worth most when the attacking pawn cannot simply
  // be taken first.
  const Bitboard pawnTargets = nonPawns & ours[PAWN];
  if (pawnTargets) {
    const Bitboard safePawns = board.pieces(US, PAWN) & (ours[NO_KIND] | ~theirs[NO_KIND]);
    const Bitboard safeTargets = pawnAttacksOf<US>(safePawns) & pawnTargets;
    if (pawnTargets != safeTargets) score += PAWN_THREAT_HANGING;
    score += PAWN_THREAT_SAFE * countSquares(safeTargets);
  }

  // A piece is strongly protected by a pawn, or by two defenders where we
  // have fewer than two attackers.
  const Bitboard strongly = theirs[PAWN] | (context.attackedTwice[THEM] & ~context.attackedTwice[US]);
  const Bitboard defended = nonPawns & strongly;
  const Bitboard weak = board.pieces(THEM) & ~strongly & ours[NO_KIND];

  if (defended | weak) {
    for (Bitboard targets = (defended | weak) & (ours[KNIGHT] | ours[BISHOP]); targets;) {
      const Square s = popLowest(targets);
      const PieceType kind = kindOf(board.pieceAt[s]);
      score += MinorThreat[kind];
      if (kind != PAWN) score += THREAT_BY_RANK * relativeRank(THEM, s);
    }
    for (Bitboard targets = (board.pieces(THEM, QUEEN) | weak) & ours[ROOK]; targets;) {
      const Square s = popLowest(targets);
      const PieceType kind = kindOf(board.pieceAt[s]);
      score += RookThreat[kind];
      if (kind != PAWN) score += THREAT_BY_RANK * relativeRank(THEM, s);
    }
    score += HANGING_PIECE * countSquares(weak & ~theirs[NO_KIND]);

    const Bitboard kingTargets = weak & ours[KING];
    if (kingTargets) score += KingThreat[hasMoreThanOne(kingTargets)];
  }

  // Pawn pushes to safe squares from which the pawn would attack a piece it
  // does not attack yet.
  const Bitboard empty = ~board.occupied();
  Bitboard pushes = board.pieces(US, PAWN) & ~relativeRankBits(US, 6);
  pushes = shiftUp<US>(pushes | (shiftUp<US>(pushes & relativeRankBits(US, 1)) & empty));
  pushes &= empty & ~theirs[PAWN] & (ours[NO_KIND] | ~theirs[NO_KIND]);
  const Bitboard pushTargets = pawnAttacksOf<US>(pushes) & board.pieces(THEM) & ~ours[PAWN];
  score += PAWN_PUSH_THREAT * countSquares(pushTargets);

  return score;
}

// The endgame distance term of the kings to the square in front of a passed
// pawn, already multiplied by the rank factor. A missing king adds nothing.
template <Color US>
Value passedKingDistances(const Board& board, Square block, int rankFactor) {
  constexpr Color THEM = ~US;
  const Square ownKing = board.kingSquare(US);
  const Square enemyKing = board.kingSquare(THEM);
  Value bonus = 0;
  const RuleSet& rules = board.rules();
  if (!rules.royalKing) {
    // A king is an ordinary piece: neither escorts nor stops the pawn.
  } else if (rules.explosions) {
    if (enemyKing != NO_SQUARE) bonus += PASSED_ENEMY_KING_WEIGHT * kingDistance[enemyKing][block];
  } else if (rules.kings == KingCount::ONE_SIDE_ONLY) {
    // Only one side has a king, so only that king is measured.
    if (ownKing == NO_SQUARE) {
      if (enemyKing != NO_SQUARE)
        bonus += PASSED_ENEMY_KING_WEIGHT * kingDistance[enemyKing][block] - HORDE_PASSED_ENEMY_KING_OFFSET;
    } else {
      bonus += HORDE_PASSED_OWN_KING_OFFSET - PASSED_OWN_KING_WEIGHT * kingDistance[ownKing][block];
    }
  } else {
    if (enemyKing != NO_SQUARE) bonus += PASSED_ENEMY_KING_WEIGHT * kingDistance[enemyKing][block];
    if (ownKing != NO_SQUARE) {
      bonus -= PASSED_OWN_KING_WEIGHT * kingDistance[ownKing][block];
      if (relativeRank(US, block) != 7)
        bonus -= PASSED_OWN_KING_NEXT_WEIGHT * kingDistance[ownKing][block + UP<US>];
    }
  }
  return bonus * rankFactor;
}

template <Color US>
Score passedPawnsOf(const Board& board, const EvalContext& context) {
  constexpr Color THEM = ~US;
  const Variant variant = board.variant();
  const Bitboard enemyReach = context.attackedBy[THEM][NO_KIND] | board.pieces(THEM);
  const bool kinglessHorde = board.rules().pawnHorde && board.kingSquare(US) == NO_SQUARE;
  Score score = makeScore(0, 0);

  for (Bitboard passed = context.pawns->passedPawns[US]; passed;) {
    const Square s = popLowest(passed);
    const Bitboard path = fileAhead[US][s];
    score -= PASSED_HINDERED * countSquares(path & enemyReach);

    // A horde pawn still on its first rank may advance two squares at once,
    // so it counts as if it stood on the second.
    const int r = std::max(relativeRank(US, s), 1);
    const int rankFactor = (r - 1) * (r - 2);
    Value mgBonus = PassedRankBonus[variant][0][r - 1];
    Value egBonus = PassedRankBonus[variant][1][r - 1];

    const Square block = s + UP<US>;
    if (rankFactor) {
      egBonus += passedKingDistances<US>(board, block, rankFactor);

      if (board.pieceAt[block] == EMPTY) {
        // A rook or queen behind the pawn on its file defends (or attacks)
        // every square of the path through it.
        const Bitboard behind =
            fileAhead[THEM][s] & board.pieces(ROOK, QUEEN) & rookAttacks(s, board.occupied());
        const Bitboard defendedPath =
            (behind & board.pieces(US)) ? path : path & context.attackedBy[US][NO_KIND];
        const Bitboard unsafePath = (behind & board.pieces(THEM)) ? path : path & enemyReach;
        const Bitboard blockBit = squareBit[block];

        int k = !unsafePath ? PASSED_PATH_FREE : !(unsafePath & blockBit) ? PASSED_BLOCK_SAFE : 0;
        if (defendedPath == path) k += PASSED_PATH_DEFENDED;
        else if (defendedPath & blockBit) k += PASSED_BLOCK_DEFENDED;
        mgBonus += k * rankFactor;
        egBonus += k * rankFactor;
      } else if (board.pieces(US) & squareBit[block]) {
        mgBonus += rankFactor + 2 * (r - 1);
        egBonus += rankFactor + 2 * (r - 1);
      }
    }

    // Pawns that would stop being passed one square further on are worth half.
    const Bitboard stoppersAhead = kinglessHorde ? fileAhead[US][block] : passedMask[US][block];
    if (board.pieces(THEM, PAWN) & stoppersAhead) {
      mgBonus /= 2;
      egBonus /= 2;
    }

    score += makeScore(mgBonus, egBonus) + PassedFileBonus[fileOf(s)];
  }
  return score;
}

template <Color US>
Score spaceOf(const Board& board, const EvalContext& context) {
  constexpr Color THEM = ~US;
  const Variant variant = board.variant();
  const bool horde = board.rules().pawnHorde;
  const Bitboard ownPawns = board.pieces(US, PAWN);

  // Squares our pieces can use: not held by enemy pawns, and not attacked by
  // the enemy unless we defend them. In the horde the whole board counts.
  const Bitboard area =
      horde ? ~Bitboard(0)
            : CENTRE_FILES & (relativeRankBits(US, 1) | relativeRankBits(US, 2) | relativeRankBits(US, 3));
  const Bitboard safe = area & ~(horde ? Bitboard(0) : ownPawns) & ~context.attackedBy[THEM][PAWN] &
                        (context.attackedBy[US][NO_KIND] | ~context.attackedBy[THEM][NO_KIND]);

  // Squares behind our pawns on their files (up to three, or all of them in
  // the horde), which count twice.
  Bitboard behind = ownPawns;
  if (horde) {
    for (Bitboard pawns = ownPawns; pawns;) behind |= fileAhead[THEM][popLowest(pawns)];
  } else {
    const Bitboard one = US == WHITE ? behind >> 8 : behind << 8;
    behind |= one;
    behind |= US == WHITE ? behind >> 16 : behind << 16;
  }

  int bonus = countSquares(safe) + countSquares(behind & safe);
  if (!horde) bonus = std::min(SPACE_CAP, bonus);

  int weight = countSquares(board.pieces(US)) - 2 * context.pawns->openFileCount;
  if (board.rules().checksCount)
    weight -= board.undoTop->checksDelivered[WHITE] + board.undoTop->checksDelivered[BLACK];

  const int divisor =
      horde && board.kingSquare(US) == NO_SQUARE ? HORDE_KINGLESS_SPACE_DIVISOR : SpaceDivisor[variant];
  Score score = makeScore(bonus * weight * weight / divisor, 0);

  if (board.rules().gameEnd == GameEnd::KING_ON_HILL) {
    const Bitboard centre =
        US == WHITE ? squareBit[SQ_D4] | squareBit[SQ_E4] : squareBit[SQ_D5] | squareBit[SQ_E5];
    score += SPACE_CENTRE_KOTH * countSquares(behind & safe & centre);
  }
  return score;
}

}  // namespace

Score threatTerm(const Board& board, const EvalContext& context, Color us) {
  return us == WHITE ? threatsAgainst<WHITE>(board, context) : threatsAgainst<BLACK>(board, context);
}

Score passedTerm(const Board& board, const EvalContext& context, Color us) {
  return us == WHITE ? passedPawnsOf<WHITE>(board, context) : passedPawnsOf<BLACK>(board, context);
}

Score spaceTerm(const Board& board, const EvalContext& context, Color us) {
  return us == WHITE ? spaceOf<WHITE>(board, context) : spaceOf<BLACK>(board, context);
}

// The side ahead in the endgame gains from an unbalanced pawn structure,
// many pawns, pawns on both wings and kings on different wings; a quiet
// structure takes back part of its lead, but never more than all of it.
Value initiativeTerm(const Board& board, const PawnRecord& pawns, Value eg) {
  const Square whiteKing = board.kingSquare(WHITE);
  const Square blackKing = board.kingSquare(BLACK);
  int kingSpread = 0;
  if (whiteKing != NO_SQUARE && blackKing != NO_SQUARE)
    kingSpread =
        std::abs(fileOf(whiteKing) - fileOf(blackKing)) - std::abs(rankOf(whiteKing) - rankOf(blackKing));

  const Bitboard allPawns = board.pieces(PAWN);
  const bool bothWings = (allPawns & QUEEN_WING) && (allPawns & KING_WING);
  const int initiative = INITIATIVE_WEIGHT * (pawns.fileAsymmetry + kingSpread - INITIATIVE_OFFSET) +
                         INITIATIVE_PAWN * countSquares(allPawns) + INITIATIVE_BOTH_WINGS * bothWings;

  const int sign = (eg > 0) - (eg < 0);
  return sign * std::max(initiative, -std::abs(eg));
}

}  // namespace tarvolen
