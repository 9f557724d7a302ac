// A game as the front ends, the benchmark and the tests keep it: the position
// it started from (a FEN, the Chess960 flag and the rule set), the moves played
// since, the UndoRecord of every move and the Board after them. It refuses what
// the rules refuse, a FEN that cannot be set up or a move that is not legal, and
// is then left as it was. It lives beside the move generators because telling a
// legal move needs them.
//
// The records and a search: a search starts from the Board's current record,
// the game's last, and its repetition test walks back through the earlier ones
// (each record links the one before it), so the records must outlive every
// search that starts from them. The Game keeps them in a list it shares
// (records()), and never removes or rewrites a record of a list it has shared:
// playing a move appends one, and a deque keeps its elements where they are
// while it grows; everything else that changes the game (a new position, a move
// taken back, a flip, a replay) moves the Game to a fresh list and leaves the
// old one, unchanged, to whoever still holds it. Appending is the one change
// made to a list that a search may be reading: a search reads only the records
// that existed when it started.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "position/board.h"
#include "position/game.h"

namespace tarvolen {

class Game {
 public:
  // The chess start position.
  Game();
  // A copy replays the game on records of its own, so that it can go on
  // differently from the original (a ponder search on the reply expected).
  Game(const Game& other);
  Game& operator=(const Game& other);
  // A Game moved from is only to be assigned to or destroyed.
  Game(Game&&) = default;
  Game& operator=(Game&&) = default;

  // A new game from the FEN in the rule set. The reason the FEN cannot be set
  // up, with the game left as it was, or an empty text when it was set up.
  std::string setPosition(const std::string& fen, bool chess960, Variant ruleSet);
  // A new game from the rule set's own start position.
  void setStartPosition(Variant ruleSet, bool chess960 = false);

  // Plays the move when it is legal in the current position; false, and
  // nothing changed, when it is not.
  bool play(Move m);
  // Takes the last `count` moves back; false, and nothing changed, when fewer
  // than that were played.
  bool takeBack(size_t count = 1);
  // A new game from the current position with the colours swapped (the board
  // turned upside down); the moves before it are forgotten.
  void flip();
  // Rebuilds the Board from the start position and the moves, on fresh records.
  void replay();

  const Board& board() const { return board_; }
  const std::vector<Move>& moves() const { return moves_; }
  const std::string& startFen() const { return startFen_; }
  bool chess960() const { return chess960_; }
  Variant ruleSet() const { return ruleSet_; }
  // The records of the game, the start position's first and the current
  // position's last, for a search to share (see above).
  const std::shared_ptr<GameRecords>& records() const { return records_; }

 private:
  // Sets the start and replays the moves, unchecked.
  void rebuild(std::string fen, bool chess960, Variant ruleSet, std::vector<Move> moves);

  std::string startFen_;
  bool chess960_ = false;
  Variant ruleSet_ = CHESS;
  std::vector<Move> moves_;
  std::shared_ptr<GameRecords> records_;
  Board board_;
};

}  // namespace tarvolen
