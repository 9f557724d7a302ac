// Win/draw/loss and distance-to-zeroing probes with their capture searches.
#include "tablebase/probe.h"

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

// Giveaway family: the side to move must capture, so the next move zeroes.
// Distance files count the move that leads here as the zeroing one.
inline bool forcesCapture(const Board& board) {
  return board.variant == GIVEAWAY && board.canCapture();
}

inline void makeMove(Board& board, Move m, UndoRecord& record) {
  board.doMove(m, record, board.givesCheck(m));
}

// The outcome the rules give a position that needs no table, if any: a game
// finished by a rule of the rule set, a side without a legal move (all rule
// sets but chess, whose tables hold mates and stalemates), bare kings.
bool ruleSetOutcome(const Board& board, int legalMoveCount, int& outcome) {
  if (board.variant != CHESS) {
    if (board.ruleSetGameOver()) {
      outcome = 2 * signOf(board.ruleSetOutcomeValue(0, DRAW_VALUE));
      return true;
    }
    const bool hasMove = legalMoveCount == UNKNOWN_MOVE_COUNT ? board.hasAnyLegalMove()
                                                              : legalMoveCount > 0;
    if (!hasMove) {
      const Value value = board.inCheck() ? board.valueWhenMated(0)
                                          : board.valueWhenStalemated(0, DRAW_VALUE);
      outcome = 2 * signOf(value);
      return true;
    }
  }
  if (board.variant != GIVEAWAY && board.occupied() == board.pieces(KING)) {
    outcome = WDL_DRAW;
    return true;
  }
  return false;
}

int lookUpTable(Board& board, ProbeStatus& status, TableKind kind, int outcome,
                int legalMoveCount) {
  status = PROBE_SUCCESS;
  int ruled;
  // A decided game is one ply from its end, as a mated side is.
  if (ruleSetOutcome(board, legalMoveCount, ruled)) return kind == WDL_TABLE || ruled == 0 ? ruled : 1;

  const TableSlot* slot = tablebaseVariant() == board.subVariant
                              ? findTable(board.undoTop->materialHash)
                              : nullptr;
  TableEntry* entry = slot ? (kind == WDL_TABLE ? slot->wdl : slot->dtz) : nullptr;
  if (!entry || !mapTable(*entry)) {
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
int captureSearch(Board& board, ProbeStatus& status, int alpha, int beta, bool& anyCapture,
                  int& legalMoveCount) {
  const LegalMoveList moves(board);
  anyCapture = false;
  legalMoveCount = moves.size();
  for (const ScoredMove& entry : moves) {
    if (!board.isCapture(entry.move)) continue;
    anyCapture = true;
    UndoRecord record;
    makeMove(board, entry.move, record);
    const int value = -probeGiveaway(board, status, -beta, -alpha);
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
WdlOutcome probeWithCaptures(Board& board, ProbeStatus& status) {
  const LegalMoveList moves(board);
  int best = WDL_LOSS;
  int captures = 0;
  for (const ScoredMove& entry : moves) {
    if (!board.isCapture(entry.move)) continue;
    ++captures;
    UndoRecord record;
    makeMove(board, entry.move, record);
    const int value = -probeWdl(board, status);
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
    const int value = lookUpTable(board, status, WDL_TABLE, WDL_DRAW, moves.size());
    if (status == PROBE_FAILED) return WDL_DRAW;
    if (value > best) {
      status = PROBE_SUCCESS;
      return WdlOutcome(value);
    }
  }
  status = best > 0 || onlyCaptures ? PROBE_ZEROING_BEST : PROBE_SUCCESS;
  return WdlOutcome(best);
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

int probeTable(Board& board, ProbeStatus& status, TableKind kind, int outcome) {
  return lookUpTable(board, status, kind, outcome, UNKNOWN_MOVE_COUNT);
}

WdlOutcome probeWdl(Board& board, ProbeStatus& status) {
  status = PROBE_SUCCESS;
  if (board.variant == GIVEAWAY) return WdlOutcome(probeGiveaway(board, status, WDL_LOSS, WDL_WIN));
  return probeWithCaptures(board, status);
}

int probeGiveaway(Board& board, ProbeStatus& status, int alpha, int beta) {
  status = PROBE_SUCCESS;
  // Down to one piece, the opponent wins by any capture we are forced to make.
  if (board.pieceTally[(~board.toMove) * 8] < 2 && board.canCapture()) {
    status = PROBE_ZEROING_BEST;
    return WDL_LOSS;
  }

  bool anyCapture;
  int legalMoveCount;
  const int captured = captureSearch(board, status, alpha, beta, anyCapture, legalMoveCount);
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
      int value = captureSearch(board, status, -beta, -alpha, opponentCaptures, replies);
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

  const int stored = lookUpTable(board, status, WDL_TABLE, WDL_DRAW, legalMoveCount);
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

int probeDtz(Board& board, ProbeStatus& status) {
  const int outcome = probeWdl(board, status);
  if (status == PROBE_FAILED || outcome == WDL_DRAW) return 0;
  // The table holds no useful distance where a zeroing move is best.
  if (status == PROBE_ZEROING_BEST) return dtzBeforeZeroing(outcome);

  // Nor where a pawn move keeps the win, or in the giveaway family a move
  // that forces the opponent to capture: both zero at once, so the file
  // stores no exact distance there.
  if (outcome > 0) {
    const LegalMoveList moves(board);
    for (const ScoredMove& entry : moves) {
      if (board.isCapture(entry.move)) continue;
      const bool pawnMove = kindOf(board.movedPiece(entry.move)) == PAWN;
      if (!pawnMove && board.variant != GIVEAWAY) continue;
      UndoRecord record;
      makeMove(board, entry.move, record);
      int value = WDL_LOSS;
      if (pawnMove || forcesCapture(board)) value = -probeWdl(board, status);
      board.undoMove(entry.move);
      if (status == PROBE_FAILED) return 0;
      if (value == outcome) {
        status = PROBE_ZEROING_BEST;
        return dtzBeforeZeroing(outcome);
      }
    }
  }

  const int distance = lookUpTable(board, status, DTZ_TABLE, outcome, UNKNOWN_MOVE_COUNT);
  if (status == PROBE_FAILED) return 0;
  if (status != PROBED_OPPONENT_SIDE) {
    const bool fiftyMoveBound = outcome == WDL_CURSED_WIN || outcome == WDL_BLESSED_LOSS;
    return (distance + (fiftyMoveBound ? 100 : 0)) * signOf(outcome);
  }

  // The file stores the other side to move: one ply of search over the
  // children, which it does store.
  const LegalMoveList moves(board);
  int best = NO_DISTANCE;
  for (const ScoredMove& entry : moves) {
    bool zeroing = isZeroing(board, entry.move);
    UndoRecord record;
    makeMove(board, entry.move, record);
    zeroing |= forcesCapture(board);
    int value;
    if (zeroing) {
      value = -dtzBeforeZeroing(probeWdl(board, status));
    } else if (board.inCheck() && !board.hasAnyLegalMove()) {
      // A mate ends the game at once: like a zeroing win, one ply away.
      value = 1;
    } else {
      value = -probeDtz(board, status);
      value += signOf(value);
    }
    board.undoMove(entry.move);
    if (status == PROBE_FAILED) return 0;
    if (signOf(value) == signOf(outcome) && value < best) best = value;
  }
  status = PROBED_OPPONENT_SIDE;
  return best == NO_DISTANCE ? -1 : best;
}

std::string tablebaseDisplayLines(const Board& board) {
  if (piecesOnBoard(board) > largestTable() || board.undoTop->castleRights != NO_CASTLING)
    return std::string();
  UndoRecord record;
  Board scratch;
  scratch.setFromFen(board.toFen(), board.shuffleCastling, board.subVariant, &record);
  ProbeStatus wdlStatus, dtzStatus;
  const int outcome = probeWdl(scratch, wdlStatus);
  const int distance = probeDtz(scratch, dtzStatus);
  std::ostringstream text;
  text << "\nTablebases WDL: " << std::setw(4) << outcomeName(outcome) << " ("
       << probeStatusName(wdlStatus) << ")"
       << "\nTablebases DTZ: " << std::setw(4) << distance << " (" << probeStatusName(dtzStatus)
       << ")";
  return text.str();
}

}  // namespace tarvolen
