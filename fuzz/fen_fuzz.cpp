// Fuzz target of the FEN reader. The first byte picks the rule set (low four
// bits, taken modulo the rule-set count) and Chess960 castling (bit 4); the
// rest is the FEN text. A text that fenError accepts must set up a Board whose
// incremental keys, material and placement score equal a recomputation, that
// writes a FEN reading back to the same position, and on which every legal
// move can be made and unmade with the same guarantees. The position and
// every position one move on are evaluated too (for memory errors and
// undefined behaviour only: material far past any game, such as sixteen
// queens, carries the packed halves past their range, and the value then
// means nothing).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>


#include "board/bitboard.h"
#include "endgame/kpk.h"
#include "eval/eval_caches.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "position/placement.h"
#include "movegen/movegen.h"
#include "position/board.h"

namespace tarvolen {
namespace {

void require(bool holds, const char* what, const std::string& fen) {
  if (holds) return;
  std::fprintf(stderr, "fen fuzz: %s\n  position: %s\n", what, fen.c_str());
  std::abort();
}

// The current record against a recomputation from the Board alone.
void requireConsistent(const Board& board, const std::string& origin) {
  const ScratchState scratch = recomputeState(board);
  const UndoRecord& record = *board.undoTop;
  require(scratch.positionHash == record.positionHash, "position key differs", origin);
  require(scratch.pawnHash == record.pawnHash, "pawn key differs", origin);
  require(scratch.materialHash == record.materialHash, "material key differs", origin);
  require(scratch.heavyMaterial[WHITE] == record.heavyMaterial[WHITE] &&
              scratch.heavyMaterial[BLACK] == record.heavyMaterial[BLACK],
          "non-pawn material differs", origin);
  require(scratch.placementScore == record.placementScore, "placement score differs", origin);
  static EvalCaches caches;
  evaluate(board, caches);
}

void checkFen(const std::string& fen, int variant, bool chess960) {
  if (!fenError(fen, chess960, variant).empty()) return;

  UndoRecord record{};
  Board board;
  board.setFromFen(fen, chess960, variant, &record);
  requireConsistent(board, fen);

  const std::string written = board.toFen();
  UndoRecord againRecord{};
  Board again;
  again.setFromFen(written, chess960, variant, &againRecord);
  require(again.toFen() == written, "the written FEN reads back differently", fen);
  require(againRecord.positionHash == record.positionHash, "the written FEN has another key", fen);

  const LegalMoveList moves(board);
  for (const ScoredMove& entry : moves) {
    const Move m = entry.move;
    require(isPseudoLegal(board, m), "a legal move fails the pseudo-legality test", fen);
    UndoRecord next{};
    board.doMove(m, next, board.givesCheck(m));
    requireConsistent(board, fen + " after move " + std::to_string(m));
    board.undoMove(m);
    require(board.undoTop == &record, "unmaking does not restore the record", fen);
    require(board.toFen() == written, "unmaking does not restore the position", fen);
  }
}

}  // namespace
}  // namespace tarvolen

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace tarvolen;
  initPlacementTables();
  initBitboards();
  initKeys();
  buildKpk();
  initConnectedBonus();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int variant = (data[0] & 0x0F) % tarvolen::VARIANT_COUNT;
  const bool chess960 = (data[0] & 0x10) != 0;
  tarvolen::checkFen(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), variant,
                     chess960);
  return 0;
}
