// The Board: pieces per square, square sets by kind and colour, piece lists and
// tallies, pockets and promoted squares (crazyhouse family), castling data, the
// side to move, the game ply, the rule set and a link to the current
// UndoRecord that holds the per-move state. A Board is a position and its
// rules only: it knows nothing of who searches or evaluates it. It owns no
// memory and is copied whole when a Worker takes the root position; the
// UndoRecords live outside it and are owned by the caller of doMove.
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
#include "board/rule_set.h"
#include "board/types.h"
#include "position/placement.h"

namespace tarvolen {

// Largest number of pieces of one code that a pocket can hold (the key table ends there).
constexpr int POCKET_LIMIT = 16;

// Reversible plies (no capture, no pawn move) after which the game is drawn,
// unless the last of them mated.
constexpr int FIFTY_MOVE_PLIES = 100;

// Room for every move of a position the engine accepts, drops included: the
// FEN reader refuses a position whose pieces could have more, so the move
// generators write into a buffer of this size without checking the bound.
constexpr int MOVE_BUFFER_SIZE = 512;

// A piece a move put on the board, took off or moved: `from` is NO_SQUARE for
// a piece put on the board, `to` NO_SQUARE for one taken off. What the learned
// evaluation's first layer follows from one position to the next.
struct PieceChange {
  uint8_t piece;
  uint8_t from;
  uint8_t to;
};
// A move changes at most ten pieces (an atomic capture with eight neighbours).
constexpr int PIECE_CHANGE_LIMIT = 12;
// The count of a record whose changes are not known (more than the limit).
constexpr uint8_t CHANGES_UNKNOWN = 255;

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
  // The pieces the move that led here changed, in order (none for a null
  // move); a record set up from a FEN has no prior and no changes.
  uint8_t changeCount;
  PieceChange changes[PIECE_CHANGE_LIMIT];
  void noteChange(Piece piece, Square from, Square to) {
    if (changeCount < PIECE_CHANGE_LIMIT)
      changes[changeCount++] = {uint8_t(piece), uint8_t(from), uint8_t(to)};
    else
      changeCount = CHANGES_UNKNOWN;
  }
  Bitboard kingBlockers[2];
  Bitboard kingPinners[2];
  Bitboard checkingSquares[8];
};

class Board {
 public:
  // Reads a FEN with the variant extensions. Never fails: characters that fit
  // no rule are skipped and missing fields read as zero. The text is expected
  // to have passed fenError() when it comes from outside.
  Board& setFromFen(const std::string& fen, bool chess960, int selectedVariant, UndoRecord* record);
  // Builds "KBPvKN"-style material on an otherwise empty board.
  Board& setFromMaterial(const std::string& code, Color strongSide, int selectedVariant,
                         UndoRecord* record);
  std::string toFen() const;
  std::string showBoard() const;
  // The FEN of the position with the board turned upside down and the colours
  // swapped; flipBoard sets the Board to it on the current record.
  std::string flippedFen() const;
  void flipBoard();

  // Piece primitives. Each keeps the square sets, lists and tallies together
  // and, TRACKED, every incremental field of the current record as well: the
  // position, pawn and material keys, the non-pawn material and the
  // placement score. Making a move composes the tracked forms; taking it back
  // uses the plain ones, since the record it returns to already holds the
  // state before the move, and the set-up computes its record from scratch.
  template <bool TRACKED>
  void putPiece(Piece piece, Square s);
  template <bool TRACKED>
  void removePiece(Piece piece, Square s);
  template <bool TRACKED>
  void movePiece(Piece piece, Square from, Square to);
  // Pocket primitives (crazyhouse family): one piece of the code into or out
  // of its colour's hand, with the pocket total and, TRACKED, the pocket key,
  // the non-pawn material (pieces in hand count) and the hand placement.
  template <bool TRACKED>
  void addToPocket(Piece piece);
  template <bool TRACKED>
  void takeFromPocket(Piece piece);

  // Making and unmaking moves.
  void doMove(Move m, UndoRecord& newRecord, bool givesCheckFlag);
  void undoMove(Move m);
  void doNullMove(UndoRecord& newRecord);
  void undoNullMove();
  HashKey nextKeyEstimate(Move m) const;
  // Built with TARVOLEN_VERIFY_STATE (debug builds), every move made or taken
  // back compares the current record's keys, material and placement with a
  // recomputation from the Board and aborts on a difference, naming the
  // field; otherwise it compiles to nothing.
#ifdef TARVOLEN_VERIFY_STATE
  void verifyIncrementalState() const;
#else
  void verifyIncrementalState() const {}
#endif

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
  bool kingOnGoal(Color c) const;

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
  // The record of the selected rule set: what its rules change.
  const RuleSet& rules() const { return *ruleSet; }
  // The main rule set (the row of the per-rule-set tables) and the selected one.
  Variant variant() const { return ruleSet->main; }
  Variant subVariant() const { return ruleSet->id; }
  bool isCrazyhouseFamily() const { return ruleSet->drops; }
  bool isGiveawayFamily() const { return ruleSet->compulsoryCaptures == CaptureDuty::ANY_CAPTURE; }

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
  int plyCount;
  Color toMove;
  UndoRecord* undoTop;
  bool shuffleCastling;
  // The record of the selected rule set, the only place the Board keeps it.
  const RuleSet* ruleSet;

 private:
  void computeKeysFromScratch(UndoRecord& record);
  void addCastlingRight(Color c, Square kingSq, Square rookSq);
};

// The fields of a FEN as its words say, split on blanks (spaces or tabs). In
// the rule sets with drops the pocket is taken from the board field, in
// brackets after the eighth rank or as a ninth group; a FEN without either
// has empty hands. In threecheck the check counters are taken in both forms:
// remaining checks before the move counters ("3+3") or checks given after
// them ("+0+0").
struct FenFields {
  std::string board;        // the eight ranks
  std::string pocket;       // pieces in hand, without the brackets
  bool pocketGiven = false;
  std::string shapeError;   // a pocket group that does not close or is followed by text
  std::string side, castling, enPassant;
  std::string checksLeft;   // "W+B", remaining checks
  std::string halfMove, fullMove;
  std::string checksGiven;  // "+W+B", checks given
  int extraWords = 0;       // words after all the fields, ignored
};
FenFields splitFen(const std::string& fen, bool drops, bool checksCount);

// Why a FEN cannot be set up for the rule set, or an empty text when it can.
// It refuses what the Board cannot represent, what would break the rules'
// assumptions (kings, castling rooks, the side not to move in check, more
// moves than a move list holds), fields that do not read as what their place
// says, and positions no game of the rule set can reach.
std::string fenError(const std::string& fen, bool chess960, int selectedVariant);

// Hash key tables, drawn once at start-up by initKeys().
namespace keys {
extern HashKey pieceSquare[16][64];
extern HashKey enPassant[8];
extern HashKey castling[16];
extern HashKey side;
extern HashKey noPawns;
extern HashKey variant[MAIN_VARIANT_COUNT];
extern HashKey checkCount[2][CHECKS_TO_WIN + 1];
extern HashKey pocket[16][17];
}  // namespace keys
void initKeys();

// ------------------------------------------------------------ piece primitives

namespace detail {
// Packed scores add with wrap-around; the sum is formed unsigned so that a
// board crowded past the halves' range (a dozen queens) stays defined.
inline void addPlacement(Score& sum, Score change) { sum = Score(uint32_t(sum) + uint32_t(change)); }
}  // namespace detail

template <bool TRACKED>
inline void Board::putPiece(Piece piece, Square s) {
  const Bitboard bit = squareBit[s];
  const int count = pieceTally[piece];
  pieceAt[s] = piece;
  kindSets[NO_KIND] |= bit;
  kindSets[kindOf(piece)] |= bit;
  colorSets[colorOf(piece)] |= bit;
  locationIndex[s] = count;
  locations[piece][count] = s;
  ++pieceTally[piece];
  ++pieceTally[colorOf(piece) * 8];
  if constexpr (TRACKED) {
    UndoRecord& record = *undoTop;
    record.positionHash ^= keys::pieceSquare[piece][s];
    // The material key holds one entry per piece of a code, by its count.
    record.materialHash ^= keys::pieceSquare[piece][count];
    if (kindOf(piece) == PAWN) record.pawnHash ^= keys::pieceSquare[piece][s];
    else record.heavyMaterial[colorOf(piece)] += heavyWorthOf(piece);
    detail::addPlacement(record.placementScore, placementOf(variant(), piece, s));
    record.noteChange(piece, NO_SQUARE, s);
  }
}

template <bool TRACKED>
inline void Board::removePiece(Piece piece, Square s) {
  const Bitboard bit = squareBit[s];
  pieceAt[s] = EMPTY;
  kindSets[NO_KIND] ^= bit;
  kindSets[kindOf(piece)] ^= bit;
  colorSets[colorOf(piece)] ^= bit;
  // The last square of the list fills the freed slot.
  const int last = --pieceTally[piece];
  --pieceTally[colorOf(piece) * 8];
  const Square lastSq = locations[piece][last];
  const int slot = locationIndex[s];
  locationIndex[lastSq] = slot;
  locations[piece][slot] = lastSq;
  locations[piece][last] = NO_SQUARE;
  if constexpr (TRACKED) {
    UndoRecord& record = *undoTop;
    record.positionHash ^= keys::pieceSquare[piece][s];
    record.materialHash ^= keys::pieceSquare[piece][last];
    if (kindOf(piece) == PAWN) record.pawnHash ^= keys::pieceSquare[piece][s];
    else record.heavyMaterial[colorOf(piece)] -= heavyWorthOf(piece);
    detail::addPlacement(record.placementScore, -placementOf(variant(), piece, s));
    record.noteChange(piece, s, NO_SQUARE);
  }
}

template <bool TRACKED>
inline void Board::movePiece(Piece piece, Square from, Square to) {
  const Bitboard both = squareBit[from] | squareBit[to];
  kindSets[NO_KIND] ^= both;
  kindSets[kindOf(piece)] ^= both;
  colorSets[colorOf(piece)] ^= both;
  pieceAt[from] = EMPTY;
  pieceAt[to] = piece;
  locationIndex[to] = locationIndex[from];
  locations[piece][locationIndex[to]] = to;
  if constexpr (TRACKED) {
    UndoRecord& record = *undoTop;
    const HashKey change = keys::pieceSquare[piece][from] ^ keys::pieceSquare[piece][to];
    record.positionHash ^= change;
    if (kindOf(piece) == PAWN) record.pawnHash ^= change;
    detail::addPlacement(record.placementScore,
                         placementOf(variant(), piece, to) - placementOf(variant(), piece, from));
    record.noteChange(piece, from, to);
  }
}

template <bool TRACKED>
inline void Board::addToPocket(Piece piece) {
  const int count = pocket[piece]++;
  ++pocket[colorOf(piece) * 8];
  if constexpr (TRACKED) {
    UndoRecord& record = *undoTop;
    record.positionHash ^= keys::pocket[piece][count] ^ keys::pocket[piece][count + 1];
    record.heavyMaterial[colorOf(piece)] += heavyWorthOf(piece);
    detail::addPlacement(record.placementScore, placementOf(variant(), piece, HAND_SLOT));
  }
}

template <bool TRACKED>
inline void Board::takeFromPocket(Piece piece) {
  const int count = pocket[piece]--;
  --pocket[colorOf(piece) * 8];
  if constexpr (TRACKED) {
    UndoRecord& record = *undoTop;
    record.positionHash ^= keys::pocket[piece][count] ^ keys::pocket[piece][count - 1];
    record.heavyMaterial[colorOf(piece)] -= heavyWorthOf(piece);
    detail::addPlacement(record.placementScore, -placementOf(variant(), piece, HAND_SLOT));
  }
}

// The record's keys, material and placement score computed from the Board alone.
struct ScratchState {
  HashKey positionHash, pawnHash, materialHash;
  Value heavyMaterial[2];
  Score placementScore;
};
ScratchState recomputeState(const Board& board);

}  // namespace tarvolen
