#include "engine/bench.h"

#include <cctype>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/notation.h"
#include "engine/options.h"
#include "engine/output.h"
#include "engine/perft.h"
#include "movegen/movegen.h"
#include "search/pool.h"
#include "search/time.h"
#include "search/tt.h"

namespace tarvolen {

namespace {

bool isNumber(const std::string& word) {
  if (word.empty()) return false;
  size_t start = word[0] == '-' || word[0] == '+' ? 1 : 0;
  if (start == word.size() || word.size() - start > 18) return false;
  for (size_t i = start; i < word.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

// Leaves of the legal move tree below the position, with one line per root move.
uint64_t perftRoot(Board& board, int depth) {
  uint64_t total = 0;
  LegalMoveList moves(board);
  for (const ScoredMove& scored : moves) {
    uint64_t count = 1;
    if (depth >= 2) {
      UndoRecord record;
      board.doMove(scored.move, record, board.givesCheck(scored.move));
      count = depth == 2 ? uint64_t(LegalMoveList(board).size()) : perftCount(board, depth - 1);
      board.undoMove(scored.move);
    }
    writeBlock(moveText(scored.move, board.shuffleCastling) + ": " + std::to_string(count));
    total += count;
  }
  return total;
}

}  // namespace

void runBenchmark(const Board& commandBoard, std::istream& words) {
  const int64_t startMs = currentTimeMs();
  words >> std::ws;
  std::string variantWord;
  if (words.peek() != EOF && !std::isdigit(words.peek())) words >> variantWord;
  if (variantWord.empty()) variantWord = options["UCI_Variant"].currentText;
  const bool allVariants = variantWord == "all";
  std::vector<std::string> rest;
  for (std::string word; words >> word;) rest.push_back(word);

  uint64_t nodesSearched = 0;
  for (int v = allVariants ? 0 : variantFromName(variantWord);;) {
    auto wordAt = [&](size_t index, const std::string& fallback) {
      return index < rest.size() ? rest[index] : fallback;
    };
    std::string hashWord = wordAt(0, "16"), threadsWord = wordAt(1, "1");
    std::string limitWord = wordAt(2, std::to_string(benchDepths[v]));
    std::string source = wordAt(3, "default"), limitKind = wordAt(4, "depth");
    if (!isNumber(limitWord)) {
      writeBlock("info string The benchmark limit must be a number: " + limitWord);
      return;
    }
    assignText(options["Hash"], hashWord);
    assignText(options["Threads"], threadsWord);
    resetSearchState();
    const long long limit = std::stoll(limitWord);

    std::vector<std::string> fens;
    if (source == "default") {
      fens = benchPositionsOf(v);
    } else if (source == "current") {
      fens.push_back(commandBoard.toFen());
    } else {
      std::ifstream file(source);
      if (!file) {
        std::cerr << "Unable to open file " << source << std::endl;
        return;
      }
      for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) fens.push_back(line);
      }
    }

    SearchLimits limits;
    if (limitKind == "time")
      limits.moveTime = int(limit);
    else if (limitKind == "nodes")
      limits.nodeLimit = uint64_t(limit);
    else if (limitKind == "mate")
      limits.mateLimit = int(limit);
    else
      limits.depthLimit = int(limit);

    const bool chess960 = asInt(options["UCI_Chess960"]) != 0;
    for (size_t i = 0; i < fens.size(); ++i) {
      std::cerr << "\nPosition: " << i + 1 << "/" << fens.size() << std::endl;
      std::string reason = fenError(fens[i], chess960, v);
      if (!reason.empty()) {
        writeBlock("info string Invalid FEN: " + reason);
        continue;
      }
      auto records = std::make_unique<GameRecords>(1);
      Board board;
      board.setFromFen(fens[i], chess960, v, &records->back());
      if (limitKind == "perft") {
        nodesSearched += perftRoot(board, int(limit));
      } else {
        limits.startTime = currentTimeMs();
        startSearch(board, std::move(records), limits);
        waitForSearchToFinish();
        nodesSearched += totalNodes();
      }
    }
    if (!allVariants || v >= VARIANT_COUNT - 1) break;
    ++v;
  }

  const int64_t elapsed = currentTimeMs() - startMs + 1;
  std::cerr << "\n==========================="
            << "\nTotal time (ms) : " << elapsed << "\nNodes searched  : " << nodesSearched
            << "\nNodes/second    : " << nodesSearched * 1000 / uint64_t(elapsed) << std::endl;
}

}  // namespace tarvolen
