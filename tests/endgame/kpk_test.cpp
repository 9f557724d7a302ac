// The king-and-pawn table: the edge cases of its build rules, and a check of
// every index against a solver that plays the real moves of the engine.
#include "endgame/kpk.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// The shared start-up tables include the king-and-pawn table.
void setUpKpk() { testing::initTables(); }

// Reads the first two characters as file letter and rank digit, so "b7" gives file 1 and rank 6.
// Neither is checked against the board.
Square sq(const char* text) { return makeSquare(text[0] - 'a', text[1] - '1'); }

// A FEN with a white king and pawn against a black king.
std::string kpkFen(Square whiteKing, Square pawn, Square blackKing, Color us) {
  // Zero marks an empty square. Where two pieces share a square the later write wins: king and
  // pawn both on b7 would print just the pawn.
  char squares[64] = {};
  squares[whiteKing] = 'K';
  squares[pawn] = 'P';
  squares[blackKing] = 'k';
  std::string fen;
  // FEN lists the eighth rank first, so the ranks run downwards while the files run upwards.
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char piece = squares[makeSquare(file, rank)];
      if (!piece) {
        ++empty;
        continue;
      }
      // A run of empty squares is written as one digit before the piece that ends it; a rank whose
      // sole piece is a pawn on the b-file becomes "1P6".
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += piece;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  return fen + (us == WHITE ? " w - - 0 1" : " b - - 0 1");
}

// One probe with its expected answer; the text in why is printed when the probe disagrees.
struct KpkCase {
  const char* whiteKing;
  const char* pawn;
  const char* blackKing;
  Color us;
  bool won;
  const char* why;
};

TEST(KpkTable, EdgeCasesOfTheBuildRules) {
  setUpKpk();
  const KpkCase cases[] = {
      {"a8", "a7", "c7", WHITE, false, "White has no legal move, so nothing is reached: a draw"},
      {"h1", "b7", "e5", WHITE, true, "the pawn promotes and the king is far from b8"},
      {"h1", "b7", "d7", WHITE, true, "the black king at distance 2 from b8 cannot take the queen"},
      {"h1", "b7", "c7", WHITE, false, "the black king takes the new queen"},
      {"h1", "d4", "e5", BLACK, false, "the black king takes the undefended pawn"},
      {"c7", "b7", "d8", WHITE, false, "kings next to each other: invalid, never won"},
      {"c7", "b7", "d8", BLACK, false, "kings next to each other: invalid, never won"},
      {"b7", "b7", "h1", WHITE, false, "a king on the pawn's square: invalid"},
      {"h1", "b7", "b7", BLACK, false, "a king on the pawn's square: invalid"},
      {"d6", "d5", "d8", WHITE, true, "king on the sixth in front of its pawn"},
      {"d6", "d5", "d8", BLACK, true, "king on the sixth in front of its pawn"},
      {"d5", "d4", "d7", WHITE, false, "Black holds the opposition"},
      {"d5", "d4", "d7", BLACK, true, "White holds the opposition"},
      {"a6", "a5", "a8", WHITE, false, "rook pawn with the black king in the corner"},
      {"a6", "a5", "a8", BLACK, false, "rook pawn with the black king in the corner"},
  };
  for (const KpkCase& c : cases)
    EXPECT_EQ(probeKpk(sq(c.whiteKing), sq(c.pawn), sq(c.blackKing), c.us), c.won)
        << kpkFen(sq(c.whiteKing), sq(c.pawn), sq(c.blackKing), c.us) << ": " << c.why;
}

// An exact solver over the same positions that knows nothing of the table's
// index or its build rules: legality comes from the FEN gate, moves from the
// legal move generator and doMove. A queen promotion wins when the black king
// cannot take the queen at once; losing the pawn draws; a Black side without
// moves is mated (won) in check and stalemated (drawn) otherwise. Wins spread
// backwards over the move graph from a queue, counting Black's replies.
class KpkSolver {
 public:
  // Packs a position as digits in base 64 with the side to move on top. Side 0 with squares 1, 2
  // and 3 gives (1 * 64 + 2) * 64 + 3 = 4227; the largest index is NODE_COUNT - 1.
  static int nodeOf(Color us, Square whiteKing, Square blackKing, Square pawn) {
    return ((int(us) * 64 + whiteKing) * 64 + blackKing) * 64 + pawn;
  }

  // Expands every index before spreading any win, because a node's predecessor list is complete
  // only after all positions have been played out. Pawns on files a to d suffice: with nothing but
  // kings to meet, a pawn never leaves its file.
  KpkSolver() : present(NODE_COUNT), won(NODE_COUNT), repliesLeft(NODE_COUNT), predecessors(NODE_COUNT) {
    std::deque<int> newlyWon;
    for (Color us : {WHITE, BLACK})
      for (int file = 0; file < 4; ++file)
        for (int rank = 1; rank <= 6; ++rank)
          for (Square whiteKing = 0; whiteKing < 64; ++whiteKing)
            for (Square blackKing = 0; blackKing < 64; ++blackKing)
              expand(us, whiteKing, blackKing, makeSquare(file, rank), newlyWon);

    while (!newlyWon.empty()) {
      const int node = newlyWon.front();
      newlyWon.pop_front();
      for (int parent : predecessors[node]) {
        // A won node is queued once, at the moment it is marked; skipping it here keeps it from
        // being queued again.
        if (won[parent]) continue;
        const bool whiteParent = parent < NODE_COUNT / 2;
        // White needs one winning move, Black loses only when every reply does. With three replies
        // the count goes 3, 2, 1, 0 and the node is won at the third. The short circuit leaves
        // White's count untouched.
        if (whiteParent || --repliesLeft[parent] == 0) {
          won[parent] = true;
          newlyWon.push_back(parent);
        }
      }
    }
  }

  bool isPosition(int node) const { return present[node]; }
  bool isWon(int node) const { return won[node]; }

 private:
  static constexpr int NODE_COUNT = 2 * 64 * 64 * 64;
  // Too large for the few replies of a lone king to count down to zero, so a node holding it is
  // never won by counting.
  static constexpr int NEVER = 1 << 30;

  // Plays every legal move of one position, links each resulting position back to it, and queues
  // the node if it is won on the spot.
  void expand(Color us, Square whiteKing, Square blackKing, Square pawn, std::deque<int>& newlyWon) {
    // These must go before the FEN is built, since a shared square would silently drop a piece
    // from it.
    if (whiteKing == blackKing || whiteKing == pawn || blackKing == pawn) return;
    const std::string fen = kpkFen(whiteKing, pawn, blackKing, us);
    // A rejected position stays absent and unwon, which is what the table is expected to answer
    // for an invalid index.
    if (!fenError(fen, false, CHESS).empty()) return;
    const int node = nodeOf(us, whiteKing, blackKing, pawn);
    present[node] = true;

    UndoRecord root{};
    Board board;
    board.setFromFen(fen, false, CHESS, &root);
    const LegalMoveList moves(board);
    bool winsNow = false, drawExit = false;
    int replies = 0;
    for (const ScoredMove& scored : moves) {
      const Move m = scored.move;
      if (isPromotion(m)) {
        // Other promotions are passed over: they count neither as a win nor as a draw.
        if (promotedKind(m) != QUEEN) continue;
        const Square queen = moveTo(m);
        // The queen falls only if the black king is next to it and the white king is not. For a
        // pawn going to b8 with White's king on h1, a black king on c7 takes it and one on d7
        // cannot.
        const bool queenSafe = kingDistance[blackKing][queen] > 1 || kingDistance[whiteKing][queen] <= 1;
        (queenSafe ? winsNow : drawExit) = true;
        continue;
      }
      UndoRecord next{};
      board.doMove(m, next, board.givesCheck(m));
      if (!board.pieceTally[WHITE_PAWN]) {
        drawExit = true;
      } else {
        // Read from the board after the move, so the side to move has already changed.
        const int child = nodeOf(board.toMove, board.kingSquare(WHITE), board.kingSquare(BLACK),
                                 board.locations[WHITE_PAWN][0]);
        // The child may not have been expanded yet; its list exists from the start because the
        // vector has full size.
        predecessors[child].push_back(node);
        ++replies;
      }
      board.undoMove(m);
    }

    if (us == WHITE) {
      if (winsNow) {
        won[node] = true;
        newlyWon.push_back(node);
      }
      return;
    }
    const bool mated = moves.size() == 0 && board.inCheck();
    // A single drawing move is enough for Black to escape, so the count is disabled. Stalemate
    // ends up here too and stays unwon; mate is marked won just below.
    repliesLeft[node] = drawExit || moves.size() == 0 ? NEVER : replies;
    if (mated) {
      won[node] = true;
      newlyWon.push_back(node);
    }
  }

  // All four vectors are indexed by nodeOf.
  std::vector<bool> present, won;
  std::vector<int> repliesLeft;
  std::vector<std::vector<int>> predecessors;
};

TEST(KpkTable, AgreesWithAnIndependentSolverOnEveryIndex) {
  setUpKpk();
  const KpkSolver solver;
  int positions = 0, wins = 0, mismatches = 0;
  for (Color us : {WHITE, BLACK})
    for (int file = 0; file < 4; ++file)
      for (int rank = 1; rank <= 6; ++rank)
        for (Square whiteKing = 0; whiteKing < 64; ++whiteKing)
          for (Square blackKing = 0; blackKing < 64; ++blackKing) {
            const Square pawn = makeSquare(file, rank);
            const int node = KpkSolver::nodeOf(us, whiteKing, blackKing, pawn);
            // Absent positions are compared as well, and there the table must say not won.
            const bool expected = solver.isPosition(node) && solver.isWon(node);
            positions += solver.isPosition(node);
            wins += expected;
            // Every mismatch is counted, but only the first ten are printed.
            if (probeKpk(whiteKing, pawn, blackKing, us) != expected && ++mismatches <= 10)
              ADD_FAILURE() << kpkFen(whiteKing, pawn, blackKing, us) << ": the solver says "
                            << (expected ? "won" : "not won");
          }
  EXPECT_EQ(mismatches, 0);
  // Sanity of the solver itself: both outcomes are common.
  EXPECT_GT(positions, 150000);
  // The loops visit 2 * 4 * 6 * 64 * 64 = 196608 indexes; wins must make up between half and nine
  // tenths of the real positions among them, so a solver that answers the same everywhere fails.
  EXPECT_GT(wins, positions / 2);
  EXPECT_LT(wins, positions * 9 / 10);
}

}  // namespace
}  // namespace tarvolen
