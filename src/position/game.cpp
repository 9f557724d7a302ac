/*
 * Replays a move list onto a board, giving each position its own undo record.
 */
#include "position/game.h"

namespace tarvolen {

void replayGame(Board& board, GameRecords& records, const std::string& startFen, bool chess960,
                Variant variant, const std::vector<Move>& moves) {
  records.clear();
  records.emplace_back();
  board.setFromFen(startFen, chess960, variant, &records.back());
  for (Move m : moves) {
    records.emplace_back();
    // givesCheck is answered on the position before the move is made.
    board.doMove(m, records.back(), board.givesCheck(m));
  }
}

}  // namespace tarvolen
