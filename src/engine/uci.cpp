#include "engine/uci.h"

#include <cstring>
#include <iostream>
#include <sstream>

#include "board/bitboard.h"
#include "endgame/kpk.h"
#include "engine/bench.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/output.h"
#include "engine/xboard.h"
#include "eval/eval_caches.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "position/placement.h"
#include "movegen/movegen.h"
#include "search/pool.h"
#include "search/search.h"
#include "search/time.h"
#include "search/tt.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"

namespace tarvolen {

namespace {

#ifndef TARVOLEN_BUILD_DATE
#define TARVOLEN_BUILD_DATE __DATE__
#endif

// Empty for builds from the repository: the build date then gives the version.
const char* const VERSION = "";
const char* const AUTHORS = "the Tarvolen developers";

Variant currentVariant() { return variantFromName(options["UCI_Variant"].currentText); }

// Commands that change what a running search uses (the hash table, the
// Workers and their tables, the options, the loop's Board and its last record)
// wait until the search has finished. A second "go" waits inside startSearch.
bool waitsForSearch(const std::string& command) {
  return command == "ucinewgame" || command == "position" || command == "setoption" ||
         command == "flip" || command == "bench" || command == "perft";
}

// Registers the tables of the rule set found on the "SyzygyPath" directories.
void reloadTablebases(Variant variant) {
  const std::string report = loadTablebases(options["SyzygyPath"].currentText, variant);
  if (!report.empty()) writeBlock(report);
}

}  // namespace

std::string versionFromDate(const std::string& buildDate) {
  std::istringstream date(buildDate);
  std::string month, day, year;
  date >> month >> day >> year;
  const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  size_t offset = month.size() == 3 ? months.find(month) : std::string::npos;
  int monthNumber = offset == std::string::npos ? 0 : int(offset / 4) + 1;
  auto twoDigits = [](int number) {
    return std::string(1, char('0' + number / 10 % 10)) + char('0' + number % 10);
  };
  int dayNumber = std::atoi(day.c_str());
  std::string yearDigits = year.size() >= 2 ? year.substr(year.size() - 2) : "00";
  return twoDigits(dayNumber) + twoDigits(monthNumber) + yearDigits;
}

std::string engineIdentity(bool forUciReply) {
  std::string version = std::strlen(VERSION) ? VERSION : versionFromDate(TARVOLEN_BUILD_DATE);
  return std::string("Tarvolen ") + version + (forUciReply ? "\nid author " : " by ") + AUTHORS;
}

CommandLoop::CommandLoop() : records_(std::make_unique<std::deque<UndoRecord>>(1)) {
  board_.setFromFen(initialFens[CHESS], false, CHESS, &records_->back());
}

CommandLoop::~CommandLoop() = default;

void CommandLoop::position(std::istringstream& words) {
  const Variant variant = currentVariant();
  std::string word, fen;
  words >> word;
  if (word == "startpos") {
    fen = initialFens[variant];
    words >> word;
  } else if (word == "fen") {
    while (words >> word && word != "moves") fen += word + " ";
  } else {
    return;
  }

  const bool chess960 = asInt(options["UCI_Chess960"]) != 0;
  std::string reason = fenError(fen, chess960, variant);
  if (!reason.empty()) {
    writeBlock("info string Invalid FEN: " + reason);
    return;
  }
  records_ = std::make_unique<std::deque<UndoRecord>>(1);
  board_.setFromFen(fen, chess960, variant, &records_->back());
  while (words >> word) {
    Move m = moveFromText(board_, word);
    if (m == NO_MOVE) break;
    records_->emplace_back();
    board_.doMove(m, records_->back(), board_.givesCheck(m));
  }
}

void CommandLoop::setOption(std::istringstream& words) {
  std::string word, name, value;
  words >> word;  // "name"
  while (words >> word && word != "value") name += (name.empty() ? "" : " ") + word;
  while (words >> word) value += (value.empty() ? "" : " ") + word;
  if (!options.contains(name)) {
    writeBlock("No such option: " + name);
    return;
  }
  assignText(options[name], value);
  if (name == "UCI_Variant") {
    Variant variant = variantFromName(value);
    writeBlock("info string variant " + options["UCI_Variant"].currentText + " startpos " +
               initialFens[variant]);
    reloadTablebases(variant);
  }
}

void CommandLoop::go(std::istringstream& words) {
  SearchLimits limits;
  limits.startTime = currentTimeMs();
  std::string word;
  while (words >> word) {
    if (word == "searchmoves") {
      while (words >> word) limits.searchMoves.push_back(moveFromText(board_, word));
    } else if (word == "wtime") {
      words >> limits.timeLeft[WHITE];
    } else if (word == "btime") {
      words >> limits.timeLeft[BLACK];
    } else if (word == "winc") {
      words >> limits.increment[WHITE];
    } else if (word == "binc") {
      words >> limits.increment[BLACK];
    } else if (word == "movestogo") {
      words >> limits.movesToGo;
    } else if (word == "depth") {
      words >> limits.depthLimit;
    } else if (word == "movetime") {
      words >> limits.moveTime;
    } else if (word == "mate") {
      words >> limits.mateLimit;
    } else if (word == "nodes") {
      words >> limits.nodeLimit;
    } else if (word == "infinite") {
      limits.infinite = 1;
    } else if (word == "ponder") {
      limits.ponder = 1;
    }
  }
  startSearch(board_, records_, limits);
}

void CommandLoop::perft(std::istringstream& words) {
  std::string depthWord;
  words >> depthWord;
  char* end = nullptr;
  long depth = std::strtol(depthWord.c_str(), &end, 10);
  if (depthWord.empty() || *end != '\0' || depth < 1 || depth > 64) {
    writeBlock("info string perft needs a depth from 1 to 64");
    return;
  }
  std::istringstream arguments(options["Hash"].currentText + " " + options["Threads"].currentText +
                               " " + std::to_string(depth) + " current perft");
  runBenchmark(board_, arguments);
}

bool CommandLoop::execute(const std::string& line) {
  if (xboard_) return xboard_->execute(line);
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (waitsForSearch(command) || command == "go") stopOpenEndedSearch();
  if (waitsForSearch(command)) waitForSearchToFinish();

  if (command == "quit" || command == "stop") {
    requestStop();
    return command != "quit";
  } else if (command == "ponderhit") {
    ponderHit();
  } else if (command == "uci") {
    writeBlock("id name " + engineIdentity(true) + "\n" + optionListText(options) + "\nuciok");
  } else if (command == "ucinewgame") {
    resetSearchState();
    reloadTablebases(currentVariant());
    resetNodeTimeBudget();
  } else if (command == "isready") {
    writeBlock("readyok");
  } else if (command == "go") {
    go(words);
  } else if (command == "position") {
    position(words);
  } else if (command == "setoption") {
    setOption(words);
  } else if (command == "flip") {
    board_.flipBoard();
  } else if (command == "bench") {
    runBenchmark(board_, words);
  } else if (command == "d") {
    writeBlock(board_.showBoard() + tablebaseDisplayLines(board_));
  } else if (command == "eval") {
    EvalCaches caches;
    writeBlock(traceEvaluation(board_, caches));
  } else if (command == "perft") {
    perft(words);
  } else if (command == "xboard") {
    xboard_ = std::make_unique<XboardSession>();
  } else {
    writeBlock("Unknown command: " + line);
  }
  return true;
}

void CommandLoop::run(std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!execute(line)) break;
  }
  if (!in) execute("quit");
  waitForSearchToFinish();
}

void initEngine() {
  initOptions(options);
  initPlacementTables();
  initBitboards();
  initKeys();
  buildKpk();
  initSearchTables();
  initConnectedBonus();
  installPoolHooks();
  resizePool();
  onSyzygyPathChange = [] { reloadTablebases(currentVariant()); };
  reloadTablebases(CHESS);
  hashTable.setSizeMegabytes(asInt(options["Hash"]));
}

int runEngine(int argc, char* argv[]) {
  std::cout << engineIdentity(false) << std::endl;
  initEngine();
  {
    CommandLoop loop;
    if (argc > 1) {
      std::string command;
      for (int i = 1; i < argc; ++i) command += std::string(argv[i]) + " ";
      loop.execute(command);
      waitForSearchToFinish();
    } else {
      loop.run(std::cin);
    }
  }
  destroyPool();
  stopDebugLog();
  return 0;
}

}  // namespace tarvolen
