// Win/draw/loss and distance-to-zeroing probes with their capture searches.
#include "tablebase/probe.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "movegen/movegen.h"
#include "tablebase/registry.h"

namespace tarvolen {

namespace {

constexpr int NO_DISTANCE = 0xFFFF;
constexpr int UNKNOWN_MOVE_COUNT = -1;

inline int signOf(int value) { return (value > 0) - (value < 0); }

inline int piecesOnBoard(const Board& board) {
  return board.pieceTally[WHITE * 8] + board.pieceTally[BLACK * 8];
}

inline bool isZeroing(const Board& board, Move m) {
  return board.isCapture(m) || kindOf(board.movedPiece(m)) == PAWN;
}

// Giveaway family: the side to move must capture, so its next move zeroes.
// The move that led here is not itself a zeroing move: it is one ply further.
inline bool mustCapture(const Board& board) {
  return board.rules().compulsoryCaptures == CaptureDuty::ANY_CAPTURE && board.canCapture();
}

// Giveaway family: does the move leave the opponent without a legal move?
// The rules then decide the game at once.
bool endsTheGame(Board& board, Move m) {
  if (!capturesForcedIn(board.rules().tablebases)) return false;
  UndoRecord record;
  board.doMove(m, record, board.givesCheck(m));
  const bool ends = !hasAnyLegalMove(board);
  board.undoMove(m);
  return ends;
}

// The deepest distance the exact count below looks for.
constexpr int COUNTED_DISTANCE_LIMIT = 5;

inline void makeMove(Board& board, Move m, UndoRecord& record) {
  board.doMove(m, record, board.givesCheck(m));
}

// The outcome the rules give a position that needs no table, if any: a game
// finished by a rule of the rule set, a side without a legal move (all rule
// sets but chess, whose tables hold mates and stalemates), bare kings.
bool ruleSetOutcome(const Board& board, int legalMoveCount, int& outcome) {
  if (board.rules().tablebases != TablebaseFamily::CHESS) {
    if (board.ruleSetGameOver()) {
      outcome = 2 * signOf(board.ruleSetOutcomeValue(0, DRAW_VALUE));
      return true;
    }
    const bool hasMove = legalMoveCount == UNKNOWN_MOVE_COUNT ? hasAnyLegalMove(board)
                                                              : legalMoveCount > 0;
    if (!hasMove) {
      const Value value = board.inCheck() ? board.valueWhenMated(0)
                                          : board.valueWhenStalemated(0, DRAW_VALUE);
      outcome = 2 * signOf(value);
      return true;
    }
  }
  if (board.rules().royalKing && board.occupied() == board.pieces(KING)) {
    outcome = WDL_DRAW;
    return true;
  }
  return false;
}

// `singleValued`, when given, tells whether the answer came from a section of
// the file that holds one value for every position.
int lookUpTable(const Tablebases& tables, Board& board, ProbeStatus& status, TableKind kind,
                int outcome, int legalMoveCount, bool* singleValued = nullptr) {
  status = PROBE_SUCCESS;
  if (singleValued) *singleValued = false;
  int ruled;
  // A decided game is one ply from its end, as a mated side is.
  if (ruleSetOutcome(board, legalMoveCount, ruled)) return kind == WDL_TABLE || ruled == 0 ? ruled : 1;

  const TableSlot* slot = tables.variant() == board.subVariant()
                              ? tables.find(board.undoTop->materialHash)
                              : nullptr;
  TableEntry* entry = slot ? (kind == WDL_TABLE ? slot->wdl : slot->dtz) : nullptr;
  if (!entry || !tables.map(*entry)) {
    status = PROBE_FAILED;
    return 0;
  }
  const TableFacts& facts = entry->facts;
  // A symmetric table stores White to move only, so Black to move is read
  // with the colours swapped.
  const HashKey tableKey = entry->layout.colorsSwapped ? entry->swappedKey : entry->key;
  const bool flip = board.undoTop->materialHash != tableKey ||
                    (facts.symmetric && board.toMove == BLACK);
  const int tableSideToMove = board.toMove ^ int(flip);
  const int side = kind == WDL_TABLE && !facts.symmetric ? tableSideToMove : 0;
  TablePosition where;
  if (!tableIndex(entry->layout, facts, board, flip, side, where)) {
    status = PROBE_FAILED;
    return 0;
  }
  if (singleValued) *singleValued = where.section->isSingleValue();
  if (kind == DTZ_TABLE && (where.section->flags & SECTION_STORES_BLACK) != tableSideToMove &&
      !(facts.symmetric && !facts.hasPawns)) {
    status = PROBED_OPPONENT_SIDE;
    return 0;
  }
  const int stored = decodeEntry(*where.section, where.index);
  if (kind == WDL_TABLE) {
    if (stored < 0 || stored > 4) {
      status = PROBE_FAILED;
      return 0;
    }
    return stored - 2;
  }
  const int distance = stored < 0 ? -1 : dtzFromStoredValue(entry->layout, *where.section, stored, outcome);
  if (distance < 0) {
    status = PROBE_FAILED;
    return 0;
  }
  return distance;
}

// Captures of the giveaway family inside alpha..beta; `anyCapture` tells
// whether there was one, `legalMoveCount` how many legal moves there are.
int captureSearch(const Tablebases& tables, Board& board, ProbeStatus& status, int alpha, int beta,
                  bool& anyCapture, int& legalMoveCount) {
  const LegalMoveList moves(board);
  anyCapture = false;
  legalMoveCount = moves.size();
  for (const ScoredMove& entry : moves) {
    if (!board.isCapture(entry.move)) continue;
    anyCapture = true;
    UndoRecord record;
    makeMove(board, entry.move, record);
    const int value = -probeGiveaway(tables, board, status, -beta, -alpha);
    board.undoMove(entry.move);
    if (status == PROBE_FAILED) return 0;
    if (value > alpha) {
      alpha = value;
      if (alpha >= beta) break;
    }
  }
  return alpha;
}

// The capture loop and table read of every rule set outside the giveaway family.
WdlOutcome probeWithCaptures(const Tablebases& tables, Board& board, ProbeStatus& status) {
  const LegalMoveList moves(board);
  int best = WDL_LOSS;
  int captures = 0;
  for (const ScoredMove& entry : moves) {
    if (!board.isCapture(entry.move)) continue;
    ++captures;
    UndoRecord record;
    makeMove(board, entry.move, record);
    const int value = -probeWdl(tables, board, status);
    board.undoMove(entry.move);
    if (status == PROBE_FAILED) return WDL_DRAW;
    if (value > best) {
      best = value;
      if (value >= WDL_WIN) {
        status = PROBE_ZEROING_BEST;
        return WDL_WIN;
      }
    }
  }
  // With nothing but captures the table is not read: it need not be right
  // there (it knows nothing of en passant, for one).
  const bool onlyCaptures = captures > 0 && captures == moves.size();
  if (!onlyCaptures) {
    const int value = lookUpTable(tables, board, status, WDL_TABLE, WDL_DRAW, moves.size());
    if (status == PROBE_FAILED) return WDL_DRAW;
    if (value > best) {
      status = PROBE_SUCCESS;
      return WdlOutcome(value);
    }
  }
  status = best > 0 || onlyCaptures ? PROBE_ZEROING_BEST : PROBE_SUCCESS;
  return WdlOutcome(best);
}

// Exact distances of the giveaway family without the distance file, for the
// sections of the files that hold one value for all their positions: those
// files give 1 everywhere, although their positions lie up to four plies
// from zeroing. The count uses only win/draw/loss probes, which are exact.
//
// winsWithin: the side to move wins; can it make a zeroing move into a won
// position, or a move after which the opponent loses within plies - 1?
// losesWithin: the side to move loses; does every move zero at once or lead
// to a position the opponent wins within plies - 1? A position without a
// legal move has already ended.
bool losesWithin(const Tablebases& tables, Board& board, int plies, ProbeStatus& status);

bool winsWithin(const Tablebases& tables, Board& board, int plies, ProbeStatus& status) {
  if (plies <= 0) return false;
  const LegalMoveList moves(board);
  for (const ScoredMove& entry : moves) {
    const bool zeroing = isZeroing(board, entry.move);
    UndoRecord record;
    makeMove(board, entry.move, record);
    const int after = probeWdl(tables, board, status);
    bool reached = false;
    if (status != PROBE_FAILED && after == WDL_LOSS)
      reached = zeroing || losesWithin(tables, board, plies - 1, status);
    board.undoMove(entry.move);
    if (status == PROBE_FAILED) return false;
    if (reached) return true;
  }
  return false;
}

bool losesWithin(const Tablebases& tables, Board& board, int plies, ProbeStatus& status) {
  const LegalMoveList moves(board);
  if (moves.size() == 0) return true;
  if (plies <= 0) return false;
  for (const ScoredMove& entry : moves) {
    if (isZeroing(board, entry.move)) continue;
    UndoRecord record;
    makeMove(board, entry.move, record);
    const bool reached = winsWithin(tables, board, plies - 1, status);
    board.undoMove(entry.move);
    if (status == PROBE_FAILED || !reached) return false;
  }
  return true;
}

// The exact distance of a won or lost position, in plies, or 0 when it lies
// beyond the limit.
int countedDistance(const Tablebases& tables, Board& board, int outcome, ProbeStatus& status) {
  for (int plies = 1; plies <= COUNTED_DISTANCE_LIMIT; ++plies) {
    const bool reached = outcome > 0 ? winsWithin(tables, board, plies, status)
                                     : losesWithin(tables, board, plies, status);
    if (status == PROBE_FAILED) return 0;
    if (reached) return plies;
  }
  return 0;
}

}  // namespace

const char* outcomeName(int outcome) {
  switch (outcome) {
    case WDL_LOSS: return "Loss";
    case WDL_BLESSED_LOSS: return "Blessed loss";
    case WDL_DRAW: return "Draw";
    case WDL_CURSED_WIN: return "Cursed win";
    case WDL_WIN: return "Win";
    default: return "None";
  }
}

const char* probeStatusName(int status) {
  switch (status) {
    case PROBED_OPPONENT_SIDE: return "Probed opponent side";
    case PROBE_FAILED: return "Failed";
    case PROBE_SUCCESS: return "Success";
    case PROBE_ZEROING_BEST: return "Best move zeroes DTZ";
    case PROBE_THREAT: return "Threat";
    default: return "None";
  }
}

int probeTable(const Tablebases& tables, Board& board, ProbeStatus& status, TableKind kind,
               int outcome) {
  return lookUpTable(tables, board, status, kind, outcome, UNKNOWN_MOVE_COUNT);
}

WdlOutcome probeWdl(const Tablebases& tables, Board& board, ProbeStatus& status) {
  status = PROBE_SUCCESS;
  if (capturesForcedIn(board.rules().tablebases))
    return WdlOutcome(probeGiveaway(tables, board, status, WDL_LOSS, WDL_WIN));
  return probeWithCaptures(tables, board, status);
}

int probeGiveaway(const Tablebases& tables, Board& board, ProbeStatus& status, int alpha,
                  int beta) {
  status = PROBE_SUCCESS;
  // Down to one piece, the opponent wins by any capture we are forced to make.
  if (board.pieceTally[(~board.toMove) * 8] < 2 && board.canCapture()) {
    status = PROBE_ZEROING_BEST;
    return WDL_LOSS;
  }

  bool anyCapture;
  int legalMoveCount;
  const int captured =
      captureSearch(tables, board, status, alpha, beta, anyCapture, legalMoveCount);
  if (status == PROBE_FAILED) return WDL_DRAW;
  if (anyCapture) {
    status = PROBE_ZEROING_BEST;
    return captured;
  }

  // A move that forces the opponent to capture is resolved by those captures
  // too. Below six pieces the tables hold these positions exactly; from six
  // on they are searched here.
  bool threatRaised = false;
  if (piecesOnBoard(board) >= 6) {
    const LegalMoveList moves(board);
    for (const ScoredMove& entry : moves) {
      UndoRecord record;
      makeMove(board, entry.move, record);
      bool opponentCaptures;
      int replies;
      int value = captureSearch(tables, board, status, -beta, -alpha, opponentCaptures, replies);
      board.undoMove(entry.move);
      if (status == PROBE_FAILED) return WDL_DRAW;
      if (!opponentCaptures) continue;
      value = -value;
      if (value >= beta) {
        status = PROBE_THREAT;
        return value;
      }
      if (value > alpha) {
        alpha = value;
        threatRaised = true;
      }
    }
  }

  const int stored = lookUpTable(tables, board, status, WDL_TABLE, WDL_DRAW, legalMoveCount);
  if (status == PROBE_FAILED) return WDL_DRAW;
  if (stored > alpha) {
    status = PROBE_SUCCESS;
    return stored;
  }
  status = threatRaised ? PROBE_THREAT : PROBE_SUCCESS;
  return alpha;
}

int dtzBeforeZeroing(int outcome) {
  switch (outcome) {
    case WDL_WIN: return 1;
    case WDL_CURSED_WIN: return 101;
    case WDL_BLESSED_LOSS: return -101;
    case WDL_LOSS: return -1;
    default: return 0;
  }
}

int probeDtz(const Tablebases& tables, Board& board, ProbeStatus& status) {
  const int outcome = probeWdl(tables, board, status);
  if (status == PROBE_FAILED || outcome == WDL_DRAW) return 0;
  // The table holds no useful distance where a zeroing move is best.
  if (status == PROBE_ZEROING_BEST) return dtzBeforeZeroing(outcome);

  // Nor where every move of the losing side zeroes, or ends the game (the
  // giveaway family: the opponent has no legal move left): whichever it
  // plays, the distance is one ply.
  if (outcome < 0) {
    const LegalMoveList moves(board);
    bool onlyEnding = moves.size() > 0;
    for (const ScoredMove& entry : moves)
      if (onlyEnding && !isZeroing(board, entry.move)) onlyEnding = endsTheGame(board, entry.move);
    if (onlyEnding) {
      status = PROBE_ZEROING_BEST;
      return dtzBeforeZeroing(outcome);
    }
  }

  // Nor where a pawn move keeps the win (it zeroes at once), or in the
  // giveaway family a move that leaves the opponent without a legal move (the
  // game ends at once, as with a mate) or forces it to capture (the capture
  // zeroes one ply later): the file stores no exact distance there.
  if (outcome > 0) {
    const LegalMoveList moves(board);
    bool winningThreat = false;
    for (const ScoredMove& entry : moves) {
      if (board.isCapture(entry.move)) continue;
      const bool pawnMove = kindOf(board.movedPiece(entry.move)) == PAWN;
      if (!pawnMove && !capturesForcedIn(board.rules().tablebases)) continue;
      UndoRecord record;
      makeMove(board, entry.move, record);
      const bool threat = !pawnMove && mustCapture(board);
      const bool ending = !pawnMove && !threat && !hasAnyLegalMove(board);
      int value = WDL_LOSS;
      if (pawnMove || ending || (threat && !winningThreat))
        value = -probeWdl(tables, board, status);
      board.undoMove(entry.move);
      if (status == PROBE_FAILED) return 0;
      if (value != outcome) continue;
      if (pawnMove || ending) {
        status = PROBE_ZEROING_BEST;
        return dtzBeforeZeroing(outcome);
      }
      winningThreat = true;
    }
    if (winningThreat) {
      status = PROBE_THREAT;
      return dtzBeforeZeroing(outcome) + 1;
    }
  }

  bool singleValued;
  const int distance =
      lookUpTable(tables, board, status, DTZ_TABLE, outcome, UNKNOWN_MOVE_COUNT, &singleValued);
  if (status == PROBE_FAILED) return 0;
  if (singleValued && capturesForcedIn(board.rules().tablebases) && std::abs(outcome) == WDL_WIN) {
    ProbeStatus countStatus = PROBE_SUCCESS;
    const int counted = countedDistance(tables, board, outcome, countStatus);
    if (countStatus == PROBE_FAILED) {
      status = PROBE_FAILED;
      return 0;
    }
    if (counted > 0) {
      status = PROBE_SUCCESS;
      return counted * signOf(outcome);
    }
  }
  if (status != PROBED_OPPONENT_SIDE) {
    const bool fiftyMoveBound = outcome == WDL_CURSED_WIN || outcome == WDL_BLESSED_LOSS;
    return (distance + (fiftyMoveBound ? 100 : 0)) * signOf(outcome);
  }

  // The file stores the other side to move: one ply of search over the
  // children, which it does store.
  const LegalMoveList moves(board);
  int best = NO_DISTANCE;
  for (const ScoredMove& entry : moves) {
    const bool zeroing = isZeroing(board, entry.move);
    UndoRecord record;
    makeMove(board, entry.move, record);
    int value;
    if (zeroing) {
      value = -dtzBeforeZeroing(probeWdl(tables, board, status));
    } else if (!hasAnyLegalMove(board)) {
      // A mate, or in the giveaway family a move that leaves the opponent
      // without a legal move, ends the game at once: one ply away, like a
      // zeroing move. A stalemate in chess is a draw.
      value = -signOf(probeWdl(tables, board, status));
    } else {
      value = -probeDtz(tables, board, status);
      value += signOf(value);
    }
    board.undoMove(entry.move);
    if (status == PROBE_FAILED) return 0;
    if (signOf(value) == signOf(outcome) && value < best) best = value;
  }
  status = PROBED_OPPONENT_SIDE;
  return best == NO_DISTANCE ? -1 : best;
}

std::string tablebaseDisplayLines(const Tablebases& tables, const Board& board) {
  if (piecesOnBoard(board) > tables.largest() || board.undoTop->castleRights != NO_CASTLING)
    return std::string();
  UndoRecord record;
  Board scratch;
  scratch.setFromFen(board.toFen(), board.shuffleCastling, board.subVariant(), &record);
  ProbeStatus wdlStatus, dtzStatus;
  const int outcome = probeWdl(tables, scratch, wdlStatus);
  const int distance = probeDtz(tables, scratch, dtzStatus);
  std::ostringstream text;
  text << "\nTablebases WDL: " << std::setw(4) << outcomeName(outcome) << " ("
       << probeStatusName(wdlStatus) << ")"
       << "\nTablebases DTZ: " << std::setw(4) << distance << " (" << probeStatusName(dtzStatus)
       << ")";
  return text.str();
}

}  // namespace tarvolen
