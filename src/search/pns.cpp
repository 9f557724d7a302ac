#include "search/pns.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "board/per_rule_set.h"
#include "movegen/movegen.h"
#include "search/iteration_report.h"
#include "search/shared_search.h"
#include "search/time.h"

namespace tarvolen {

namespace {

// Proof and disproof numbers saturate here: a solved node has 0 and INF.
constexpr uint32_t INF = 1u << 30;
constexpr uint32_t NO_NODE = 0xFFFFFFFFu;
// Lines end (as a draw that no proof may pass) this many plies from the root,
// so that every proven distance stays a mate score.
constexpr int MAX_DEPTH = 120;
// The stop test is asked once per this many moves made.
constexpr uint64_t STOP_TEST_INTERVAL = 256;

// The two attackers' positions are different questions: their table entries
// must not meet.
constexpr HashKey ATTACKER_SALT[2] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL};

inline uint32_t addSaturating(uint32_t a, uint32_t b) {
  return uint32_t(std::min<uint64_t>(uint64_t(a) + b, INF));
}

enum NodeFlags : uint8_t { EXPANDED = 1, TAINTED = 2 };

}  // namespace

struct ProofNumberSearch::Node {
  uint32_t proof;
  uint32_t disproof;
  uint32_t parent;
  uint32_t firstChild;
  uint16_t childCount;
  Move move;
  uint16_t distance;  // plies to the win, once proven
  uint8_t flags;
};

struct ProofNumberSearch::Entry {
  HashKey key;
  uint32_t run;        // the run that wrote it; entries of other runs are empty
  uint16_t distance;
  uint8_t result;      // ProofResult
  uint8_t reversible;  // a proof holds up to this count of the fifty-move rule
};

struct ProofNumberSearch::ChildValue {
  uint32_t proof;
  uint32_t disproof;
  uint16_t distance;
  bool tainted;
};

ProofNumberSearch::ProofNumberSearch(int tableBits, size_t nodeCapacity)
    : nodeCapacity_(std::max<size_t>(nodeCapacity, 2)),
      table_(new Entry[size_t(1) << tableBits]()),
      tableMask_((size_t(1) << tableBits) - 1),
      records_(MAX_DEPTH + 2) {}

ProofNumberSearch::~ProofNumberSearch() = default;

HashKey ProofNumberSearch::keyOf(const Board& board) const {
  return board.undoTop->positionHash ^ ATTACKER_SALT[attacker_];
}

const ProofNumberSearch::Entry* ProofNumberSearch::probe(HashKey key) const {
  const Entry& entry = table_[key & tableMask_];
  return entry.run == runId_ && entry.key == key ? &entry : nullptr;
}

void ProofNumberSearch::store(const Board& board, uint32_t index) {
  const Node& node = tree_[index];
  const bool proven = node.proof == 0;
  // A result that hangs on a repetition or the fifty-move rule holds only
  // for the way this position was reached.
  if (!proven && (node.flags & TAINTED)) return;
  Entry& entry = table_[keyOf(board) & tableMask_];
  entry.key = keyOf(board);
  entry.run = runId_;
  entry.distance = node.distance;
  entry.result = uint8_t(proven ? ProofResult::PROVEN : ProofResult::DISPROVEN);
  entry.reversible = uint8_t(std::min(board.undoTop->reversibleMoves, 255));
}

bool ProofNumberSearch::isRepetition(const Board& board, int depth) const {
  const UndoRecord& record = *board.undoTop;
  const int window = std::min(record.reversibleMoves, record.movesSinceNull);
  const HashKey key = record.positionHash;
  // The line from the root: the same side moves every second ply.
  for (int back = 2; back <= window && depth - back >= 0; back += 2)
    if (pathKeys_[depth - back] == key) return true;
  // The game before the root, as far as the moves since the last capture or
  // pawn move reach.
  for (int back = depth + 1; back <= window && size_t(back - depth - 1) < gameKeys_.size(); ++back)
    if (gameKeys_[back - depth - 1] == key) return true;
  return false;
}

ProofNumberSearch::ChildValue ProofNumberSearch::valueOfChild(Board& board, int depth) {
  const bool attackerToMove = board.toMove == attacker_;
  // The attacker wins when the side to move wins and is the attacker, or
  // loses and is not; a draw is no win.
  auto decided = [&](Value value, bool tainted) {
    const bool won = (value > 0 && attackerToMove) || (value < 0 && !attackerToMove);
    return won ? ChildValue{0, INF, 0, false} : ChildValue{INF, 0, 0, tainted};
  };
  if (board.ruleSetGameOver()) return decided(board.ruleSetOutcomeValue(0, 0), false);
  const LegalMoveList moves(board);
  if (moves.size() == 0)
    return decided(board.inCheck() ? board.valueWhenMated(0) : board.valueWhenStalemated(0, 0),
                   false);
  if (board.undoTop->reversibleMoves >= FIFTY_MOVE_PLIES || isRepetition(board, depth) ||
      depth >= MAX_DEPTH)
    return decided(0, true);
  if (const Entry* entry = probe(keyOf(board))) {
    if (entry->result == uint8_t(ProofResult::PROVEN) &&
        board.undoTop->reversibleMoves <= entry->reversible)
      return ChildValue{0, INF, entry->distance, false};
    if (entry->result == uint8_t(ProofResult::DISPROVEN)) return ChildValue{INF, 0, 0, false};
  }
  // The side with more moves is the harder to pin down.
  const uint32_t count = uint32_t(moves.size());
  return attackerToMove ? ChildValue{1, count, 0, false} : ChildValue{count, 1, 0, false};
}

void ProofNumberSearch::expand(Board& board, uint32_t index, int depth) {
  const LegalMoveList moves(board);
  const uint32_t first = uint32_t(tree_.size());
  UndoRecord& record = records_[depth + 1];
  for (const ScoredMove& scored : moves) {
    const Move m = scored.move;
    if (depth == 0 && !rootMoves_.empty() &&
        std::find(rootMoves_.begin(), rootMoves_.end(), m) == rootMoves_.end())
      continue;
    ++nodes_;
    board.doMove(m, record, board.givesCheck(m));
    const ChildValue value = valueOfChild(board, depth + 1);
    board.undoMove(m);
    tree_.push_back(Node{value.proof, value.disproof, index, NO_NODE, 0, m, value.distance,
                         uint8_t(value.tainted ? TAINTED : 0)});
  }
  Node& node = tree_[index];
  node.firstChild = first;
  node.childCount = uint16_t(tree_.size() - first);
  node.flags |= EXPANDED;
}

void ProofNumberSearch::evaluate(uint32_t index, bool attackerMoves) {
  Node& node = tree_[index];
  uint32_t proof = attackerMoves ? INF : 0;
  uint32_t disproof = attackerMoves ? 0 : INF;
  for (uint32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c) {
    const Node& child = tree_[c];
    if (attackerMoves) {
      proof = std::min(proof, child.proof);
      disproof = addSaturating(disproof, child.disproof);
    } else {
      proof = addSaturating(proof, child.proof);
      disproof = std::min(disproof, child.disproof);
    }
  }
  // A node without children (a root whose moves were all filtered) is no win.
  if (node.childCount == 0) proof = INF, disproof = 0;
  node.proof = proof;
  node.disproof = disproof;

  if (proof == 0) {
    // The attacker's shortest proven move; against it the defender's longest.
    int distance = attackerMoves ? MAX_DEPTH + 1 : 0;
    for (uint32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c) {
      const Node& child = tree_[c];
      if (child.proof != 0) continue;
      distance = attackerMoves ? std::min(distance, int(child.distance))
                               : std::max(distance, int(child.distance));
    }
    node.distance = uint16_t(distance + 1);
  } else if (disproof == 0) {
    // Not won along every move (attacker) or along one untainted move
    // (defender): tainted when it cannot do without a drawn repetition.
    bool tainted = attackerMoves ? false : true;
    for (uint32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c) {
      const Node& child = tree_[c];
      if (child.disproof != 0) continue;
      const bool childTainted = child.flags & TAINTED;
      if (attackerMoves && childTainted) tainted = true;
      if (!attackerMoves && !childTainted) tainted = false;
    }
    if (tainted) node.flags |= TAINTED;
  }
}

uint32_t ProofNumberSearch::selectChild(uint32_t index, bool attackerMoves, bool refutingRoot) const {
  const Node& node = tree_[index];
  uint32_t best = NO_NODE;
  uint64_t bestNumber = uint64_t(INF) + 1;
  for (uint32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c) {
    const Node& child = tree_[c];
    // Refuting, the root takes the unsolved move most likely to lose next.
    if (refutingRoot && (child.proof == 0 || child.disproof == 0)) continue;
    const uint32_t number = attackerMoves || refutingRoot ? child.proof : child.disproof;
    if (number < bestNumber) {
      bestNumber = number;
      best = c;
    }
  }
  return best;
}

void ProofNumberSearch::run(Board& board, Color attacker, bool refuting,
                            const std::vector<Move>& rootMoves, const Budget& budget) {
  if (++runId_ == 0) ++runId_;
  attacker_ = attacker;
  nodes_ = 0;
  exhausted_ = false;
  rootMoves_ = rootMoves;
  const Color rootSide = board.toMove;
  auto attackerMovesAt = [&](int depth) { return Color(rootSide ^ (depth & 1)) == attacker_; };

  try {
    if (tree_.capacity() < nodeCapacity_) tree_.reserve(nodeCapacity_);
  } catch (const std::bad_alloc&) {
    exhausted_ = true;
    return;
  }
  tree_.clear();

  // The game before the root, back to its last capture or pawn move.
  gameKeys_.clear();
  const UndoRecord* record = board.undoTop;
  const int window = std::min(record->reversibleMoves, record->movesSinceNull);
  for (int back = 1; back <= window && record->prior; ++back) {
    record = record->prior;
    gameKeys_.push_back(record->positionHash);
  }
  pathKeys_.assign(1, board.undoTop->positionHash);

  tree_.push_back(Node{1, 1, NO_NODE, NO_NODE, 0, NO_MOVE, 0, 0});
  if (tree_.size() + MOVE_BUFFER_SIZE > nodeCapacity_) {
    exhausted_ = true;
    return;
  }
  expand(board, 0, 0);
  evaluate(0, attackerMovesAt(0));
  store(board, 0);

  uint32_t current = 0;
  int depth = 0;
  uint64_t nextStopTest = STOP_TEST_INTERVAL;
  // Refuting, the run goes on until every root move is solved.
  auto rootDone = [&] {
    const Node& root = tree_[0];
    if (!refuting) return root.proof == 0 || root.disproof == 0;
    for (uint32_t c = root.firstChild; c < root.firstChild + root.childCount; ++c)
      if (tree_[c].proof != 0 && tree_[c].disproof != 0) return false;
    return true;
  };

  while (!rootDone()) {
    if (nodes_ >= budget.nodes) {
      exhausted_ = true;
      break;
    }
    if (nodes_ >= nextStopTest) {
      nextStopTest = nodes_ + STOP_TEST_INTERVAL;
      if (budget.stop && budget.stop(nodes_)) {
        exhausted_ = true;
        break;
      }
    }
    // Down to the most-proving node.
    while (tree_[current].flags & EXPANDED) {
      const uint32_t child = selectChild(current, attackerMovesAt(depth), refuting && depth == 0);
      if (child == NO_NODE) break;
      const Move m = tree_[child].move;
      ++nodes_;
      board.doMove(m, records_[depth + 1], board.givesCheck(m));
      ++depth;
      pathKeys_.push_back(board.undoTop->positionHash);
      current = child;
    }
    // A full tree ends the run; a legal move list is the most one expansion adds.
    if (tree_.size() + MOVE_BUFFER_SIZE > nodeCapacity_) {
      exhausted_ = true;
      break;
    }
    if (tree_[current].flags & EXPANDED) break;
    expand(board, current, depth);
    // Up again while the numbers change: where they stay, the path above
    // stays the most-proving one, and the next descent starts there.
    while (true) {
      Node& node = tree_[current];
      const uint32_t oldProof = node.proof, oldDisproof = node.disproof;
      evaluate(current, attackerMovesAt(depth));
      const bool solved = node.proof == 0 || node.disproof == 0;
      if (solved) store(board, current);
      const bool changed = node.proof != oldProof || node.disproof != oldDisproof;
      if (current == 0 || (!changed && !solved)) break;
      board.undoMove(node.move);
      pathKeys_.pop_back();
      --depth;
      current = node.parent;
    }
  }
  while (depth > 0) {
    board.undoMove(tree_[current].move);
    pathKeys_.pop_back();
    --depth;
    current = tree_[current].parent;
  }
}

bool ProofNumberSearch::provenInTable(Board& board, int& distance) const {
  distance = 0;
  const bool attackerToMove = board.toMove == attacker_;
  Value value = 0;
  if (board.ruleSetGameOver()) {
    value = board.ruleSetOutcomeValue(0, 0);
  } else if (!hasAnyLegalMove(board)) {
    value = board.inCheck() ? board.valueWhenMated(0) : board.valueWhenStalemated(0, 0);
  } else {
    const Entry* entry = probe(keyOf(board));
    if (!entry || entry->result != uint8_t(ProofResult::PROVEN)) return false;
    distance = entry->distance;
    return true;
  }
  return (value > 0 && attackerToMove) || (value < 0 && !attackerToMove);
}

void ProofNumberSearch::extendLine(Board& board, std::vector<Move>& line, uint32_t index,
                                   int depth) {
  // Down the proof: the attacker's shortest proven move, the defender's
  // longest; past the tree's leaves the table's proofs lead on.
  const int start = depth;
  while (depth < MAX_DEPTH) {
    const bool attackerMoves = board.toMove == attacker_;
    Move chosen = NO_MOVE;
    uint32_t next = NO_NODE;
    if (index != NO_NODE && (tree_[index].flags & EXPANDED)) {
      const Node& node = tree_[index];
      if (node.proof != 0) break;
      int best = attackerMoves ? MAX_DEPTH + 2 : -1;
      for (uint32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c) {
        const Node& child = tree_[c];
        if (child.proof != 0) continue;
        if (attackerMoves ? child.distance < best : int(child.distance) > best) {
          best = child.distance;
          chosen = child.move;
          next = c;
        }
      }
    } else {
      // From the table: every move of the defender must be a proven win there.
      const LegalMoveList moves(board);
      int best = attackerMoves ? MAX_DEPTH + 2 : -1;
      bool complete = true;
      UndoRecord& record = records_[depth + 1];
      for (const ScoredMove& scored : moves) {
        board.doMove(scored.move, record, board.givesCheck(scored.move));
        int distance = 0;
        const bool won = provenInTable(board, distance);
        board.undoMove(scored.move);
        if (!won) {
          if (!attackerMoves) complete = false;
          continue;
        }
        if (attackerMoves ? distance < best : distance > best) {
          best = distance;
          chosen = scored.move;
        }
      }
      if (!complete) chosen = NO_MOVE;
    }
    if (chosen == NO_MOVE) break;
    line.push_back(chosen);
    board.doMove(chosen, records_[depth + 1], board.givesCheck(chosen));
    ++depth;
    index = next;
    if (board.ruleSetGameOver() || !hasAnyLegalMove(board)) break;
  }
  for (int i = int(line.size()) - 1; depth > start; --i, --depth) board.undoMove(line[size_t(i)]);
}

ProofOutcome ProofNumberSearch::outcomeOf(Board& board, uint32_t index, int depth) {
  ProofOutcome outcome;
  const Node& node = tree_[index];
  if (node.proof == 0) {
    outcome.result = ProofResult::PROVEN;
    outcome.distance = node.distance;
    extendLine(board, outcome.line, index, depth);
  } else if (node.disproof == 0) {
    outcome.result = ProofResult::DISPROVEN;
  }
  return outcome;
}

ProofOutcome ProofNumberSearch::proveWin(Board& board, const Budget& budget,
                                         const std::vector<Move>& rootMoves) {
  run(board, board.toMove, false, rootMoves, budget);
  if (tree_.empty() || !(tree_[0].flags & EXPANDED)) return ProofOutcome();
  return outcomeOf(board, 0, 0);
}

std::vector<ProofOutcome> ProofNumberSearch::refuteMoves(Board& board,
                                                         const std::vector<Move>& moves,
                                                         const Budget& budget) {
  std::vector<ProofOutcome> outcomes(moves.size());
  if (moves.empty()) return outcomes;
  run(board, ~board.toMove, true, moves, budget);
  if (tree_.empty() || !(tree_[0].flags & EXPANDED)) return outcomes;
  const Node& root = tree_[0];
  for (uint32_t c = root.firstChild; c < root.firstChild + root.childCount; ++c) {
    const auto at = std::find(moves.begin(), moves.end(), tree_[c].move);
    if (at == moves.end()) continue;
    ProofOutcome& outcome = outcomes[size_t(at - moves.begin())];
    const Move m = tree_[c].move;
    board.doMove(m, records_[1], board.givesCheck(m));
    outcome = outcomeOf(board, c, 1);
    board.undoMove(m);
    if (outcome.result == ProofResult::PROVEN) {
      outcome.line.insert(outcome.line.begin(), m);
      ++outcome.distance;
    }
  }
  return outcomes;
}

// ---------------------------------------------------------------- at the root

namespace {

// The rule sets where the proof search plays. Losers: on (self-play at 2 s +
// 0.02 s shows no loss, -2.8 Elo, 95% -17.5 .. +11.9). Giveaway and suicide,
// whose forced lines it proves as well, lost in self-play (-9.4, -31.3 ..
// +12.5; -19.1, -43.5 .. +5.2): off until it pays there. Atomic and threecheck
// lost at 10 s + 0.1 s (-23.1, -38.5 .. -7.9; -42.6, -67.4 .. -18.1).
constexpr PerEachRuleSet<bool> PROOF_SEARCH_PLAYS = perRuleSet<bool>({
    {CHESS,            false},
    {GIVEAWAY,         false},
    {ATOMIC,           false},
    {CRAZYHOUSE,       false},
    {HORDE,            false},
    {KING_OF_THE_HILL, false},
    {LOSERS,           true},
    {RACING_KINGS,     false},
    {THREE_CHECK,      false},
    {SUICIDE,          false},
    {BUGHOUSE,         false},
    {LOOP,             false},
});

// Shares of the search's optimum time (or move time, or node limit), in
// percent: for the win before the iterations, and for each test of the best
// move after them.
constexpr int64_t WIN_SHARE_PERCENT = 5;
constexpr int64_t REFUTATION_SHARE_PERCENT = 8;
// The best move is tested once the iterations reach this depth, and again
// when it changes, at most this many times a search.
constexpr Depth REFUTATION_DEPTH = 6;
constexpr int REFUTATIONS_PER_SEARCH = 2;
// The moves of a proof search without another limit ("go infinite").
constexpr uint64_t OPEN_ENDED_PROOF_NODES = 4000000;

// The time (in the search's measure: milliseconds, or nodes in node-time
// mode; 0 for none) and the moves one run may use.
struct RunBudget {
  int64_t time = 0;
  uint64_t nodes = 0;
};

RunBudget budgetOf(const SharedSearch& shared, int64_t percent) {
  const SearchLimits& limits = shared.limits;
  RunBudget budget;
  budget.nodes = OPEN_ENDED_PROOF_NODES;
  if (clockDriven(limits)) budget.time = shared.timeBudget.optimumTime * percent / 100;
  if (limits.moveTime) budget.time = int64_t(limits.moveTime) * percent / 100;
  if (limits.nodeLimit) budget.nodes = std::min<uint64_t>(budget.nodes, limits.nodeLimit * percent / 100);
  // A clock too short for a share gets no proof search.
  if ((clockDriven(limits) || limits.moveTime) && budget.time <= 0) budget.nodes = 0;
  return budget;
}

ProofNumberSearch* proofSearchOf(MainWorker& main) {
  if (!main.proofSearch) {
    try {
      main.proofSearch = std::make_unique<ProofNumberSearch>();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return main.proofSearch.get();
}

// Runs one proof search under the budget; its moves go into the Worker's
// count as they are made, so that the reports, the node limit and the
// node-time mode see them. It gives up on a stop of the search.
template <class Run>
void runCounted(MainWorker& main, ProofNumberSearch& search, const RunBudget& budget, Run&& run) {
  SharedSearch& shared = main.shared;
  uint64_t counted = 0;
  const int64_t deadline = elapsedMeasure(shared) + budget.time;
  auto count = [&](uint64_t made) {
    main.nodes.store(main.nodes.load(std::memory_order_relaxed) + (made - counted),
                     std::memory_order_relaxed);
    counted = made;
  };
  ProofNumberSearch::Budget limits{budget.nodes, [&](uint64_t made) {
                                     count(made);
                                     if (shared.stop || shared.stopPending) return true;
                                     return budget.time > 0 && elapsedMeasure(shared) >= deadline;
                                   }};
  run(limits);
  count(search.nodes());
}

}  // namespace

bool proofSearchPlays(Variant selectedRuleSet) { return PROOF_SEARCH_PLAYS[selectedRuleSet]; }

bool proveAtRoot(MainWorker& main) {
  SharedSearch& shared = main.shared;
  const SearchLimits& limits = shared.limits;
  const SearchSettings& settings = shared.settings;
  Board& board = main.board;
  main.rootProofs = RootProofs();
  if (!settings.proofSearch || !proofSearchPlays(board.subVariant())) return false;
  if (limits.depthLimit || limits.mateLimit || settings.multiPv != 1 ||
      settings.skillLevel < FULL_SKILL || settings.limitStrength)
    return false;
  if (main.rootLines.empty() || shared.tablebases.rootInTablebase) return false;
  main.rootProofs.on = true;
  // A single move is played after the first iteration anyway.
  if (main.rootLines.size() == 1 && clockDriven(limits)) return false;

  const RunBudget budget = budgetOf(shared, WIN_SHARE_PERCENT);
  ProofNumberSearch* search = budget.nodes ? proofSearchOf(main) : nullptr;
  if (!search) return false;
  std::vector<Move> rootMoves;
  for (const RootLine& line : main.rootLines) rootMoves.push_back(line.line[0]);
  ProofOutcome win;
  runCounted(main, *search, budget, [&](const ProofNumberSearch::Budget& allowed) {
    win = search->proveWin(board, allowed, rootMoves);
  });
  if (win.result != ProofResult::PROVEN || win.line.empty()) return false;

  RootLine line(win.line[0]);
  line.score = line.previousScore = mateIn(win.distance + 1);
  line.line = win.line;
  main.rootLines.assign(1, line);
  main.pvIndex = 0;
  main.completedDepth = win.distance;
  main.rootDepth = win.distance;
  main.highestPly = std::max(main.highestPly, win.distance);
  shared.report().iteration(iterationReport(main, win.distance, -INFINITE_VALUE, INFINITE_VALUE));
  return true;
}

bool refuteBestRootMove(MainWorker& main, Depth depth) {
  RootProofs& proofs = main.rootProofs;
  SharedSearch& shared = main.shared;
  // The other Workers search root lines of their own, which this one cannot
  // change while they run.
  if (!proofs.on || shared.workers.size() > 1 || main.rootLines.size() < 2) return false;
  if (depth < REFUTATION_DEPTH || proofs.refutations >= REFUTATIONS_PER_SEARCH) return false;
  const RootLine& best = main.rootLines[0];
  const Move move = best.line[0];
  // A mate either way the alpha-beta search has seen for itself.
  if (std::abs(best.score) >= MATE_BOUND_VALUE || move == proofs.lastTested) return false;

  const RunBudget budget = budgetOf(shared, REFUTATION_SHARE_PERCENT);
  ProofNumberSearch* search = budget.nodes ? proofSearchOf(main) : nullptr;
  if (!search) return false;
  ++proofs.refutations;
  proofs.lastTested = move;
  std::vector<ProofOutcome> loss;
  runCounted(main, *search, budget, [&](const ProofNumberSearch::Budget& allowed) {
    loss = search->refuteMoves(main.board, {move}, allowed);
  });
  if (loss.empty() || loss[0].result != ProofResult::PROVEN) return false;

  // The move loses by force: the search goes on without it, and takes the
  // change of its best move as a reason to think longer.
  main.rootLines.erase(main.rootLines.begin());
  main.bestMoveChangeCount += 1;
  ++proofs.movesRefuted;
  return true;
}

}  // namespace tarvolen
