// The engine options: the UCI settings that the GUI lists with "uci"
// and changes with "setoption". Every value is held as text; a spin option's
// number is read from its text when needed (asInt). The table is keyed by name
// without regard to letter case and prints in creation order, which each
// option remembers as its listIndex.
//
// Each command loop owns its table, built when the loop starts and written
// afterwards only by the loop through assignText, which validates the text and
// runs the option's change action. Searches get their settings from it when
// they start; no lock guards the table, since the protocol never changes
// options during a search.
//
// The debug log lives here too: the "Debug Log File" option tees standard input
// and standard output into a file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "board/types.h"

namespace tarvolen {

class Engine;
struct EngineOption;
using OptionAction = std::function<void(EngineOption&)>;

struct EngineOption {
  std::string defaultText;
  std::string currentText;
  std::string previousText;          // the text before the last accepted assignment
  std::string kindName = "button";  // "check", "spin", "combo", "button" or "string"
  int32_t minimum = 0;               // spin limits; 0 for other kinds
  int32_t maximum = 0;
  std::vector<std::string> choices;  // combo values in printing order
  unsigned listIndex = 0;            // creation order, set by the table on insertion
  OptionAction onChange;             // run after every accepted assignment
};

EngineOption makeCheckOption(bool value, OptionAction action = nullptr);
// The default is kept as its decimal text.
EngineOption makeSpinOption(int32_t value, int32_t minimum, int32_t maximum,
                            OptionAction action = nullptr);
EngineOption makeComboOption(const std::string& value, std::vector<std::string> choices,
                             OptionAction action = nullptr);
EngineOption makeButtonOption(OptionAction action = nullptr);
EngineOption makeStringOption(const std::string& value, OptionAction action = nullptr);

// Names compare character by character in lower case; a prefix orders first.
bool nameLess(const std::string& a, const std::string& b);

struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return nameLess(a, b); }
};

class OptionTable {
 public:
  using Map = std::map<std::string, EngineOption, NameLess>;

  // The option of that name; an absent name is inserted as an empty button, so
  // callers for whom absence matters test contains first.
  EngineOption& operator[](const std::string& name);
  bool contains(const std::string& name) const;
  // Adds (or replaces) an option, giving it the next listIndex.
  void insert(const std::string& name, EngineOption option);
  void clear();

  size_t size() const { return entries_.size(); }
  Map::const_iterator begin() const { return entries_.begin(); }
  Map::const_iterator end() const { return entries_.end(); }

 private:
  Map entries_;
  unsigned nextIndex_ = 0;
};

// The rule set a "UCI_Variant" text plays and the position "startpos" sets up
// under it. Besides the twelve rule set names the option offers the names some
// clients use: "3check" plays threecheck, and "antichess" plays giveaway from
// the chess start without castling rights. Any other text plays chess.
struct RuleSetChoice {
  Variant variant;
  std::string startFen;
};
RuleSetChoice ruleSetOfChoice(const std::string& name);
// The choices of "UCI_Variant": the twelve rule set names in Variant order,
// then "3check" and "antichess".
std::vector<std::string> variantChoices();

// Reads a spin text's leading decimal number (blanks skipped, trailing
// characters ignored); false when no digits lead or it does not fit 32 bits.
bool readSpinNumber(const std::string& text, int32_t& number);

// Empties the table and creates the options with their defaults in listing
// order. With an engine, "Threads", "Hash" and "Clear Hash" act on it, and
// "SyzygyPath" runs the front end's action (which knows the rule set whose
// tables to load); without one they change only their text. Change actions
// are not run here.
void initOptions(OptionTable& table, Engine* engine = nullptr,
                 OptionAction syzygyPathAction = nullptr);

// The largest "Hash" size offered, in megabytes: what a large machine has. A
// size the machine cannot give is refused when it is set.
constexpr int32_t HASH_LIMIT_MB = 65536;
// The "EvalFile" text of the network built into the program.
inline constexpr const char* BUILT_IN_NETWORK = "<built-in>";

// The largest "Threads" count offered.
constexpr int32_t THREADS_LIMIT = 512;

// Why the text is no value of the option's kind, as the end of a line such as
// "value abc is not a number, ignored"; empty when it is one. Refused: empty
// text (but for a button, which takes none), a check text other than
// "true"/"false", a combo text that is no choice (case-sensitive), a spin text
// without a leading 32-bit number or with one outside the limits.
std::string valueRefusal(const EngineOption& option, const std::string& text);

// Validates the text for the option's kind (valueRefusal) and, if accepted,
// stores it (except for a button; the text it replaces is kept as
// previousText, for an action that cannot take the new one) and runs the
// change action. A refused text
// changes nothing; the command loop names the refusal.
void assignText(EngineOption& option, const std::string& text);

// Whether two option names are the same name, letter case aside.
inline bool sameName(const std::string& a, const std::string& b) {
  return !nameLess(a, b) && !nameLess(b, a);
}

// A spin option's number (leading blanks skipped, trailing characters ignored:
// "32MB" reads as 32); for other kinds 1 if the text is exactly "true", else 0.
int asInt(const EngineOption& option);

// The options as the "uci" reply lists them, in creation order, each beginning
// with "\noption name ".
std::string optionListText(const OptionTable& table);

// The debug log. A name opens the file (replacing its contents) and tees
// standard input and output into it; while a log is open another name is
// refused in one "info string" line. An empty name or "<empty>" restores the
// streams and closes the file. Only a regular file or a terminal is taken,
// and it is opened without blocking: anything else (a directory, a pipe, a
// device such as /dev/full, a missing folder) leaves the streams alone and is
// named in one "info string" line. Returns the name of the file logged to
// afterwards (empty when none), which the option then shows.
std::string setDebugLogFile(const std::string& fileName);
// Restores the streams and closes the log if one is open; run at exit.
void stopDebugLog();
// Held while the debug log swaps standard input's buffer; a thread reading
// standard input takes it to fetch the buffer it reads through.
std::mutex& inputBufferLock();

}  // namespace tarvolen
