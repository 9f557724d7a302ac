#include "engine/uci.h"

#include <cstring>
#include <iostream>
#include <sstream>

#include "board/bitboard.h"
#include "engine/bench.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/output.h"
#include "eval/placement.h"
#include "movegen/movegen.h"
#include "search/tt.h"

namespace tarvolen {

namespace {

#ifndef TARVOLEN_BUILD_DATE
#define TARVOLEN_BUILD_DATE __DATE__
#endif

// Empty for builds from the repository: the build date then gives the version.
const char* const VERSION = "";
const char* const AUTHORS = "the Tarvolen developers";

Variant currentVariant() { return variantFromName(options["UCI_Variant"].currentText); }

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
  board_.setFromFen(initialFens[CHESS], false, CHESS, &records_->back(), nullptr);
}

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
  board_.setFromFen(fen, chess960, variant, &records_->back(), nullptr);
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
  }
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
  std::istringstream words(line);
  std::string command;
  words >> command;

  if (command == "quit" || command == "stop") {
    return command != "quit";
  } else if (command == "ponderhit") {
  } else if (command == "uci") {
    writeBlock("id name " + engineIdentity(true) + "\n" + optionListText(options) + "\nuciok");
  } else if (command == "ucinewgame") {
    resetSearchState();
  } else if (command == "isready") {
    writeBlock("readyok");
  } else if (command == "go") {
    writeBlock("info string not available yet");
  } else if (command == "position") {
    position(words);
  } else if (command == "setoption") {
    setOption(words);
  } else if (command == "flip") {
    board_.flipBoard();
  } else if (command == "bench") {
    runBenchmark(board_, words);
  } else if (command == "d") {
    writeBlock(board_.showBoard());
  } else if (command == "eval") {
    writeBlock("info string not available yet");
  } else if (command == "perft") {
    perft(words);
  } else {
    writeBlock("Unknown command: " + line);
  }
  return true;
}

void CommandLoop::run(std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!execute(line)) return;
  }
  execute("quit");
}

void initEngine() {
  initOptions(options);
  initPlacementTables();
  initBitboards();
  initKeys();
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
    } else {
      loop.run(std::cin);
    }
  }
  stopDebugLog();
  return 0;
}

}  // namespace tarvolen
