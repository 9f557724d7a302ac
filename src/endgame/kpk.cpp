#include "endgame/kpk.h"

#include <cstdint>
#include <vector>

#include "board/bitboard.h"

namespace tarvolen {

namespace {

// Two sides to move, 24 pawn squares (files a..d, ranks 2..7), 64 x 64 king squares.
constexpr int KPK_INDEX_COUNT = 2 * 24 * 64 * 64;

// Bit i is set when position i is won for White.
uint32_t kpkBitbase[KPK_INDEX_COUNT / 32];

// Bit values, so that the states of all successors can be OR-ed together.
enum KpkState : uint32_t { KPK_INVALID = 0, KPK_UNKNOWN = 1, KPK_DRAW = 2, KPK_WIN = 4 };

struct KpkEntry {
  uint32_t us;
  uint32_t whiteKing;
  uint32_t blackKing;
  uint32_t pawn;
  uint32_t state;
};

// Bits 0-5 white king, 6-11 black king, 12 side to move, 13-14 pawn file,
// 15-17 six minus the pawn's rank (rank 7 gives 0).
inline uint32_t kpkIndex(Color us, Square blackKing, Square whiteKing, Square pawn) {
  return uint32_t(whiteKing) | uint32_t(blackKing) << 6 | uint32_t(us) << 12 | uint32_t(fileOf(pawn)) << 13 |
         uint32_t(6 - rankOf(pawn)) << 15;
}

uint32_t initialState(const KpkEntry& e) {
  const Color us = Color(e.us);
  const Square wk = e.whiteKing, bk = e.blackKing, pawn = e.pawn;
  const Square front = pawn + 8;

  if (kingDistance[wk][bk] <= 1 || wk == pawn || bk == pawn ||
      (us == WHITE && (pawnAttacks(WHITE, pawn) & squareBit[bk])))
    return KPK_INVALID;

  // The pawn promotes at once and the new queen cannot be taken.
  if (us == WHITE && rankOf(pawn) == 6 && wk != front &&
      (kingDistance[bk][front] > 1 || (kingAttacks(wk) & squareBit[front])))
    return KPK_WIN;

  // Stalemate, or the black king takes the undefended pawn.
  if (us == BLACK) {
    const Bitboard blackSteps = kingAttacks(bk);
    const Bitboard covered = kingAttacks(wk) | pawnAttacks(WHITE, pawn);
    if (!(blackSteps & ~covered) || ((blackSteps & squareBit[pawn]) && !(kingAttacks(wk) & squareBit[pawn])))
      return KPK_DRAW;
  }
  return KPK_UNKNOWN;
}

// The state of an unknown entry as its successors stand now.
uint32_t classify(const std::vector<KpkEntry>& entries, const KpkEntry& e) {
  const Square wk = e.whiteKing, bk = e.blackKing, pawn = e.pawn;
  uint32_t reached = 0;

  if (e.us == WHITE) {
    Bitboard steps = kingAttacks(wk);
    while (steps) reached |= entries[kpkIndex(BLACK, bk, popLowest(steps), pawn)].state;
    if (rankOf(pawn) < 6) {
      const Square front = pawn + 8;
      reached |= entries[kpkIndex(BLACK, bk, wk, front)].state;
      if (rankOf(pawn) == 1 && wk != front && bk != front)
        reached |= entries[kpkIndex(BLACK, bk, wk, front + 8)].state;
    }
    return reached & KPK_WIN ? KPK_WIN : reached & KPK_UNKNOWN ? KPK_UNKNOWN : KPK_DRAW;
  }

  Bitboard steps = kingAttacks(bk);
  while (steps) reached |= entries[kpkIndex(WHITE, popLowest(steps), wk, pawn)].state;
  return reached & KPK_DRAW ? KPK_DRAW : reached & KPK_UNKNOWN ? KPK_UNKNOWN : KPK_WIN;
}

}  // namespace

void buildKpk() {
  std::vector<KpkEntry> entries(KPK_INDEX_COUNT);

  for (uint32_t i = 0; i < KPK_INDEX_COUNT; ++i) {
    KpkEntry& e = entries[i];
    e.whiteKing = i & 63;
    e.blackKing = (i >> 6) & 63;
    e.us = (i >> 12) & 1;
    e.pawn = uint32_t(makeSquare((i >> 13) & 3, 6 - int(i >> 15)));
    e.state = initialState(e);
  }

  // Passes run in index order and see the updates of the same pass; the
  // table is complete once a pass decides nothing new.
  for (bool changed = true; changed;) {
    changed = false;
    for (KpkEntry& e : entries) {
      if (e.state != KPK_UNKNOWN) continue;
      e.state = classify(entries, e);
      changed |= e.state != KPK_UNKNOWN;
    }
  }

  for (uint32_t& word : kpkBitbase) word = 0;
  for (uint32_t i = 0; i < KPK_INDEX_COUNT; ++i)
    if (entries[i].state == KPK_WIN) kpkBitbase[i / 32] |= 1u << (i & 31);
}

bool probeKpk(Square whiteKing, Square pawn, Square blackKing, Color us) {
  const uint32_t i = kpkIndex(us, blackKing, whiteKing, pawn);
  return kpkBitbase[i / 32] & (1u << (i & 31));
}

}  // namespace tarvolen
