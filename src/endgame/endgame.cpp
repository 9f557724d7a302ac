// The endgame registry and the evaluation rules of chess, giveaway and atomic.
// The scaling rules live in endgame_scaling.cpp.
#include "endgame/endgame.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "endgame/kpk.h"
#include "movegen/movegen.h"
#include "position/placement.h"

namespace tarvolen {

namespace {

// Tables drawn as boards (rank 8 on top) are turned into a1-first order.
constexpr std::array<int, 64> fromDrawing(const std::array<int, 64>& drawn) {
  std::array<int, 64> table{};
  for (Square s = 0; s < 64; ++s) table[s] = drawn[mirrorSquare(s)];
  return table;
}

// clang-format off
// Pushes a lone king towards the edge, any edge.
constexpr std::array<int, 64> EdgeDrive = fromDrawing({
  100,  90,  80,  70,  70,  80,  90, 100,
   90,  70,  60,  50,  50,  60,  70,  90,
   80,  60,  40,  30,  30,  40,  60,  80,
   70,  50,  30,  20,  20,  30,  50,  70,
   70,  50,  30,  20,  20,  30,  50,  70,
   80,  60,  40,  30,  30,  40,  60,  80,
   90,  70,  60,  50,  50,  60,  70,  90,
  100,  90,  80,  70,  70,  80,  90, 100,
});

// Pushes a king towards a1 or h8, the corners a dark-squared bishop covers.
constexpr std::array<int, 64> CornerDrive = fromDrawing({
  130, 140, 150, 160, 170, 180, 190, 200,
  140, 130, 140, 150, 160, 170, 180, 190,
  150, 140, 125, 140, 140, 155, 170, 180,
  160, 150, 140, 110, 120, 140, 160, 170,
  170, 160, 140, 120, 110, 140, 150, 160,
  180, 170, 155, 140, 140, 125, 140, 150,
  190, 180, 170, 160, 150, 140, 130, 140,
  200, 190, 180, 170, 160, 150, 140, 130,
});
// clang-format on

// Indexed by a king distance: NearBonus rewards closeness, FarBonus distance.
constexpr int NearBonus[8] = {0, 0, 100, 80, 60, 40, 20, 10};
constexpr int FarBonus[8] = {0, 5, 20, 40, 60, 80, 90, 100};

constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;

inline Value knownWin(int r) { return std::min(r + KNOWN_WIN_VALUE, KNOWN_WIN_CAP); }

inline bool weakToMove(const Board& board, Color weak) { return board.toMove == weak; }
inline int pieceCount(const Board& board, Color c, PieceType kind) {
  return board.pieceTally[makePiece(c, kind)];
}

// ------------------------------------------------------------ chess

int kingAndPawnVsKing(const Board& board, Color strong, Color weak) {
  const Square strongKing = normalizeSquare(board, strong, board.kingSquare(strong));
  const Square weakKing = normalizeSquare(board, strong, board.kingSquare(weak));
  const Square pawn = normalizeSquare(board, strong, pieceSquare(board, strong, PAWN));
  const Color us = board.toMove == strong ? WHITE : BLACK;
  // The table knows pawns on ranks 2..7 only.
  if (rankOf(pawn) < 1 || rankOf(pawn) > 6) return DRAW_VALUE;
  if (!probeKpk(strongKing, pawn, weakKing, us)) return DRAW_VALUE;
  return KNOWN_WIN_VALUE + PAWN_UNIT + rankOf(pawn);
}

int twoKnightsVsKing(const Board&, Color, Color) { return DRAW_VALUE; }

// The mate needs the corner of the bishop's shade; with a light-squared bishop
// the board is mirrored so that CornerDrive points there.
int bishopKnightVsKing(const Board& board, Color strong, Color weak) {
  Square strongKing = board.kingSquare(strong);
  Square weakKing = board.kingSquare(weak);
  if (!isDarkSquare(pieceSquare(board, strong, BISHOP))) {
    strongKing = mirrorSquare(strongKing);
    weakKing = mirrorSquare(weakKing);
  }
  return KNOWN_WIN_VALUE + NearBonus[distanceBetween(strongKing, weakKing)] + CornerDrive[weakKing];
}

// Seen from the strong side, so that the weak pawn runs towards rank 1.
int rookVsPawn(const Board& board, Color strong, Color weak) {
  auto seen = [strong](Square s) { return strong == WHITE ? s : mirrorSquare(s); };
  const Square strongKing = seen(board.kingSquare(strong));
  const Square weakKing = seen(board.kingSquare(weak));
  const Square rook = seen(pieceSquare(board, strong, ROOK));
  const Square pawn = seen(pieceSquare(board, weak, PAWN));
  const Square queening = makeSquare(fileOf(pawn), 0);
  const Square front = rankOf(pawn) > 0 ? pawn - 8 : pawn;  // a pawn never stands on rank 1 here
  const int strongTempo = board.toMove == strong ? 1 : 0;
  const int weakTempo = 1 - strongTempo;

  const bool kingBlocksPawn = fileOf(strongKing) == fileOf(pawn) && rankOf(strongKing) < rankOf(pawn);
  const bool pawnUnsupported =
      distanceBetween(weakKing, pawn) >= 3 + weakTempo && distanceBetween(weakKing, rook) >= 3;
  if (kingBlocksPawn || pawnUnsupported) return 1371 - distanceBetween(strongKing, pawn);

  const bool strongKingTooFar = rankOf(weakKing) <= 2 && distanceBetween(weakKing, pawn) == 1 &&
                                rankOf(strongKing) >= 3 &&
                                distanceBetween(strongKing, pawn) > 2 + strongTempo;
  if (strongKingTooFar) return 80 - 8 * distanceBetween(strongKing, pawn);

  return 200 - 8 * (distanceBetween(strongKing, front) - distanceBetween(weakKing, front) -
                    distanceBetween(pawn, queening));
}

int rookVsBishop(const Board& board, Color, Color weak) { return EdgeDrive[board.kingSquare(weak)]; }

int rookVsKnight(const Board& board, Color, Color weak) {
  const Square weakKing = board.kingSquare(weak);
  return EdgeDrive[weakKing] + FarBonus[distanceBetween(weakKing, pieceSquare(board, weak, KNIGHT))];
}

// A pawn on its seventh next to its king draws on a rook or bishop file (the
// stalemate and corner defences); elsewhere the queen wins.
int queenVsPawn(const Board& board, Color strong, Color weak) {
  const Square weakKing = board.kingSquare(weak);
  const Square pawn = pieceSquare(board, weak, PAWN);
  int r = NearBonus[distanceBetween(board.kingSquare(strong), weakKing)];
  const int file = fileOf(pawn);
  const bool drawingFile = file == 0 || file == 2 || file == 5 || file == 7;
  const bool fortress = relativeRank(weak, pawn) == 6 && distanceBetween(weakKing, pawn) == 1 && drawingFile;
  if (!fortress) r += 2400;
  return r;
}

int queenVsRook(const Board& board, Color strong, Color weak) {
  const Square weakKing = board.kingSquare(weak);
  return 1277 + EdgeDrive[weakKing] + NearBonus[distanceBetween(board.kingSquare(strong), weakKing)];
}

int loneKingMate(const Board& board, Color strong, Color weak) {
  if (weakToMove(board, weak) && !hasAnyLegalMove(board)) return DRAW_VALUE;
  const Square weakKing = board.kingSquare(weak);
  const int r = PAWN_UNIT * pieceCount(board, strong, PAWN) + board.undoTop->heavyMaterial[strong] +
                EdgeDrive[weakKing] + NearBonus[distanceBetween(board.kingSquare(strong), weakKing)];
  const Square* bishops = board.locations[makePiece(strong, BISHOP)];
  const bool bishopPair = pieceCount(board, strong, BISHOP) >= 2 && !sameShade(bishops[0], bishops[1]);
  const bool mates = pieceCount(board, strong, QUEEN) || pieceCount(board, strong, ROOK) ||
                     (pieceCount(board, strong, BISHOP) && pieceCount(board, strong, KNIGHT)) || bishopPair;
  return mates ? knownWin(r) : r;
}

// ------------------------------------------------------------ giveaway

// The rook side wants to lose its rook: it loses when it must take the king,
// or when the king can meet it next move.
int rookVsKingGiveaway(const Board& board, Color strong, Color weak) {
  const Square rook = pieceSquare(board, strong, ROOK);
  const Square king = pieceSquare(board, weak, KING);
  const int dx = fileDistance(rook, king), dy = rankDistance(rook, king);
  const int nearest = std::min(dx, dy), farthest = std::max(dx, dy);
  const int base = EdgeDrive[king] + NearBonus[distanceBetween(rook, king)];
  const bool strongMoves = board.toMove == strong;
  const bool mustTake = nearest == 0 && (strongMoves || farthest > 1);
  const bool kingReaches = nearest == 1 && !strongMoves && farthest > 1;
  return mustTake || kingReaches ? base - KNOWN_WIN_VALUE : base + KNOWN_WIN_VALUE;
}

// The result for the king's side, which is the strong side of "KvN".
int kingVsKnightGiveaway(const Board& board, Color strong, Color weak) {
  const Square king = pieceSquare(board, strong, KING);
  const Square knight = pieceSquare(board, weak, KNIGHT);
  const bool strongMoves = board.toMove == strong;
  if (strongMoves && (knightAttacks(knight) & squareBit[king])) return -KNOWN_WIN_VALUE;
  if (!strongMoves && (kingAttacks(king) & squareBit[knight])) return -KNOWN_WIN_VALUE;
  return EdgeDrive[knight] - EdgeDrive[king] + KNOWN_WIN_VALUE;
}

// Knights on one shade can meet, so the side to move wins; on different
// shades they never can, and the side to move loses.
int knightVsKnightGiveaway(const Board& board, Color strong, Color weak) {
  const Square ours = pieceSquare(board, strong, KNIGHT);
  const Square theirs = pieceSquare(board, weak, KNIGHT);
  int forMover = NearBonus[distanceBetween(ours, theirs)] + KNOWN_WIN_VALUE;
  if (!sameShade(ours, theirs)) forMover = -forMover;
  return board.toMove == strong ? forMover : -forMover;
}

// ------------------------------------------------------------ atomic

int kingAndPawnVsKingAtomic(const Board& board, Color strong, Color weak) {
  const Square strongKing = board.kingSquare(strong), weakKing = board.kingSquare(weak);
  if (strongKing == NO_SQUARE || weakKing == NO_SQUARE) return DRAW_VALUE;
  const int d = distanceBetween(strongKing, weakKing);
  const bool apart = board.toMove == strong ? d > 1 : d > 2;
  if (!apart) return DRAW_VALUE;
  return FarBonus[relativeRank(strong, pieceSquare(board, strong, PAWN))] + FarBonus[d] + 437;
}

int queenVsKingAtomic(const Board& board, Color strong, Color weak) {
  if (weakToMove(board, weak) && !hasAnyLegalMove(board)) return DRAW_VALUE;
  const Square strongKing = board.kingSquare(strong), weakKing = board.kingSquare(weak);
  if (strongKing == NO_SQUARE || weakKing == NO_SQUARE) return DRAW_VALUE;
  const int d = distanceBetween(strongKing, weakKing);
  // The weak king may stay next to ours, where it cannot be blown up; one
  // step more for the weak side's move.
  const int closest = board.toMove == strong ? 2 : 3;
  if (d < closest) return DRAW_VALUE;
  const int r = EdgeDrive[weakKing] + board.undoTop->heavyMaterial[strong] + FarBonus[d];
  return d == closest ? r : r + KNOWN_WIN_VALUE;
}

int atomicLoneKing(const Board& board, Color strong, Color weak) {
  if (weakToMove(board, weak) && !hasAnyLegalMove(board)) return DRAW_VALUE;
  const Square strongKing = board.kingSquare(strong), weakKing = board.kingSquare(weak);
  if (strongKing == NO_SQUARE || weakKing == NO_SQUARE) return DRAW_VALUE;
  // The corner table is read from the strong side's view, so that the rule
  // values a position and its colour-flipped mirror alike.
  const Square cornerSquare = strong == WHITE ? weakKing : mirrorSquare(weakKing);
  const int r = PAWN_UNIT * pieceCount(board, strong, PAWN) + board.undoTop->heavyMaterial[strong] +
                CornerDrive[cornerSquare] + FarBonus[distanceBetween(strongKing, weakKing)];
  const int knights = pieceCount(board, strong, KNIGHT);
  const Bitboard bishops = board.pieces(strong, BISHOP);
  const bool bishopsOnBothShades = (bishops & DARK_SQUARES) && (bishops & ~DARK_SQUARES);
  const bool heavy = pieceCount(board, strong, QUEEN) + pieceCount(board, strong, ROOK) > 0 &&
                     board.pieceTally[makePiece(strong, NO_KIND)] > 2;
  const bool minors =
      knights + pieceCount(board, strong, BISHOP) > 2 && (knights >= 2 || bishopsOnBothShades);
  return heavy || minors ? knownWin(r) : r;
}

// ------------------------------------------------------------ registry

// In registration order; a later rule replaces an earlier one under the same
// key (the two colours of "NvN" share one key).
constexpr RegisteredCode REGISTERED_CODES[] = {
    {"KPvK", CHESS, VALUE_RULE, kingAndPawnVsKing},
    {"KNNvK", CHESS, VALUE_RULE, twoKnightsVsKing},
    {"KBNvK", CHESS, VALUE_RULE, bishopKnightVsKing},
    {"KRvKP", CHESS, VALUE_RULE, rookVsPawn},
    {"KRvKB", CHESS, VALUE_RULE, rookVsBishop},
    {"KRvKN", CHESS, VALUE_RULE, rookVsKnight},
    {"KQvKP", CHESS, VALUE_RULE, queenVsPawn},
    {"KQvKR", CHESS, VALUE_RULE, queenVsRook},
    {"KNPvK", CHESS, SCALE_RULE, knightPawnVsKing},
    {"KNPvKB", CHESS, SCALE_RULE, knightPawnVsBishop},
    {"KRPvKR", CHESS, SCALE_RULE, rookPawnVsRook},
    {"KRPvKB", CHESS, SCALE_RULE, rookPawnVsBishop},
    {"KBPvKB", CHESS, SCALE_RULE, bishopPawnVsBishop},
    {"KBPvKN", CHESS, SCALE_RULE, bishopPawnVsKnight},
    {"KBPPvKB", CHESS, SCALE_RULE, twoBishopPawnsVsBishop},
    {"KRPPvKRP", CHESS, SCALE_RULE, twoRookPawnsVsRookPawn},
    {"RvK", GIVEAWAY, VALUE_RULE, rookVsKingGiveaway},
    {"KvN", GIVEAWAY, VALUE_RULE, kingVsKnightGiveaway},
    {"NvN", GIVEAWAY, VALUE_RULE, knightVsKnightGiveaway},
    {"KPvK", ATOMIC, VALUE_RULE, kingAndPawnVsKingAtomic},
    {"KQvK", ATOMIC, VALUE_RULE, queenVsKingAtomic},
    {"KNNvK", ATOMIC, VALUE_RULE, twoKnightsVsKing},
};

}  // namespace

std::string codeToFen(const std::string& code, Color strong) {
  const size_t split = code.find('v');
  std::string strongLetters = code.substr(0, split);
  std::string weakLetters = split == std::string::npos ? "" : code.substr(split + 1);
  auto inCase = [](std::string letters, bool upper) {
    for (char& ch : letters) ch = char(upper ? std::toupper(ch) : std::tolower(ch));
    return letters;
  };
  auto padded = [](const std::string& rank) {
    return rank.size() < 8 ? rank + char('0' + 8 - rank.size()) : rank;
  };
  const std::string topRank = padded(inCase(weakLetters, strong == BLACK));
  const std::string bottomRank = padded(inCase(strongLetters, strong == WHITE));
  return topRank + "/8/8/8/8/8/8/" + bottomRank + " w - - 0 10";
}

Square normalizeSquare(const Board& board, Color strong, Square s) {
  const Square pawn = pieceSquare(board, strong, PAWN);
  if (pawn != NO_SQUARE && fileOf(pawn) >= 4) s ^= 7;
  return strong == BLACK ? mirrorSquare(s) : s;
}

const std::vector<RegisteredCode>& registeredCodes() {
  static const std::vector<RegisteredCode> codes(std::begin(REGISTERED_CODES), std::end(REGISTERED_CODES));
  return codes;
}

EndgameRegistry::EndgameRegistry() {
  for (const RegisteredCode& entry : REGISTERED_CODES) registerRule(entry);
}

void EndgameRegistry::registerRule(const RegisteredCode& entry) {
  for (Color strong : {WHITE, BLACK}) {
    UndoRecord record{};
    Board board;
    board.setFromFen(codeToFen(entry.code, strong), false, entry.variant, &record);
    const HashKey key = record.materialHash;
    if (entry.kind == VALUE_RULE)
      valueRuleMap[key] = std::make_unique<EvaluationRule>(strong, entry.formula);
    else
      scaleRuleMap[key] = std::make_unique<ScalingRule>(strong, entry.formula);
  }
}

const EndgameRule* EndgameRegistry::findValueRule(HashKey materialKey) const {
  auto it = valueRuleMap.find(materialKey);
  return it == valueRuleMap.end() ? nullptr : it->second.get();
}

const EndgameRule* EndgameRegistry::findScaleRule(HashKey materialKey) const {
  auto it = scaleRuleMap.find(materialKey);
  return it == scaleRuleMap.end() ? nullptr : it->second.get();
}

const EndgameRule& loneKingMateRule(Color strong) {
  static const EvaluationRule rules[2] = {{WHITE, loneKingMate}, {BLACK, loneKingMate}};
  return rules[strong];
}

const EndgameRule& atomicLoneKingRule(Color strong) {
  static const EvaluationRule rules[2] = {{WHITE, atomicLoneKing}, {BLACK, atomicLoneKing}};
  return rules[strong];
}

}  // namespace tarvolen
