// Fuzz target of the tablebase header loader. An input is a file name line
// ("KQvKR.rtbw") followed by the file's bytes, as written by
// make_tablebase_seeds.sh from real tables. The name gives the table's
// material and family, read by the registry's own functions; the bytes go to
// loadTableHeader, which must refuse what does not fit without reading
// outside the bytes. A table it accepts is then decoded at a spread of
// indices of every section and indexed from a few placements of its pieces,
// which must likewise stay inside the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "position/placement.h"
#include "position/board.h"
#include "tablebase/decode.h"
#include "tablebase/index_tables.h"
#include "tablebase/registry.h"

namespace tarvolen {
namespace {

// The families, with the rule set whose positions index their tables.
struct FamilyRules {
  TablebaseFamily family;
  Variant variant;
  bool kings;  // names carry one king per side
};

constexpr FamilyRules FAMILIES[4] = {
    {TablebaseFamily::CHESS, CHESS, true},
    {TablebaseFamily::GIVEAWAY, GIVEAWAY, false},
    {TablebaseFamily::SUICIDE, SUICIDE, false},
    {TablebaseFamily::ATOMIC, ATOMIC, true},
};

// Piece kinds by letter, 0 for a letter that names none.
int kindOfLetter(char letter) {
  const char* found = letter ? std::strchr(pieceLetters + 1, letter) : nullptr;
  return found && found - pieceLetters <= KING ? int(found - pieceLetters) : 0;
}

// Is the name one the registry would register: both sides present, up to
// six pieces, each side's letters strongest first, and for the families with
// kings exactly one king per side, leading?
bool registrableName(const std::string& name, bool kings) {
  const size_t split = name.find('v');
  if (split == std::string::npos || name.find('v', split + 1) != std::string::npos) return false;
  const std::string sides[2] = {name.substr(0, split), name.substr(split + 1)};
  if (sides[0].empty() || sides[1].empty() || name.size() - 1 > size_t(TB_PIECE_LIMIT))
    return false;
  for (const std::string& side : sides) {
    int previous = KING;
    for (size_t i = 0; i < side.size(); ++i) {
      const int kind = kindOfLetter(side[i]);
      if (!kind || kind > previous) return false;
      if (kings && (kind == KING) != (i == 0)) return false;
      previous = kind;
    }
  }
  return true;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "tablebase fuzz: %s\n", what);
  std::abort();
}

void decodeSection(const TableLayout& layout, const PackedSection& section, TableKind kind) {
  constexpr uint64_t SAMPLES = 48;
  const uint64_t size = section.isSingleValue() ? 1 : section.tableSize;
  for (uint64_t i = 0; i <= SAMPLES; ++i) {
    const uint64_t index = uint64_t((unsigned __int128)(size - 1) * i / SAMPLES);
    const int value = decodeEntry(section, index);
    require(value >= -1 && value <= 255, "a decoded entry is not a byte");
    if (kind == DTZ_TABLE && value >= 0)
      for (int outcome = -2; outcome <= 2; ++outcome) dtzFromStoredValue(layout, section, value, outcome);
  }
  require(decodeEntry(section, size) == (section.isSingleValue() ? section.singleValue : -1),
          "an index past the table decodes");
}

// A placement of the table's pieces on distinct squares (pawns on ranks 2 to
// 7), drawn from the seed, as a FEN.
std::string placementFen(const std::vector<int>& pieces, uint64_t& seed) {
  int board[64] = {};
  for (int piece : pieces) {
    for (;;) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      const int s = int(seed >> 58);
      if (board[s] || (kindOf(piece) == PAWN && (s < 8 || s >= 56))) continue;
      board[s] = piece;
      break;
    }
  }
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int emptyRun = 0;
    for (int file = 0; file < 8; ++file) {
      const int piece = board[rank * 8 + file];
      if (!piece) {
        ++emptyRun;
        continue;
      }
      if (emptyRun) fen += char('0' + emptyRun);
      emptyRun = 0;
      fen += pieceLetters[piece];
    }
    if (emptyRun) fen += char('0' + emptyRun);
    if (rank) fen += '/';
  }
  return fen + " w - - 0 1";
}

void checkTable(const std::string& fileName, const uint8_t* data, size_t size) {
  const size_t dot = fileName.find('.');
  if (dot == std::string::npos) return;
  const std::string name = fileName.substr(0, dot), extension = fileName.substr(dot);
  const FamilyRules* family = nullptr;
  TableKind kind = WDL_TABLE;
  for (const FamilyRules& candidate : FAMILIES) {
    if (extension == tableExtension(candidate.family, WDL_TABLE)) family = &candidate;
    if (extension == tableExtension(candidate.family, DTZ_TABLE))
      family = &candidate, kind = DTZ_TABLE;
  }
  if (!family || !registrableName(name, family->kings)) return;
  const TableFacts facts = tableFactsOf(name, family->family);

  TableLayout layout;
  if (!loadTableHeader(layout, facts, kind, data, size)) return;

  for (int file = 0; file < layout.fileCount; ++file)
    for (int side = 0; side < layout.sideCount; ++side)
      decodeSection(layout, layout.sections[side][file], kind);

  std::vector<int> pieces;
  for (int code = 0; code < 16; ++code)
    for (int n = 0; n < facts.codeCounts[code]; ++n) pieces.push_back(code);
  uint64_t seed = size;
  for (size_t i = 0; i < size && i < 64; ++i) seed = seed * 31 + data[size - 1 - i];
  for (int round = 0; round < 8; ++round) {
    UndoRecord record{};
    Board board;
    board.setFromFen(placementFen(pieces, seed), false, family->variant, &record);
    for (int flip = 0; flip < 2; ++flip)
      for (int side = 0; side < layout.sideCount; ++side) {
        TablePosition where;
        if (!tableIndex(layout, facts, board, flip != 0, side, where)) continue;
        const int value = decodeEntry(*where.section, where.index);
        require(value >= -1 && value <= 255, "a probed entry is not a byte");
      }
  }
}

}  // namespace
}  // namespace tarvolen

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace tarvolen;
  initPlacementTables();
  initBitboards();
  initKeys();
  initTablebaseIndexTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* lineEnd = static_cast<const uint8_t*>(std::memchr(data, '\n', size < 32 ? size : 32));
  if (!lineEnd) return 0;
  const std::string fileName(reinterpret_cast<const char*>(data), size_t(lineEnd - data));
  const size_t headerLength = size_t(lineEnd - data) + 1;
  // The table gets a buffer of its own size, so that a read past its end is one past the allocation.
  const std::vector<uint8_t> table(data + headerLength, data + size);
  tarvolen::checkTable(fileName, table.data(), table.size());
  return 0;
}
