// Zobrist key tables and the from-scratch computation of a record's keys,
// material and placement score, which debug builds hold every move against.
#ifdef TARVOLEN_VERIFY_STATE
#include <cstdio>
#include <cstdlib>
#endif

#include "position/board.h"
#include "position/placement.h"

namespace tarvolen {

namespace keys {
// In positionHash and pawnHash the second index is a square; in materialHash it is a running
// number among equal pieces.
HashKey pieceSquare[16][64];
HashKey enPassant[8];
HashKey castling[16];
HashKey side;
HashKey noPawns;
HashKey variant[MAIN_VARIANT_COUNT];
HashKey checkCount[2][CHECKS_TO_WIN + 1];
HashKey pocket[16][17];
}  // namespace keys

// The seed is fixed, so every run draws the same keys. The draws come from one sequence, so adding
// or reordering one changes every key drawn after it.
void initKeys() {
  uint64_t state = 1070372;
  // The shifts and XORs would keep a zero state at zero for good, so the seed must not be zero.
  auto draw = [&state] {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  };
  for (Piece p : ALL_PIECES)
    for (Square s = 0; s < 64; ++s) keys::pieceSquare[p][s] = draw();
  for (int f = 0; f < 8; ++f) keys::enPassant[f] = draw();
  for (int rights = 0; rights < 16; ++rights) {
    keys::castling[rights] = 0;
    for (int bits = rights; bits;) {
      int bit = bits & -bits;
      bits &= bits - 1;
      // A single right finds its own entry just zeroed and draws a key. A combination XORs the
      // keys of its rights, already filled because their indices are smaller: entry 5 is entry 1
      // XOR entry 4, and entry 0 stays zero.
      if (keys::castling[bit] == 0) keys::castling[rights] ^= draw();
      else keys::castling[rights] ^= keys::castling[bit];
    }
  }
  keys::side = draw();
  keys::noPawns = draw();
  keys::variant[0] = 0;
  for (int v = 1; v < MAIN_VARIANT_COUNT; ++v) keys::variant[v] = draw();
  for (int c = 0; c < 2; ++c)
    for (int n = 0; n <= CHECKS_TO_WIN; ++n) keys::checkCount[c][n] = draw();
  for (Piece p : ALL_PIECES)
    for (int n = 0; n <= POCKET_LIMIT; ++n) keys::pocket[p][n] = draw();
}

// Pieces are read from pieceAt, but piece counts, pockets, en passant square, castling rights and
// delivered checks are taken as the board and its record hold them.
ScratchState recomputeState(const Board& board) {
  const UndoRecord& record = *board.undoTop;
  ScratchState state{};
  state.positionHash = keys::variant[board.variant()];
  state.pawnHash = keys::noPawns;
  state.materialHash = keys::variant[board.variant()];
  const bool crazyhouse = board.rules().drops;
  // Packed scores add with wrap-around; summed unsigned, so that a board
  // crowded past the halves' range (sixteen queens) stays defined.
  uint32_t placementSum = 0;

  for (Square s = 0; s < 64; ++s) {
    Piece p = board.pieceAt[s];
    if (p == EMPTY) continue;
    state.positionHash ^= keys::pieceSquare[p][s];
    placementSum += uint32_t(placementOf(board.variant(), p, s));
    if (kindOf(p) == PAWN) state.pawnHash ^= keys::pieceSquare[p][s];
  }
  if (record.enPassant != NO_SQUARE) state.positionHash ^= keys::enPassant[fileOf(record.enPassant)];
  if (board.toMove == BLACK) state.positionHash ^= keys::side;
  state.positionHash ^= keys::castling[record.castleRights];
  for (Piece p : ALL_PIECES) {
    state.heavyMaterial[colorOf(p)] += heavyWorthOf(p) * board.pieceTally[p];
    // Only the counts matter here, not the squares: two knights of one colour XOR in that piece's
    // entries 0 and 1, wherever they stand.
    for (int k = 0; k < board.pieceTally[p]; ++k) state.materialHash ^= keys::pieceSquare[p][k];
    if (crazyhouse) {
      // A count of zero has a key too, so a change in the pocket must XOR out the old count's key
      // and XOR in the new one's.
      state.positionHash ^= keys::pocket[p][board.pocket[p]];
      placementSum += uint32_t(board.pocket[p]) * uint32_t(placementOf(board.variant(), p, HAND_SLOT));
      state.heavyMaterial[colorOf(p)] += heavyWorthOf(p) * board.pocket[p];
    }
  }
  state.placementScore = Score(placementSum);
  if (board.rules().checksCount)
    state.positionHash ^= keys::checkCount[WHITE][record.checksDelivered[WHITE]] ^
                          keys::checkCount[BLACK][record.checksDelivered[BLACK]];
  return state;
}

#ifdef TARVOLEN_VERIFY_STATE
void Board::verifyIncrementalState() const {
  const UndoRecord& record = *undoTop;
  const ScratchState scratch = recomputeState(*this);
  // The first mismatch in this order is the one named, so a misplaced pawn shows up as
  // positionHash even though pawnHash differs as well.
  const char* field = record.positionHash != scratch.positionHash             ? "positionHash"
                      : record.pawnHash != scratch.pawnHash                   ? "pawnHash"
                      : record.materialHash != scratch.materialHash           ? "materialHash"
                      : record.heavyMaterial[WHITE] != scratch.heavyMaterial[WHITE] ? "heavyMaterial[white]"
                      : record.heavyMaterial[BLACK] != scratch.heavyMaterial[BLACK] ? "heavyMaterial[black]"
                      : record.placementScore != scratch.placementScore       ? "placementScore"
                                                                              : nullptr;
  if (!field) return;
  std::fprintf(stderr, "incremental state differs from a recomputation: %s in %s\n", field,
               toFen().c_str());
  std::abort();
}
#endif

}  // namespace tarvolen
