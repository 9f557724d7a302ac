// Computed and stored index tables of the tablebase format.
#include "tablebase/index_tables.h"

#include <mutex>
#include <vector>

namespace tarvolen {

// Builds the lookup tables that turn piece placements into dense numbers, so that table positions
// can be indexed by addition and multiplication. Three maps are constants; the others stay zero
// until initTablebaseIndexTables runs the fill once per process. The fill works in dependency
// order: binomials and square numberings come first, then the running sums that use them as
// counts. In the square maps -1 marks a square or pair without a number, so a reader must rule it
// out before unsigned index arithmetic.
uint64_t binomial[TB_PIECE_LIMIT + 1][64];
int triangleOf[64];
int lowerTriangle[64];
int kingPairMap[10][64];
int pawnRankMap[64];
uint64_t leadPawnIndex[TB_PIECE_LIMIT][64];
uint64_t leadPawnCount[TB_PIECE_LIMIT][4];
uint64_t likeGroupIndex[TB_PIECE_LIMIT][10];
uint64_t likeGroupCount[TB_PIECE_LIMIT];

// clang-format off
const int symmetryClass[64] = {
  6, 0, 1, 2, 2, 1, 0, 6,
  0, 7, 3, 4, 4, 3, 7, 0,
  1, 3, 8, 5, 5, 8, 3, 1,
  2, 4, 5, 9, 9, 5, 4, 2,
  2, 4, 5, 9, 9, 5, 4, 2,
  1, 3, 8, 5, 5, 8, 3, 1,
  0, 7, 3, 4, 4, 3, 7, 0,
  6, 0, 1, 2, 2, 1, 0, 6,
};
// The fill passes these numbers to binomial as the count of squares left for the other pieces of a
// like group. Changing the entry of a triangle square therefore shifts the offsets of the triangle
// squares after it.
const int twistMap[64] = {
  15, 63, 55, 47, 40, 48, 56, 12,
  62, 11, 39, 31, 24, 32,  8, 57,
  54, 38,  7, 23, 16,  4, 33, 49,
  46, 30, 22,  3,  0, 17, 25, 41,
  45, 29, 21,  2,  1, 18, 26, 42,
  53, 37,  6, 20, 19,  5, 34, 50,
  61, 10, 36, 28, 27, 35,  9, 58,
  14, 60, 52, 44, 43, 51, 59, 13,
};
// Codes run from 0 to 277 but do not always follow square order: row 6 has 259 at square 7 and 252
// at square 9. Counting the non-negative cells would not reproduce the table.
const int likePairMap[10][64] = {
  {
      0,  -1,   1,   2,   3,   4,   5,   6,
      7,   8,   9,  10,  11,  12,  13,  14,
     15,  16,  17,  18,  19,  20,  21,  22,
     23,  24,  25,  26,  27,  28,  29,  30,
     31,  32,  33,  34,  35,  36,  37,  38,
     39,  40,  41,  42,  43,  44,  45,  46,
     -1,  47,  48,  49,  50,  51,  52,  53,
     54,  55,  56,  57,  58,  59,  60,  61,
  },
  {
     62,  -1,  -1,  63,  64,  65,  -1,  66,
     -1,  67,  68,  69,  70,  71,  72,  -1,
     73,  74,  75,  76,  77,  78,  79,  80,
     81,  82,  83,  84,  85,  86,  87,  88,
     89,  90,  91,  92,  93,  94,  95,  96,
     -1,  97,  98,  99, 100, 101, 102, 103,
     -1, 104, 105, 106, 107, 108, 109,  -1,
    110,  -1, 111, 112, 113, 114,  -1, 115,
  },
  {
    116,  -1,  -1,  -1, 117,  -1,  -1, 118,
     -1, 119, 120, 121, 122, 123, 124,  -1,
     -1, 125, 126, 127, 128, 129, 130,  -1,
    131, 132, 133, 134, 135, 136, 137, 138,
     -1, 139, 140, 141, 142, 143, 144, 145,
     -1, 146, 147, 148, 149, 150, 151,  -1,
     -1, 152, 153, 154, 155, 156, 157,  -1,
    158,  -1,  -1, 159, 160,  -1,  -1, 161,
  },
  {
    162,  -1,  -1,  -1,  -1,  -1,  -1, 163,
     -1, 164,  -1, 165, 166, 167, 168,  -1,
     -1, 169, 170, 171, 172, 173, 174,  -1,
     -1, 175, 176, 177, 178, 179, 180,  -1,
     -1, 181, 182, 183, 184, 185, 186,  -1,
     -1,  -1, 187, 188, 189, 190, 191,  -1,
     -1, 192, 193, 194, 195, 196, 197,  -1,
    198,  -1,  -1,  -1,  -1,  -1,  -1, 199,
  },
  {
    200,  -1,  -1,  -1,  -1,  -1,  -1, 201,
     -1, 202,  -1,  -1, 203,  -1, 204,  -1,
     -1,  -1, 205, 206, 207, 208,  -1,  -1,
     -1, 209, 210, 211, 212, 213, 214,  -1,
     -1,  -1, 215, 216, 217, 218, 219,  -1,
     -1,  -1, 220, 221, 222, 223,  -1,  -1,
     -1, 224,  -1, 225, 226,  -1, 227,  -1,
    228,  -1,  -1,  -1,  -1,  -1,  -1, 229,
  },
  {
    230,  -1,  -1,  -1,  -1,  -1,  -1, 231,
     -1, 232,  -1,  -1,  -1,  -1, 233,  -1,
     -1,  -1, 234,  -1, 235, 236,  -1,  -1,
     -1,  -1, 237, 238, 239, 240,  -1,  -1,
     -1,  -1,  -1, 241, 242, 243,  -1,  -1,
     -1,  -1, 244, 245, 246, 247,  -1,  -1,
     -1, 248,  -1,  -1,  -1,  -1, 249,  -1,
    250,  -1,  -1,  -1,  -1,  -1,  -1, 251,
  },
  {
     -1,  -1,  -1,  -1,  -1,  -1,  -1, 259,
     -1, 252,  -1,  -1,  -1,  -1, 260,  -1,
     -1,  -1, 253,  -1,  -1, 261,  -1,  -1,
     -1,  -1,  -1, 254, 262,  -1,  -1,  -1,
     -1,  -1,  -1,  -1, 255,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1, 256,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1, 257,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1, 258,
  },
  {
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1, 268,  -1,
     -1,  -1, 263,  -1,  -1, 269,  -1,  -1,
     -1,  -1,  -1, 264, 270,  -1,  -1,  -1,
     -1,  -1,  -1,  -1, 265,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1, 266,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1, 267,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
  },
  {
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1, 274,  -1,  -1,
     -1,  -1,  -1, 271, 275,  -1,  -1,  -1,
     -1,  -1,  -1,  -1, 272,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1, 273,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
  },
  {
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1, 277,  -1,  -1,  -1,
     -1,  -1,  -1,  -1, 276,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
     -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1,
  },
};
// clang-format on

namespace {

// The ten squares of the a1-d1-d4 triangle in the order triangleOf numbers them.
constexpr int TRIANGLE_SQUARES[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};

// Also true when both squares are the same, so one test excludes adjacent and coinciding pieces.
bool kingsTouch(int a, int b) {
  const int fileGap = squareFile(a) - squareFile(b), rankGap = squareRank(a) - squareRank(b);
  return fileGap >= -1 && fileGap <= 1 && rankGap >= -1 && rankGap <= 1;
}

void fillIndexTables() {
  // Pascal's rule needs row k - 1 and the entry to the left, hence the loop order. Choosing more
  // squares than there are gives 0, which the sums below rely on.
  for (int k = 0; k <= TB_PIECE_LIMIT; ++k)
    for (int n = 0; n < 64; ++n)
      binomial[k][n] = k == 0 ? 1 : n == 0 ? 0 : binomial[k - 1][n - 1] + binomial[k][n - 1];

  for (int s = 0; s < 64; ++s) triangleOf[s] = lowerTriangle[s] = -1;
  for (int t = 0; t < 10; ++t) triangleOf[TRIANGLE_SQUARES[t]] = t;
  for (int s = 0, code = 0; s < 64; ++s)
    if (squareFile(s) > squareRank(s)) lowerTriangle[s] = code++;

  // Pairs with both pieces on the diagonal are numbered last.
  std::vector<std::pair<int, int>> deferred;
  int code = 0;
  for (int t = 0; t < 10; ++t) {
    const int first = TRIANGLE_SQUARES[t];
    for (int second = 0; second < 64; ++second) {
      kingPairMap[t][second] = -1;
      if (kingsTouch(first, second)) continue;
      // With the first piece on the diagonal, a mirror across it leaves that piece in place, so a
      // second piece above has a twin below. Only the twin gets a code; the pair above keeps -1
      // and must be mirrored before lookup.
      if (onDiagonal(first) && aboveDiagonal(second)) continue;
      if (onDiagonal(first) && onDiagonal(second)) deferred.emplace_back(t, second);
      else kingPairMap[t][second] = code++;
    }
  }
  // The main loop hands out 0..440, so the 21 deferred pairs get 441..461. The first is a1 with
  // c3, code 441.
  for (const auto& [t, second] : deferred) kingPairMap[t][second] = code++;

  // Files a..d, ranks 2..7: the square gets the counter, its mirror on files
  // e..h one less.
  for (int s = 0; s < 64; ++s) pawnRankMap[s] = -1;
  // Each step uses two numbers for 24 squares, covering 47 down to 0: a2 gets 47, h2 46, a3 45,
  // and finally d7 1 and e7 0.
  int counter = 47;
  for (int file = 0; file < 4; ++file)
    for (int rank = 1; rank <= 6; ++rank) {
      const int s = rank * 8 + file;
      pawnRankMap[s] = counter;
      pawnRankMap[s ^ 7] = counter - 1;
      counter -= 2;
    }

  for (int count = 1; count < TB_PIECE_LIMIT; ++count)
    for (int file = 0; file < 4; ++file) {
      // The sum restarts on each file, so every file has its own index range from 0. Each leading
      // square reserves room for the other count - 1 pawns on lower-numbered squares. With two
      // pawns a2 starts at 0, a3 at 47 and a4 at 47 + 45 = 92; file a totals 252.
      uint64_t sum = 0;
      for (int rank = 1; rank <= 6; ++rank) {
        const int s = rank * 8 + file;
        leadPawnIndex[count][s] = sum;
        sum += binomial[count - 1][pawnRankMap[s]];
      }
      leadPawnCount[count][file] = sum;
    }

  // Here k is the number of pieces besides the leading one. For a pair (k = 1), b1 starts at 0 and
  // reserves twistMap's 63 places, c1 starts at 63 and d1 at 118; the ten squares total 294.
  for (int k = 0; k < TB_PIECE_LIMIT; ++k) {
    uint64_t sum = 0;
    for (int t = 0; t < 10; ++t) {
      likeGroupIndex[k][t] = sum;
      sum += k == 0 ? 1 : binomial[k][twistMap[TRIANGLE_SQUARES[t]]];
    }
    likeGroupCount[k] = sum;
  }
}

}  // namespace

// Filled once: several registries may be loaded while others are probed, and
// a refill would rewrite entries that other threads are reading.
void initTablebaseIndexTables() {
  // Concurrent callers wait in call_once until the fill is complete, so the tables are ready
  // whenever this returns. If the fill throws, for instance when the vector cannot allocate, the
  // flag stays unset and the next call starts again.
  static std::once_flag filled;
  std::call_once(filled, fillIndexTables);
}

}  // namespace tarvolen
