// The per-call attack maps of one evaluation (EvalContext) and the terms that
// read them once every piece has been seen: king safety, threats, passed
// pawns, space, the initiative correction and the terms that only some rule
// sets have. Each term returns a Score for the colour it is asked about
// (positive is good for that colour); the driver in evaluate.cpp adds White's
// and subtracts Black's.
//
// An EvalContext lives on the stack of one evaluate call. The driver fills it
// in two passes: initEvalContext seeds the king and pawn attacks of both
// colours, then the piece terms add the attacks of every piece, knights first
// and queens last. The terms below only read it, except that the king term
// may refresh the king shelter cached in the pawn record.
#pragma once

#include "board/types.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "position/board.h"

namespace tarvolen {

struct EvalContext {
  const MaterialRecord* material;
  PawnRecord* pawns;
  Bitboard mobilityArea[2];
  // [colour][piece kind]; kind 0 is the union over all kinds.
  Bitboard attackedBy[2][8];
  // Squares attacked by two pieces, or by a pawn and a piece (double pawn
  // attacks and x-rays of bishops through pawns do not count).
  Bitboard attackedTwice[2];
  // The squares around a colour's king that the danger term watches; empty
  // while the enemy has too little material to mount an attack.
  Bitboard kingArea[2];
  // Pieces of a colour that attack the enemy king area, their summed
  // AttackerWeight, and their hits on squares next to the enemy king.
  int kingAttackerCount[2];
  int kingAttackerWeight[2];
  int kingAdjacentHits[2];
  // Summed MobilityTable entries of each colour's pieces.
  Score mobility[2];
};

// ---------------------------------------------------------------- shared terms
// King shelter, storm and danger of Us; skipped in giveaway and the race.
Score kingTerm(const Board& board, EvalContext& context, Color us);
// Attacks by Us on Them's pieces and pawn pushes that would attack them.
Score threatTerm(const Board& board, const EvalContext& context, Color us);
// Bonus for Us's passed pawns.
Score passedTerm(const Board& board, const EvalContext& context, Color us);
// Safe squares behind and around Us's central pawns; the endgame half is zero
// except in king of the hill.
Score spaceTerm(const Board& board, const EvalContext& context, Color us);
// The correction the initiative makes to the endgame half eg (which it never
// turns past zero); the driver adds it to the endgame half.
Value initiativeTerm(const Board& board, const PawnRecord& pawns, Value eg);

// ---------------------------------------------------------------- rule-set terms
// Giveaway and losers: capture threats, which replace threatTerm.
Score captureThreatTerm(const Board& board, const EvalContext& context, Color us);
// Three-check: bonus for the checks Us has already given; part of the threats.
Score checksGivenTerm(const Board& board, const EvalContext& context, Color us);
// Horde: Us breaking through a kingless horde; part of Us's threats.
Score hordeBreakthrough(const Board& board, const EvalContext& context, Color us);
// King of the hill: how close Us's king is to reaching the centre.
Score centreReachTerm(const Board& board, const EvalContext& context, Color us);
// Racing kings: how few moves Us's king needs to reach rank 8.
Score kingRaceTerm(const Board& board, const EvalContext& context, Color us);

}  // namespace tarvolen
