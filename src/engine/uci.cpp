#include "engine/uci.h"

#include <atomic>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include "board/bitboard.h"
#include "endgame/kpk.h"
#include "engine/bench.h"
#include "engine/datagen.h"
#include "engine/identity.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/report.h"
#include "engine/output.h"
#include "engine/search_options.h"
#include "engine/xboard.h"
#include "eval/accumulator_cache.h"
#include "eval/eval_caches.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "position/placement.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "search/time.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"

namespace tarvolen {

namespace {

// The first word of a line, leading blanks skipped.
std::string commandOf(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  return command;
}

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// Reads one line through the stream's buffer, which the debug log may swap
// from the loop's thread meanwhile: the buffer is fetched under the lock for
// every character, and the character is first awaited and then taken, so a
// log started while the reader waits still sees the line that comes next.
bool readInputLine(std::istream& in, std::string& line) {
  using Traits = std::char_traits<char>;
  auto buffer = [&in] {
    std::lock_guard<std::mutex> guard(inputBufferLock());
    return in.rdbuf();
  };
  line.clear();
  while (true) {
    if (Traits::eq_int_type(buffer()->sgetc(), Traits::eof())) return !line.empty();
    const Traits::int_type c = buffer()->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) return !line.empty();
    if (c == '\n') return true;
    line += Traits::to_char_type(c);
  }
}

// Commands that change what a running search uses (the hash table, the
// Workers and their tables, the options, the loop's game and its records)
// wait until the search has finished. A second "go" waits inside startSearch.
bool waitsForSearch(const std::string& command) {
  return command == "ucinewgame" || command == "position" || command == "setoption" ||
         command == "flip" || command == "bench" || command == "perft" || command == "datagen";
}

// While it lives, an interrupt (Ctrl-C, SIGTERM) is noted instead of ending
// the process, so that a long run of the loop's own work can stop cleanly.
std::atomic<bool> interruptRaised{false};

class InterruptScope {
 public:
  InterruptScope() {
    interruptRaised = false;
    savedInterrupt_ = std::signal(SIGINT, note);
    savedTerminate_ = std::signal(SIGTERM, note);
  }
  ~InterruptScope() {
    std::signal(SIGINT, savedInterrupt_);
    std::signal(SIGTERM, savedTerminate_);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
  bool raised() const { return interruptRaised; }

 private:
  static void note(int) { interruptRaised = true; }
  void (*savedInterrupt_)(int);
  void (*savedTerminate_)(int);
};

// Set by "uci": from then on a GUI reads the output. Set by "debug on".
bool guiSession = false;
bool debugMode = false;

}  // namespace

// ---------------------------------------------------------------- the input

// Standard input as the command loop takes it. A reader thread reads every
// line; "stop" and "quit" raise the stop flag at once and count as stop
// requests, "isready" is answered at once while the loop waits for a search
// and nothing else is queued, and every other line ("quit" too, as the last)
// is queued in order with the number of stop requests read before it. The
// end of input is queued as a line of its own.
class InputChannel {
 public:
  struct Line {
    std::string text;
    uint64_t stopsBefore = 0;
    bool endOfInput = false;
  };

  InputChannel(std::istream& in, Engine& engine)
      : in_(in), engine_(engine), reader_([this] { readAll(); }) {}
  // The reader has ended: it stops after "quit" and at the end of input, and
  // the loop ends only after taking one of them.
  ~InputChannel() { reader_.join(); }

  Line next() {
    std::unique_lock<std::mutex> lock(lock_);
    ready_.wait(lock, [this] { return !lines_.empty(); });
    Line line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

  uint64_t stopsRead() const { return stops_; }

  // The loop is about to wait for a search on behalf of a line read after
  // `stopsBefore` stop requests. A stop read since then stops the search now
  // (it may have come before the search began). While the loop waits, an
  // "isready" with no other command queued before it is answered at once:
  // those at the front of the queue now, and those the reader meets later.
  void beginWait(uint64_t stopsBefore) {
    std::lock_guard<std::mutex> lock(lock_);
    waiting_ = true;
    if (stops_ != stopsBefore) engine_.stop();
    while (!lines_.empty() && !lines_.front().endOfInput &&
           commandOf(lines_.front().text) == "isready") {
      writeBlock("readyok");
      lines_.pop_front();
    }
  }

  void endWait() {
    std::lock_guard<std::mutex> lock(lock_);
    waiting_ = false;
  }

 private:
  void readAll() {
    for (std::string text; readInputLine(in_, text);) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      const std::string command = commandOf(text);
      std::lock_guard<std::mutex> lock(lock_);
      if (command == "stop" || command == "quit") {
        ++stops_;
        engine_.stop();
        if (command == "stop") continue;
        push({text, stops_, false});
        return;
      }
      if (command == "isready" && waiting_ && lines_.empty()) {
        writeBlock("readyok");
        continue;
      }
      push({text, stops_, false});
    }
    std::lock_guard<std::mutex> lock(lock_);
    push({"", stops_, true});
  }

  void push(Line line) {
    lines_.push_back(std::move(line));
    ready_.notify_one();
  }

  std::istream& in_;
  Engine& engine_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Line> lines_;
  bool waiting_ = false;
  std::atomic<uint64_t> stops_{0};
  std::thread reader_;  // last: it starts once everything above exists
};

namespace {

// Marks the loop as waiting for a search for as long as it lives.
class WaitScope {
 public:
  WaitScope(InputChannel* channel, uint64_t stopsBefore) : channel_(channel) {
    if (channel_) channel_->beginWait(stopsBefore);
  }
  ~WaitScope() {
    if (channel_) channel_->endWait();
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  InputChannel* channel_;
};

}  // namespace

std::string helpText(const OptionTable& options) {
  std::string text =
      "Tarvolen plays chess and eleven variants over the UCI protocol, or over the XBoard\n"
      "protocol after the command \"xboard\", which XBoard and WinBoard send first.\n"
      "Commands:\n"
      "  uci, isready, ucinewgame, quit, help, debug (on|off)\n"
      "  xboard (switch to the XBoard protocol for the rest of the session)\n"
      "  setoption name <name> [value <value>]\n"
      "  position (startpos | fen <fen>) [moves <move>...]\n"
      "  go [searchmoves <move>...] [wtime|btime|winc|binc|movestogo|depth|nodes|movetime|mate <n>]"
      " [infinite] [ponder]\n"
      "  stop, ponderhit\n"
      "  d (show the board), eval (evaluation breakdown), flip (mirror the colours)\n"
      "  perft <depth>\n"
      "  datagen [rule set] (games|positions|minutes) <n> output <file> [threads|nodes|seed|"
      "randomplies|hash <n>]\n"
      "  bench [rule set|all] [hash MB] [threads] [limit] [default|current|<file>]"
      " [depth|time|nodes|mate|perft]\n"
      "On the command line: tarvolen [--help | --version | <command>]; a command given there\n"
      "runs once, and the exit status is 1 when it was refused.\n"
      "Options (\"uci\" lists their kinds, defaults and limits):";
  std::string names;
  for (unsigned index = 0; index < options.size(); ++index)
    for (const auto& [name, option] : options)
      if (option.listIndex == index) names += (names.empty() ? "" : ", ") + name;
  return text + "\n  " + names + "\nMore in README.md in the project folder.";
}

void writeStatus(const std::string& text) {
  if (!guiSession || debugMode) writeBlock(text);
}

CommandLoop::CommandLoop() {
  initOptions(options_, &engine_, [this](EngineOption&) {
    if (xboard_)
      xboard_->reloadTablebases();
    else
      reloadTablebases(currentVariant());
  });
  guiSession = debugMode = false;
  reloadTablebases(CHESS);
}

Variant CommandLoop::currentVariant() {
  return ruleSetOfChoice(options_["UCI_Variant"].currentText).variant;
}

void CommandLoop::reloadTablebases(Variant variant) {
  const std::string report = engine_.loadTablebases(options_["SyzygyPath"].currentText, variant);
  if (!report.empty()) writeStatus(report);
}

void CommandLoop::refuse(const std::string& text) {
  writeBlock("info string " + text);
  failed_ = true;
}

// The search of a single command (or one that only "quit" met) still runs to
// its limit and reports before the loop's reporter and records go.
CommandLoop::~CommandLoop() {
  xboard_.reset();
  engine_.stopOpenEnded();
  engine_.wait();
}

void CommandLoop::position(std::istringstream& words) {
  const RuleSetChoice choice = ruleSetOfChoice(options_["UCI_Variant"].currentText);
  const Variant variant = choice.variant;
  std::string word, fen;
  words >> word;
  bool movesFollow = false;
  if (word == "startpos") {
    fen = choice.startFen;
    // Only "moves" begins the move list: after anything else no move is played.
    std::string next;
    words >> next;
    movesFollow = next == "moves";
    if (!next.empty() && !movesFollow)
      refuse("position: moves expected after startpos, not " + next + "; no move played");
  } else if (word == "fen") {
    while (words >> word && !(movesFollow = word == "moves")) fen += word + " ";
  } else {
    refuse("position needs startpos or fen" + (word.empty() ? "" : ", not " + word));
    return;
  }

  const bool chess960 = asInt(options_["UCI_Chess960"]) != 0;
  const std::string reason = game_.setPosition(fen, chess960, variant);
  if (!reason.empty()) {
    refuse("Invalid FEN: " + reason);
    return;
  }
  while (movesFollow && words >> word) {
    if (!game_.play(moveFromText(game_.board(), word))) {
      refuse("Illegal move: " + word);
      break;
    }
  }
}

void CommandLoop::setOption(std::istringstream& words) {
  std::string word, name, value;
  words >> word;  // "name"
  while (words >> word && word != "value") name += (name.empty() ? "" : " ") + word;
  while (words >> word) value += (value.empty() ? "" : " ") + word;
  if (!options_.contains(name)) {
    refuse("No such option: " + name);
    return;
  }
  EngineOption& option = options_[name];
  const std::string refusal = valueRefusal(option, value);
  if (!refusal.empty()) {
    refuse(name + ": " + refusal);
    return;
  }
  if (option.kindName == "button" && !value.empty())
    writeBlock("info string " + name + ": a button takes no value; " + value + " ignored");
  assignText(option, value);
  if (sameName(name, "UCI_Variant")) {
    const RuleSetChoice choice = ruleSetOfChoice(value);
    writeStatus("info string variant " + options_["UCI_Variant"].currentText + " startpos " +
                choice.startFen);
    reloadTablebases(choice.variant);
  }
}

namespace {

// The words "go" takes; a number that should follow one of them but is
// missing is not taken for the next keyword.
bool isGoKeyword(const std::string& word) {
  static const char* const keywords[] = {"searchmoves", "wtime", "btime", "winc", "binc",
                                         "movestogo", "depth", "nodes", "movetime", "mate",
                                         "infinite", "ponder"};
  for (const char* keyword : keywords)
    if (word == keyword) return true;
  return false;
}

}  // namespace

// The number after a "go" keyword. Clocks and increments below zero (a GUI
// may send a clock that has run out) are read as 0; the other limits must be
// positive ("movestogo" may be 0, which means the same as leaving it out).
// A number that is missing, unreadable, out of range or not positive gets one
// line and leaves that limit out; the rest of the line is still read.
bool CommandLoop::goNumber(std::istringstream& words, const std::string& keyword, int64_t& number,
                           int64_t largest) {
  const std::streampos before = words.tellg();
  std::string word;
  if (!(words >> word) || isGoKeyword(word)) {
    if (!word.empty()) {
      words.clear();
      words.seekg(before);
    }
    refuse("go: " + keyword + " needs a number; " + keyword + " ignored");
    return false;
  }
  int64_t value = 0;
  if (!readWholeNumber(word, value)) {
    refuse("go: " + keyword + " " + word + " is not a number; " + keyword + " ignored");
    return false;
  }
  const bool clock = keyword == "wtime" || keyword == "btime" || keyword == "winc" ||
                     keyword == "binc";
  if (clock && value < 0) {
    writeBlock("info string go: " + keyword + " " + word + " is below 0, read as 0");
    number = 0;
    return true;
  }
  const int64_t smallest = clock || keyword == "movestogo" ? 0 : 1;
  if (value < smallest) {
    refuse("go: " + keyword + " " + word + " is not " + (smallest ? "positive" : "0 or more") +
           "; " + keyword + " ignored");
    return false;
  }
  if (value > largest) {
    refuse("go: " + keyword + " " + word + " is above " + std::to_string(largest) + "; " +
           keyword + " ignored");
    return false;
  }
  number = value;
  return true;
}

void CommandLoop::go(std::istringstream& words) {
  SearchLimits limits;
  limits.startTime = currentTimeMs();
  std::string word;
  int64_t number = 0;
  // Clocks are clamped by the time management; every other limit fits an int.
  const int64_t clockLargest = std::numeric_limits<int64_t>::max();
  const int64_t intLargest = std::numeric_limits<int32_t>::max();
  while (words >> word) {
    if (word == "searchmoves") {
      while (words >> word) limits.searchMoves.push_back(moveFromText(game_.board(), word));
    } else if (word == "wtime" || word == "btime") {
      if (goNumber(words, word, number, clockLargest))
        limits.timeLeft[word == "wtime" ? WHITE : BLACK] = number;
    } else if (word == "winc" || word == "binc") {
      if (goNumber(words, word, number, clockLargest))
        limits.increment[word == "winc" ? WHITE : BLACK] = number;
    } else if (word == "movestogo") {
      if (goNumber(words, word, number, intLargest)) limits.movesToGo = int(number);
    } else if (word == "depth") {
      if (goNumber(words, word, number, intLargest)) limits.depthLimit = int(number);
    } else if (word == "movetime") {
      if (goNumber(words, word, number, intLargest)) limits.moveTime = int(number);
    } else if (word == "mate") {
      if (goNumber(words, word, number, intLargest)) limits.mateLimit = int(number);
    } else if (word == "nodes") {
      if (goNumber(words, word, number, std::numeric_limits<int64_t>::max()))
        limits.nodeLimit = uint64_t(number);
    } else if (word == "infinite") {
      limits.infinite = 1;
    } else if (word == "ponder") {
      limits.ponder = 1;
    }
  }
  waitForSearch();
  reporter_.showWdl = asInt(options_["UCI_ShowWDL"]) != 0;
  engine_.search(game_.board(), game_.records(), limits, searchSettingsFrom(options_), reporter_);
  // A stop read after this "go" may have come before the search began.
  if (stopReadSinceLine()) engine_.stop();
}

void CommandLoop::waitForSearch() {
  if (!engine_.searching()) return;
  WaitScope waiting(channel_, stopsBeforeLine_);
  engine_.wait();
}

bool CommandLoop::stopReadSinceLine() const {
  return channel_ && channel_->stopsRead() != stopsBeforeLine_;
}

// The benchmark is the loop's own work, not a wait: an "isready" after it is
// answered after it, while "stop" and "quit" end it.
void CommandLoop::benchmark(std::istream& words) {
  reporter_.showWdl = asInt(options_["UCI_ShowWDL"]) != 0;
  if (!runBenchmark(engine_, options_, reporter_, game_.board(), words,
                    [this] { return stopReadSinceLine(); }))
    failed_ = true;
}

// Self-play data: the loop's own work like the benchmark, ended early by
// "stop", "quit" or an interrupt. Its engines are its own; the options give
// the threads (all the machine's processors when "Threads" is 1), the
// tablebase path unless the words say otherwise, and the evaluation ("Use
// NNUE", "EvalFile").
void CommandLoop::dataGeneration(std::istream& words) {
  DatagenSettings settings;
  const int threads = asInt(options_["Threads"]);
  settings.threads = threads > 1 ? threads : int(std::max(1u, std::thread::hardware_concurrency()));
  const std::string path = options_["SyzygyPath"].currentText;
  if (path != "<empty>") settings.syzygyPath = path;
  // The network in use plays the games when "Use NNUE" is on.
  settings.useNetwork = asInt(options_["Use NNUE"]) != 0;
  const std::string network = options_["EvalFile"].currentText;
  if (network != BUILT_IN_NETWORK) settings.networkFile = network;
  const std::string refusal = readDatagenWords(words, settings);
  if (!refusal.empty()) {
    refuse("datagen: " + refusal +
           " (datagen [rule set] games|positions|minutes N output FILE [threads N] [nodes N] "
           "[seed N] [randomplies N] [hash N])");
    return;
  }
  InterruptScope interrupts;
  if (!runDatagen(settings, [this, &interrupts] { return stopReadSinceLine() || interrupts.raised(); },
                  std::cerr))
    failed_ = true;
}

// What the network says of the loop's position, after the hand-written
// evaluation's breakdown, for the rule sets a network plays.
std::string CommandLoop::networkEvaluationLine() {
  const nnue::Network* network = engine_.network(game_.board().subVariant());
  if (!network) return "";
  AccumulatorCache accumulators;
  const int cp = accumulators.evaluate(*network, game_.board());
  const int whiteSide = game_.board().toMove == WHITE ? cp : -cp;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", whiteSide / 100.0);
  const bool used = asInt(options_["Use NNUE"]) != 0;
  return std::string("NNUE evaluation: ") + text + " (white side), " +
         (used ? "in use" : "not in use (Use NNUE is off)") + "\n";
}

void CommandLoop::perft(std::istringstream& words) {
  std::string depthWord;
  words >> depthWord;
  int64_t depth = 0;
  if (!readWholeNumber(depthWord, depth) || depth < 1 || depth > 64) {
    refuse("perft needs a depth from 1 to 64");
    return;
  }
  std::istringstream arguments(options_["Hash"].currentText + " " + options_["Threads"].currentText +
                               " " + std::to_string(depth) + " current perft");
  benchmark(arguments);
}

bool CommandLoop::execute(const std::string& line) {
  failed_ = false;
  if (xboard_) return xboard_->execute(line);
  if (isBlank(line)) return true;
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (waitsForSearch(command) || command == "go") engine_.stopOpenEnded();
  if (waitsForSearch(command)) waitForSearch();

  if (command == "quit" || command == "stop") {
    engine_.stop();
    return command != "quit";
  } else if (command == "ponderhit") {
    engine_.ponderHit();
  } else if (command == "uci") {
    guiSession = true;
    writeBlock("id name " + engineIdentity(true) + "\n" + optionListText(options_) + "\nuciok");
  } else if (command == "ucinewgame") {
    engine_.newGame();
    reloadTablebases(currentVariant());
  } else if (command == "isready") {
    writeBlock("readyok");
  } else if (command == "go") {
    go(words);
  } else if (command == "position") {
    position(words);
  } else if (command == "setoption") {
    setOption(words);
  } else if (command == "flip") {
    game_.flip();
  } else if (command == "bench") {
    benchmark(words);
  } else if (command == "d") {
    writeBlock(game_.board().showBoard() + tablebaseDisplayLines(engine_.tablebases(), game_.board()));
  } else if (command == "eval") {
    EvalCaches caches;
    writeBlock(traceEvaluation(game_.board(), caches) + networkEvaluationLine());
  } else if (command == "perft") {
    perft(words);
  } else if (command == "datagen") {
    dataGeneration(words);
  } else if (command == "xboard") {
    xboard_ = std::make_unique<XboardSession>(engine_, options_);
  } else if (command == "help") {
    writeBlock(helpText(options_));
  } else if (command == "debug") {
    std::string word;
    words >> word;
    if (word == "on" || word == "off")
      debugMode = word == "on";
    else
      refuse("debug takes on or off");
  } else {
    writeBlock("Unknown command: " + line);
    failed_ = true;
  }
  return true;
}

void CommandLoop::run(std::istream& in) {
  InputChannel channel(in, engine_);
  channel_ = &channel;
  while (true) {
    InputChannel::Line line = channel.next();
    if (line.endOfInput) {
      if (xboard_) xboard_->inputEnded();
      engine_.stopOpenEnded();
      break;
    }
    stopsBeforeLine_ = line.stopsBefore;
    if (!execute(line.text)) break;
  }
  engine_.wait();
  channel_ = nullptr;
  stopsBeforeLine_ = 0;
}

void initEngine() {
  initPlacementTables();
  initBitboards();
  initKeys();
  buildKpk();
  initSearchTables();
  initConnectedBonus();
}

int runEngine(int argc, char* argv[]) {
  const std::string only = argc == 2 ? argv[1] : "";
  std::cout << engineIdentity(false) << std::endl;
  if (only == "--version" || only == "-v") return 0;
  initEngine();
  bool failed = false;
  {
    CommandLoop loop;
    if (argc > 1) {
      std::string command;
      for (int i = 1; i < argc; ++i) command += std::string(argv[i]) + " ";
      if (only == "--help" || only == "-h") command = "help";
      loop.execute(command);
      failed = loop.lastCommandFailed();
    } else {
      loop.run(std::cin);
    }
  }
  stopDebugLog();
  return failed ? 1 : 0;
}

}  // namespace tarvolen
