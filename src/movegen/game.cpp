/*
 * Keeps a game as a start position plus a move list, from which the board and records can be
 * derived. Only play extends them in place; the other changes here go through rebuild, which
 * replays the whole list.
 */
#include "movegen/game.h"

#include "movegen/movegen.h"

namespace tarvolen {

Game::Game() { setStartPosition(CHESS); }

Game::Game(const Game& other) { rebuild(other.startFen_, other.chess960_, other.ruleSet_, other.moves_); }

Game& Game::operator=(const Game& other) {
  if (this != &other) rebuild(other.startFen_, other.chess960_, other.ruleSet_, other.moves_);
  return *this;
}

std::string Game::setPosition(const std::string& fen, bool chess960, Variant ruleSet) {
  std::string reason = fenError(fen, chess960, ruleSet);
  if (reason.empty()) rebuild(fen, chess960, ruleSet, {});
  return reason;
}

void Game::setStartPosition(Variant ruleSet, bool chess960) {
  rebuild(initialFens[ruleSet], chess960, ruleSet, {});
}

bool Game::play(Move m) {
  if (!LegalMoveList(board_).contains(m)) return false;
  moves_.push_back(m);
  records_->emplace_back();
  // givesCheck is evaluated as an argument, so it still sees the position before the move.
  board_.doMove(m, records_->back(), board_.givesCheck(m));
  return true;
}

bool Game::takeBack(size_t count) {
  // Keeps the unsigned subtraction from wrapping; of 5 moves, a count of 2 leaves 3 to replay.
  if (count > moves_.size()) return false;
  moves_.resize(moves_.size() - count);
  replay();
  return true;
}

void Game::flip() { rebuild(board_.flippedFen(), chess960_, ruleSet_, {}); }

void Game::replay() { rebuild(startFen_, chess960_, ruleSet_, moves_); }

// By-value parameters let replay pass the game's own members, copied before they are overwritten.
void Game::rebuild(std::string fen, bool chess960, Variant ruleSet, std::vector<Move> moves) {
  startFen_ = std::move(fen);
  chess960_ = chess960;
  ruleSet_ = ruleSet;
  moves_ = std::move(moves);
  records_ = std::make_shared<GameRecords>();
  replayGame(board_, *records_, startFen_, chess960_, ruleSet_, moves_);
}

}  // namespace tarvolen
