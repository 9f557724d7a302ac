/*
 * Fills the square-set, distance and attack tables that the rest of the engine looks up. Each
 * stage of initBitboards reads what earlier stages wrote: the distances stop steps from wrapping
 * round the board edge, the slider tables are generated by walking rays square by square, and the
 * line tables come from finished slider lookups. Reordering the stages would therefore produce
 * wrong tables without any error. The slider tables share flat arrays that are cut into one block
 * per square.
 */
#include "board/bitboard.h"

#include <cstring>
#include <vector>

namespace tarvolen {

uint8_t popCount16[65536];
Bitboard squareBit[64];
Bitboard fileSet[8];
Bitboard rankSet[8];
Bitboard adjacentFileSet[8];
Bitboard ranksAhead[2][8];
Bitboard fileAhead[2][64];
Bitboard attackSpan[2][64];
Bitboard passedMask[2][64];
int32_t kingDistance[64][64];
Bitboard distanceRing[64][8];
Bitboard stepAttacks[16][64];
Bitboard emptyBoardAttacks[8][64];
Bitboard lineThrough[64][64];
Bitboard squaresBetween[64][64];
SliderMagic rookMagics[64];
SliderMagic bishopMagics[64];
#ifdef TARVOLEN_SLIDER_PEXT
SliderExtract rookExtracts[64];
SliderExtract bishopExtracts[64];
#endif

const int ROOK_DIRECTIONS[4] = {8, 1, -8, -1};
const int BISHOP_DIRECTIONS[4] = {9, -7, -9, 7};

namespace {

// The size is the sum of 2^n over all squares, n being the mask's square count: 4 corners of 4096,
// 24 edge squares of 2048 and 36 inner ones of 1024 make 102400.
Bitboard rookTable[102400];
Bitboard bishopTable[5248];
#ifdef TARVOLEN_SLIDER_PEXT
Bitboard rookExtractTable[102400];
Bitboard bishopExtractTable[5248];
#endif

const int PAWN_STEPS[2] = {7, 9};
const int KNIGHT_STEPS[8] = {17, 15, 10, 6, -6, -10, -15, -17};
const int KING_STEPS[8] = {9, 7, -7, -9, 8, 1, -1, -8};

// Seeds per rank that let the factor search finish quickly.
const uint64_t MAGIC_SEEDS[8] = {8977, 44560, 54343, 38998, 5731, 95205, 104912, 17020};

// A zero state would stay zero for good, so seeds must be nonzero.
struct XorShift64Star {
  uint64_t state;
  uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
};

// Finds, for each square, a factor that maps every blocker subset of the mask to a slot holding
// the right attacks. Factors are drawn at random and tested until one fits.
void initSliders(SliderMagic magics[64], Bitboard* table, const int directions[4]) {
  // A rook in a corner has the largest mask, 12 squares, hence 4096 subsets.
  std::vector<Bitboard> occupancies(4096), references(4096);
  std::vector<int> attemptMarks(4096, 0);
  int attempt = 0;
  int previousSize = 0;

  for (Square s = 0; s < 64; ++s) {
    SliderMagic& m = magics[s];
    // A blocker on the last square of a ray changes nothing, so edges leave the mask, except the
    // edge the slider itself stands on. A rook on a1 keeps a2-a7 and b1-g1.
    Bitboard edges = ((RANK_1 | RANK_8) & ~rankSet[rankOf(s)]) |
                     ((FILE_A | FILE_H) & ~fileSet[fileOf(s)]);
    m.mask = slideFrom(directions, s, 0) & ~edges;
    m.shift = 32 - countSquares(m.mask);
    // previousSize still holds the subset count of square s - 1 here, so blocks lie back to back.
    m.block = s == 0 ? table : magics[s - 1].block + previousSize;

    int size = 0;
    Bitboard subset = 0;
    do {
      occupancies[size] = subset;
      references[size] = slideFrom(directions, s, subset);
      ++size;
      // Subtracting the mask steps through its subsets in rising order and ends at zero: mask 101
      // gives 000, 001, 100, 101, then 000.
      subset = (subset - m.mask) & m.mask;
    } while (subset);
    previousSize = size;

    XorShift64Star generator{MAGIC_SEEDS[rankOf(s)]};
    for (int i = 0; i < size;) {
      // Zeroing the factor forces a fresh draw after a failed one. Sparse factors whose product
      // puts fewer than six bits in the top byte are rejected before the costly test.
      for (m.factor = 0; countSquares((m.factor * m.mask) >> 56) < 6;)
        m.factor = generator.next() & generator.next() & generator.next();
      for (++attempt, i = 0; i < size; ++i) {
        uint32_t index = magicIndex(m, occupancies[i]);
        // A mark below the current attempt means the slot is left over from an earlier factor,
        // which saves clearing the block. Two subsets may share a slot if their attacks are equal.
        if (attemptMarks[index] < attempt) {
          attemptMarks[index] = attempt;
          m.block[index] = references[i];
        } else if (m.block[index] != references[i]) {
          break;
        }
      }
    }
  }
}

#ifdef TARVOLEN_SLIDER_PEXT
// The extract tables share the masks of the magic ones; a block holds the
// attacks of every subset of the mask at the subset's extracted index.
void initExtracts(SliderExtract extracts[64], const SliderMagic magics[64], Bitboard* table,
                  const int directions[4]) {
  Bitboard* next = table;
  for (Square s = 0; s < 64; ++s) {
    extracts[s].mask = magics[s].mask;
    extracts[s].block = next;
    Bitboard subset = 0;
    do {
      // Extraction packs the n mask squares into n low bits, so indices fill 0 to 2^n - 1 without
      // collisions.
      next[_pext_u64(subset, extracts[s].mask)] = slideFrom(directions, s, subset);
      subset = (subset - extracts[s].mask) & extracts[s].mask;
    } while (subset);
    next += size_t(1) << countSquaresPortable(extracts[s].mask);
  }
}
#endif

}  // namespace

Bitboard slideFrom(const int directions[4], Square s, Bitboard occupancy) {
  Bitboard attacks = 0;
  for (int i = 0; i < 4; ++i) {
    int d = directions[i];
    // Neighbouring squares are one king step apart; h1 + 1 lands on a2, at distance 7, which ends
    // the ray.
    for (int t = s + d; t >= 0 && t <= 63 && kingDistance[t][t - d] == 1; t += d) {
      attacks |= squareBit[t];
      // The blocker's own square is already included, as a possible capture.
      if (occupancy & squareBit[t]) break;
    }
  }
  return attacks;
}

void initBitboards() {
  // Must come first, since the portable countSquares used by initSliders reads this table.
  for (int i = 0; i < 65536; ++i) popCount16[i] = uint8_t(__builtin_popcount(i));
  for (Square s = 0; s < 64; ++s) squareBit[s] = 1ULL << s;

  for (int f = 0; f < 8; ++f) fileSet[f] = FILE_A << f;
  for (int r = 0; r < 8; ++r) rankSet[r] = RANK_1 << (8 * r);
  for (int f = 0; f < 8; ++f)
    adjacentFileSet[f] = (f > 0 ? fileSet[f - 1] : 0) | (f < 7 ? fileSet[f + 1] : 0);
  ranksAhead[BLACK][0] = 0;
  for (int r = 1; r < 8; ++r) {
    ranksAhead[BLACK][r] = ranksAhead[BLACK][r - 1] | rankSet[r - 1];
    // Complementing the ranks below r leaves r and up, which is what lies ahead of White on r - 1.
    ranksAhead[WHITE][r - 1] = ~ranksAhead[BLACK][r];
  }
  ranksAhead[WHITE][7] = 0;

  for (int c = 0; c < 2; ++c)
    for (Square s = 0; s < 64; ++s) {
      fileAhead[c][s] = ranksAhead[c][rankOf(s)] & fileSet[fileOf(s)];
      attackSpan[c][s] = ranksAhead[c][rankOf(s)] & adjacentFileSet[fileOf(s)];
      passedMask[c][s] = fileAhead[c][s] | attackSpan[c][s];
    }

  std::memset(distanceRing, 0, sizeof(distanceRing));
  for (Square s1 = 0; s1 < 64; ++s1)
    for (Square s2 = 0; s2 < 64; ++s2) {
      int fileDiff = fileOf(s1) > fileOf(s2) ? fileOf(s1) - fileOf(s2) : fileOf(s2) - fileOf(s1);
      int rankDiff = rankOf(s1) > rankOf(s2) ? rankOf(s1) - rankOf(s2) : rankOf(s2) - rankOf(s1);
      kingDistance[s1][s2] = fileDiff > rankDiff ? fileDiff : rankDiff;
      // Ring i holds the squares at distance i + 1, so the last ring stays empty.
      if (s1 != s2) distanceRing[s1][kingDistance[s1][s2] - 1] |= squareBit[s2];
    }

  std::memset(stepAttacks, 0, sizeof(stepAttacks));
  for (int c = 0; c < 2; ++c)
    for (Square s = 0; s < 64; ++s) {
      int sign = c == WHITE ? 1 : -1;
      auto addSteps = [&](int kind, const int* steps, int count) {
        for (int i = 0; i < count; ++i) {
          int t = s + sign * steps[i];
          // Real steps span at most two squares; a white pawn on a2 plus 7 gives h2, at distance
          // 7, and is dropped.
          if (t >= 0 && t <= 63 && kingDistance[s][t] <= 2)
            stepAttacks[makePiece(c, kind)][s] |= squareBit[t];
        }
      };
      addSteps(PAWN, PAWN_STEPS, 2);
      addSteps(KNIGHT, KNIGHT_STEPS, 8);
      addSteps(KING, KING_STEPS, 8);
    }

  initSliders(rookMagics, rookTable, ROOK_DIRECTIONS);
  initSliders(bishopMagics, bishopTable, BISHOP_DIRECTIONS);
#ifdef TARVOLEN_SLIDER_PEXT
  // Takes its masks from the magics, and must precede the lookups below, which read the extract
  // tables in this build.
  initExtracts(rookExtracts, rookMagics, rookExtractTable, ROOK_DIRECTIONS);
  initExtracts(bishopExtracts, bishopMagics, bishopExtractTable, BISHOP_DIRECTIONS);
#endif

  std::memset(emptyBoardAttacks, 0, sizeof(emptyBoardAttacks));
  for (Square s = 0; s < 64; ++s) {
    emptyBoardAttacks[BISHOP][s] = bishopAttacks(s, 0);
    emptyBoardAttacks[ROOK][s] = rookAttacks(s, 0);
    emptyBoardAttacks[QUEEN][s] = emptyBoardAttacks[BISHOP][s] | emptyBoardAttacks[ROOK][s];
  }

  std::memset(lineThrough, 0, sizeof(lineThrough));
  std::memset(squaresBetween, 0, sizeof(squaresBetween));
  for (Square s1 = 0; s1 < 64; ++s1)
    for (int kind : {BISHOP, ROOK}) {
      Bitboard targets = emptyBoardAttacks[kind][s1];
      while (targets) {
        Square s2 = popLowest(targets);
        int piece = makePiece(WHITE, kind);
        // Neither square attacks itself, so both are added back to complete the edge-to-edge line.
        // Pairs sharing no line keep zero.
        lineThrough[s1][s2] = (sliderAttacks(piece, s1, 0) & sliderAttacks(piece, s2, 0)) |
                              squareBit[s1] | squareBit[s2];
        // Each slide stops at the other square, so the overlap excludes both ends: a1 and d4 give
        // b2 and c3, adjacent squares give nothing.
        squaresBetween[s1][s2] =
            sliderAttacks(piece, s1, squareBit[s2]) & sliderAttacks(piece, s2, squareBit[s1]);
      }
    }
}

}  // namespace tarvolen
