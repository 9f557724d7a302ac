#include "eval/nnue.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#if defined(__AVX2__) || defined(__AVX512BW__)
#include <immintrin.h>
#endif

#include "board/bitboard.h"
#include "board/rule_set.h"
#include "position/board.h"

namespace tarvolen::nnue {

static_assert(CHECK_STEPS == CHECKS_TO_WIN - 1, "the check inputs count every check but the winning one");
static_assert(EXTRA_INPUTS[int(InputSet::POCKETS)] <= MAX_EXTRA_INPUTS, "room for the extras");

namespace {

// Features of one perspective that an update adds and subtracts.
struct FeatureLists {
  int added[PieceChanges::CAPACITY];
  int removed[PieceChanges::CAPACITY];
  int addCount = 0;
  int removeCount = 0;
};

int featureOf(Color perspective, Piece piece, Square s, bool mirrored) {
  return featureIndex(perspective, colorOf(piece), kindOf(piece), s, mirrored);
}

// The features of both perspectives, in one pass over the changes.
void listFeatures(const PieceChanges& changes, const bool (&mirrored)[2], FeatureLists (&lists)[2]) {
  for (int i = 0; i < changes.count; ++i) {
    const PieceChanges::Change& c = changes.entries[i];
    for (Color p : {WHITE, BLACK}) {
      if (c.from != NO_SQUARE)
        lists[p].removed[lists[p].removeCount++] =
            featureOf(p, Piece(c.piece), Square(c.from), mirrored[p]);
      if (c.to != NO_SQUARE)
        lists[p].added[lists[p].addCount++] = featureOf(p, Piece(c.piece), Square(c.to), mirrored[p]);
    }
  }
}

// int16 sums with wrap-around, as the vector instructions form them.
inline int16_t wrapAdd(int16_t a, int16_t b) {
  return int16_t(uint16_t(uint16_t(a) + uint16_t(b)));
}
inline int16_t wrapSub(int16_t a, int16_t b) {
  return int16_t(uint16_t(uint16_t(a) - uint16_t(b)));
}

// GCC's unroll-and-jam fuses the rows in pairs and leaves the fused loop
// unvectorised, ten times slower on a refresh; each row's loop is kept whole.
#if defined(__GNUC__) && !defined(__clang__)
#define TARVOLEN_ROW_LOOPS __attribute__((optimize("no-loop-unroll-and-jam")))
#else
#define TARVOLEN_ROW_LOOPS
#endif

// A tile of the line at a time, every row added into it before the next tile.
TARVOLEN_ROW_LOOPS void updateLineScalar(const Weights& w, const int16_t* from,
                                         const FeatureLists& lists, int16_t* to) {
  constexpr int TILE = 64;
  for (int base = 0; base < HIDDEN; base += TILE) {
    int16_t tile[TILE];
    std::memcpy(tile, from + base, sizeof tile);
    for (int k = 0; k < lists.addCount; ++k) {
      const int16_t* row = w.featureWeights + lists.added[k] * HIDDEN + base;
      for (int i = 0; i < TILE; ++i) tile[i] = wrapAdd(tile[i], row[i]);
    }
    for (int k = 0; k < lists.removeCount; ++k) {
      const int16_t* row = w.featureWeights + lists.removed[k] * HIDDEN + base;
      for (int i = 0; i < TILE; ++i) tile[i] = wrapSub(tile[i], row[i]);
    }
    std::memcpy(to + base, tile, sizeof tile);
  }
}

// The final steps shared by every path: the wrapped 32-bit sum of the terms to centipawns.
int finishOutput(uint32_t wrappedSum, int32_t outputBias) {
  const int32_t s = int32_t(wrappedSum);
  const int64_t withBias = int64_t(s / QA) + outputBias;
  return int(withBias * SCALE / (int64_t(QA) * QB));
}

uint32_t outputSumScalar(const Weights& w, const Accumulator& acc, Color stm) {
  uint32_t sum = 0;
  const int16_t* halves[2] = {acc.values[stm], acc.values[~stm]};
  for (int half = 0; half < 2; ++half) {
    const int16_t* weights = w.outputWeights + half * HIDDEN;
    for (int i = 0; i < HIDDEN; ++i) {
      const int32_t c = std::clamp<int32_t>(halves[half][i], 0, QA);
      sum += uint32_t(c * c * int32_t(weights[i]));
    }
  }
  return sum;
}

#if defined(__AVX2__)
// The eight 32-bit lanes added (with wrap-around).
uint32_t foldSum(__m256i sum) {
  __m128i folded = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0x4E));
  folded = _mm_add_epi32(folded, _mm_shuffle_epi32(folded, 0xB1));
  return uint32_t(_mm_cvtsi128_si32(folded));
}

uint32_t outputSumAvx2(const Weights& w, const Accumulator& acc, Color stm) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ceiling = _mm256_set1_epi16(QA);
  __m256i sum = _mm256_setzero_si256();
  const int16_t* halves[2] = {acc.values[stm], acc.values[~stm]};
  for (int half = 0; half < 2; ++half) {
    const int16_t* weights = w.outputWeights + half * HIDDEN;
    for (int i = 0; i < HIDDEN; i += 16) {
      const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(halves[half] + i));
      const __m256i c = _mm256_min_epi16(_mm256_max_epi16(a, zero), ceiling);
      const __m256i cw =
          _mm256_mullo_epi16(c, _mm256_load_si256(reinterpret_cast<const __m256i*>(weights + i)));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(cw, c));
    }
  }
  return foldSum(sum);
}
#endif

#if defined(__AVX512BW__)
uint32_t outputSumAvx512(const Weights& w, const Accumulator& acc, Color stm) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ceiling = _mm512_set1_epi16(QA);
  __m512i sum = _mm512_setzero_si512();
  const int16_t* halves[2] = {acc.values[stm], acc.values[~stm]};
  for (int half = 0; half < 2; ++half) {
    const int16_t* weights = w.outputWeights + half * HIDDEN;
    for (int i = 0; i < HIDDEN; i += 32) {
      const __m512i a = _mm512_load_si512(halves[half] + i);
      const __m512i c = _mm512_min_epi16(_mm512_max_epi16(a, zero), ceiling);
      const __m512i cw = _mm512_mullo_epi16(c, _mm512_load_si512(weights + i));
      sum = _mm512_add_epi32(sum, _mm512_madd_epi16(cw, c));
    }
  }
  // The upper half onto the lower, then as AVX2. The zero-masked extracts with
  // every lane kept are the plain instructions; the unmasked forms (and the
  // library's reduction) trip GCC's uninitialised-value warning.
  return foldSum(_mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xF, sum, 0),
                                  _mm512_maskz_extracti64x4_epi64(0xF, sum, 1)));
}
#endif

#if defined(__AVX2__)
// The vector operations an update needs, per instruction set.
struct Avx2Ops {
  using Vec = __m256i;
  static constexpr int LANES = 16;
  static Vec load(const int16_t* p) { return _mm256_load_si256(reinterpret_cast<const Vec*>(p)); }
  static void store(int16_t* p, Vec v) { _mm256_store_si256(reinterpret_cast<Vec*>(p), v); }
  static Vec add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
};
#endif
#if defined(__AVX512BW__)
struct Avx512Ops {
  using Vec = __m512i;
  static constexpr int LANES = 32;
  static Vec load(const int16_t* p) { return _mm512_load_si512(p); }
  static void store(int16_t* p, Vec v) { _mm512_store_si512(p, v); }
  static Vec add(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
};
#endif

#if defined(__AVX2__)
// A move's usual counts (one row added and one or two taken off, castling's
// two and two) with the counts known to the compiler: the rows are read
// register by register and nothing is spilled.
template <class Ops, int ADDS, int REMOVES>
void updateLineFixed(const Weights& w, const int16_t* from, const FeatureLists& lists,
                     int16_t* to) {
  const int16_t* added[ADDS];
  const int16_t* removed[REMOVES];
  for (int k = 0; k < ADDS; ++k) added[k] = w.featureWeights + lists.added[k] * HIDDEN;
  for (int k = 0; k < REMOVES; ++k) removed[k] = w.featureWeights + lists.removed[k] * HIDDEN;
  for (int i = 0; i < HIDDEN; i += Ops::LANES) {
    typename Ops::Vec v = Ops::load(from + i);
    for (int k = 0; k < ADDS; ++k) v = Ops::add(v, Ops::load(added[k] + i));
    for (int k = 0; k < REMOVES; ++k) v = Ops::sub(v, Ops::load(removed[k] + i));
    Ops::store(to + i, v);
  }
}

// Any counts (a refresh, an explosion): the line in tiles of eight registers,
// every row added into a tile before the next.
template <class Ops>
void updateLineVector(const Weights& w, const int16_t* from, const FeatureLists& lists,
                      int16_t* to) {
  if (lists.addCount == 1 && lists.removeCount == 1)
    return updateLineFixed<Ops, 1, 1>(w, from, lists, to);
  if (lists.addCount == 1 && lists.removeCount == 2)
    return updateLineFixed<Ops, 1, 2>(w, from, lists, to);
  if (lists.addCount == 2 && lists.removeCount == 2)
    return updateLineFixed<Ops, 2, 2>(w, from, lists, to);
  constexpr int TILE = 8;
  for (int base = 0; base < HIDDEN; base += Ops::LANES * TILE) {
    typename Ops::Vec regs[TILE];
    for (int r = 0; r < TILE; ++r) regs[r] = Ops::load(from + base + r * Ops::LANES);
    for (int k = 0; k < lists.addCount; ++k) {
      const int16_t* row = w.featureWeights + lists.added[k] * HIDDEN + base;
      for (int r = 0; r < TILE; ++r) regs[r] = Ops::add(regs[r], Ops::load(row + r * Ops::LANES));
    }
    for (int k = 0; k < lists.removeCount; ++k) {
      const int16_t* row = w.featureWeights + lists.removed[k] * HIDDEN + base;
      for (int r = 0; r < TILE; ++r) regs[r] = Ops::sub(regs[r], Ops::load(row + r * Ops::LANES));
    }
    for (int r = 0; r < TILE; ++r) Ops::store(to + base + r * Ops::LANES, regs[r]);
  }
}
#endif

Path resolve(Path path) {
  if (path == Path::BEST) {
#if defined(__AVX512BW__)
    return Path::AVX512;
#elif defined(__AVX2__)
    return Path::AVX2;
#else
    return Path::SCALAR;
#endif
  }
  return pathAvailable(path) ? path : Path::SCALAR;
}

void updateLine(Path path, const Weights& w, const int16_t* from, const FeatureLists& lists,
                int16_t* to) {
  switch (path) {
#if defined(__AVX512BW__)
    case Path::AVX512: updateLineVector<Avx512Ops>(w, from, lists, to); return;
#endif
#if defined(__AVX2__)
    case Path::AVX2: updateLineVector<Avx2Ops>(w, from, lists, to); return;
#endif
    default: updateLineScalar(w, from, lists, to);
  }
}

// ------------------------------------------------------------------ the file

uint32_t readU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t readI16(const unsigned char* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

void readI16Array(const unsigned char*& p, int16_t* out, int count) {
  for (int i = 0; i < count; ++i, p += 2) out[i] = readI16(p);
}

// The value of `key` in "key=value" lines, or an empty text.
std::string valueOf(const std::string& text, const std::string& key) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const size_t eq = text.find('=', start);
    if (eq != std::string::npos && eq < end && text.compare(start, eq - start, key) == 0) {
      std::string value = text.substr(eq + 1, end - eq - 1);
      if (!value.empty() && value.back() == '\r')
        value.pop_back();  // a file written with CRLF lines
      return value;
    }
    start = end + 1;
  }
  return {};
}

// A header value as a refusal quotes it: printable characters only, and not too long.
std::string quoted(const std::string& value) {
  std::string out = "'";
  for (char c : value.substr(0, 40)) out += (c >= ' ' && c <= '~') ? c : '?';
  return out + (value.size() > 40 ? "...'" : "'");
}

}  // namespace

// ------------------------------------------------------------------ changes

namespace {

// The extras come in runs of "at least n" inputs, one run for each count
// (a side's pieces of a kind in hand, a side's checks given): the run's
// length and the number of runs of an input set.
constexpr int runLength(InputSet set) { return set == InputSet::POCKETS ? POCKET_STEPS : CHECK_STEPS; }
constexpr int runCount(InputSet set) {
  return set == InputSet::PIECES ? 0 : EXTRA_INPUTS[int(set)] / runLength(set);
}
constexpr int MAX_RUNS = 2 * POCKET_KINDS;

// The count of every run of the board seen from `perspective` (own side's
// runs first), each capped at the run's length: run r with count n > 0
// activates inputs INPUTS + r * length + 0 .. n - 1.
void runCounts(InputSet set, const Board& board, Color perspective, int (&counts)[MAX_RUNS]) {
  for (int& c : counts) c = 0;
  if (set == InputSet::POCKETS && board.rules().drops) {
    for (Color c : {WHITE, BLACK})
      for (int kind = PAWN; kind <= QUEEN; ++kind)
        counts[(c == perspective ? 0 : 1) * POCKET_KINDS + kind - 1] =
            std::min(board.pocket[makePiece(c, kind)], POCKET_STEPS);
  } else if (set == InputSet::CHECKS && board.rules().checksCount) {
    for (Color c : {WHITE, BLACK})
      counts[c == perspective ? 0 : 1] = std::min(board.undoTop->checksDelivered[c], CHECK_STEPS);
  }
}

}  // namespace

int extraFeatures(InputSet set, const Board& board, Color perspective, int* out) {
  int counts[MAX_RUNS];
  runCounts(set, board, perspective, counts);
  int count = 0;
  for (int r = 0; r < runCount(set); ++r)
    for (int n = 0; n < counts[r]; ++n) out[count++] = INPUTS + r * runLength(set) + n;
  return count;
}

PieceChanges changesBetween(const Board& before, const Board& after) {
  PieceChanges changes;
  Bitboard differing = 0;
  for (int c = 0; c < 2; ++c)
    for (int k = PAWN; k <= KING; ++k)
      differing |= before.pieces(Color(c), PieceType(k)) ^ after.pieces(Color(c), PieceType(k));
  while (differing) {
    const Square s = popLowest(differing);
    const Piece old = before.pieceAt[s], now = after.pieceAt[s];
    if (old != EMPTY) changes.remove(old, s);
    if (now != EMPTY) changes.put(now, s);
  }
  return changes;
}

// ------------------------------------------------------------------ network

Network::Network() : weights_(new Weights()) { std::memset(weights_.get(), 0, sizeof(Weights)); }

Network::Network(const Network& other)
    : weights_(new Weights(*other.weights_)),
      header_(other.header_),
      narrowOutput_(other.narrowOutput_),
      mirrors_(other.mirrors_),
      inputSet_(other.inputSet_),
      runSums_(other.runSums_),
      narrowRunSums_(other.narrowRunSums_) {}

Network& Network::operator=(const Network& other) {
  if (this != &other) {
    *weights_ = *other.weights_;
    header_ = other.header_;
    narrowOutput_ = other.narrowOutput_;
    mirrors_ = other.mirrors_;
    inputSet_ = other.inputSet_;
    runSums_ = other.runSums_;
    narrowRunSums_ = other.narrowRunSums_;
  }
  return *this;
}

std::string Network::load(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (size < 4 || std::memcmp(bytes, MAGIC, 4) != 0)
    return "not a network file (it does not start with TVNN)";
  if (size < PREAMBLE_BYTES) return "network file too short (" + std::to_string(size) + " bytes)";
  const uint32_t version = readU32(bytes + 4);
  if (version != FORMAT_VERSION)
    return "network file format version " + std::to_string(version) +
           ", this engine reads version " + std::to_string(FORMAT_VERSION);
  const uint32_t headerLength = readU32(bytes + 8);
  if (headerLength > size - PREAMBLE_BYTES || size - PREAMBLE_BYTES - headerLength < 8)
    return "network file too short (" + std::to_string(size) + " bytes, header of " +
           std::to_string(headerLength) + ")";
  std::string header(reinterpret_cast<const char*>(bytes + PREAMBLE_BYTES), headerLength);
  const unsigned char* p = bytes + PREAMBLE_BYTES + headerLength;
  const uint32_t inputs = readU32(p), hidden = readU32(p + 4);
  const std::string architecture = valueOf(header, "architecture");
  int set = -1;
  bool mirrored = false;
  std::string known;
  for (int i = 0; i < INPUT_SETS; ++i)
    for (int m = 0; m < 2; ++m) {
      if (architecture == ARCHITECTURES[i][m]) set = i, mirrored = m == 1;
      known += std::string(known.empty() ? "" : ", ") + ARCHITECTURES[i][m];
    }
  if (set < 0) return "network architecture " + quoted(architecture) + ", this engine reads " + known;
  if (inputs != uint32_t(inputsOf(InputSet(set))) || hidden != uint32_t(HIDDEN))
    return "network of " + std::to_string(inputs) + " inputs and " + std::to_string(hidden) +
           " hidden, architecture " + architecture + " has " +
           std::to_string(inputsOf(InputSet(set))) + " and " + std::to_string(HIDDEN);
  const size_t expected = PREAMBLE_BYTES + headerLength + bodyBytes(int(inputs));
  if (size != expected)
    return "network file " + std::string(size < expected ? "too short" : "too long") + " (" +
           std::to_string(size) + " bytes, expected " + std::to_string(expected) + ")";
  if (fnv1a(bytes, size - 4) != readU32(bytes + size - 4))
    return "network file checksum does not match (corrupted)";
  const std::pair<const char*, int> constants[] = {{"qa", QA}, {"qb", QB}, {"scale", SCALE}};
  for (const auto& [key, value] : constants)
    if (valueOf(header, key) != std::to_string(value))
      return std::string("network header ") + key + "=" + quoted(valueOf(header, key)) +
             ", this engine reads " + std::to_string(value);

  std::unique_ptr<Weights> loaded(new Weights());
  p += 8;
  readI16Array(p, loaded->featureWeights, int(inputs) * HIDDEN);
  readI16Array(p, loaded->featureBias, HIDDEN);
  readI16Array(p, loaded->outputWeights, OUTPUT_WEIGHTS);
  loaded->outputBias = int32_t(readU32(p));
  weights_ = std::move(loaded);
  header_ = std::move(header);
  mirrors_ = mirrored;
  inputSet_ = InputSet(set);
  // Each run's rows summed for every count, in 32 bits: the evaluation adds
  // one row a run whatever its count.
  const int runs = runCount(inputSet_), length = runLength(inputSet_);
  runSums_.assign(size_t(runs) * length * HIDDEN, 0);
  for (int r = 0; r < runs; ++r)
    for (int n = 0; n < length; ++n) {
      int32_t* sum = runSums_.data() + (size_t(r) * length + n) * HIDDEN;
      const int16_t* row = weights_->featureWeights + (INPUTS + r * length + n) * HIDDEN;
      for (int i = 0; i < HIDDEN; ++i) sum[i] = (n ? sum[i - HIDDEN] : 0) + row[i];
    }
  // In 16 bits where the rows of every run together cannot leave them, lane
  // by lane (the largest sum of each run, added over the runs): the extras'
  // sum is then exact in 16 bits, and one saturating add puts it on the
  // accumulator, as the 32-bit sum clamped would.
  narrowRunSums_.clear();
  int32_t widest = 0;
  for (int i = 0; i < HIDDEN; ++i) {
    int32_t bound = 0;
    for (int r = 0; r < runs; ++r) {
      int32_t largest = 0;
      for (int n = 0; n < length; ++n)
        largest = std::max(largest, std::abs(runSums_[(size_t(r) * length + n) * HIDDEN + i]));
      bound += largest;
    }
    widest = std::max(widest, bound);
  }
  if (widest <= 32767) narrowRunSums_.assign(runSums_.begin(), runSums_.end());
  // clamp(a) * w stays within int16 for |w| <= 128.
  narrowOutput_ =
      std::all_of(std::begin(weights_->outputWeights), std::end(weights_->outputWeights),
                  [](int16_t w) { return w >= -128 && w <= 128; });
  return {};
}

std::string Network::loadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open network file " + path;
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot read network file " + path;
  return load(data.data(), data.size());
}

std::string Network::headerValue(const std::string& key) const { return valueOf(header_, key); }

bool operator==(const Accumulator& a, const Accumulator& b) {
  return std::memcmp(a.values, b.values, sizeof a.values) == 0 &&
         a.mirrored[WHITE] == b.mirrored[WHITE] && a.mirrored[BLACK] == b.mirrored[BLACK];
}

bool Network::mirroredFor(const Board& board, Color side) const {
  return mirrors_ && nnue::mirroredFor(board.pieces(side, KING));
}

void Network::refresh(const Board& board, Accumulator& acc, Path path) const {
  PieceChanges pieces;
  Bitboard occupied = board.occupied();
  while (occupied) {
    const Square s = popLowest(occupied);
    pieces.put(board.pieceAt[s], s);
  }
  for (Color side : {WHITE, BLACK}) acc.mirrored[side] = mirroredFor(board, side);
  update(acc, pieces, acc, path, true);
}

void Network::refreshSide(const Board& board, Accumulator& acc, Color side, Path path) const {
  Accumulator fresh;
  refresh(board, fresh, path);
  std::memcpy(acc.values[side], fresh.values[side], sizeof fresh.values[side]);
  acc.mirrored[side] = fresh.mirrored[side];
}

void Network::update(const Accumulator& from, const PieceChanges& changes, Accumulator& to,
                     Path path) const {
  update(from, changes, to, path, false);
}

void Network::update(const Accumulator& from, const PieceChanges& changes, Accumulator& to,
                     Path path, bool fromBias) const {
  path = resolve(path);
  FeatureLists lists[2];
  listFeatures(changes, from.mirrored, lists);
  to.mirrored[WHITE] = from.mirrored[WHITE];
  to.mirrored[BLACK] = from.mirrored[BLACK];
  for (Color perspective : {WHITE, BLACK})
    updateLine(path, *weights_, fromBias ? weights_->featureBias : from.values[perspective],
               lists[perspective], to.values[perspective]);
}

void Network::addPiece(Accumulator& acc, Piece piece, Square s) const {
  PieceChanges changes;
  changes.put(piece, s);
  update(acc, changes, acc);
}

void Network::removePiece(Accumulator& acc, Piece piece, Square s) const {
  PieceChanges changes;
  changes.remove(piece, s);
  update(acc, changes, acc);
}

void Network::movePiece(Accumulator& acc, Piece piece, Square from, Square to) const {
  PieceChanges changes;
  changes.move(piece, from, to);
  update(acc, changes, acc);
}

void Network::applyMove(Accumulator& acc, const Board& before, const Board& after) const {
  // A perspective whose mirroring the moves changed is made afresh; the other
  // follows the changes under its own, unchanged mirroring.
  bool changed[2];
  for (Color side : {WHITE, BLACK}) changed[side] = acc.mirrored[side] != mirroredFor(after, side);
  update(acc, changesBetween(before, after), acc);
  for (Color side : {WHITE, BLACK})
    if (changed[side]) refreshSide(after, acc, side, Path::BEST);
}

int Network::evaluate(const Accumulator& acc, Color sideToMove, Path path) const {
  uint32_t sum;
  switch (narrowOutput_ ? resolve(path) : Path::SCALAR) {
#if defined(__AVX512BW__)
    case Path::AVX512: sum = outputSumAvx512(*weights_, acc, sideToMove); break;
#endif
#if defined(__AVX2__)
    case Path::AVX2: sum = outputSumAvx2(*weights_, acc, sideToMove); break;
#endif
    default: sum = outputSumScalar(*weights_, acc, sideToMove);
  }
  return finishOutput(sum, weights_->outputBias);
}

namespace {

// The line plus `active` rows, summed in 32 bits and saturated to int16, a
// tile of the line at a time (every row added into it before the next).
TARVOLEN_ROW_LOOPS void addRows(const int16_t* line, const int32_t* const* rows, int active,
                                int16_t* out) {
  constexpr int TILE = 64;
  for (int base = 0; base < HIDDEN; base += TILE) {
    int32_t sum[TILE];
    for (int i = 0; i < TILE; ++i) sum[i] = line[base + i];
    for (int k = 0; k < active; ++k)
      for (int i = 0; i < TILE; ++i) sum[i] += rows[k][base + i];
    for (int i = 0; i < TILE; ++i) out[base + i] = int16_t(std::clamp<int32_t>(sum[i], -32768, 32767));
  }
}

// The same where the rows' sum cannot leave 16 bits: summed there, then put
// on the line with one saturating add.
TARVOLEN_ROW_LOOPS void addRows(const int16_t* line, const int16_t* const* rows, int active,
                                int16_t* out) {
  constexpr int TILE = 128;
  for (int base = 0; base < HIDDEN; base += TILE) {
    int16_t sum[TILE] = {};
    for (int k = 0; k < active; ++k)
      for (int i = 0; i < TILE; ++i) sum[i] = int16_t(sum[i] + rows[k][base + i]);
    for (int i = 0; i < TILE; ++i)
      out[base + i] = int16_t(std::clamp<int32_t>(int32_t(line[base + i]) + sum[i], -32768, 32767));
  }
}

template <class Row>
void addRunRows(const Row* sums, InputSet set, const Accumulator& acc, const Board& board,
                Accumulator& out) {
  const int runs = runCount(set), length = runLength(set);
  for (Color p : {WHITE, BLACK}) {
    int counts[MAX_RUNS];
    runCounts(set, board, p, counts);
    const Row* rows[MAX_RUNS];
    int active = 0;
    for (int r = 0; r < runs; ++r)
      if (counts[r]) rows[active++] = sums + (size_t(r) * length + counts[r] - 1) * HIDDEN;
    if (active == 0)
      std::memcpy(out.values[p], acc.values[p], sizeof acc.values[p]);
    else
      addRows(acc.values[p], rows, active, out.values[p]);
  }
}

}  // namespace

void Network::addExtras(const Accumulator& acc, const Board& board, Accumulator& out) const {
  out.mirrored[WHITE] = acc.mirrored[WHITE];
  out.mirrored[BLACK] = acc.mirrored[BLACK];
  if (!narrowRunSums_.empty())
    addRunRows(narrowRunSums_.data(), inputSet_, acc, board, out);
  else
    addRunRows(runSums_.data(), inputSet_, acc, board, out);
}

int Network::evaluate(const Accumulator& acc, const Board& board, Path path) const {
  if (inputSet_ == InputSet::PIECES) return evaluate(acc, board.toMove, path);
  Accumulator withExtras;
  addExtras(acc, board, withExtras);
  return evaluate(withExtras, board.toMove, path);
}

bool pathAvailable(Path path) {
  switch (path) {
    case Path::AVX512:
#if defined(__AVX512BW__)
      return true;
#else
      return false;
#endif
    case Path::AVX2:
#if defined(__AVX2__)
      return true;
#else
      return false;
#endif
    default: return true;
  }
}

const char* pathName(Path path) {
  switch (resolve(path)) {
    case Path::AVX512: return "avx512";
    case Path::AVX2: return "avx2";
    default: return "scalar";
  }
}

const Network& builtinNetwork() { return *builtinNetwork(CHESS); }

namespace {

// The rule set of a name, or -1 for a name no rule set has.
int ruleSetNamed(const std::string& name) {
  const Variant ruleSet = variantFromName(name);
  return name == variantNames[ruleSet] ? ruleSet : -1;
}

}  // namespace

const Network* builtinNetwork(Variant ruleSet) {
  // Each rule set's network is loaded on its first use, not at start-up; the
  // build checks the embedded files, and a refused one plays nothing (chess
  // then has the zero network).
  static std::array<std::once_flag, VARIANT_COUNT> once;
  static std::array<std::unique_ptr<Network>, VARIANT_COUNT> networks;
  std::call_once(once[ruleSet], [ruleSet] {
    size_t count = 0;
    const EmbeddedNetwork* files = builtinNetworkFiles(count);
    for (size_t i = 0; i < count && !networks[ruleSet]; ++i)
      if (ruleSetNamed(files[i].ruleSet) == ruleSet) {
        auto network = std::make_unique<Network>();
        if (network->load(files[i].data, files[i].size).empty()) networks[ruleSet] = std::move(network);
      }
    if (ruleSet == CHESS && !networks[CHESS]) networks[CHESS] = std::make_unique<Network>();
  });
  return networks[ruleSet].get();
}

int trainedRuleSet(const Network& network) {
  // "rule_set=chess:1200,atomic:30": the rule set with the most positions.
  const std::string counts = network.headerValue("rule_set");
  if (counts.empty()) return CHESS;
  int best = -1;
  long long bestCount = -1;
  std::istringstream entries(counts);
  for (std::string entry; std::getline(entries, entry, ',');) {
    const size_t colon = entry.find(':');
    long long positions = 0;
    if (colon != std::string::npos) positions = std::atoll(entry.c_str() + colon + 1);
    if (positions > bestCount) best = ruleSetNamed(entry.substr(0, colon)), bestCount = positions;
  }
  return best;
}

}  // namespace tarvolen::nnue
