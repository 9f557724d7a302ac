// Training records: one position of a self-play game with its search score and
// the game's result, in a fixed-size little-endian binary form of 64 bytes.
// Files of records have no header, so they concatenate, and the n-th record
// starts at byte 64 * n, so a reader can sample them by offset.
//
// Layout (offsets in bytes, multi-byte fields little-endian):
//    0  uint8   format version, TRAINING_RECORD_VERSION (1)
//    1  uint8   rule set id (the selected rule set: 0 chess .. 11 loop)
//    2  uint8   bit 0: black to move; bit 1: Chess960 castling (rook files
//               name the rights); bits 2-5: castling rights (bit 2 white
//               short, 3 white long, 4 black short, 5 black long); bits 6-7 zero
//    3  uint8   en passant square (a1 = 0 .. h8 = 63), 64 when there is none
//    4  uint16  bits 0-11: the file (0 = a .. 7 = h) of the castling rook of
//               each right, three bits each, white short first; zero for a
//               right not held; bits 12-13: checks given by white, bits
//               14-15: checks given by black (threecheck, else zero)
//    6  uint16  halfmove clock (plies since the last capture or pawn move)
//    8  uint16  fullmove number
//   10  int16   search score in centipawns, side to move's view (mate scores
//               as the engine writes them, 32000 - plies)
//   12  uint8   game result, side to move's view: 0 loss, 1 draw, 2 win
//   13  uint8[10] pockets: white pawn, knight, bishop, rook, queen, then black's
//               (the crazyhouse family; zero elsewhere), each at most 16
//   23  uint8[7] promoted marks: bit i (of byte i / 8, bit i % 8) marks the
//               i-th piece in the order below (the crazyhouse family)
//   30  uint64  occupancy: bit s set when square s holds a piece
//   38  uint8[26] piece codes, four bits each, for the occupied squares from
//               a1 upwards: the piece of the i-th occupied square in the low
//               nibble of byte i / 2 when i is even, the high nibble when odd;
//               code = colour * 8 + kind (white pawn 1 .. white king 6, black
//               pawn 9 .. black king 14); unused nibbles zero
//
// Up to 52 pieces fit (the horde's most); a position with more is refused.
// unpack() rebuilds the position through the engine's own FEN reader, so a
// record that does not describe a position the engine accepts is refused too.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

constexpr int TRAINING_RECORD_SIZE = 64;
constexpr int TRAINING_RECORD_VERSION = 1;
constexpr int TRAINING_RECORD_MAX_PIECES = 52;

enum GameResult : int { RESULT_LOSS = 0, RESULT_DRAW = 1, RESULT_WIN = 2 };

struct TrainingRecord {
  std::array<uint8_t, TRAINING_RECORD_SIZE> bytes{};

  int version() const { return bytes[0]; }
  int ruleSet() const { return bytes[1]; }
  Color sideToMove() const { return (bytes[2] & 1) ? BLACK : WHITE; }
  int score() const { return int16_t(uint16_t(bytes[10] | (bytes[11] << 8))); }
  int result() const { return bytes[12]; }
  // The game's result once it is known (positions are packed as the game is played).
  void setResult(GameResult result) { bytes[12] = uint8_t(result); }
  Bitboard occupancy() const;
  // The code of the i-th occupied square from a1 upwards.
  int pieceCode(int i) const { return (bytes[38 + i / 2] >> (i % 2 * 4)) & 15; }
};

// Packs the position with its score (clamped to the int16 range) and result.
// Returns an empty text, or why the position cannot be packed (too many
// pieces, a result that is not 0, 1 or 2), and then leaves the record as it was.
std::string pack(const Board& board, int score, int result, TrainingRecord& record);

// Why the record's fields are out of range (version, rule set, flags, squares,
// counts, piece codes, score or result), or an empty text.
std::string recordError(const TrainingRecord& record);

// The record's position as the engine's FEN with its rule set's extensions,
// and whether it uses Chess960 castling. Expects recordError() to be empty.
std::string recordFen(const TrainingRecord& record);
bool recordChess960(const TrainingRecord& record);

// Sets up the record's position on the board (the record's rule set). Returns
// an empty text, or why the record is refused; on a refusal the board and the
// undo record are not touched.
std::string unpack(const TrainingRecord& record, Board& board, UndoRecord& undo);

}  // namespace tarvolen
