// What a search tells the front end that started it. The search fills these
// plain records and hands them to a SearchReporter; the front end (UCI,
// XBoard) turns them into its protocol's text. Reporters are called from the
// MainWorker's thread while the search runs, and must write each call's text
// as one block under the output lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/types.h"

namespace tarvolen {

// How a reported score relates to the true one: the window of the search that
// produced it may have cut it off from above or below.
enum class ScoreBound { EXACT, LOWER, UPPER };

// One principal variation of an iteration.
struct ReportedLine {
  int multiPv = 1;          // 1 for the best line, 2 for the next, ...
  Depth depth = 0;          // the iteration depth that produced the line
  int selectiveDepth = 0;   // the deepest ply reached
  Value value = 0;          // from the side to move's point of view
  ScoreBound bound = ScoreBound::EXACT;
  bool fromTablebase = false;  // the value is the tablebase root score
  std::vector<Move> pv;
};

// One report of the search's principal variations with the search totals.
struct IterationReport {
  std::vector<ReportedLine> lines;
  uint64_t nodes = 0;
  uint64_t nodesPerSecond = 0;
  int64_t elapsed = 0;        // milliseconds (nodes in the nodes-as-time mode)
  int hashfullPermille = -1;  // -1 when not sampled (the first second)
  uint64_t tablebaseHits = 0;
  bool chess960 = false;      // how castling moves are written
  Variant variant = CHESS;    // the root's rule set and material (search/wdl.h), which
  int material = 0;           // the front end's win/draw/loss shares read
};

class SearchReporter {
 public:
  virtual ~SearchReporter() = default;
  // The principal variations after an iteration (or an aspiration failure).
  virtual void iteration(const IterationReport& report) = 0;
  // The root position has no legal move; value is what it is worth to the side to move.
  virtual void noMoves(Value value) = 0;
  // The search's result; ponder is NO_MOVE when no reply is known.
  virtual void bestMove(Move best, Move ponder, bool chess960) = 0;
  // A free-text message (UCI: "info string <text>").
  virtual void message(const std::string& text) = 0;
};

}  // namespace tarvolen
