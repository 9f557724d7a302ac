// Proof-number search: a best-first search over AND/OR nodes that tries to
// prove (or disprove) that one side, the attacker, wins by force. At the
// attacker's nodes (OR) one winning move suffices, at the defender's (AND)
// every move must lose. Each node holds a proof number (how many leaves at
// least must still be shown won for the node to be won) and a disproof number
// (the same for not won); the search always expands the most-proving leaf and
// backs the numbers up to the root, until the root is solved or the budget is
// spent. Forced lines, where the defender has one or two moves at each turn
// (the compulsory captures of losers, giveaway and suicide), are what it
// finds quickly and what an alpha-beta search needs many nodes for.
//
// The moves and outcomes are the rule set's own: compulsory captures, wins by
// losing every piece, by being stalemated or mated where the rule set says so.
// A draw is a "not won" for the attacker. A position that repeats one of the
// line (or of the game before the root) is a draw, and so is one that the
// fifty-move rule ends: neither side wins by going round in circles. Results
// that hang on such a draw depend on the way the position was reached and are
// kept out of the transposition table; a win never does (a line that repeats
// is no part of a proof), but it is only taken from the table for a position
// at most as far into its fifty moves as the one it was proven for.
//
// A win's distance is the length in plies of the longest line of the proof
// when the attacker takes its shortest proven move and the defender its
// longest: an upper bound of the true distance to the win.
//
// The class owns its tree and its table (both bounded) and has no globals; one
// object serves one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

class MainWorker;

enum class ProofResult : uint8_t { UNKNOWN, PROVEN, DISPROVEN };

// What one run found for its root (or, refuting, for one root move).
struct ProofOutcome {
  ProofResult result = ProofResult::UNKNOWN;
  int distance = 0;        // plies from the position to the attacker's win (proven only)
  std::vector<Move> line;  // from the position: the proof's main line (proven only)
};

class ProofNumberSearch {
 public:
  // The table has 2^tableBits entries of 16 bytes; the tree holds at most
  // nodeCapacity nodes of 24 bytes (reserved on the first run, kept for reuse).
  explicit ProofNumberSearch(int tableBits = 18, size_t nodeCapacity = size_t(1) << 20);
  ~ProofNumberSearch();
  ProofNumberSearch(const ProofNumberSearch&) = delete;
  ProofNumberSearch& operator=(const ProofNumberSearch&) = delete;

  // The budget of one run: the moves it may make, and a test it asks every
  // few hundred moves (with the moves made so far) whether to give up.
  struct Budget {
    uint64_t nodes = 0;
    std::function<bool(uint64_t nodesSoFar)> stop;
  };

  // Does the side to move win by force? The board is left as it was; its
  // records before the current one are the game, whose positions count as
  // repetitions.
  // With root moves given, only those are tried at the root.
  ProofOutcome proveWin(Board& board, const Budget& budget,
                        const std::vector<Move>& rootMoves = {});
  // For each move (legal in the position), does the opponent win by force
  // after it? The effort goes first to the moves that look the most likely
  // to lose. Proven means the move loses.
  std::vector<ProofOutcome> refuteMoves(Board& board, const std::vector<Move>& moves,
                                        const Budget& budget);

  // Moves made by the last run, and whether it ended on its budget or stop test.
  uint64_t nodes() const { return nodes_; }
  bool exhausted() const { return exhausted_; }

 private:
  struct Node;
  struct Entry;
  struct ChildValue;

  void run(Board& board, Color attacker, bool refuting, const std::vector<Move>& rootMoves,
           const Budget& budget);
  void expand(Board& board, uint32_t index, int depth);
  ChildValue valueOfChild(Board& board, int depth);
  void evaluate(uint32_t index, bool attackerMoves);
  bool isRepetition(const Board& board, int depth) const;
  uint32_t selectChild(uint32_t index, bool attackerMoves, bool refutingRoot) const;
  void store(const Board& board, uint32_t index);
  const Entry* probe(HashKey key) const;
  HashKey keyOf(const Board& board) const;
  bool provenInTable(Board& board, int& distance) const;
  ProofOutcome outcomeOf(Board& board, uint32_t index, int depth);
  void extendLine(Board& board, std::vector<Move>& line, uint32_t index, int depth);

  std::vector<Node> tree_;
  size_t nodeCapacity_;
  std::unique_ptr<Entry[]> table_;
  size_t tableMask_;
  uint32_t runId_ = 0;
  Color attacker_ = WHITE;
  uint64_t nodes_ = 0;
  bool exhausted_ = false;
  // The position keys of the line from the root and of the game before it.
  std::vector<HashKey> pathKeys_;
  std::vector<HashKey> gameKeys_;
  std::vector<Move> rootMoves_;
  std::vector<UndoRecord> records_;
};

// Whether the proof search runs at the rule set's root (losers; it proves
// giveaway and suicide lines as well, but does not pay there yet).
bool proofSearchPlays(Variant selectedRuleSet);

// What the proof search at the root has done in the running search.
struct RootProofs {
  bool on = false;         // it runs in this search
  int refutations = 0;     // best moves tested
  int movesRefuted = 0;    // best moves proven lost and taken out
  Move lastTested = NO_MOVE;
};

// The helper at the root of a search, on the MainWorker. It runs only where
// proofSearchPlays, with the setting on, in a search for one line at full
// strength that a clock, a move time, a node limit, pondering or "go
// infinite" ends (never under "go depth" or "go mate"); each run takes a
// share of the search's optimum time, move time or node limit, and its moves
// count as the search's.
//
// Before the alpha-beta iterations: tries to prove a win for the side to
// move. A proven win becomes the search's result (its line with a mate score,
// reported; the iterations are then not run) and the function returns true.
bool proveAtRoot(MainWorker& main);
// After an iteration of the given depth: tests whether the best move loses
// by force (once the iterations are deep enough, and again when the best move
// changes, a few times a search). A best move proven lost leaves the root
// lines, unless it is the last, and the function returns true: the search
// must then go on, at least one more iteration. Only with one Worker: the
// others' root lines are theirs.
bool refuteBestRootMove(MainWorker& main, Depth depth);

}  // namespace tarvolen
