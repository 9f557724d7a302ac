/*
 * Checks the words of a bench command, then runs the chosen positions through the engine, or
 * counts their move trees, and sums the nodes. The words are judged before the engine or the
 * options are touched, so a refusal leaves both alone. After that it goes rule set by rule set:
 * sizes into the option table, engine cleared, positions picked, and each position set up, run to
 * its end and added to the total. Stop requests are polled between positions and between root
 * moves, and the totals are printed even then.
 */
#include "engine/bench.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>

#include "engine/notation.h"
#include "engine/options.h"
#include "engine/output.h"
#include "engine/perft.h"
#include "engine/search_options.h"
#include "movegen/game.h"
#include "movegen/movegen.h"
#include "search/engine.h"
#include "search/time.h"

namespace tarvolen {

namespace {

// Takes an optional sign and 1 to 18 digits. The cap keeps the value below 10^18, inside a signed
// 64-bit number, so std::stoll cannot throw on a word that passes. A lone "-" has start 1 equal to
// size 1 and is refused; "-5" passes, and the caller's range test has to reject it.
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
    // Polled before each root move, so a stop ends the count between subtrees and the total covers
    // just the moves printed.
    if (stopRequested && stopRequested()) break;
    uint64_t count = 1;
    if (depth >= 2) {
      UndoRecord record;
      board.doMove(scored.move, record, board.givesCheck(scored.move));
      // At depth 2 the replies are the leaves, so the length of their list is the count and no
      // reply is played. Depth 4 hands perftCount the remaining 3; at depth 1 the root move itself
      // is the one leaf.
      count = depth == 2 ? uint64_t(LegalMoveList(board).size()) : perftCount(board, depth - 1);
      board.undoMove(scored.move);
    }
    writeBlock(moveText(scored.move, board.shuffleCastling) + ": " + std::to_string(count));
    total += count;
  }
  return total;
}

// The limit kinds and the largest limit each takes: a perft deeper than 64
// would never end, a search deeper than the ply limit stops there anyway.
struct LimitKind {
  const char* name;
  long long largest;
};
// The time bound is INT32_MAX because runBenchmark narrows that limit to int; a larger one would
// not survive the cast.
constexpr LimitKind LIMIT_KINDS[] = {
    {"depth", PLY_LIMIT}, {"time", INT32_MAX}, {"nodes", INT64_MAX / 2},
    {"mate", PLY_LIMIT / 2}, {"perft", 64},
};

const LimitKind* limitKindOf(const std::string& word) {
  for (const LimitKind& kind : LIMIT_KINDS)
    if (word == kind.name) return &kind;
  return nullptr;
}

bool isRuleSetName(const std::string& word) {
  for (const std::string& name : variantChoices())
    if (word == name) return true;
  return false;
}

// A line of the benchmark's own on standard error, after everything written
// to standard output so far: when both go to one terminal or file, the
// position lines and the totals keep their places among the perft lines.
void writeError(const std::string& text) {
  std::lock_guard<std::mutex> guard(outputMutex());
  std::cout.flush();
  std::cerr << text << std::endl;
}

// Closes the descriptor when it goes.
struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

// Returns an empty string on success. Lines are appended as they are completed, so after a failure
// fens may hold those read before it.
std::string readPositionFile(const std::string& fileName, std::vector<std::string>& fens) {
  // Without blocking: a pipe with no writer must not hold the benchmark.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return "Unable to open file " + fileName;
  FileCloser closer{fd};
  const std::string unreadable = "Unable to read file " + fileName + ": ";
  struct stat status {};
  // The open descriptor is examined, not the name, so the file checked here is the very one read
  // below, even if the name has passed to another file meanwhile.
  if (::fstat(fd, &status) != 0) return unreadable + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return unreadable + "not a regular file";

  std::string line;
  size_t lineNumber = 1;
  // The carriage return goes first, so a blank line ending in \r\n counts as empty. Blank lines
  // still advance the number, which keeps it true to the file in the error message.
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
      // Tested after each byte, so memory stays bounded in a file without line ends. A line of
      // 4096 bytes passes and one more byte is refused; a carriage return counts, as it is dropped
      // only later.
      if (line.size() > POSITION_LINE_LIMIT)
        return unreadable + "line " + std::to_string(lineNumber) + " is longer than " +
               std::to_string(POSITION_LINE_LIMIT) + " bytes";
    }
  }
  finishLine();
  return "";
}

bool runBenchmark(Engine& engine, OptionTable& options, SearchReporter& reporter,
                  const Board& commandBoard, std::istream& words,
                  const std::function<bool()>& stopRequested) {
  auto stopped = [&] { return stopRequested && stopRequested(); };
  const int64_t startMs = currentTimeMs();
  words >> std::ws;
  std::string variantWord;
  // The rule set may be left out: a first word that starts with a digit is kept as the hash size.
  // So "64 2 10" runs the rule set of the UCI_Variant option with hash 64, 2 threads and limit 10.
  if (words.peek() != EOF && !std::isdigit(words.peek())) words >> variantWord;
  if (variantWord.empty()) variantWord = options["UCI_Variant"].currentText;
  const bool allVariants = variantWord == "all";
  std::vector<std::string> rest;
  for (std::string word; words >> word;) rest.push_back(word);

  // Every word is checked before anything runs or changes: a refused word
  // gets one line, no summary, and the options stay as they were.
  auto refuse = [](const std::string& reason) {
    writeBlock("info string bench: " + reason +
               " (bench [variant|all] [hash] [threads] [limit] [default|current|file] "
               "[depth|time|nodes|mate|perft])");
    return false;
  };
  if (rest.size() > 5) return refuse("unexpected word " + rest[5]);
  if (!allVariants && !isRuleSetName(variantWord))
    return refuse("unknown rule set " + variantWord);
  auto wordAt = [&](size_t index, const std::string& fallback) {
    return index < rest.size() ? rest[index] : fallback;
  };
  const std::string hashWord = wordAt(0, std::to_string(DEFAULT_HASH_MB)),
                    threadsWord = wordAt(1, std::to_string(DEFAULT_THREADS));
  const std::string source = wordAt(3, "default"), limitKind = wordAt(4, "depth");
  for (const auto& [name, word] : {std::pair<const char*, std::string>{"Hash", hashWord},
                                   std::pair<const char*, std::string>{"Threads", threadsWord}}) {
    const EngineOption& option = options[name];
    if (!isNumber(word) || !valueRefusal(option, word).empty())
      return refuse(std::string(name) + " must be a number from " +
                    std::to_string(option.minimum) + " to " + std::to_string(option.maximum) +
                    ", not " + word);
  }
  const LimitKind* kind = limitKindOf(limitKind);
  if (!kind) return refuse("unknown limit kind " + limitKind);
  long long givenLimit = 0;  // 0: each rule set's own depth
  if (rest.size() > 2) {
    const std::string& word = rest[2];
    // std::stoll runs only once isNumber has passed. Zero is refused along with negatives, which
    // keeps 0 free to mean that no limit was given.
    if (!isNumber(word) || (givenLimit = std::stoll(word)) < 1 || givenLimit > kind->largest)
      return refuse(std::string("the ") + kind->name + " limit must be a number from 1 to " +
                    std::to_string(kind->largest) + ", not " + word);
  }
  std::vector<std::string> fileFens;
  if (source != "default" && source != "current") {
    const std::string error = readPositionFile(source, fileFens);
    if (!error.empty()) {
      writeError(error);
      return false;
    }
  }

  uint64_t nodesSearched = 0;
  for (int v = allVariants ? 0 : ruleSetOfChoice(variantWord).variant;;) {
    // Words count by place, so without a limit there is no kind word either, and this fallback is
    // used only as a depth.
    const long long limit = givenLimit ? givenLimit : benchDepths[v];
    assignText(options["Hash"], hashWord);
    assignText(options["Threads"], threadsWord);
    engine.clear();

    std::vector<std::string> fens;
    if (source == "default")
      fens = benchPositionsOf(v);
    else if (source == "current")
      fens.push_back(commandBoard.toFen());
    else
      fens = fileFens;

    SearchLimits limits;
    if (limitKind == "time")
      limits.moveTime = int(limit);
    else if (limitKind == "nodes")
      limits.nodeLimit = uint64_t(limit);
    else if (limitKind == "mate")
      limits.mateLimit = int(limit);
    else
      limits.depthLimit = int(limit);

    // The rule set is named first, so that the counts of "bench all" can be
    // told apart.
    const std::string threads = options["Threads"].currentText;
    writeError("\nRule set: " + std::string(variantNames[v]) + ", " +
               std::to_string(fens.size()) + " position" + (fens.size() == 1 ? "" : "s") + ", " +
               kind->name + " " + std::to_string(limit) + ", hash " +
               options["Hash"].currentText + " MB, " + threads + " thread" +
               (threads == "1" ? "" : "s"));
    const bool chess960 = asInt(options["UCI_Chess960"]) != 0;
    for (size_t i = 0; i < fens.size() && !stopped(); ++i) {
      writeError("\nPosition: " + std::to_string(i + 1) + "/" + std::to_string(fens.size()));
      Game game;
      const std::string reason = game.setPosition(fens[i], chess960, Variant(v));
      if (!reason.empty()) {
        writeBlock("info string Invalid FEN: " + reason);
        continue;
      }
      if (limitKind == "perft") {
        // perftRoot makes and takes back moves on the board it is given, so it gets a copy of its
        // own.
        Board board = game.board();
        nodesSearched += perftRoot(board, int(limit), stopRequested);
      } else {
        limits.startTime = currentTimeMs();
        engine.search(game.board(), game.records(), limits, searchSettingsFrom(options), reporter);
        // A stop that came while the search was being set up.
        if (stopped()) engine.stop();
        // The search runs on after search returns, so the node count is read only after this wait.
        engine.wait();
        nodesSearched += engine.nodes();
      }
    }
    if (!allVariants || v >= VARIANT_COUNT - 1 || stopped()) break;
    ++v;
  }

  // The added 1 keeps the divisor above zero when a run takes less than a millisecond. With 250000
  // nodes in 499 ms, elapsed is 500 and the rate 500000.
  const int64_t elapsed = currentTimeMs() - startMs + 1;
  writeError(std::string(stopped() ? "\nStopped: the totals so far" : "") +
             "\n===========================" + "\nTotal time (ms) : " +
             std::to_string(elapsed) + "\nNodes searched  : " + std::to_string(nodesSearched) +
             "\nNodes/second    : " + std::to_string(nodesSearched * 1000 / uint64_t(elapsed)));
  return true;
}

}  // namespace tarvolen
