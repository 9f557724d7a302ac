// The Board: pieces per square, square sets by kind and colour, piece lists and
// tallies, pockets and promoted squares (crazyhouse family), castling data, the
// side to move, the game ply, the rule set and a link to the current
// UndoRecord that holds the per-move state. A Board owns no memory and is
// copied whole when a Worker takes the root position; the UndoRecords live
// outside it and are owned by the caller of doMove.
//
// Invariants: a square is in kindSets[k] and colorSets[c] exactly when pieceAt
// holds makePiece(c, k); kindSets[0] is the union of both colour sets; for each
// occupied square s, locations[pieceAt[s]][locationIndex[s]] == s; pieceTally[p]
// is the length of p's list and entries 0 and 8 (pieces and pockets) are the
// per-colour sums; the keys, material and placement score of the current
// record equal a recomputation from scratch.
#pragma once

#include <string>

#include "board/bitboard.h"
#include "board/types.h"

namespace tarvolen {

class Worker;

// Largest number of pieces of one code that a pocket can hold (the key table ends there).
constexpr int POCKET_LIMIT = 16;

struct UndoRecord {
  // Copied into the next record by doMove (pawnHash .. enPassant).
  HashKey pawnHash;
  HashKey materialHash;
  Value heavyMaterial[2];
  int castleRights;
  int reversibleMoves;
  int movesSinceNull;
  int checksDelivered[2];
  Score placementScore;
  Square enPassant;
  // Not copied.
  HashKey positionHash;
  Bitboard checkingPieces;
  Piece captured;
  Piece blastRecord[64];
  bool capturedWasPromoted;
  // Whether the capturer's pocket took the captured piece (never in bughouse,
  // nor into a pocket that already holds 16 of that kind).
  bool capturePocketed;
  UndoRecord* prior;
  Bitboard kingBlockers[2];
  Bitboard kingPinners[2];
  Bitboard checkingSquares[8];
};

class Board {
 public:
  // Reads a FEN with the variant extensions. Never fails: characters that fit
  // no rule are skipped and missing fields read as zero. The text is expected
  // to have passed fenError() when it comes from outside.
  Board& setFromFen(const std::string& fen, bool chess960, int selectedVariant,
                    UndoRecord* record, Worker* owner);
  // Builds "KBPvKN"-style material on an otherwise empty board.
  Board& setFromMaterial(const std::string& code, Color strongSide, int selectedVariant,
                         UndoRecord* record);
  std::string toFen() const;
  std::string showBoard() const;
  void flipBoard();

  // Piece primitives; each keeps the square sets, lists and tallies together.
  void putPiece(Piece piece, Square s);
  void removePiece(Piece piece, Square s);
  void movePiece(Piece piece, Square from, Square to);

  // Making and unmaking moves.
  void doMove(Move m, UndoRecord& newRecord, bool givesCheckFlag);
  void undoMove(Move m);
  void doNullMove(UndoRecord& newRecord);
  void undoNullMove();
  HashKey nextKeyEstimate(Move m) const;

  // Queries about single moves.
  bool isCapture(Move m) const;
  Piece movedPiece(Move m) const;
  bool isLegal(Move m) const;
  bool givesCheck(Move m) const;
  bool exchangeAtLeast(Move m, Value threshold) const;
  Value atomicCaptureValue(Move m) const;
  bool canCapture() const;
  bool canCaptureLegally() const;

  // Game outcomes.
  bool ruleSetGameOver() const;
  Value ruleSetOutcomeValue(int ply, Value drawValue) const;
  Value valueWhenStalemated(int ply, Value drawValue) const;
  Value valueWhenMated(int ply) const;
  bool isDraw(int ply) const;
  bool kingOnGoal(Color c) const;
  // Defined with the move generators: does the side to move have a legal move?
  bool hasAnyLegalMove() const;

  Square kingSquare(Color c) const;
  Bitboard attackersTo(Square s, Bitboard occupancy) const;
  void refreshCheckInfo(UndoRecord& record) const;

  // Small accessors.
  Bitboard occupied() const { return kindSets[NO_KIND]; }
  Bitboard pieces(Color c) const { return colorSets[c]; }
  Bitboard pieces(PieceType k) const { return kindSets[k]; }
  Bitboard pieces(Color c, PieceType k) const { return colorSets[c] & kindSets[k]; }
  Bitboard pieces(PieceType k1, PieceType k2) const { return kindSets[k1] | kindSets[k2]; }
  Bitboard checkers() const { return undoTop->checkingPieces; }
  bool inCheck() const { return undoTop->checkingPieces != 0; }
  bool isCrazyhouseFamily() const { return variant == CRAZYHOUSE; }
  bool isGiveawayFamily() const { return variant == GIVEAWAY; }

  // Fields, in the order the engine describes them.
  Piece pieceAt[64];
  Bitboard kindSets[8];
  Bitboard colorSets[2];
  int pieceTally[16];
  Square locations[16][64];
  int pocket[16];
  Bitboard promotedSet;
  int locationIndex[64];
  int castleLossMask[64];
  Square castleKingFrom[16];
  Square castleRookFrom[16];
  Bitboard castleClearPath[16];
  uint64_t visitedNodes;
  int plyCount;
  Color toMove;
  Worker* worker;
  UndoRecord* undoTop;
  bool shuffleCastling;
  Variant variant;
  Variant subVariant;

 private:
  void computeKeysFromScratch(UndoRecord& record);
  void addCastlingRight(Color c, Square kingSq, Square rookSq);
};

// Why a FEN cannot be set up for the rule set, or an empty text when it can.
// It refuses only what the Board cannot represent or what would break the
// rules' assumptions (kings, castling rooks, the side not to move in check,
// more moves than a move list holds); everything else is read leniently.
std::string fenError(const std::string& fen, bool chess960, int selectedVariant);

// Hash key tables, drawn once at start-up by initKeys().
namespace keys {
extern HashKey pieceSquare[16][64];
extern HashKey enPassant[8];
extern HashKey castling[16];
extern HashKey side;
extern HashKey noPawns;
extern HashKey variant[MAIN_VARIANT_COUNT];
extern HashKey checkCount[2][4];
extern HashKey pocket[16][17];
}  // namespace keys
void initKeys();

// The record's keys, material and placement score computed from the Board alone.
struct ScratchState {
  HashKey positionHash, pawnHash, materialHash;
  Value heavyMaterial[2];
  Score placementScore;
};
ScratchState recomputeState(const Board& board);

}  // namespace tarvolen
