// Shared set-up for the tests: fills the process-wide tables once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eval/nnue.h"
#include "movegen/game.h"

namespace tarvolen {
struct EvalCaches;
}

namespace tarvolen::testing {

void initTables();
// Path of the shared data folder beside the project, e.g. sharedPath("perft/suite.txt").
std::string sharedPath(const std::string& relative);
bool sharedAvailable();
// The calling thread's own set of evaluation caches, built on its first call.
EvalCaches& evalCaches();

// A network file written from weights, in the file's own layout, with the
// header text given (the sizes may be given wrong, for the refusals).
std::vector<unsigned char> networkFile(const nnue::Weights& w, const std::string& header,
                                       uint32_t inputs = nnue::INPUTS,
                                       uint32_t hidden = nnue::HIDDEN);
// The network's weights with inputs mirrored by the king's wing or not.
nnue::Network networkInLayout(const nnue::Network& n, bool mirrored);
// The network's weights with the extra inputs of `set` too, their rows drawn
// at random within +-limit (from `seed`), mirrored or not.
nnue::Network networkWithInputs(const nnue::Network& n, nnue::InputSet set, bool mirrored,
                                uint32_t seed = 1, int limit = 60);

// A Game for the tests that need a Board with the records of the moves that
// led to it (the repetition test walks them): set up from a FEN and played on
// with moves in coordinates ("e2e4", "e7e8q", "P@e4", castling as the king's
// move). A FEN or a move the Game refuses fails the test.
class TestGame : public Game {
 public:
  TestGame(const std::string& fen, int ruleSet, const std::vector<std::string>& moves = {},
           bool chess960 = false);
  using Game::play;
  // Plays the move; false, and a failure of the test, when it is not legal.
  bool play(const std::string& move);
  // Plays the moves in turn up to the first one that is not legal.
  bool playMoves(const std::vector<std::string>& moves);
};

}  // namespace tarvolen::testing
