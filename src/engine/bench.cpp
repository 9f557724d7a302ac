/*
 * Parses the benchmark words, then runs a list of positions for one rule set or for each in turn,
 * adding every node count into one total. Positions come from the built-in lists, the caller's
 * board or a file, and each is checked as a FEN before a board is set up from it. A position then
 * goes either to the perft counter on the calling thread or to the search pool, which is waited
 * for before the next one starts. Hash and thread options are assigned and the search state reset
 * before each rule set's positions run.
 */
#include "engine/bench.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <iostream>
#include <sstream>

#include "engine/notation.h"
#include "engine/options.h"
#include "engine/output.h"
#include "engine/perft.h"
#include "engine/search_options.h"
#include "movegen/movegen.h"
#include "search/pool.h"
#include "search/time.h"
#include "search/tt.h"

namespace tarvolen {

namespace {

// Accepts an optional sign and at most 18 digits. Any such value fits a 64-bit integer, so the
// later std::stoll cannot throw; "-" alone and an empty word are refused.
bool isNumber(const std::string& word) {
  if (word.empty()) return false;
  size_t start = word[0] == '-' || word[0] == '+' ? 1 : 0;
  if (start == word.size() || word.size() - start > 18) return false;
  for (size_t i = start; i < word.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

// Leaves of the legal move tree below the position, with one line per root move.
uint64_t perftRoot(Board& board, int depth, const std::function<bool()>& stopRequested) {
  uint64_t total = 0;
  LegalMoveList moves(board);
  for (const ScoredMove& scored : moves) {
    if (stopRequested && stopRequested()) break;
    uint64_t count = 1;
    if (depth >= 2) {
      UndoRecord record;
      board.doMove(scored.move, record, board.givesCheck(scored.move));
      // At depth 2 the replies are counted from the list's size without being played; deeper trees
      // recurse with one ply less. At depth 1 the count stays 1, since the root move is itself the
      // leaf.
      count = depth == 2 ? uint64_t(LegalMoveList(board).size()) : perftCount(board, depth - 1);
      board.undoMove(scored.move);
    }
    writeBlock(moveText(scored.move, board.shuffleCastling) + ": " + std::to_string(count));
    total += count;
  }
  return total;
}

// Closes the descriptor when it goes.
struct FileCloser {
  // Owned: every return after the open, errors included, closes it exactly once.
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

std::string readPositionFile(const std::string& fileName, std::vector<std::string>& fens) {
  // Without blocking: a pipe with no writer must not hold the benchmark.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return "Unable to open file " + fileName;
  FileCloser closer{fd};
  const std::string unreadable = "Unable to read file " + fileName + ": ";
  struct stat status {};
  // Asks about the open descriptor rather than the name, so the file checked is the one that is
  // read.
  if (::fstat(fd, &status) != 0) return unreadable + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return unreadable + "not a regular file";

  std::string line;
  size_t lineNumber = 1;
  // Runs at each newline and once at the end. Blank lines add nothing to the list but still
  // advance the number, so an error names the line as an editor counts it.
  auto finishLine = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) fens.push_back(line);
    line.clear();
    ++lineNumber;
  };
  char chunk[4096];
  while (true) {
    const ssize_t count = ::read(fd, chunk, sizeof(chunk));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return unreadable + std::strerror(errno);
    if (count == 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      if (chunk[i] == '\n') {
        finishLine();
        continue;
      }
      line += chunk[i];
      // Tested at every byte, so an endless line stops at byte 4097 instead of filling memory. A
      // carriage return counts towards the limit, as it is dropped only when the line ends.
      if (line.size() > POSITION_LINE_LIMIT)
        return unreadable + "line " + std::to_string(lineNumber) + " is longer than " +
               std::to_string(POSITION_LINE_LIMIT) + " bytes";
    }
  }
  // Keeps a last line that has no newline; after a final newline the line is empty and nothing is
  // added.
  finishLine();
  return "";
}

void runBenchmark(const Board& commandBoard, std::istream& words,
                  const std::function<bool()>& stopRequested) {
  auto stopped = [&] { return stopRequested && stopRequested(); };
  const int64_t startMs = currentTimeMs();
  words >> std::ws;
  std::string variantWord;
  // A leading digit means the variant was left out: "16 1 13" keeps 16 as the hash size and takes
  // the rule set from the option.
  if (words.peek() != EOF && !std::isdigit(words.peek())) words >> variantWord;
  if (variantWord.empty()) variantWord = options["UCI_Variant"].currentText;
  const bool allVariants = variantWord == "all";
  std::vector<std::string> rest;
  for (std::string word; words >> word;) rest.push_back(word);

  uint64_t nodesSearched = 0;
  // The exit test stands at the bottom, so a single rule set gets exactly one pass and "all"
  // climbs from 0 to VARIANT_COUNT - 1.
  for (int v = allVariants ? 0 : ruleSetOfChoice(variantWord).variant;;) {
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
      // A file that cannot be read ends the whole run, without totals.
      const std::string error = readPositionFile(source, fens);
      if (!error.empty()) {
        std::cerr << error << std::endl;
        return;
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
    for (size_t i = 0; i < fens.size() && !stopped(); ++i) {
      std::cerr << "\nPosition: " << i + 1 << "/" << fens.size() << std::endl;
      std::string reason = fenError(fens[i], chess960, v);
      if (!reason.empty()) {
        writeBlock("info string Invalid FEN: " + reason);
        continue;
      }
      // Held on the heap because the board keeps a pointer to the last record: handing the owner
      // to the search leaves the records at the same address.
      auto records = std::make_unique<GameRecords>(1);
      Board board;
      board.setFromFen(fens[i], chess960, v, &records->back());
      if (limitKind == "perft") {
        nodesSearched += perftRoot(board, int(limit), stopRequested);
      } else {
        limits.startTime = currentTimeMs();
        startSearch(board, std::move(records), limits, searchSettingsFrom(options));
        // A stop that came while the search was being set up.
        if (stopped()) requestStop();
        waitForSearchToFinish();
        // Read only after the wait, when the count is final.
        nodesSearched += totalNodes();
      }
    }
    if (!allVariants || v >= VARIANT_COUNT - 1 || stopped()) break;
    ++v;
  }

  // The added millisecond keeps the division below from dividing by zero.
  const int64_t elapsed = currentTimeMs() - startMs + 1;
  std::cerr << "\n==========================="
            << "\nTotal time (ms) : " << elapsed << "\nNodes searched  : " << nodesSearched
            << "\nNodes/second    : " << nodesSearched * 1000 / uint64_t(elapsed) << std::endl;
}

}  // namespace tarvolen
