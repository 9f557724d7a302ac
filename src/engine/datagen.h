// Training data from self-play, inside the engine: the "datagen" command.
//
// Every thread plays games of its own on an engine of its own (one Worker, a
// small hash table): a few random plies from the rule set's start position,
// kept when a short search scores the result near level, then a fixed node
// count a move for both sides until the game ends by the rules or is
// adjudicated. A game is adjudicated as won once the score has stayed beyond
// the win margin for both sides for several plies in a row (a tablebase score,
// when "SyzygyPath" names tables, is beyond it at once), and as drawn once it
// has stayed near zero for many plies late in the game, or at the ply limit.
// Every quiet position of a game (the side to move not in check, the best move
// no capture or promotion, the score no mate or tablebase score) is written
// with the search's score and the game's result as a 64-byte training record
// (position/training_record.h). Games are written whole, in the order they
// end, each with one write, so a file stopped at any point holds whole games,
// and files concatenate.
//
// Game g of a run plays from a generator seeded by the run's seed and g, on
// an engine cleared before each game: the same seed gives the same games, in
// whatever order the threads finish them.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "board/types.h"

namespace tarvolen {

struct DatagenSettings {
  Variant variant = CHESS;
  std::string startFen;           // empty: the rule set's own start position
  int threads = 1;
  int hashMegabytes = 8;          // per thread
  uint64_t nodes = 5000;          // a move
  int randomPlies = 8;            // of the opening (one more in every other game)
  uint64_t openingNodes = 2000;   // of the search that checks the opening
  int openingLimitCp = 300;       // the opening's score must be within this
  int winMarginCp = 1000;         // adjudicated won beyond this ...
  int winPlies = 6;               // ... for this many plies in a row
  int drawMarginCp = 10;          // adjudicated drawn within this ...
  int drawPlies = 12;             // ... for this many plies in a row ...
  int drawFromPly = 80;           // ... from this game ply on
  int plyLimit = 400;             // a game this long is a draw
  uint64_t games = 0;             // stop after this many games (0: no limit)
  uint64_t positions = 0;         // stop after this many positions (0: no limit)
  int64_t minutes = 0;            // stop after this long (0: no limit)
  uint64_t seed = 1;
  std::string syzygyPath;         // tables for the searches, or empty
  bool useNetwork = false;        // the searches evaluate with the network ("Use NNUE")
  std::string networkFile;        // the network file, or empty for the built-in one
  std::string output;
};

// Reads the words after "datagen": an optional rule set name, then pairs
// "threads N", "nodes N", "games N", "positions N", "minutes N", "seed N",
// "randomplies N", "hash N", "output FILE". Returns an empty text, or why the
// words are refused (then the settings are unchanged).
std::string readDatagenWords(std::istream& words, DatagenSettings& settings);

// The totals of a run.
struct DatagenTotals {
  uint64_t games = 0;
  uint64_t positions = 0;
  uint64_t openingsRejected = 0;
  uint64_t wins[3] = {0, 0, 0};  // [0] white wins, [1] draws, [2] black wins
  int64_t elapsedMs = 0;
};

// Plays and writes until a limit is reached or stopRequested turns true (then
// the games in play are dropped and the file keeps every finished one).
// Progress lines go to `progress` every few seconds and at the end. Returns
// false, with one line on `progress`, when the output file cannot be opened.
bool runDatagen(const DatagenSettings& settings, const std::function<bool()>& stopRequested,
                std::ostream& progress, DatagenTotals* totals = nullptr);

}  // namespace tarvolen
