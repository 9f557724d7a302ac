// Core vocabulary of the engine: colours, pieces, squares, square sets, the
// 16-bit move, values and packed scores, depth, castling rights, hash keys and
// the twelve rule sets. Everything here is a plain value type or a constant
// table; nothing in this header changes after start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarvolen {

using Bitboard = uint64_t;
using HashKey = uint64_t;
using Value = int32_t;
using Score = int32_t;
using Depth = int32_t;
using Move = uint16_t;

// ---------------------------------------------------------------- colours
enum Color : int { WHITE = 0, BLACK = 1 };
constexpr Color operator~(Color c) { return Color(c ^ 1); }

// ---------------------------------------------------------------- pieces
enum PieceType : int { NO_KIND = 0, PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING };

enum Piece : int {
  EMPTY = 0,
  WHITE_PAWN = 1, WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK, WHITE_QUEEN, WHITE_KING,
  BLACK_PAWN = 9, BLACK_KNIGHT, BLACK_BISHOP, BLACK_ROOK, BLACK_QUEEN, BLACK_KING,
};

constexpr Color colorOf(int piece) { return Color(piece >> 3); }
constexpr PieceType kindOf(int piece) { return PieceType(piece & 7); }
constexpr Piece makePiece(int color, int kind) { return Piece(color * 8 + kind); }
constexpr bool isRealPiece(int piece) {
  return piece >= 1 && piece <= 14 && (piece & 7) != 0 && (piece & 7) != 7;
}

// The twelve real piece codes in the order that fixes the drawing of keys.
constexpr std::array<Piece, 12> ALL_PIECES = {
    WHITE_PAWN, WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK, WHITE_QUEEN, WHITE_KING,
    BLACK_PAWN, BLACK_KNIGHT, BLACK_BISHOP, BLACK_ROOK, BLACK_QUEEN, BLACK_KING};

inline constexpr const char* pieceLetters = " PNBRQK  pnbrqk";

// ---------------------------------------------------------------- squares
using Square = int;
constexpr Square NO_SQUARE = 64;
constexpr int fileOf(Square s) { return s & 7; }
constexpr int rankOf(Square s) { return s >> 3; }
constexpr Square makeSquare(int file, int rank) { return rank * 8 + file; }
constexpr int relativeRank(Color c, Square s) { return c == WHITE ? rankOf(s) : 7 - rankOf(s); }
constexpr Square mirrorSquare(Square s) { return s ^ 56; }

enum : int {
  SQ_A1, SQ_B1, SQ_C1, SQ_D1, SQ_E1, SQ_F1, SQ_G1, SQ_H1,
  SQ_A2, SQ_B2, SQ_C2, SQ_D2, SQ_E2, SQ_F2, SQ_G2, SQ_H2,
  SQ_A3, SQ_B3, SQ_C3, SQ_D3, SQ_E3, SQ_F3, SQ_G3, SQ_H3,
  SQ_A4, SQ_B4, SQ_C4, SQ_D4, SQ_E4, SQ_F4, SQ_G4, SQ_H4,
  SQ_A5, SQ_B5, SQ_C5, SQ_D5, SQ_E5, SQ_F5, SQ_G5, SQ_H5,
  SQ_A6, SQ_B6, SQ_C6, SQ_D6, SQ_E6, SQ_F6, SQ_G6, SQ_H6,
  SQ_A7, SQ_B7, SQ_C7, SQ_D7, SQ_E7, SQ_F7, SQ_G7, SQ_H7,
  SQ_A8, SQ_B8, SQ_C8, SQ_D8, SQ_E8, SQ_F8, SQ_G8, SQ_H8,
};

// ---------------------------------------------------------------- moves
// Bits 0-5 destination, 6-11 origin (a drop keeps its piece code in 6-9),
// 12-13 promoted kind - KNIGHT or the sub-kind of a special move, 14-15 kind.
enum MoveKind : int {
  PLAIN_MOVE = 0x0000,
  PROMOTION_MOVE = 0x4000,
  EN_PASSANT_MOVE = 0x8000,
  DROP_MOVE = 0x9000,
  KING_PROMOTION_MOVE = 0xA000,
  CASTLING_MOVE = 0xC000,
};

constexpr Move NO_MOVE = 0;
constexpr Move NULL_MOVE = 65;

constexpr Square moveTo(Move m) { return m & 63; }
constexpr Square moveFrom(Move m) { return (m >> 6) & 63; }
constexpr bool isDrop(Move m) { return (m & 0xF000) == DROP_MOVE; }
constexpr bool isPromotion(Move m) { return (m & 0xC000) == PROMOTION_MOVE; }
constexpr bool isEnPassant(Move m) { return (m & 0xF000) == EN_PASSANT_MOVE; }
constexpr bool isKingPromotion(Move m) { return (m & 0xF000) == KING_PROMOTION_MOVE; }
constexpr bool isCastling(Move m) { return (m & 0xC000) == CASTLING_MOVE; }
// The form of a move: one of the MoveKind values.
constexpr MoveKind moveKind(Move m) {
  return (m & 0xC000) == 0x8000 ? MoveKind(m & 0xF000) : MoveKind(m & 0xC000);
}
constexpr PieceType promotedKind(Move m) {
  return isKingPromotion(m) ? KING : PieceType(((m >> 12) & 3) + KNIGHT);
}
constexpr Piece droppedPiece(Move m) { return Piece((m >> 6) & 15); }
// Origin square, NO_SQUARE for a drop.
constexpr Square originOf(Move m) { return isDrop(m) ? NO_SQUARE : moveFrom(m); }
constexpr bool isRealMove(Move m) { return isDrop(m) || moveFrom(m) != moveTo(m); }

constexpr Move makeMove(Square from, Square to) { return Move(from * 64 + to); }
constexpr Move makePromotion(Square from, Square to, int kind) {
  return Move(PROMOTION_MOVE + (kind - KNIGHT) * 4096 + from * 64 + to);
}
constexpr Move makeEnPassant(Square from, Square to) { return Move(EN_PASSANT_MOVE + from * 64 + to); }
constexpr Move makeDrop(int piece, Square to) { return Move(DROP_MOVE + piece * 64 + to); }
constexpr Move makeKingPromotion(Square from, Square to) {
  return Move(KING_PROMOTION_MOVE + from * 64 + to);
}
constexpr Move makeCastling(Square kingSq, Square rookSq) {
  return Move(CASTLING_MOVE + kingSq * 64 + rookSq);
}

// ---------------------------------------------------------------- values
constexpr Value DRAW_VALUE = 0;
constexpr Value KNOWN_WIN_VALUE = 10000;
constexpr Value MATE_VALUE = 32000;
constexpr Value INFINITE_VALUE = 32001;
constexpr Value NO_VALUE = 32002;
constexpr int PLY_LIMIT = 128;
constexpr Value MATE_BOUND_VALUE = MATE_VALUE - 2 * PLY_LIMIT;
constexpr Value TB_WIN_VALUE = MATE_VALUE - PLY_LIMIT;

constexpr Value mateIn(int ply) { return MATE_VALUE - ply; }
constexpr Value matedIn(int ply) { return ply - MATE_VALUE; }
// Whole moves to the mate of a mate value, as the protocols count them:
// n > 0 when the side to move mates with its n-th move, -n when it is mated
// after n moves of the other side, 0 when it is mated on the board now.
constexpr int mateMoves(Value v) {
  return v > 0 ? (MATE_VALUE + 1 - v) / 2 : (-MATE_VALUE - v) / 2;
}

// Middlegame in the low half, endgame in the high half, with wrap-around.
constexpr Score makeScore(int mg, int eg) {
  return Score(uint32_t(mg) + (uint32_t(eg) << 16));
}
constexpr Value mgPart(Score s) { return int16_t(uint16_t(uint32_t(s))); }
constexpr Value egPart(Score s) { return int16_t(uint16_t((uint32_t(s) + 0x8000u) >> 16)); }

constexpr int ENDGAME_PHASE = 0;
constexpr int MIDGAME_PHASE = 128;
constexpr Depth NO_DEPTH = -6;

// ---------------------------------------------------------------- castling
enum CastlingRight : int {
  NO_CASTLING = 0,
  WHITE_SHORT = 1,
  WHITE_LONG = 2,
  BLACK_SHORT = 4,
  BLACK_LONG = 8,
  ANY_CASTLING = 15,
};
constexpr int castlingRightOf(Color c, int side) { return 1 << (2 * c + side); }

// ---------------------------------------------------------------- rule sets
enum Variant : int {
  CHESS = 0,
  GIVEAWAY,
  ATOMIC,
  CRAZYHOUSE,
  HORDE,
  KING_OF_THE_HILL,
  LOSERS,
  RACING_KINGS,
  THREE_CHECK,
  SUICIDE,
  BUGHOUSE,
  LOOP,
};
constexpr int MAIN_VARIANT_COUNT = 9;
constexpr int VARIANT_COUNT = 12;

extern const std::array<const char*, VARIANT_COUNT> variantNames;
extern const std::array<const char*, VARIANT_COUNT> initialFens;

// Exact, case-sensitive name match; an unknown name gives CHESS.
Variant variantFromName(const std::string& name);

}  // namespace tarvolen
