#include "eval/evaluate.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <ostream>

#include "board/bitboard.h"
#include "endgame/endgame.h"
#include "eval/eval_caches.h"
#include "eval/eval_terms.h"
#include "eval/eval_weights.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "position/placement.h"

namespace tarvolen {

namespace {

// The search counts a network's centipawns at four fifths: its scores run
// wider than those of the hand-written evaluation, on which the search's
// margins were tuned (in chess, 80% against 100% at a fixed 8,000 and 25,000
// nodes a move: +26 and +32 Elo, 1,400 games).
constexpr int64_t NETWORK_PERCENT = 80;

constexpr Square relativeSquare(Color c, Square s) { return c == WHITE ? s : s ^ 56; }

constexpr int castlingRightsOf(Color c) { return castlingRightOf(c, 0) | castlingRightOf(c, 1); }

// One evaluation of one Board. With TRACE the instance records every term
// into EvalTrace; without it, the recording code is not compiled in.
template <bool TRACE>
class Evaluation {
 public:
  Evaluation(const Board& position, EvalCaches& evalCaches)
      : board(position), caches(evalCaches), variant(position.variant()) {}
  Value value();

 private:
  template <Color US>
  void initEvalContext();
  template <Color US, PieceType KIND>
  Score evaluatePieces();
  Score threatsOf(Color us);

  // Every term enters the score here: White's Score minus Black's, recorded
  // into its row when tracing. Packed Scores add with wrap-around, formed
  // unsigned so that a board crowded far past any game (a dozen queens) stays
  // defined.
  void add(int row, Score white, Score black) {
    score = Score(uint32_t(score) + uint32_t(white) - uint32_t(black));
    if constexpr (TRACE) {
      if (row != UNTRACED_ROW) recordTerm(row, white, black);
    }
  }

  const Board& board;
  EvalCaches& caches;
  const Variant variant;
  EvalContext context;
  Score score = makeScore(0, 0);
};

template <bool TRACE>
template <Color US>
void Evaluation<TRACE>::initEvalContext() {
  constexpr Color THEM = ~US;
  const PawnRecord& pawns = *context.pawns;
  const bool giveaway = !board.rules().royalKing;
  const Square kingSq = board.kingSquare(US);
  const bool hasKing = kingSq != NO_SQUARE;

  // Pawns that cannot advance soon, and the king, gain nothing by being
  // reachable; squares the enemy pawns hold are not worth reaching.
  const Bitboard lowPawns = board.pieces(US, PAWN) &
                            (relativeRankBits(US, 1) | relativeRankBits(US, 2) |
                             (US == WHITE ? shiftSet<-8>(board.occupied()) : shiftSet<8>(board.occupied())));

  Bitboard kingReach = 0;
  if (giveaway) {
    for (Bitboard kings = board.pieces(US, KING); kings;) kingReach |= kingAttacks(popLowest(kings));
    context.mobilityArea[US] = ~Bitboard(0);
  } else {
    if (hasKing) kingReach = kingAttacks(kingSq);
    context.mobilityArea[US] =
        ~(lowPawns | (hasKing ? squareBit[kingSq] : Bitboard(0)) | pawns.pawnAttacks[THEM]);
  }

  for (int kind = 0; kind < 8; ++kind) context.attackedBy[US][kind] = 0;
  context.attackedBy[US][KING] = kingReach;
  context.attackedBy[US][PAWN] = pawns.pawnAttacks[US];
  context.attackedTwice[US] = kingReach & pawns.pawnAttacks[US];
  context.attackedBy[US][NO_KIND] = kingReach | pawns.pawnAttacks[US];
  context.mobility[US] = makeScore(0, 0);

  // The king area is watched only while the enemy keeps a queen's worth of
  // pieces; in crazyhouse any piece may drop in, so always.
  const bool watched =
      !giveaway && hasKing &&
      (board.undoTop->heavyMaterial[THEM] >= QUEEN_WORTH_MG || board.rules().drops);
  if (watched) {
    context.kingArea[US] = kingReach | shiftUp<US>(kingReach);
    context.kingAttackerCount[THEM] = countSquares(kingReach & pawns.pawnAttacks[THEM]);
  } else {
    context.kingArea[US] = 0;
    context.kingAttackerCount[THEM] = 0;
  }
  context.kingAttackerWeight[THEM] = 0;
  context.kingAdjacentHits[THEM] = 0;
}

template <bool TRACE>
template <Color US, PieceType KIND>
Score Evaluation<TRACE>::evaluatePieces() {
  constexpr Color THEM = ~US;
  constexpr Piece PIECE = makePiece(US, KIND);
  const PawnRecord& pawns = *context.pawns;
  const Bitboard occupancy = board.occupied();
  const Square kingSq = board.kingSquare(US);
  const Bitboard ownBlockers = board.undoTop->kingBlockers[US] & board.pieces(US);
  Score result = makeScore(0, 0);

  for (int i = 0; i < board.pieceTally[PIECE]; ++i) {
    const Square s = board.locations[PIECE][i];

    // Bishops see through their own queens and rooks through their own rooks
    // and queens, so batteries count the squares behind the front piece.
    Bitboard reach;
    if constexpr (KIND == KNIGHT) reach = knightAttacks(s);
    else if constexpr (KIND == BISHOP) reach = bishopAttacks(s, occupancy ^ board.pieces(US, QUEEN));
    else if constexpr (KIND == ROOK)
      reach = rookAttacks(s, occupancy ^ board.pieces(US, ROOK) ^ board.pieces(US, QUEEN));
    else reach = queenAttacks(s, occupancy);

    // A pinned piece moves only along the pin.
    if (ownBlockers & squareBit[s]) reach &= lineThrough[kingSq][s];

    context.attackedTwice[US] |= context.attackedBy[US][NO_KIND] & reach;
    context.attackedBy[US][NO_KIND] |= reach;
    context.attackedBy[US][KIND] |= reach;

    if (reach & context.kingArea[THEM]) {
      ++context.kingAttackerCount[US];
      context.kingAttackerWeight[US] += AttackerWeight[KIND];
      context.kingAdjacentHits[US] += countSquares(reach & context.attackedBy[THEM][KING]);
    }

    const int mobilitySquares = countSquares(reach & context.mobilityArea[US]);
    context.mobility[US] += MobilityTable[variant][KIND][mobilitySquares];

    // In giveaway a piece is worth only what it can reach.
    if (!board.rules().royalKing) continue;

    if (kingSq != NO_SQUARE) result += ProtectorBonus[KIND][kingDistance[s][kingSq]];

    if constexpr (KIND == KNIGHT || KIND == BISHOP) {
      constexpr int MINOR = KIND == BISHOP ? 1 : 0;
      // Outposts: squares of ranks 4 to 6 that no enemy pawn can ever attack.
      Bitboard outposts = (relativeRankBits(US, 3) | relativeRankBits(US, 4) | relativeRankBits(US, 5)) &
                          ~pawns.pawnAttackSpans[THEM];
      if (outposts & squareBit[s]) {
        result += 2 * OutpostBonus[MINOR][(context.attackedBy[US][PAWN] & squareBit[s]) != 0];
      } else {
        outposts &= reach & ~board.pieces(US);
        if (outposts) result += OutpostBonus[MINOR][(outposts & context.attackedBy[US][PAWN]) != 0];
      }

      if (relativeRank(US, s) <= 3 && (board.pieces(PAWN) & squareBit[s + UP<US>]))
        result += MINOR_BEHIND_PAWN;

      if constexpr (KIND == BISHOP) {
        result -= BISHOP_PAWN_PENALTY * pawns.pawnsOnShade[US][shadeOf(s)];

        // Chess960: a bishop in the corner behind a pawn on its long
        // diagonal hardly ever gets out.
        if (board.shuffleCastling &&
            (s == relativeSquare(US, SQ_A1) || s == relativeSquare(US, SQ_H1))) {
          const int towardCentre = UP<US> + (fileOf(s) == 0 ? 1 : -1);
          constexpr Piece OWN_PAWN = makePiece(US, PAWN);
          if (board.pieceAt[s + towardCentre] == OWN_PAWN) {
            const int weight = board.pieceAt[s + towardCentre + UP<US>] != EMPTY   ? 4
                               : board.pieceAt[s + 2 * towardCentre] == OWN_PAWN ? 2
                                                                                 : 1;
            result -= CORNERED_BISHOP * weight;
          }
        }
      }
    }

    if constexpr (KIND == ROOK) {
      if (relativeRank(US, s) >= 4)
        result += ROOK_ON_PAWN * countSquares(board.pieces(THEM, PAWN) & emptyBoardAttacks[ROOK][s]);

      const int file = fileOf(s);
      if (pawns.semiOpenFiles[US] & (1 << file)) {
        result += RookFileBonus[(pawns.semiOpenFiles[THEM] & (1 << file)) != 0];
      } else if (mobilitySquares <= 3 && kingSq != NO_SQUARE) {
        // A rook hemmed in on the king's side of the board, with no open
        // file there to escape by; worse once castling can no longer free it.
        const int kingFile = fileOf(kingSq);
        const bool leftOfKing = file < kingFile;
        const int sideFiles = leftOfKing ? (1 << kingFile) - 1 : 0xFF & ~((2 << kingFile) - 1);
        if ((kingFile < 4) == leftOfKing && !(pawns.semiOpenFiles[US] & sideFiles)) {
          const bool canCastle = (board.undoTop->castleRights & castlingRightsOf(US)) != 0;
          result -= (TRAPPED_ROOK - makeScore(22 * mobilitySquares, 0)) * (canCastle ? 1 : 2);
        }
      }
    }

    if constexpr (KIND == QUEEN) {
      // A queen that an enemy rook or bishop would hit through one piece.
      Bitboard snipers = (emptyBoardAttacks[ROOK][s] & board.pieces(THEM, ROOK)) |
                         (emptyBoardAttacks[BISHOP][s] & board.pieces(THEM, BISHOP));
      while (snipers) {
        const Bitboard between = squaresBetween[popLowest(snipers)][s] & occupancy;
        if (between && !hasMoreThanOne(between)) {
          result -= PINNED_QUEEN;
          break;
        }
      }
    }
  }
  return result;
}

// The threat term with the rule sets' replacements and additions.
template <bool TRACE>
Score Evaluation<TRACE>::threatsOf(Color us) {
  Score threats = makeScore(0, 0);
  const RuleSet& rules = board.rules();
  if (rules.compulsoryCaptures != CaptureDuty::NONE)
    threats = captureThreatTerm(board, context, us);
  else if (!rules.explosions)
    threats = threatTerm(board, context, us);
  if (rules.checksCount) threats += checksGivenTerm(board, context, us);
  if (rules.pawnHorde) threats += hordeBreakthrough(board, context, us);
  return threats;
}

template <bool TRACE>
Value Evaluation<TRACE>::value() {
  // A game its rule set has already decided.
  if (board.ruleSetGameOver()) return board.ruleSetOutcomeValue(0, DRAW_VALUE);

  // Material that an endgame rule values outright.
  MaterialRecord* material = probeMaterial(board, caches);
  if (material->valueRule) return material->valueRule->apply(board);

  // The learned evaluation, in the engine's units and short of a known win.
  if (!TRACE && caches.network) {
    const int64_t cp = caches.accumulators.evaluate(*caches.network, board);
    const int64_t value = cp * NETWORK_PERCENT * PAWN_UNIT / (100 * 100);
    return Value(std::clamp<int64_t>(value, -KNOWN_WIN_VALUE + 1, KNOWN_WIN_VALUE - 1));
  }

  // Material with placement, imbalance and pawn structure.
  PawnRecord* pawns = probePawns(board, caches);
  context.material = material;
  context.pawns = pawns;
  const Score placement = board.undoTop->placementScore;
  const Score imbalance = makeScore(material->imbalance, material->imbalance);

  // Chess only: so far ahead that nothing else can matter.
  if (LazyExit[variant]) {
    const Score early =
        Score(uint32_t(placement) + uint32_t(imbalance) + uint32_t(pawns->pawnScore));
    const Value lazy = (mgPart(early) + egPart(early)) / 2;
    if (std::abs(lazy) > LAZY_MARGIN) return board.toMove == WHITE ? lazy : -lazy;
  }
  add(MATERIAL_ROW, placement, 0);
  add(IMBALANCE_ROW, imbalance, 0);
  add(PAWNS_ROW, pawns->pawnScore, 0);

  // The attack maps and king zones that the piece terms fill and read.
  initEvalContext<WHITE>();
  initEvalContext<BLACK>();

  // Pieces, in an order that lets later kinds see the earlier attacks.
  const Score whiteKnights = evaluatePieces<WHITE, KNIGHT>();
  const Score blackKnights = evaluatePieces<BLACK, KNIGHT>();
  add(KNIGHTS_ROW, whiteKnights, blackKnights);
  const Score whiteBishops = evaluatePieces<WHITE, BISHOP>();
  const Score blackBishops = evaluatePieces<BLACK, BISHOP>();
  add(BISHOPS_ROW, whiteBishops, blackBishops);
  const Score whiteRooks = evaluatePieces<WHITE, ROOK>();
  const Score blackRooks = evaluatePieces<BLACK, ROOK>();
  add(ROOKS_ROW, whiteRooks, blackRooks);
  const Score whiteQueens = evaluatePieces<WHITE, QUEEN>();
  const Score blackQueens = evaluatePieces<BLACK, QUEEN>();
  add(QUEENS_ROW, whiteQueens, blackQueens);
  add(MOBILITY_ROW, context.mobility[WHITE], context.mobility[BLACK]);

  // King safety, where kings can be attacked at all.
  if (board.rules().kingSafety) {
    const Score blackKing = kingTerm(board, context, BLACK);
    const Score whiteKing = kingTerm(board, context, WHITE);
    add(KING_SAFETY_ROW, whiteKing, blackKing);
  }

  // Threats, with the rule sets' replacements and additions.
  const Score whiteThreats = threatsOf(WHITE);
  const Score blackThreats = threatsOf(BLACK);
  add(THREATS_ROW, whiteThreats, blackThreats);

  if (board.rules().gameEnd == GameEnd::KING_RACE) {
    // The race replaces the centre and passed pawns.
    const Score whiteRace = kingRaceTerm(board, context, WHITE);
    const Score blackRace = kingRaceTerm(board, context, BLACK);
    add(PASSED_PAWNS_ROW, whiteRace, blackRace);
  } else {
    // The centre a king heads for in kingofthehill, then passed pawns.
    if (board.rules().gameEnd == GameEnd::KING_ON_HILL) {
      const Score whiteCentre = centreReachTerm(board, context, WHITE);
      const Score blackCentre = centreReachTerm(board, context, BLACK);
      add(PASSED_PAWNS_ROW, whiteCentre, blackCentre);
    }
    const Score blackPassed = passedTerm(board, context, BLACK);
    const Score whitePassed = passedTerm(board, context, WHITE);
    add(PASSED_PAWNS_ROW, whitePassed, blackPassed);
  }

  // Space while pieces are plentiful (always against the horde),
  // then the initiative.
  const bool manyPieces =
      board.undoTop->heavyMaterial[WHITE] + board.undoTop->heavyMaterial[BLACK] >= SPACE_MATERIAL_THRESHOLD;
  if (board.rules().pawnHorde || manyPieces) {
    const Score whiteSpace = spaceTerm(board, context, WHITE);
    const Score blackSpace = spaceTerm(board, context, BLACK);
    add(manyPieces ? SPACE_ROW : UNTRACED_ROW, whiteSpace, blackSpace);
  }
  if (!board.rules().pawnHorde && board.rules().royalKing)
    add(UNTRACED_ROW, makeScore(0, initiativeTerm(board, *pawns, egPart(score))), makeScore(0, 0));
  if constexpr (TRACE) recordTerm(TOTAL_ROW, score, makeScore(0, 0));

  // Scale the endgame half, blend by phase, turn to the side
  // to move and add the tempo.
  const Value mg = mgPart(score);
  const Value eg = egPart(score);
  const int scale = scaleFactorOf(board, *material, eg);
  const int phase = material->gamePhase;
  Value v = (mg * phase + (eg * scale * (MIDGAME_PHASE - phase)) / FULL_SCALE) / MIDGAME_PHASE;
  if (board.toMove == BLACK) v = -v;
  return v + TempoBonus[variant];
}

void writeSpeedLine(std::ostream& out, const char* name, size_t positions, double perSecond) {
  out << std::left << std::setw(14) << name << std::right << std::setw(5) << positions << " positions "
      << std::setw(11) << uint64_t(perSecond) << " evaluations per second\n";
}

}  // namespace

Value evaluate(const Board& board, EvalCaches& caches) {
  return Evaluation<false>(board, caches).value();
}

Value evaluateRecording(const Board& board, EvalCaches& caches) {
  return Evaluation<true>(board, caches).value();
}

namespace {

// Bishops of opposite shades: with nothing else but pawns, two or more pawns
// or at most one; with other pieces beside them.
constexpr int OPPOSITE_BISHOPS_PAWNS_SCALE = 31;
constexpr int OPPOSITE_BISHOPS_ONE_PAWN_SCALE = 9;
constexpr int OPPOSITE_BISHOPS_WITH_PIECES_SCALE = 46;
// The weak king in front of at most two strong pawns: a base and a step per pawn.
constexpr int KING_IN_FRONT_SCALE = 37;
constexpr int KING_IN_FRONT_SCALE_PER_PAWN = 7;
constexpr int KING_IN_FRONT_MAX_PAWNS = 2;
// Horde: the side with the king against a horde with a queen's worth of pieces.
constexpr int HORDE_WITH_PIECES_SCALE = 10;

}  // namespace

int scaleFactorOf(const Board& board, const MaterialRecord& record, Value eg) {
  const Color strong = eg > 0 ? WHITE : BLACK;
  const Color weak = ~strong;

  int scale = NO_SCALE;
  if (record.scaleRules[strong]) scale = record.scaleRules[strong]->apply(board);
  if (scale == NO_SCALE) scale = record.scaleFactors[strong];
  if (board.rules().explosions) return scale;

  if (scale == ONE_PAWN_SCALE || scale == FULL_SCALE) {
    // Bishops of opposite shades draw often, the more so with little else.
    if (board.pieceTally[WHITE_BISHOP] == 1 && board.pieceTally[BLACK_BISHOP] == 1 &&
        shadeOf(board.locations[WHITE_BISHOP][0]) != shadeOf(board.locations[BLACK_BISHOP][0])) {
      const bool bishopsOnly = board.undoTop->heavyMaterial[WHITE] == BISHOP_WORTH_MG &&
                               board.undoTop->heavyMaterial[BLACK] == BISHOP_WORTH_MG;
      if (bishopsOnly)
        return hasMoreThanOne(board.pieces(PAWN)) ? OPPOSITE_BISHOPS_PAWNS_SCALE
                                                  : OPPOSITE_BISHOPS_ONE_PAWN_SCALE;
      return OPPOSITE_BISHOPS_WITH_PIECES_SCALE;
    }
    if (board.rules().gameEnd == GameEnd::KING_RACE) return scale;

    // The weak king stands in front of the strong side's few pawns. Giveaway
    // may leave the weak side several kings: any of them will do, so that the
    // answer never depends on the order of the king list.
    const int strongPawns = board.pieceTally[makePiece(strong, PAWN)];
    bool kingInFront = false;
    for (Bitboard weakKings = board.pieces(weak, KING); weakKings && !kingInFront;)
      kingInFront = (board.pieces(strong, PAWN) & passedMask[weak][popLowest(weakKings)]) != 0;
    if (std::abs(eg) <= BISHOP_WORTH_EG && strongPawns <= KING_IN_FRONT_MAX_PAWNS && kingInFront)
      return KING_IN_FRONT_SCALE + KING_IN_FRONT_SCALE_PER_PAWN * strongPawns;
  }

  // A horde with a queen's worth of pieces still to trade rarely loses
  // the endgame the king side seems to win.
  if (board.rules().pawnHorde) {
    const bool whiteKingless = board.kingSquare(WHITE) == NO_SQUARE;
    const bool blackKingless = board.kingSquare(BLACK) == NO_SQUARE;
    if (whiteKingless != blackKingless) {
      const Color horde = whiteKingless ? WHITE : BLACK;
      if (board.undoTop->heavyMaterial[horde] >= QUEEN_WORTH_MG && board.kingSquare(strong) != NO_SQUARE)
        scale = HORDE_WITH_PIECES_SCALE;
    }
  }
  return scale;
}

void runEvalSpeedBenchmark(const std::vector<std::pair<int, std::vector<std::string>>>& positions,
                           std::ostream& out, int millisecondsPerRuleSet) {
  using Clock = std::chrono::steady_clock;
  uint64_t totalEvaluations = 0;
  size_t totalPositions = 0;
  double totalSeconds = 0;
  // Keeps the values alive, so that no evaluation can be left out.
  volatile Value sink = 0;
  const auto caches = std::make_unique<EvalCaches>();

  out << "Evaluation speed\n";
  for (const auto& [ruleSet, fens] : positions) {
    std::vector<UndoRecord> records(fens.size());
    std::vector<Board> boards(fens.size());
    size_t count = 0;
    for (const std::string& fen : fens) {
      if (!fenError(fen, false, ruleSet).empty()) continue;
      boards[count].setFromFen(fen, false, ruleSet, &records[count]);
      ++count;
    }
    if (count == 0) continue;

    // One pass first, so that the timed passes find the caches filled the way
    // the search mostly finds them.
    for (size_t i = 0; i < count; ++i) sink = sink + evaluate(boards[i], *caches);

    uint64_t evaluations = 0;
    const Clock::time_point start = Clock::now();
    const Clock::duration budget = std::chrono::milliseconds(millisecondsPerRuleSet);
    Clock::duration elapsed{};
    do {
      for (int round = 0; round < 64; ++round)
        for (size_t i = 0; i < count; ++i) sink = sink + evaluate(boards[i], *caches);
      evaluations += 64 * count;
      elapsed = Clock::now() - start;
    } while (elapsed < budget);

    const double seconds = std::chrono::duration<double>(elapsed).count();
    totalEvaluations += evaluations;
    totalPositions += count;
    totalSeconds += seconds;
    writeSpeedLine(out, variantNames[ruleSet], count, evaluations / seconds);
  }
  if (totalSeconds > 0) writeSpeedLine(out, "all", totalPositions, totalEvaluations / totalSeconds);
}

}  // namespace tarvolen
