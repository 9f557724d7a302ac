// Reading a mapped tablebase file: the headers are decoded once, when the
// table is first used, into one PackedSection per stored side to move and per
// file of the leading pawn; afterwards a position is turned into the index of
// its entry and the entry is decoded from the compressed blocks in place.
//
// A TableLayout points into the mapping it was loaded from and is valid as
// long as that mapping lives. Loading checks every offset of the headers
// against the file size, so that decoding never reads outside the mapping;
// the few checks that depend on the position (block walks, symbol numbers,
// map lengths) are made while decoding and make the decode fail instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "position/board.h"
#include "tablebase/index_tables.h"

namespace tarvolen {

enum TableKind : int { WDL_TABLE = 0, DTZ_TABLE = 1 };

// What the name of a table says about it; fixed when the table is registered.
// Colours are those of the name: "white" is the side named first.
struct TableFacts {
  int pieceCount = 0;
  bool hasPawns = false;
  bool symmetric = false;  // both sides hold the same pieces
  // (colour, kind) pairs that occur exactly once, kings included.
  int uniqueCount = 0;
  // Smallest count of a (colour, kind) pair that occurs at least twice, 0 if none.
  int leastRepeat = 0;
  int pawnCounts[2] = {0, 0};
  int codeCounts[16] = {};  // pieces per piece code
  TablebaseFamily family = TablebaseFamily::CHESS;
};

// Flags of a compression record.
constexpr uint8_t SECTION_STORES_BLACK = 1;  // distance files: the side to move stored
constexpr uint8_t SECTION_MAPPED = 2;        // distance files: values go through the map
constexpr uint8_t SECTION_WIN_PLIES = 4;
constexpr uint8_t SECTION_LOSS_PLIES = 8;
constexpr uint8_t SECTION_SINGLE_VALUE = 128;

// Most code lengths a compression record may use.
constexpr int MAX_CODE_LENGTHS = 32;

struct PackedSection {
  uint8_t flags = 0;
  uint8_t singleValue = 0;
  uint8_t slotPieces[TB_PIECE_LIMIT] = {};
  // Group sizes in slot order, terminated by 0, and where each group starts.
  uint8_t groupSizes[TB_PIECE_LIMIT + 1] = {};
  uint8_t groupStarts[TB_PIECE_LIMIT + 1] = {};
  int groupCount = 0;
  uint64_t groupMultipliers[TB_PIECE_LIMIT + 1] = {};
  uint64_t tableSize = 0;
  // Positions of the leading group and of the other colour's pawns in the index order.
  int leadPosition = 0;
  int secondPawnPosition = 15;

  uint64_t blockBytes = 0;
  uint64_t seekSpacing = 0;
  uint64_t seekCount = 0;
  const uint8_t* seekTable = nullptr;
  uint64_t blockCount = 0;
  uint64_t symbolCountEntries = 0;
  const uint8_t* blockSymbolCounts = nullptr;
  const uint8_t* blockData = nullptr;
  int longestCode = 0;
  int shortestCode = 0;
  uint16_t firstSymbolOfLength[MAX_CODE_LENGTHS] = {};
  uint64_t codeBase[MAX_CODE_LENGTHS] = {};
  uint32_t symbolCount = 0;
  const uint8_t* symbolTree = nullptr;
  std::vector<uint32_t> expansionLength;

  // Distance files: start and length of the four value maps inside the map area.
  uint32_t mapStart[4] = {};
  uint8_t mapLength[4] = {};

  bool isSingleValue() const { return flags & SECTION_SINGLE_VALUE; }
};

struct TableLayout {
  // The file plays the side named second as White (its piece codes show the
  // name's colours swapped).
  bool colorsSwapped = false;
  int sideCount = 0;
  int fileCount = 0;
  bool bothColorsHavePawns = false;
  PackedSection sections[2][4];
  const uint8_t* mapArea = nullptr;
};

// Decodes the headers that follow the four magic bytes. Returns false when the
// file does not describe the table: a piece list that does not match the
// name (in either colour assignment), a record out of range, or any offset
// past the end of the file.
bool loadTableHeader(TableLayout& layout, const TableFacts& facts, TableKind kind,
                     const uint8_t* data, size_t size);

// Where a position stands in a table.
struct TablePosition {
  const PackedSection* section;
  int file;
  uint64_t index;
};

// Computes the section and index of the position. flipColors: the board
// shows the table's colours swapped (it is read mirrored vertically); side:
// the stored side that answers. False when the board does not fit the table
// (a placement the table cannot hold, such as touching kings).
bool tableIndex(const TableLayout& layout, const TableFacts& facts, const Board& board,
                bool flipColors, int side, TablePosition& where);

// The stored byte at the index, or -1 when the data is inconsistent.
int decodeEntry(const PackedSection& section, uint64_t index);

// Distance to zeroing in plies (before its sign) from a decoded distance
// value and the position's outcome -2..2, or -1 when the map does not hold
// the value.
int dtzFromStoredValue(const TableLayout& layout, const PackedSection& section, int value,
                       int outcome);

}  // namespace tarvolen
