// Perft counting and its speed benchmark. The last ply counts the legal moves
// without making them, as every perft of this engine does.
#include "engine/perft.h"

#include <chrono>
#include <iomanip>
#include <ostream>
#include <string>

#include "engine/bench.h"
#include "movegen/movegen.h"

namespace tarvolen {

namespace {

// generateMoves returns the end of what it wrote, so the distance from the buffer's start is the
// count.
uint64_t legalMoveCount(const Board& board) {
  ScoredMove moves[MOVE_BUFFER_SIZE];
  return uint64_t(generateMoves(board, ALL_LEGAL, moves) - moves);
}

// Needs a depth of at least 2, since the recursion ends only at exactly 2. From the chess start at
// depth 2 it makes 20 moves and adds 20 replies for each, giving 400.
uint64_t countBelow(Board& board, int depth) {
  ScoredMove moves[MOVE_BUFFER_SIZE];
  const ScoredMove* end = generateMoves(board, ALL_LEGAL, moves);
  // Reused for every sibling move, since each is undone before the next is made; deeper levels
  // have records of their own.
  UndoRecord record;
  uint64_t leaves = 0;
  for (const ScoredMove* it = moves; it != end; ++it) {
    const Move m = it->move;
    board.doMove(m, record, board.givesCheck(m));
    leaves += depth == 2 ? legalMoveCount(board) : countBelow(board, depth - 1);
    board.undoMove(m);
  }
  return leaves;
}

struct PerftRun {
  uint64_t leaves;
  int64_t elapsedMs;
};

// The clock starts after the position is set up, so FEN parsing is not timed. Each duration is cut
// to whole milliseconds before it is added, so a position finished in under one adds 0.
PerftRun timePerft(const std::vector<std::string>& fens, int variant, int depth) {
  using Clock = std::chrono::steady_clock;
  PerftRun run{0, 0};
  for (const std::string& fen : fens) {
    UndoRecord root;
    Board board;
    board.setFromFen(fen, false, variant, &root);
    const Clock::time_point start = Clock::now();
    run.leaves += perftCount(board, depth);
    run.elapsedMs +=
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }
  return run;
}

void reportRun(std::ostream& out, const std::string& title, int depth, const PerftRun& run) {
  // At least 1, to avoid dividing by zero. Leaves per millisecond over 1000 are millions per
  // second: 5000000 leaves in 250 ms print as 20.0.
  const int64_t elapsed = run.elapsedMs > 0 ? run.elapsedMs : 1;
  out << std::left << std::setw(34) << title << " perft " << depth << ": " << std::right
      << std::setw(11) << run.leaves << " leaves in " << std::setw(6) << run.elapsedMs << " ms, "
      << std::fixed << std::setprecision(1) << double(run.leaves) / double(elapsed) / 1000.0
      << " million leaves per second" << std::endl;
}

}  // namespace

uint64_t perftCount(Board& board, int depth) {
  if (depth <= 0) return 1;
  if (depth == 1) return legalMoveCount(board);
  return countBelow(board, depth);
}

// For depth 1 or more the counts add up to perftCount of the same depth. At depth 1 or less no
// move is made.
std::vector<PerftEntry> perftDivide(Board& board, int depth) {
  std::vector<PerftEntry> entries;
  const LegalMoveList moves(board);
  for (const ScoredMove& scored : moves) {
    uint64_t count = 1;
    if (depth >= 2) {
      UndoRecord record;
      board.doMove(scored.move, record, board.givesCheck(scored.move));
      count = perftCount(board, depth - 1);
      board.undoMove(scored.move);
    }
    entries.push_back({scored.move, count});
  }
  return entries;
}

void runPerftSpeedBenchmark(std::ostream& out) {
  out << "Perft speed, one thread" << std::endl;
  reportRun(out, "chess start position", 6, timePerft({initialFens[CHESS]}, CHESS, 6));
  reportRun(out, "crazyhouse benchmark list", 4,
            timePerft(benchPositionsOf(CRAZYHOUSE), CRAZYHOUSE, 4));
  reportRun(out, "atomic benchmark list", 4, timePerft(benchPositionsOf(ATOMIC), ATOMIC, 4));
  // The atomic list is the start position alone, whose depth-4 tree is too
  // small to time; one more run two plies deeper gives a usable rate.
  reportRun(out, "atomic start position", 6, timePerft({initialFens[ATOMIC]}, ATOMIC, 6));
}

}  // namespace tarvolen
