// Helpers of the tablebase tests: where the shared tables live, positions of
// a table's material (random or all of them), and a Board that carries its
// own UndoRecord.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen::testing {

// The shared table folder of a family ("regular", "atomic", "suicide", "giveaway").
std::string tableFolder(const std::string& family);
bool tablesAvailable();
// TARVOLEN_TB_DEEP=1 asks for exhaustive sweeps and large samples.
bool deepSweeps();

// Table names ("KQvK") of the win/draw/loss files of a folder.
std::vector<std::string> wdlTableNames(const std::string& folder);

// The piece codes of a table name, the side named first as White.
std::vector<int> piecesOfName(const std::string& name);
bool nameHasPawns(const std::string& name);

struct ProbeBoard {
  ProbeBoard(const std::string& fen, int variant);
  UndoRecord record;
  Board board;
};

std::string fenOfPlacement(const std::vector<int>& pieces, const std::vector<int>& squares,
                           Color toMove);

// A random legal position of the material, with random colours and side to
// move; false when none was found.
bool randomPosition(const std::vector<int>& pieces, int variant, std::mt19937_64& random,
                    std::string& fen);
// Every legal position of the material as named (both sides to move).
void forEachPosition(const std::vector<int>& pieces, int variant,
                     const std::function<void(const std::string&)>& visit);

// Runs work(i) for i in [0, count) on several threads.
void runInParallel(int count, const std::function<void(int)>& work);

}  // namespace tarvolen::testing
