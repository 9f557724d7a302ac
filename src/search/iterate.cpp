#include "search/iterate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "movegen/movegen.h"
#include "search/pns.h"
#include "search/iteration_report.h"
#include "search/search.h"
#include "search/shared_search.h"
#include "search/time.h"
#include "search/tt.h"

namespace tarvolen {

namespace {

// Secondary Worker i skips depth d when (d + root game ply + phase) / size is
// odd, with k = (i - 1) mod 20 choosing size and phase: the Workers fan out
// over neighbouring depths instead of all searching the same one.
constexpr int SKIP_SIZE[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SKIP_PHASE[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

// Aspiration windows start this far around the previous score from this depth on.
constexpr Value ASPIRATION_DELTA = 18;
constexpr Depth ASPIRATION_DEPTH = 5;
// Interim reports (fail high or low, and every line) only after this long.
constexpr int64_t INTERIM_REPORTS_AFTER = 3000;
// Weaker "Skill Level"s search at least four lines.
constexpr size_t WEAK_LINES = 4;
constexpr Value WEAK_DELTA_LIMIT = 188;
// The best move must have stayed the expected one for this many iterations
// for the tracker to be kept for the next search.
constexpr int QUICK_MOVE_STABILITY = 6;
// Lines of the reporting Worker: scores this close count as the same result.
constexpr Value SAME_RESULT_MARGIN = 19;
constexpr size_t SHOWN_LINE_LENGTH = 6;

class StrengthLimiter {
 public:
  explicit StrengthLimiter(int skillLevel) : level(skillLevel) {}
  bool enabled() const { return level < FULL_SKILL; }
  bool timeToPick(Depth depth) const { return depth == level + 1; }

  const int level;
  Move chosen = NO_MOVE;
};

// The generator of the strength limiter lives as long as the engine; it is
// seeded from the clock on first use.
Move pickWeakMoveNow(SharedSearch& search, StrengthLimiter& skill,
                     const std::vector<RootLine>& lines, int count) {
  std::optional<uint64_t>& state = search.skillRandomState;
  if (!state) state = uint64_t(currentTimeMs());
  skill.chosen = pickWeakMove(lines, count, skill.level, *state);
  return skill.chosen;
}

bool byScore(const RootLine& a, const RootLine& b) { return a.score > b.score; }

void sortLines(std::vector<RootLine>& lines, size_t from, size_t to) {
  std::stable_sort(lines.begin() + from, lines.begin() + to, byScore);
}

// The value of a root without moves for its rule set.
Value valueWithoutMoves(const Board& board) {
  if (board.ruleSetGameOver()) return board.ruleSetOutcomeValue(0, 0);
  if (board.inCheck()) return board.valueWhenMated(0);
  return board.valueWhenStalemated(0, 0);
}

// The Worker whose result is reported: the best-scoring one among those that
// searched at least as deep, and then possibly another Worker that agrees with
// it and has a longer line to show.
void chooseReportingWorker(MainWorker& main, Worker*& best, Worker*& shown) {
  const SharedSearch& shared = main.shared;
  best = &main;
  size_t maxLength = 0;
  for (Worker* worker : shared.workers) {
    const RootLine& candidate = worker->rootLines[0];
    if (candidate.score > best->rootLines[0].score &&
        worker->completedDepth >= best->completedDepth)
      best = worker;
    maxLength = std::max(maxLength, candidate.line.size());
  }
  const size_t wantedLength = std::min(maxLength, SHOWN_LINE_LENGTH);

  shown = best;
  const RootLine& bestLine = best->rootLines[0];
  if (bestLine.line.size() >= wantedLength) return;
  for (Worker* worker : shared.workers) {
    const RootLine& candidate = worker->rootLines[0];
    const RootLine& shownLine = shown->rootLines[0];
    if (candidate.line.size() <= bestLine.line.size() ||
        !std::equal(bestLine.line.begin(), bestLine.line.end(), candidate.line.begin()))
      continue;
    const bool sameResult = std::abs(bestLine.score - candidate.score) <= SAME_RESULT_MARGIN;
    if (shownLine.line.size() < wantedLength) {
      if (candidate.line.size() >= shownLine.line.size() && sameResult &&
          worker->completedDepth >= best->completedDepth - 1)
        shown = worker;
    } else if (candidate.line.size() >= wantedLength && sameResult &&
               (candidate.score >= shownLine.score ||
                worker->completedDepth >= shown->completedDepth)) {
      shown = worker;
    }
  }
}

}  // namespace

bool skipsDepth(int workerIndex, int iterationDepth, int rootGamePly) {
  const int k = (workerIndex - 1) % 20;
  return ((iterationDepth + rootGamePly + SKIP_PHASE[k]) / SKIP_SIZE[k]) % 2 == 1;
}

Move pickWeakMove(const std::vector<RootLine>& lines, int count, int level, uint64_t& state) {
  const Value top = lines[0].score;
  const int delta = std::min(top - lines[count - 1].score, WEAK_DELTA_LIMIT);
  const int weakness = 125 - (9 * level) / 4;

  uint64_t s = state;
  int chosen = 0;
  int bestCandidate = 0;
  for (int i = 0; i < count; ++i) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    const uint32_t random = uint32_t(s * 2685821657736338717ULL);
    const uint32_t push =
        uint32_t((top - lines[i].score) * weakness + delta * int(random % uint32_t(weakness))) >> 7;
    const int candidate = lines[i].score + int(push);
    if (i == 0 || candidate > bestCandidate) {
      bestCandidate = candidate;
      chosen = i;
    }
  }
  state = s;
  return lines[chosen].line[0];
}

void QuickMoveTracker::update(const std::vector<Move>& bestLine, Board& board) {
  if (bestLine.size() < 3) {
    clear();
    return;
  }
  stableCount = bestLine[2] == line[2] ? stableCount + 1 : 0;
  if (!std::equal(bestLine.begin(), bestLine.begin() + 3, line)) {
    std::copy(bestLine.begin(), bestLine.begin() + 3, line);
    UndoRecord first, second;
    board.doMove(line[0], first, board.givesCheck(line[0]));
    board.doMove(line[1], second, board.givesCheck(line[1]));
    expectedKey = board.undoTop->positionHash;
    board.undoMove(line[1]);
    board.undoMove(line[0]);
  }
}

bool recoverPonderMove(RootLine& line, Board& board, HashTable& table) {
  const Move first = line.line[0];
  if (first == NO_MOVE) return false;
  UndoRecord record;
  board.doMove(first, record, board.givesCheck(first));
  bool found = false;
  const HashEntry* entry = table.lookup(board.undoTop->positionHash, found);
  if (found) {
    const Move reply = entry->move;
    if (LegalMoveList(board).contains(reply)) line.line.push_back(reply);
  }
  board.undoMove(first);
  return line.line.size() >= 2;
}

void iterateDepths(Worker& worker) {
  MainWorker* const main = worker.index == 0 ? static_cast<MainWorker*>(&worker) : nullptr;
  SharedSearch& shared = worker.shared;
  const MainWorker& primary = shared.mainWorker();
  const SearchLimits& limits = shared.limits;
  const SearchSettings& settings = shared.settings;
  const std::atomic<bool>& stop = shared.stop;
  Board& board = worker.board;
  std::vector<RootLine>& rootLines = worker.rootLines;

  // Frames 4 plies before the root (and the two after it) are read by the
  // root's move ordering and killers; they start empty with the neutral row.
  SearchFrame frames[FRAME_COUNT];
  std::memset(static_cast<void*>(frames), 0, sizeof(frames));
  for (SearchFrame& frame : frames) frame.pairRow = &worker.statistics->pairHistory[EMPTY][0];
  SearchFrame* const rootFrame = frames + ROOT_FRAME;

  Value bestValue = -INFINITE_VALUE, delta = -INFINITE_VALUE;
  Value alpha = -INFINITE_VALUE, beta = INFINITE_VALUE;
  worker.completedDepth = 0;
  worker.provingMate = limits.mateLimit != 0;

  QuickMoveTracker& tracker = shared.quickMoves;
  Move quickMove = NO_MOVE;
  if (main) {
    if (tracker.expectedKey == board.undoTop->positionHash)
      quickMove = tracker.line[2];
    tracker.clear();
    main->bestMoveChangeCount = 0;
    main->failedLowFlag = main->quickMoveTaken = false;
  }

  StrengthLimiter skill(settings.skillLevel);
  size_t lineCount = size_t(std::max(1, settings.multiPv));
  if (skill.enabled()) lineCount = std::max(lineCount, WEAK_LINES);
  lineCount = std::min(lineCount, rootLines.size());

  for (Depth depth = 1;; ++depth) {
    worker.rootDepth = depth;
    if (depth >= PLY_LIMIT || stop) break;
    // Depth 1 is always searched, whatever the limits say.
    if (limits.depthLimit && depth > 1 && primary.rootDepth > limits.depthLimit) break;
    if (!main && skipsDepth(worker.index, depth, board.plyCount)) continue;

    if (main) {
      main->bestMoveChangeCount *= CHANGE_COUNT_DECAY;
      main->failedLowFlag = false;
    }
    for (RootLine& line : rootLines) line.previousScore = line.score;

    for (size_t p = 0; p < lineCount && !stop; ++p) {
      worker.pvIndex = int(p);
      if (depth >= ASPIRATION_DEPTH) {
        delta = ASPIRATION_DELTA;
        alpha = std::max(rootLines[p].previousScore - ASPIRATION_DELTA, -INFINITE_VALUE);
        beta = std::min(rootLines[p].previousScore + ASPIRATION_DELTA, INFINITE_VALUE);
      }

      // Widen the window on each failure until the score falls inside it.
      while (true) {
        bestValue = searchNode<PV_NODE>(worker, rootFrame, alpha, beta, depth, false, false);
        sortLines(rootLines, p, rootLines.size());
        if (stop) break;

        const bool outside = bestValue <= alpha || bestValue >= beta;
        if (main && lineCount == 1 && outside && elapsedMeasure(shared) > INTERIM_REPORTS_AFTER)
          shared.report().iteration(iterationReport(worker, depth, alpha, beta));

        if (bestValue <= alpha) {
          beta = (alpha + beta) / 2;
          alpha = std::max(bestValue - delta, -INFINITE_VALUE);
          if (main) {
            main->failedLowFlag = true;
            shared.stopOnPonderhit = false;
          }
        } else if (bestValue >= beta) {
          alpha = (alpha + beta) / 2;
          beta = std::min(bestValue + delta, INFINITE_VALUE);
        } else {
          break;
        }
        delta += delta / 4 + 5;
      }

      sortLines(rootLines, 0, p + 1);
      if (main && (stop || p + 1 == lineCount || elapsedMeasure(shared) > INTERIM_REPORTS_AFTER))
        shared.report().iteration(iterationReport(worker, depth, alpha, beta));
    }

    if (!stop) worker.completedDepth = depth;
    if (!main) continue;
    if (depth == 1) shared.firstIterationEnded();
    // A best move the proof search shows lost is taken out; the others are
    // searched at least once more before the search may stop.
    if (!stop && refuteBestRootMove(*main, depth)) continue;

    if (skill.enabled() && skill.timeToPick(depth)) pickWeakMoveNow(shared, skill, rootLines, int(lineCount));

    const Value top = rootLines[0].score;
    const bool mateFound = !stop && top >= MATE_BOUND_VALUE;
    // "go mate N" ends with a mate in at most N moves (2N - 1 plies), or once
    // depth 2N has been searched without one. A mate search prunes and
    // reduces nothing, so every line of N moves of ours has then been
    // searched in full, with the position after the last of them too.
    const int64_t mateDepth = 2 * int64_t(limits.mateLimit);
    if (limits.mateLimit && !stop &&
        ((mateFound && MATE_VALUE - top <= mateDepth) || depth >= mateDepth))
      shared.stopNowOrAtPonderhit();
    // Any other search for one line but an infinite one ends once it has
    // found a mate of ours no longer than the depth searched: deeper
    // iterations could only shorten it. A search being mated goes on, looking
    // for a longer defence, and so does a search for several lines.
    if (!limits.mateLimit && !limits.infinite && lineCount == 1 && mateFound &&
        MATE_VALUE - top <= depth)
      shared.stopNowOrAtPonderhit();

    if (!clockDriven(limits)) continue;

    if (!stop && !shared.stopOnPonderhit) {
      // Spend more time after a fail low or a falling score, and while the
      // best move keeps changing.
      const int improving =
          improvingFactor(main->failedLowFlag, bestValue - main->previousSearchValue);
      const int64_t elapsed = elapsedMeasure(shared);
      const int64_t optimumTime = shared.timeBudget.optimumTime;
      const double changeCount = main->bestMoveChangeCount;
      const bool quick = rootLines[0].line[0] == quickMove &&
                         quickMoveDue(elapsed, optimumTime, changeCount);
      const bool stopNow = rootLines.size() == 1 ||
                           optimumTimeUsed(elapsed, optimumTime, changeCount, improving) ||
                           (main->quickMoveTaken = quick);
      if (stopNow) shared.stopNowOrAtPonderhit();
    }
    tracker.update(rootLines[0].line, board);
  }

  if (!main) return;
  if (tracker.stableCount < QUICK_MOVE_STABILITY || main->quickMoveTaken)
    tracker.clear();

  if (skill.enabled()) {
    const Move weakMove =
        skill.chosen ? skill.chosen : pickWeakMoveNow(shared, skill, rootLines, int(lineCount));
    auto chosen = std::find_if(rootLines.begin(), rootLines.end(),
                               [&](const RootLine& line) { return line.line[0] == weakMove; });
    if (chosen != rootLines.end()) std::swap(rootLines[0], *chosen);
  }
}

void finishSearch(MainWorker& main) {
  SharedSearch& shared = main.shared;
  SearchLimits& limits = shared.limits;
  const SearchSettings& settings = shared.settings;
  std::atomic<bool>& stop = shared.stop;
  Board& board = main.board;
  const Color us = board.toMove;

  initTimeBudget(shared.timeBudget, limits, settings, us, board.plyCount);
  setDrawScores(shared.drawScore, us, settings.contempt);

  if (main.rootLines.empty()) {
    main.rootLines.emplace_back(NO_MOVE);
    shared.report().noMoves(valueWithoutMoves(board));
  } else {
    // A new generation before any Worker probes the table, so that every
    // entry of this search is marked as current.
    shared.hashTable.advanceGeneration();
    // The proof search may settle the search alone (a proven win) before any
    // other Worker starts.
    if (!proveAtRoot(main)) {
      for (Worker* worker : shared.workers)
        if (worker != &main) worker->wakeToSearch(false);
      iterateDepths(main);
    }
    shared.firstIterationEnded();
  }

  if (limits.nodesPerMs)
    shared.timeBudget.availableNodes += limits.increment[us] - int64_t(shared.totalNodes());

  // An infinite or ponder search never sends its result before "stop" (or,
  // for a ponder search, the ponder hit that turns it into a normal one).
  if (!stop && (limits.ponder || limits.infinite)) {
    shared.stopOnPonderhit = true;
    std::unique_lock<std::mutex> lock(main.mutex);
    main.sleepCondition.wait(lock,
                             [&] { return stop || (!limits.ponder && !limits.infinite); });
  }

  stop = true;
  for (Worker* worker : shared.workers)
    if (worker != &main) worker->waitUntilIdle();

  Worker* best = &main;
  const bool chooseWorker = !main.quickMoveTaken && settings.multiPv == 1 &&
                            !limits.depthLimit && settings.skillLevel >= FULL_SKILL &&
                            main.rootLines[0].line[0] != NO_MOVE;
  if (chooseWorker) {
    Worker* shown = &main;
    chooseReportingWorker(main, best, shown);
    main.previousSearchValue = best->rootLines[0].score;
    if (shown != &main)
      shared.report().iteration(
          iterationReport(*shown, shown->completedDepth, -INFINITE_VALUE, INFINITE_VALUE));
  } else {
    main.previousSearchValue = main.rootLines[0].score;
  }

  RootLine& bestLine = best->rootLines[0];
  Move ponder = NO_MOVE;
  if (bestLine.line.size() > 1 || recoverPonderMove(bestLine, board, shared.hashTable)) ponder = bestLine.line[1];
  shared.report().bestMove(bestLine.line[0], ponder, board.shuffleCastling);
}

void Worker::searchEntry() { iterateDepths(*this); }

void MainWorker::searchEntry() { finishSearch(*this); }

}  // namespace tarvolen
