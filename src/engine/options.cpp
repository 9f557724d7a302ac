/*
 * Holds the engine's options, checks the texts given for them and can copy the engine's input and
 * output to a log file. initOptions fills the table; assignText then takes a text, asks
 * valueRefusal about it, stores it and runs the option's action, which can read the new text from
 * the option. optionListText writes the table out. The option for the log leads to
 * setDebugLogFile, which has the single DebugLog put a TeeBuffer in place of the buffers of
 * std::cin and std::cout; these pass the characters on and record them.
 */
#include "engine/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <utility>

#include "board/rule_set.h"
#include "engine/output.h"
#include "engine/search_options.h"
#include "search/engine.h"
#include "search/search_settings.h"
#include "search/strength.h"

namespace tarvolen {

// A text without leading digits, or one that does not fit in 32 bits, must
// not wrap into range.
bool readSpinNumber(const std::string& text, int32_t& number) {
  const char* start = text.c_str();
  char* end = nullptr;
  // strtoll sets errno only on failure, so an older ERANGE would otherwise be taken for this
  // text's. The range test is done on the wide value: 4294967297 would turn into 1 if it were
  // narrowed first.
  errno = 0;
  const long long value = std::strtoll(start, &end, 10);
  if (end == start || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  number = int32_t(value);
  return true;
}

std::mutex& inputBufferLock() {
  static std::mutex lock;
  return lock;
}

RuleSetChoice ruleSetOfChoice(const std::string& name) {
  if (const ClientRuleSetName* client = clientRuleSetName(name))
    return {client->variant, client->startFen ? client->startFen : initialFens[client->variant]};
  const Variant variant = variantFromName(name);
  return {variant, initialFens[variant]};
}

std::vector<std::string> variantChoices() {
  std::vector<std::string> choices(variantNames.begin(), variantNames.end());
  for (const ClientRuleSetName& client : clientRuleSetNames) choices.push_back(client.name);
  return choices;
}

namespace {

// Sets the default and the current text alike and does not run the action, so a default has to
// describe the state the engine is already in.
EngineOption makeOption(const char* kind, const std::string& value, OptionAction action) {
  EngineOption option;
  option.kindName = kind;
  option.defaultText = option.currentText = value;
  option.onChange = std::move(action);
  return option;
}

// ---------------------------------------------------------------- debug log

class DebugLog;

// Passes characters between a stream and the buffer it replaced, copying each
// one into the log. Unbuffered, so every character goes through here.
class TeeBuffer : public std::streambuf {
 public:
  TeeBuffer(DebugLog& log, const char* prefix) : log_(log), prefix_(prefix) {}
  void attach(std::streambuf* passed) { passed_ = passed; }
  std::streambuf* passed() const { return passed_; }

 protected:
  int_type overflow(int_type c) override;
  // Only looks at the next character and logs nothing; the same character is logged when uflow
  // takes it, and would otherwise be in the log twice.
  int_type underflow() override { return passed_->sgetc(); }
  int_type uflow() override;
  int sync() override;

 private:
  DebugLog& log_;
  const char* prefix_;
  std::streambuf* passed_ = nullptr;
};

// Owns the log file and the two buffers that feed it. A non-null file_ means that a log is open,
// and the buffers of std::cin and std::cout are then replaced by the tees.
class DebugLog {
 public:
  static DebugLog& instance() {
    static DebugLog log;
    return log;
  }
  ~DebugLog() { stop(); }

  // The name of the file being logged to; empty when none is.
  const std::string& name() const { return name_; }

  void start(const std::string& fileName) {
    // A second name does not switch files: the first log goes on and only a message is written.
    // The same name again is accepted without a word.
    if (file_) {
      if (fileName != name_)
        writeBlock("info string Debug Log File: already logging to " + name_ +
                   "; set it to <empty> first, " + fileName + " ignored");
      return;
    }
    std::string refusal;
    file_ = openForLogging(fileName, refusal);
    if (!file_) {
      writeBlock("info string Debug Log File: cannot write " + fileName + ": " + refusal);
      return;
    }
    name_ = fileName;
    // The tees must know the buffers they pass to before they are installed, since a character
    // could arrive at once.
    input_.attach(std::cin.rdbuf());
    output_.attach(std::cout.rdbuf());
    std::lock_guard<std::mutex> guard(inputBufferLock());
    std::cin.rdbuf(&input_);
    std::cout.rdbuf(&output_);
  }

  void stop() {
    if (!file_) return;
    // Flushed while the tee is still in place, so that the log file is flushed through sync too.
    // The lock for the input is released before lock_ is taken, so stop does not hold both
    // together.
    std::cout.flush();
    std::cout.rdbuf(output_.passed());
    {
      std::lock_guard<std::mutex> guard(inputBufferLock());
      std::cin.rdbuf(input_.passed());
    }
    std::lock_guard<std::mutex> guard(lock_);
    std::fclose(file_);
    file_ = nullptr;
    name_.clear();
  }

  // Both directions share one memory of the last logged character, so that a
  // line is prefixed once even when input and output alternate within it.
  void record(char c, const char* prefix) {
    std::lock_guard<std::mutex> guard(lock_);
    // A thread may still be inside a tee when stop closes the file; it then finds a null file_
    // here, because stop changes it under the same lock.
    if (!file_) return;
    // The 3 is the length of both prefixes, ">> " and "<< "; a prefix of another length needs a
    // change here.
    if (lastChar_ == '\n') std::fwrite(prefix, 1, 3, file_);
    std::fputc(c, file_);
    lastChar_ = c;
  }

  void flushFile() {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_) std::fflush(file_);
  }

 private:
  DebugLog() = default;

  // Opens the file for writing without ever blocking (a pipe without a reader
  // would hold the open forever) and takes only a regular file, whose
  // contents it then replaces, or a terminal. Anything else would swallow the
  // log (/dev/full, /dev/null), block, or feed it back to the engine's own
  // input (a pipe, /dev/stdin). On refusal the reason is given.
  static FILE* openForLogging(const std::string& fileName, std::string& refusal) {
    // The open does not truncate, because the file's kind is not known yet; unusableReason empties
    // it after the check. O_NOCTTY keeps a terminal named here from becoming the controlling one
    // of the process.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
      refusal = std::strerror(errno);
      return nullptr;
    }
    refusal = unusableReason(fd);
    FILE* file = refusal.empty() ? ::fdopen(fd, "w") : nullptr;
    // A refused kind and a failed fdopen both end here. errno is read before close, which may
    // change it. On success the FILE owns fd, and the fclose in stop closes both.
    if (!file) {
      if (refusal.empty()) refusal = std::strerror(errno);
      ::close(fd);
    }
    return file;
  }

  // Why the open file cannot take the log; empty when it can. A regular file
  // is emptied, and later writes may block like any other output.
  static std::string unusableReason(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::strerror(errno);
    const bool regular = S_ISREG(status.st_mode);
    if (!regular && !::isatty(fd)) return "not a regular file or a terminal";
    if (regular && ::ftruncate(fd, 0) != 0) return std::strerror(errno);
    // With O_NONBLOCK left on, a terminal that is slow to take output could make writes fail
    // instead of wait.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return std::strerror(errno);
    return "";
  }

  FILE* file_ = nullptr;
  std::string name_;
  TeeBuffer input_{*this, ">> "};
  TeeBuffer output_{*this, "<< "};
  // Input is read by the command loop while search threads write output.
  std::mutex lock_;
  char lastChar_ = '\n';
};

TeeBuffer::int_type TeeBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  // The character goes to the real buffer first, and one that it does not take is not logged
  // either.
  const int_type written = passed_->sputc(traits_type::to_char_type(c));
  if (!traits_type::eq_int_type(written, traits_type::eof()))
    log_.record(traits_type::to_char_type(c), prefix_);
  return written;
}

TeeBuffer::int_type TeeBuffer::uflow() {
  const int_type c = passed_->sbumpc();
  if (!traits_type::eq_int_type(c, traits_type::eof()))
    log_.record(traits_type::to_char_type(c), prefix_);
  return c;
}

int TeeBuffer::sync() {
  log_.flushFile();
  return passed_->pubsync();
}

}  // namespace

// ---------------------------------------------------------------- option kinds

EngineOption makeCheckOption(bool value, OptionAction action) {
  return makeOption("check", value ? "true" : "false", std::move(action));
}

EngineOption makeSpinOption(int32_t value, int32_t minimum, int32_t maximum,
                            OptionAction action) {
  EngineOption option = makeOption("spin", std::to_string(value), std::move(action));
  option.minimum = minimum;
  option.maximum = maximum;
  return option;
}

EngineOption makeComboOption(const std::string& value, std::vector<std::string> choices,
                             OptionAction action) {
  EngineOption option = makeOption("combo", value, std::move(action));
  option.choices = std::move(choices);
  return option;
}

EngineOption makeButtonOption(OptionAction action) {
  return makeOption("button", "", std::move(action));
}

EngineOption makeStringOption(const std::string& value, OptionAction action) {
  return makeOption("string", value, std::move(action));
}

// ---------------------------------------------------------------- the table

bool nameLess(const std::string& a, const std::string& b) {
  // Ignores case, so "hash" and "Hash" are neither less than the other and compare as one name; if
  // one name begins the other, the shorter comes first. The cast is needed because tolower is
  // undefined for negative char values.
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int lowerA = std::tolower(static_cast<unsigned char>(a[i]));
    const int lowerB = std::tolower(static_cast<unsigned char>(b[i]));
    if (lowerA != lowerB) return lowerA < lowerB;
  }
  return a.size() < b.size();
}

// An unknown name is added as a new option at the end of the list order, so a mere test for a name
// should use contains.
EngineOption& OptionTable::operator[](const std::string& name) {
  auto found = entries_.find(name);
  if (found != entries_.end()) return found->second;
  EngineOption& option = entries_[name];
  option.listIndex = nextIndex_++;
  return option;
}

bool OptionTable::contains(const std::string& name) const {
  return entries_.find(name) != entries_.end();
}

void OptionTable::insert(const std::string& name, EngineOption option) {
  // Indexes run on from 0 in the order of insertion, and optionListText counts on them to have no
  // gaps, so a name should be inserted only once between calls of clear.
  option.listIndex = nextIndex_++;
  entries_[name] = std::move(option);
}

void OptionTable::clear() {
  entries_.clear();
  nextIndex_ = 0;
}

void initOptions(OptionTable& table, Engine* engine, OptionAction syzygyPathAction) {
  // The defaults are those of a freshly started engine and search.
  const SearchSettings fresh;
  // Without an engine these options get an empty action, and assignText then just stores their
  // text. With one, the pointer is copied into the action, so the engine must outlive the table.
  auto onEngine = [engine](void (*action)(Engine&, EngineOption&)) -> OptionAction {
    if (!engine) return nullptr;
    return [engine, action](EngineOption& option) { action(*engine, option); };
  };
  table.clear();
  // The text is replaced by the name of the file really in use, so a file that was refused does
  // not stay as the option's value.
  table.insert("Debug Log File", makeStringOption("", [](EngineOption& option) {
                 option.currentText = setDebugLogFile(option.currentText);
               }));
  table.insert("Contempt", makeSpinOption(fresh.contempt, -100, 100));
  table.insert("Threads", makeSpinOption(DEFAULT_THREADS, 1, THREADS_LIMIT,
                                         onEngine(applyThreadsOption)));
  table.insert("Hash", makeSpinOption(DEFAULT_HASH_MB, 1, HASH_LIMIT_MB, onEngine(applyHashOption)));
  table.insert("Clear Hash", makeButtonOption(onEngine([](Engine& e, EngineOption&) { e.clear(); })));
  table.insert("Ponder", makeCheckOption(fresh.ponder));
  table.insert("MultiPV", makeSpinOption(fresh.multiPv, 1, 500));
  table.insert("Skill Level", makeSpinOption(fresh.skillLevel, 0, 20));
  table.insert("Move Overhead", makeSpinOption(fresh.moveOverhead, 0, 5000));
  table.insert("Minimum Thinking Time", makeSpinOption(fresh.minimumThinkingTime, 0, 5000));
  table.insert("Slow Mover", makeSpinOption(fresh.slowMover, 10, 1000));
  table.insert("nodestime", makeSpinOption(fresh.nodesPerMs, 0, 10000));
  table.insert("UCI_Chess960", makeCheckOption(false));
  table.insert("UCI_Variant", makeComboOption(variantNames[CHESS], variantChoices()));
  table.insert("SyzygyPath", makeStringOption("<empty>", std::move(syzygyPathAction)));
  table.insert("SyzygyProbeDepth", makeSpinOption(fresh.tablebases.probeDepth, 1, 100));
  table.insert("Syzygy50MoveRule", makeCheckOption(fresh.tablebases.useFiftyMoveRule));
  table.insert("SyzygyProbeLimit", makeSpinOption(fresh.tablebases.probeLimit, 0, 6));
  // Told by GUIs: whether the engine analyses rather than plays, and who the
  // opponent is ("GM 2800 human Gary Kasparov"); the search does not use them.
  table.insert("UCI_AnalyseMode", makeCheckOption(false));
  table.insert("UCI_Opponent", makeStringOption(""));
  table.insert("UCI_ShowWDL", makeCheckOption(false));
  table.insert("UCI_LimitStrength", makeCheckOption(fresh.limitStrength));
  table.insert("UCI_Elo", makeSpinOption(fresh.limitedElo, LIMITED_ELO_MIN, LIMITED_ELO_MAX));
  // The learned evaluation: on or off, and the network file ("<built-in>":
  // the one built into the program).
  table.insert("Use NNUE", makeCheckOption(fresh.useNetwork));
  table.insert("EvalFile", makeStringOption(BUILT_IN_NETWORK, onEngine(applyNetworkOption)));
  // The proof search at the root, in the rule sets where it plays.
  table.insert("Proof Search", makeCheckOption(fresh.proofSearch));
}

// ---------------------------------------------------------------- values

std::string valueRefusal(const EngineOption& option, const std::string& text) {
  const std::string& kind = option.kindName;
  if (kind == "button") return "";
  // An empty text is refused for everything but a button, which is why the log is switched off
  // with the word "<empty>".
  if (text.empty()) return "no value given, ignored";
  if (kind == "check" && text != "true" && text != "false")
    return "value " + text + " is neither true nor false, ignored";
  if (kind == "combo") {
    std::string list;
    for (const std::string& choice : option.choices) {
      if (choice == text) return "";
      list += (list.empty() ? "" : ", ") + choice;
    }
    return "value " + text + " is not one of " + list + ", ignored";
  }
  if (kind == "spin") {
    int32_t number = 0;
    // readSpinNumber does not say why it failed, so the text is parsed again: "abc" has no digits
    // to consume and is not a number, while 99999999999 has them and does not fit.
    if (!readSpinNumber(text, number)) {
      char* end = nullptr;
      std::strtoll(text.c_str(), &end, 10);
      const bool digitsLead = end != text.c_str();
      return "value " + text + (digitsLead ? " does not fit in 32 bits" : " is not a number") +
             ", ignored";
    }
    if (number < option.minimum || number > option.maximum)
      return "value " + text + " is outside " + std::to_string(option.minimum) + ".." +
             std::to_string(option.maximum) + ", ignored";
  }
  return "";
}

void assignText(EngineOption& option, const std::string& text) {
  if (!valueRefusal(option, text).empty()) return;
  // The new text is stored before the action runs, because actions such as the log's read it from
  // currentText; the old one stays in previousText. A button has no text and only runs its action.
  if (option.kindName != "button") option.previousText = std::exchange(option.currentText, text);
  if (option.onChange) option.onChange(option);
}

int asInt(const EngineOption& option) {
  if (option.kindName == "spin") {
    int32_t number = 0;
    return readSpinNumber(option.currentText, number) ? number : 0;
  }
  return option.currentText == "true" ? 1 : 0;
}

std::string optionListText(const OptionTable& table) {
  std::string text;
  // The table need not iterate in the order of insertion, so for each index the option that has it
  // is looked up. The list thus comes out as initOptions wrote it, with "Debug Log File" first.
  for (unsigned index = 0; index < table.size(); ++index) {
    for (const auto& [name, option] : table) {
      if (option.listIndex != index) continue;
      text += "\noption name " + name + " type " + option.kindName;
      if (option.kindName != "button") text += " default " + option.defaultText;
      if (option.kindName == "combo")
        for (const std::string& choice : option.choices) text += " var " + choice;
      if (option.kindName == "spin")
        text += " min " + std::to_string(option.minimum) + " max " +
                std::to_string(option.maximum);
      break;
    }
  }
  return text;
}

// ---------------------------------------------------------------- debug log

std::string setDebugLogFile(const std::string& fileName) {
  if (fileName.empty() || fileName == "<empty>")
    DebugLog::instance().stop();
  else
    DebugLog::instance().start(fileName);
  // Gives the name in use, not the one asked for: it is empty after a stop or a failed open, and
  // still the first file's when a second one was refused.
  return DebugLog::instance().name();
}

void stopDebugLog() { DebugLog::instance().stop(); }

}  // namespace tarvolen
