// Header decoding, position indexing and block decoding of tablebase files.
#include "tablebase/decode.h"

#include <utility>

#include "board/bitboard.h"

namespace tarvolen {

namespace {

// The readers put numbers together byte by byte, so the result depends neither on the host's byte
// order nor on the alignment of p. The caller makes sure the bytes exist.
inline uint32_t readLittle16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t readLittle32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t readBig32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A read position inside the file that refuses to step past its end.
struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t offset;
  // Once set this stays set, so a caller may do several reads in a row and test it once at the
  // end.
  bool broken;

  // Are `bytes` more bytes available from the current offset?
  bool has(uint64_t bytes) {
    // Testing bytes > size first keeps size - bytes from wrapping below zero. An offset that
    // alignTo moved past the end is caught by the second test.
    if (broken || bytes > size || offset > size - bytes) broken = true;
    return !broken;
  }
  // Gives 0 at the end of the file, which is also a legal byte, so only the broken flag tells the
  // two apart.
  int byte() { return has(1) ? data[offset++] : 0; }
  // Returns a pointer into the file's own bytes, not a copy. The tables a section keeps this way
  // are valid only as long as the file data is.
  const uint8_t* take(uint64_t bytes) {
    if (!has(bytes)) return nullptr;
    const uint8_t* start = data + offset;
    offset += size_t(bytes);
    return start;
  }
  void alignTo(size_t multiple) {
    const size_t rest = offset % multiple;
    if (rest) offset += multiple - rest;
  }
};

// The leaves of the symbol tree are single values; every other symbol is a
// pair of two other symbols. A symbol expands to at most one block's worth
// of values; anything longer means a broken tree.
constexpr uint32_t SYMBOL_LEAF = 0xFFF;
constexpr uint32_t EXPANSION_LIMIT = 1u << 20;

// A tree entry packs two 12-bit numbers into three bytes: the low half of the middle byte ends the
// left one, its high half starts the right one. Bytes 34 12 00 (hex) give left 0x234 and right
// 0x001.
inline uint32_t leftSymbol(const uint8_t* entry) { return entry[0] | (entry[1] & 0xF) << 8; }
inline uint32_t rightSymbol(const uint8_t* entry) { return entry[1] >> 4 | entry[2] << 4; }

// Fills expansionLength; false for a tree with cycles, dangling symbols or
// overlong expansions.
bool buildExpansionLengths(PackedSection& section) {
  const uint32_t count = section.symbolCount;
  section.expansionLength.assign(count, 0);
  std::vector<uint8_t> state(count, 0);  // 0 unseen, 1 being expanded, 2 done
  std::vector<uint32_t> stack;
  // A depth-first walk with its own stack, so a deep tree in a file cannot exhaust the call stack.
  // Each root not yet done is expanded, which covers symbols that no other symbol refers to.
  for (uint32_t root = 0; root < count; ++root) {
    if (state[root] == 2) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      const uint32_t sym = stack.back();
      const uint8_t* entry = section.symbolTree + 3 * sym;
      const uint32_t left = leftSymbol(entry), right = rightSymbol(entry);
      // A leaf keeps the length 0 from assign. Its left field is a value and not a symbol, so this
      // test must come before the range check on the parts.
      if (right == SYMBOL_LEAF) {
        state[sym] = 2;
        stack.pop_back();
        continue;
      }
      if (left >= count || right >= count) return false;
      // First visit: the symbol stays on the stack below its parts and is met again when they are
      // done. A part in state 1 is an ancestor still waiting for its own parts, which means a
      // cycle.
      if (state[sym] == 0) {
        state[sym] = 1;
        for (uint32_t part : {left, right}) {
          if (state[part] == 1) return false;
          if (state[part] == 0) stack.push_back(part);
        }
        continue;
      }
      // A symbol may be pushed twice before it is expanded, for instance as both parts of one
      // pair. The later copy finds it done and is dropped.
      if (state[sym] == 2) {
        stack.pop_back();
        continue;
      }
      // Both parts are done now (a part still being expanded was a cycle).
      if (state[left] != 2 || state[right] != 2) return false;
      // Lengths are stored as the number of values minus one. Two leaves give 0 + 0 + 1 = 1,
      // meaning two values; that pair joined with another leaf gives 1 + 0 + 1 = 2, meaning three.
      // The sum is 64-bit so that it cannot wrap before the limit is tested.
      const uint64_t length =
          uint64_t(section.expansionLength[left]) + section.expansionLength[right] + 1;
      if (length > EXPANSION_LIMIT) return false;
      section.expansionLength[sym] = uint32_t(length);
      state[sym] = 2;
      stack.pop_back();
    }
  }
  return true;
}

// Splits the slots into groups and computes their multipliers and the table size.
bool setGroups(PackedSection& section, const TableFacts& facts, const int* codeCounts,
               bool bothColorsHavePawns, int file) {
  const int pieceCount = facts.pieceCount;
  // The lead group is the one reduced by board symmetry, so it takes a minimum number of slots
  // even if their pieces differ. After that, a run of equal pieces forms one group. Without pawns
  // and with two unique pieces, slots a b c c become groups of 2 and 2.
  int minimumLead = facts.hasPawns ? 1 : facts.uniqueCount >= 3 ? 3 : 2;
  if (minimumLead > pieceCount) return false;
  int groups = 0;
  section.groupSizes[0] = 1;
  for (int i = 1; i < pieceCount; ++i) {
    if (i < minimumLead || section.slotPieces[i] == section.slotPieces[i - 1])
      ++section.groupSizes[groups];
    else
      section.groupSizes[++groups] = 1;
  }
  // The zero size ends the list and lets the next loop write one start beyond the last group:
  // sizes 2, 2, 0 give starts 0, 2, 4.
  section.groupSizes[++groups] = 0;
  section.groupCount = groups;
  for (int g = 0, start = 0; g <= groups; start += section.groupSizes[g++])
    section.groupStarts[g] = uint8_t(start);

  const int leadLength = section.groupSizes[0];
  uint64_t leadSize;
  if (facts.hasPawns) {
    if (kindOf(section.slotPieces[0]) != PAWN || leadLength >= TB_PIECE_LIMIT) return false;
    // The lead group must hold all pawns of its colour, because tableIndex picks the leading pawn,
    // and with it the file's section, from that whole set.
    if (leadLength != codeCounts[section.slotPieces[0]]) return false;
    leadSize = leadPawnCount[leadLength][file];
  } else if (facts.uniqueCount >= 3) {
    // The number of ways to place three different pieces once symmetric placements are merged;
    // uniqueTripleIndex yields exactly the numbers below it.
    leadSize = 31332;
  } else if (facts.uniqueCount == 2) {
    if (leadLength != 2) return false;
    // Pairs of kings that touch are illegal in chess and have no number, which leaves 462. Where
    // the two pieces may be neighbours there are 518, as counted by uniquePairIndex.
    leadSize = facts.family == TablebaseFamily::CHESS ? 462 : 518;
  } else if (facts.leastRepeat == 2) {
    if (leadLength != 2) return false;
    leadSize = 278;
  } else {
    if (leadLength != facts.leastRepeat || leadLength > TB_PIECE_LIMIT - 1) return false;
    leadSize = likeGroupCount[leadLength - 1];
  }
  if (bothColorsHavePawns) {
    const int second = section.slotPieces[leadLength];
    if (groups < 2 || kindOf(second) != PAWN || colorOf(second) == colorOf(section.slotPieces[0]) ||
        section.groupSizes[1] != codeCounts[second])
      return false;
  }

  const int firstOther = bothColorsHavePawns ? 2 : 1;
  int next = firstOther;
  // The squares of the lead group and of the second pawn group are taken off at once, wherever the
  // file's order puts those groups. The remaining groups then share what is left, in slot order.
  int freeSquares = 64 - leadLength - (bothColorsHavePawns ? section.groupSizes[1] : 0);
  bool leadPlaced = false, secondPlaced = !bothColorsHavePawns;
  uint64_t factor = 1;
  // Works like a number system with mixed digits: k walks the order given by the file, and each
  // group's multiplier is the product of the sizes placed before it. With a lead group of 462
  // placed first and one more piece, the multipliers are 1 and 462 and the table has 462 * 62 =
  // 28644 entries.
  for (int k = 0; next < groups || k == section.leadPosition ||
                  (bothColorsHavePawns && k == section.secondPawnPosition);
       ++k) {
    if (k == section.leadPosition) {
      section.groupMultipliers[0] = factor;
      factor *= leadSize;
      leadPlaced = true;
    } else if (bothColorsHavePawns && k == section.secondPawnPosition) {
      section.groupMultipliers[1] = factor;
      // Pawns can stand on 48 squares, of which the lead pawns already occupy leadLength.
      factor *= binomial[section.groupSizes[1]][48 - leadLength];
      secondPlaced = true;
    } else {
      const int length = section.groupSizes[next];
      if (freeSquares < length) return false;
      section.groupMultipliers[next] = factor;
      factor *= binomial[length][freeSquares];
      freeSquares -= length;
      ++next;
    }
  }
  section.tableSize = factor;
  // A position nibble beyond the last group, or the same nibble for both pawn groups, leaves one
  // of them unplaced and the header is refused.
  return leadPlaced && secondPlaced && factor > 0;
}

// Needs section.tableSize, so setGroups must have run for this section. The flags come first
// because they decide whether the rest of the record exists: a single-value section has just one
// more byte.
bool readCompressionRecord(PackedSection& section, Cursor& cursor) {
  section.flags = uint8_t(cursor.byte());
  if (section.isSingleValue()) {
    section.singleValue = uint8_t(cursor.byte());
    return !cursor.broken;
  }
  const int blockShift = cursor.byte();
  const int seekShift = cursor.byte();
  const int padding = cursor.byte();
  const uint8_t* countBytes = cursor.take(4);
  section.longestCode = cursor.byte();
  section.shortestCode = cursor.byte();
  // These bounds keep the later shifts defined and the arrays by code length in range. With
  // shortestCode at least 1, the shift by 64 - i - shortestCode is at most 63.
  if (cursor.broken || blockShift > 30 || seekShift > 30 || section.shortestCode < 1 ||
      section.longestCode < section.shortestCode || section.longestCode > MAX_CODE_LENGTHS)
    return false;
  section.blockBytes = uint64_t(1) << blockShift;
  section.seekSpacing = uint64_t(1) << seekShift;
  section.blockCount = readLittle32(countBytes);
  // The table of symbol counts may have extra entries after those of the real blocks. decodeEntry
  // may step through them but refuses to decode a block from them.
  section.symbolCountEntries = section.blockCount + uint64_t(padding);
  // Rounded up, so a last partial stretch has its own entry: 28644 values at a spacing of 1024
  // need 28.
  section.seekCount = (section.tableSize + section.seekSpacing - 1) / section.seekSpacing;

  const int lengths = section.longestCode - section.shortestCode + 1;
  const uint8_t* firstSymbols = cursor.take(2 * uint64_t(lengths));
  const uint8_t* symbolCountBytes = cursor.take(2);
  if (cursor.broken) return false;
  for (int i = 0; i < lengths; ++i) section.firstSymbolOfLength[i] = uint16_t(readLittle16(firstSymbols + 2 * i));
  section.symbolCount = readLittle16(symbolCountBytes);
  // At most 0xFFF symbols means the highest index is 0xFFE, so the leaf mark can never be a real
  // symbol.
  if (section.symbolCount == 0 || section.symbolCount > SYMBOL_LEAF) return false;
  // Three bytes per symbol, plus one byte of padding for an odd count: 3 symbols take 10 bytes.
  section.symbolTree = cursor.take(3 * uint64_t(section.symbolCount) + (section.symbolCount & 1));
  if (!section.symbolTree) return false;

  // Derives the lowest code of each length, from the longest to the shortest; longer codes are
  // numerically smaller. With lengths 1 and 2 and first symbols {2, 0}, the base for length 2 is 0
  // and for length 1 is (0 + 2 - 0) / 2 = 1: codes 00 and 01 are symbols 0 and 1, code 1 is symbol
  // 2.
  section.codeBase[lengths - 1] = 0;
  for (int i = lengths - 2; i >= 0; --i)
    section.codeBase[i] = (section.codeBase[i + 1] + section.firstSymbolOfLength[i] -
                           section.firstSymbolOfLength[i + 1]) / 2;
  // Aligns the bases to the top of 64 bits so decodeEntry can compare them with its bit buffer
  // directly. This needs a loop of its own, since the one above works on unshifted bases.
  for (int i = 0; i < lengths; ++i) section.codeBase[i] <<= 64 - i - section.shortestCode;

  return buildExpansionLengths(section);
}

}  // namespace

bool loadTableHeader(TableLayout& layout, const TableFacts& facts, TableKind kind,
                     const uint8_t* data, size_t size) {
  // Reading starts after the first four bytes, which are not checked here.
  Cursor cursor{data, size, 4, false};
  cursor.byte();  // flags of the whole file; the name already says what they say
  // Only a WDL table with unequal sides stores a section for each side to move. With pawns there
  // is a set of sections for each of four files, as the board can be mirrored left to right.
  layout.sideCount = kind == WDL_TABLE && !facts.symmetric ? 2 : 1;
  layout.fileCount = facts.hasPawns ? 4 : 1;
  layout.bothColorsHavePawns = facts.hasPawns && facts.pawnCounts[WHITE] && facts.pawnCounts[BLACK];
  if (facts.pieceCount < 2 || facts.pieceCount > TB_PIECE_LIMIT) return false;
  // The piece counts in the file's colours, settled by the first piece list.
  int codeCounts[16];
  layout.colorsSwapped = false;

  for (int file = 0; file < layout.fileCount; ++file) {
    // The order bytes and the piece bytes serve both sides at once: the low four bits belong to
    // side 0, the high four to side 1.
    const int order = cursor.byte();
    const int secondOrder = layout.bothColorsHavePawns ? cursor.byte() : 0xFF;
    const uint8_t* pieceBytes = cursor.take(uint64_t(facts.pieceCount));
    if (cursor.broken) return false;
    for (int side = 0; side < layout.sideCount; ++side) {
      PackedSection& section = layout.sections[side][file];
      section = PackedSection();
      const int shift = side ? 4 : 0;
      section.leadPosition = (order >> shift) & 15;
      section.secondPawnPosition = (secondOrder >> shift) & 15;
      int counts[16] = {};
      for (int i = 0; i < facts.pieceCount; ++i) {
        const int code = (pieceBytes[i] >> shift) & 15;
        if (!isRealPiece(code)) return false;
        section.slotPieces[i] = uint8_t(code);
        ++counts[code];
      }
      if (file == 0 && side == 0) {
        // Flipping bit 3 of a code changes the piece's colour. If the counts fit both ways, the
        // colours count as not swapped. The other lists must then show the same counts.
        bool named = true, swapped = true;
        for (int code = 0; code < 16; ++code) {
          named &= counts[code] == facts.codeCounts[code];
          swapped &= counts[code] == facts.codeCounts[code ^ 8];
        }
        if (!named && !swapped) return false;
        layout.colorsSwapped = !named;
        for (int code = 0; code < 16; ++code)
          codeCounts[code] = facts.codeCounts[layout.colorsSwapped ? code ^ 8 : code];
      }
      for (int code = 0; code < 16; ++code)
        if (counts[code] != codeCounts[code]) return false;
      if (!setGroups(section, facts, codeCounts, layout.bothColorsHavePawns, file)) return false;
    }
  }
  cursor.alignTo(2);

  // Sections come file by file, and side by side within a file, in each area of the table. Each
  // area is complete before the next one starts, which is why the loops below repeat instead of
  // being merged.
  for (int file = 0; file < layout.fileCount; ++file)
    for (int side = 0; side < layout.sideCount; ++side)
      if (!readCompressionRecord(layout.sections[side][file], cursor)) return false;

  if (kind == DTZ_TABLE) {
    layout.mapArea = data + cursor.offset;
    const size_t mapOrigin = cursor.offset;
    for (int file = 0; file < layout.fileCount; ++file) {
      PackedSection& section = layout.sections[0][file];
      if (!(section.flags & SECTION_MAPPED)) continue;
      for (int map = 0; map < 4; ++map) {
        const int length = cursor.byte();
        // The start is measured from mapArea and lies just after the length byte, so the first map
        // of the first mapped section starts at 1.
        section.mapStart[map] = uint32_t(cursor.offset - mapOrigin);
        section.mapLength[map] = uint8_t(length);
        if (!cursor.take(uint64_t(length))) return false;
      }
    }
    cursor.alignTo(2);
  }

  for (int file = 0; file < layout.fileCount; ++file)
    for (int side = 0; side < layout.sideCount; ++side) {
      PackedSection& section = layout.sections[side][file];
      if (section.isSingleValue()) continue;
      // Six bytes an entry: a 32-bit block number and a 16-bit offset within it.
      section.seekTable = cursor.take(6 * section.seekCount);
      if (!section.seekTable) return false;
    }
  for (int file = 0; file < layout.fileCount; ++file)
    for (int side = 0; side < layout.sideCount; ++side) {
      PackedSection& section = layout.sections[side][file];
      if (section.isSingleValue()) continue;
      section.blockSymbolCounts = cursor.take(2 * section.symbolCountEntries);
      if (!section.blockSymbolCounts) return false;
    }
  for (int file = 0; file < layout.fileCount; ++file)
    for (int side = 0; side < layout.sideCount; ++side) {
      PackedSection& section = layout.sections[side][file];
      // Alignment counts from the start of the file and is done for single-value sections too,
      // although they have no blocks.
      cursor.alignTo(64);
      if (section.isSingleValue()) continue;
      if (section.blockCount == 0 || section.blockBytes < 4) return false;
      // The product cannot overflow: blockCount fits in 32 bits and blockBytes is at most 2 to the
      // 30th.
      section.blockData = cursor.take(section.blockCount * section.blockBytes);
      if (!section.blockData) return false;
    }
  return true;
}

namespace {

inline void sortSlots(int* squares, int first, int last, const int* key) {
  for (int i = first + 1; i < last; ++i)
    for (int j = i; j > first && key[squares[j]] < key[squares[j - 1]]; --j)
      std::swap(squares[j], squares[j - 1]);
}

inline void sortSquares(int* squares, int first, int last) {
  for (int i = first + 1; i < last; ++i)
    for (int j = i; j > first && squares[j] < squares[j - 1]; --j) std::swap(squares[j], squares[j - 1]);
}

// Mask 7 mirrors left to right, 56 top to bottom.
inline void mirrorAll(int* squares, int count, int mask) {
  for (int i = 0; i < count; ++i) squares[i] ^= mask;
}

inline void flipAllDiagonal(int* squares, int count) {
  for (int i = 0; i < count; ++i) squares[i] = flipDiagonal(squares[i]);
}

// Index of a leading group of three or more unique pieces (31332 entries).
uint64_t uniqueTripleIndex(const int* s) {
  // i and j count the earlier pieces on lower squares, so s[1] - i and s[2] - j number the squares
  // still free. For squares 10, 20 and 15 that gives 19 and 14.
  const int i = s[1] > s[0];
  const int j = (s[2] > s[0]) + (s[2] > s[1]);
  // The cases split on the first piece that stands off the diagonal, and their ranges follow each
  // other: 6 * 63 * 62 = 23436 numbers, then 4 * 28 * 62 up to 30380, then 4 * 7 * 28 up to 31164,
  // and 4 * 7 * 6 with all three on it, up to 31332. The caller must already have turned the board
  // so that the squares fit these ranges.
  if (!onDiagonal(s[0])) return (uint64_t(triangleOf[s[0]]) * 63 + s[1] - i) * 62 + s[2] - j;
  if (!onDiagonal(s[1]))
    return (uint64_t(squareRank(s[0])) * 28 + 378 + lowerTriangle[s[1]]) * 62 + s[2] - j;
  if (!onDiagonal(s[2]))
    return uint64_t(squareRank(s[0])) * 196 + 30380 + (squareRank(s[1]) - i) * 28 +
           lowerTriangle[s[2]];
  return uint64_t(squareRank(s[0])) * 42 + 31164 + (squareRank(s[1]) - i) * 6 +
         (squareRank(s[2]) - j);
}

// Index of two unique pieces that may stand side by side (518 entries).
uint64_t uniquePairIndex(const int* s) {
  const int i = s[1] > s[0];
  // The same split for two pieces: 6 * 63 = 378 numbers, then 4 * 28 up to 490, then 4 * 7 up to
  // 518.
  if (!onDiagonal(s[0])) return uint64_t(triangleOf[s[0]]) * 63 + s[1] - i;
  if (!onDiagonal(s[1])) return uint64_t(squareRank(s[0])) * 28 + 378 + lowerTriangle[s[1]];
  return uint64_t(squareRank(s[0])) * 7 + 490 + squareRank(s[1]) - i;
}

constexpr Bitboard LIKE_PAIR_TWISTED = (Bitboard(1) << SQ_A5) | (Bitboard(1) << SQ_B5) |
                                       (Bitboard(1) << SQ_C5) | (Bitboard(1) << SQ_A6) |
                                       (Bitboard(1) << SQ_B6) | (Bitboard(1) << SQ_A7);

}  // namespace

// Turns the board into the one of its mirror images that the table stores, then numbers the groups
// and adds them up with the multipliers from setGroups. False means that the position has no
// number. The board must hold exactly the table's pieces, as only a shortage is noticed here.
bool tableIndex(const TableLayout& layout, const TableFacts& facts, const Board& board,
                bool flipColors, int side, TablePosition& where) {
  const int colorFlip = flipColors ? 8 : 0;
  const int squareFlip = flipColors ? 56 : 0;
  const int pieceCount = facts.pieceCount;
  // A pawn on the first or last rank has no place in any table.
  if (board.kindSets[PAWN] & (RANK_1 | RANK_8)) return false;
  auto boardSet = [&](int code) {
    const int piece = code ^ colorFlip;
    return board.colorSets[colorOf(piece)] & board.kindSets[kindOf(piece)];
  };

  int file = 0;
  if (facts.hasPawns) {
    int bestRank = -1;
    // The pawn with the highest pawnRankMap value leads. Its file, mirrored onto the left half
    // (file 7 becomes 0), selects the section, so this must be settled before any slot is filled.
    for (Bitboard leaders = boardSet(layout.sections[side][0].slotPieces[0]); leaders;) {
      const int s = popLowest(leaders) ^ squareFlip;
      if (pawnRankMap[s] > bestRank) {
        bestRank = pawnRankMap[s];
        file = squareFile(s) > 3 ? 7 - squareFile(s) : squareFile(s);
      }
    }
    if (bestRank < 0) return false;
  }
  const PackedSection& section = layout.sections[side][file];
  where.section = &section;
  where.file = file;
  where.index = 0;
  if (section.isSingleValue()) return true;

  int squares[TB_PIECE_LIMIT] = {};
  Bitboard remaining[16];
  bool started[16] = {};
  for (int i = 0; i < pieceCount; ++i) {
    const int code = section.slotPieces[i];
    // Slots with the same piece draw from one shared set, each taking the next square. The sets
    // hold board squares, so squareFlip is applied only after a square is taken.
    if (!started[code]) {
      remaining[code] = boardSet(code);
      started[code] = true;
    }
    if (!remaining[code]) return false;
    squares[i] = popLowest(remaining[code]) ^ squareFlip;
  }

  const int leadLength = section.groupSizes[0];
  uint64_t index;
  if (facts.hasPawns) {
    for (int i = 1; i < leadLength; ++i)
      if (pawnRankMap[squares[i]] > pawnRankMap[squares[0]]) std::swap(squares[0], squares[i]);
    // Symmetry moves apply to all the pieces, not just the lead group, or the position would
    // change. The sort follows because its keys are read from the mirrored squares.
    if (squareFile(squares[0]) > 3) mirrorAll(squares, pieceCount, 7);
    sortSlots(squares, 1, leadLength, pawnRankMap);
    index = leadPawnIndex[leadLength][squares[0]];
    for (int i = 1; i < leadLength; ++i) index += binomial[i][pawnRankMap[squares[i]]];
  } else {
    if (squareFile(squares[0]) > 3) mirrorAll(squares, pieceCount, 7);
    if (squares[0] >= 32) mirrorAll(squares, pieceCount, 56);
    // The first lead piece off the diagonal decides whether to flip, and the pieces after it have
    // no say. If the whole lead group stands on the diagonal, no flip is needed.
    for (int i = 0; i < leadLength; ++i) {
      if (onDiagonal(squares[i])) continue;
      if (aboveDiagonal(squares[i])) flipAllDiagonal(squares, pieceCount);
      break;
    }

    if (facts.uniqueCount >= 3) {
      index = uniqueTripleIndex(squares);
    } else if (facts.uniqueCount == 2) {
      if (facts.family == TablebaseFamily::CHESS) {
        const int code = kingPairMap[triangleOf[squares[0]]][squares[1]];
        if (code < 0) return false;
        index = uint64_t(code);
      } else {
        index = uniquePairIndex(squares);
      }
    } else if (facts.leastRepeat == 2) {
      // Equal pieces can be swapped freely, so the one with the lower symmetry class leads. As the
      // leader may have changed, the board must be turned into place again.
      if (symmetryClass[squares[1]] < symmetryClass[squares[0]]) std::swap(squares[0], squares[1]);
      if (squareFile(squares[0]) > 3) mirrorAll(squares, pieceCount, 7);
      if (squares[0] >= 32) mirrorAll(squares, pieceCount, 56);
      if (aboveDiagonal(squares[0]) || (onDiagonal(squares[0]) && aboveDiagonal(squares[1])))
        flipAllDiagonal(squares, pieceCount);
      // With equal classes either piece could lead, and this picks one of the two views. Squares
      // d1 and a5 in one class are swapped and turned to become d1 and h4.
      if ((LIKE_PAIR_TWISTED >> squares[1] & 1) &&
          symmetryClass[squares[0]] == symmetryClass[squares[1]]) {
        std::swap(squares[0], squares[1]);
        for (int i = 0; i < pieceCount; ++i) squares[i] = flipDiagonal(squares[i] ^ 56);
      }
      const int code = likePairMap[symmetryClass[squares[0]]][squares[1]];
      if (code < 0) return false;
      index = uint64_t(code);
    } else {
      for (int i = 1; i < leadLength; ++i)
        if (symmetryClass[squares[i]] < symmetryClass[squares[0]]) std::swap(squares[0], squares[i]);
      if (squareFile(squares[0]) > 3) mirrorAll(squares, pieceCount, 7);
      if (squares[0] >= 32) mirrorAll(squares, pieceCount, 56);
      if (aboveDiagonal(squares[0])) flipAllDiagonal(squares, pieceCount);
      // The order of equal pieces has no meaning, so sorting them gives each set of squares a
      // single number.
      sortSlots(squares, 1, leadLength, twistMap);
      index = likeGroupIndex[leadLength - 1][symmetryClass[squares[0]]];
      for (int i = 1; i < leadLength; ++i) index += binomial[i][twistMap[squares[i]]];
    }
  }
  index *= section.groupMultipliers[0];

  // The other groups: each square counts the free squares below it.
  for (int g = 1; g < section.groupCount; ++g) {
    const int start = section.groupStarts[g], end = start + section.groupSizes[g];
    // Ascending order lets the binomials number each set of squares once. With earlier pieces on 3
    // and 15, a pair on 12 and 20 becomes 11 and 18, and its index is 11 + 18 * 17 / 2 = 164.
    sortSquares(squares, start, end);
    // Second-group pawns cannot stand on the first rank, so its eight squares are left out and
    // square 8 counts as 0.
    const int skipped = g == 1 && layout.bothColorsHavePawns ? 8 : 0;
    uint64_t groupIndex = 0;
    for (int i = start; i < end; ++i) {
      int below = 0;
      for (int j = 0; j < start; ++j) below += squares[j] < squares[i];
      groupIndex += binomial[i - start + 1][squares[i] - below - skipped];
    }
    index += groupIndex * section.groupMultipliers[g];
  }
  where.index = index;
  return true;
}

// Finds the block holding the entry, skips whole symbols until one covers it, then walks down that
// symbol's tree. Returns the stored byte, or -1 if the index or the file's data do not fit
// together.
int decodeEntry(const PackedSection& section, uint64_t index) {
  if (section.isSingleValue()) return section.singleValue;
  if (index >= section.tableSize) return -1;

  const uint64_t seek = index / section.seekSpacing;
  const uint8_t* seekEntry = section.seekTable + 6 * seek;
  uint64_t block = readLittle32(seekEntry);
  // A seek entry describes the middle of its stretch, hence the subtraction of half the spacing.
  // At a spacing of 1024, index 1100 uses entry 1 and adds 76 - 512 = -436 to the stored offset.
  int64_t offset = int64_t(readLittle16(seekEntry + 4)) +
                   int64_t(index % section.seekSpacing) - int64_t(section.seekSpacing / 2);
  if (block >= section.symbolCountEntries) return -1;
  auto symbolsIn = [&](uint64_t b) { return int64_t(readLittle16(section.blockSymbolCounts + 2 * b)); };
  // The counts are stored minus one: a count of 9 means ten values, with offsets 0 to 9. Walking
  // back adds whole blocks until the offset is no longer negative; walking forward takes them off
  // until it lies inside the block.
  while (offset < 0) {
    if (block == 0) return -1;
    offset += symbolsIn(--block) + 1;
  }
  while (offset > symbolsIn(block)) {
    offset -= symbolsIn(block) + 1;
    if (++block >= section.symbolCountEntries) return -1;
  }
  if (block >= section.blockCount) return -1;

  // The block is a stream of big-endian 32-bit words; words past its end read as zero.
  const uint8_t* word = section.blockData + block * section.blockBytes;
  const uint8_t* blockEnd = word + section.blockBytes;
  auto nextWord = [&]() -> uint64_t {
    if (word + 4 > blockEnd) return 0;
    const uint32_t value = readBig32(word);
    word += 4;
    return value;
  };
  uint64_t buffer = nextWord() << 32;
  buffer |= nextWord();
  int validBits = 64;
  const uint32_t* expansion = section.expansionLength.data();
  uint32_t sym;
  for (;;) {
    // Codes of the shortest length have the largest bases, so the first base not above the buffer
    // gives the code's length. The base of the longest length is 0, which ends the search.
    int length = 0;
    while (buffer < section.codeBase[length]) ++length;
    sym = uint32_t((buffer - section.codeBase[length]) >> (64 - length - section.shortestCode)) +
          section.firstSymbolOfLength[length];
    if (sym >= section.symbolCount) return -1;
    // Whole symbols are skipped by their lengths without expanding them. Each one holds at least
    // one value, so the offset shrinks on each pass and the loop ends.
    if (offset < int64_t(expansion[sym]) + 1) break;
    offset -= int64_t(expansion[sym]) + 1;
    const int used = length + section.shortestCode;
    buffer <<= used;
    validBits -= used;
    // The new word goes right below the bits still valid: with 20 left, the count becomes 52 and
    // the word is shifted up by 12.
    if (validBits <= 32) {
      validBits += 32;
      buffer |= nextWord() << (64 - validBits);
    }
  }
  while (expansion[sym] != 0) {
    const uint8_t* entry = section.symbolTree + 3 * sym;
    const uint32_t left = leftSymbol(entry);
    // The left part's values come first. If it holds two values, offset 2 leads to the right part
    // with offset 0.
    if (offset < int64_t(expansion[left]) + 1) {
      sym = left;
    } else {
      offset -= int64_t(expansion[left]) + 1;
      sym = rightSymbol(entry);
    }
  }
  return section.symbolTree[3 * sym];
}

int dtzFromStoredValue(const TableLayout& layout, const PackedSection& section, int value,
                       int outcome) {
  // Indexed by outcome + 2, so outcomes -2 to 2 select maps 1, 3, 0, 2 and 0.
  static constexpr int MAP_OF_OUTCOME[5] = {1, 3, 0, 2, 0};
  if (section.flags & SECTION_MAPPED) {
    const int map = MAP_OF_OUTCOME[outcome + 2];
    // Only the upper end is tested, so a -1 from decodeEntry must be dealt with before this call.
    if (value >= section.mapLength[map]) return -1;
    value = layout.mapArea[section.mapStart[map] + value];
  }
  const bool inPlies = (outcome == 2 && (section.flags & SECTION_WIN_PLIES)) ||
                       (outcome == -2 && (section.flags & SECTION_LOSS_PLIES));
  // Values not stored in plies count moves of two plies each. A stored 5 gives 11 then, and 6 if
  // it is in plies already; outcomes other than 2 and -2 are always doubled.
  if (!inPlies) value *= 2;
  return value + 1;
}

}  // namespace tarvolen
