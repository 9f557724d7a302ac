/*
 * Turns table names into positions the tablebase tests can probe. piecesOfName makes piece codes
 * of a name, fenOfPlacement joins codes and squares into a FEN, and fenError then decides whether
 * the rule set accepts it. randomPosition and forEachPosition both follow that path, one by
 * drawing squares and the other by trying them all. The remaining helpers locate and list the
 * shared files and spread work over threads.
 */
#include "tablebase/tablebase_fixtures.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "test_support.h"

namespace tarvolen::testing {

std::string tableFolder(const std::string& family) { return sharedPath("tb/" + family); }

bool tablesAvailable() { return std::filesystem::is_directory(tableFolder("regular")); }

bool deepSweeps() {
  // getenv returns null when the variable is unset; any value other than exactly "1" also leaves
  // the deep sweeps off.
  const char* flag = std::getenv("TARVOLEN_TB_DEEP");
  return flag && std::string(flag) == "1";
}

std::vector<std::string> wdlTableNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    const std::string file = item.path().filename().string();
    // The fourth character from the end is not checked, so the extensions of different families
    // all match. For "KQvK.rtbw", of size 9, the dot is at index 4 and the first four characters
    // are the name.
    if (file.size() > 5 && file[file.size() - 5] == '.' &&
        file.compare(file.size() - 3, 3, "tbw") == 0)
      names.push_back(file.substr(0, file.size() - 5));
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<int> piecesOfName(const std::string& name) {
  std::vector<int> pieces;
  const size_t split = name.find('v');
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == split) continue;
    // The index in pieceLetters is the piece kind, so every letter of the name must occur there.
    // In "KQvK" the split is at 2: indices 0 and 1 become White, index 3 Black.
    const int kind = int(std::strchr(pieceLetters, name[i]) - pieceLetters);
    pieces.push_back(makePiece(i < split ? WHITE : BLACK, kind));
  }
  return pieces;
}

bool nameHasPawns(const std::string& name) { return name.find('P') != std::string::npos; }

ProbeBoard::ProbeBoard(const std::string& fen, int variant) {
  board.setFromFen(fen, false, variant, &record);
}

std::string fenOfPlacement(const std::vector<int>& pieces, const std::vector<int>& squares,
                           Color toMove) {
  char letters[64] = {};
  // Squares must be distinct, or the later piece overwrites the earlier one.
  for (size_t i = 0; i < pieces.size(); ++i) letters[squares[i]] = pieceLetters[pieces[i]];
  std::string fen;
  // FEN starts at the eighth rank. A rook on square 0 and a king on square 4 make the last rank
  // "R3K3".
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char letter = letters[rank * 8 + file];
      if (!letter) {
        ++empty;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += letter;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  return fen + (toMove == WHITE ? " w - - 0 1" : " b - - 0 1");
}

namespace {

bool squareFits(int piece, int square) {
  return kindOf(piece) != PAWN || (square >= 8 && square < 56);
}

}  // namespace

bool randomPosition(const std::vector<int>& named, int variant, std::mt19937_64& random,
                    std::string& fen) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int colorFlip = random() & 1 ? 8 : 0;
    std::vector<int> pieces, squares;
    uint64_t used = 0;
    bool fits = true;
    for (int piece : named) {
      const int square = int(random() % 64);
      // Flipping bit 8 swaps the colour, for all pieces of the placement or for none.
      pieces.push_back(piece ^ colorFlip);
      if ((used >> square & 1) || !squareFits(piece, square)) fits = false;
      used |= uint64_t(1) << square;
      squares.push_back(square);
    }
    if (!fits) continue;
    fen = fenOfPlacement(pieces, squares, random() & 1 ? BLACK : WHITE);
    // A rejected FEN stays in the output argument, so its content counts only when true is
    // returned.
    if (fenError(fen, false, variant).empty()) return true;
  }
  return false;
}

void forEachPosition(const std::vector<int>& pieces, int variant,
                     const std::function<void(const std::string&)>& visit) {
  std::vector<int> squares(pieces.size(), 0);
  // Like pieces are tried in both orders, so their placements are visited more than once.
  std::function<void(size_t, uint64_t)> place = [&](size_t slot, uint64_t used) {
    if (slot == pieces.size()) {
      for (Color toMove : {WHITE, BLACK}) {
        const std::string fen = fenOfPlacement(pieces, squares, toMove);
        if (fenError(fen, false, variant).empty()) visit(fen);
      }
      return;
    }
    for (int square = 0; square < 64; ++square) {
      if ((used >> square & 1) || !squareFits(pieces[slot], square)) continue;
      squares[slot] = square;
      place(slot + 1, used | uint64_t(1) << square);
    }
  };
  place(0, 0);
}

void runInParallel(int count, const std::function<void(int)>& work) {
  // hardware_concurrency may return 0, hence the lower bound of one thread.
  const int threads = std::max(1, std::min(8, int(std::thread::hardware_concurrency())));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // The atomic increment hands each index to exactly one thread; work itself must tolerate
      // concurrent calls.
      for (int i = next++; i < count; i = next++) work(i);
    });
  // The threads use next and work by reference, so all must end before this returns.
  for (std::thread& thread : pool) thread.join();
}

}  // namespace tarvolen::testing
