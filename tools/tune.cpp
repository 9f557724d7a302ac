// Tunes square tables on self-play data (tools/datagen.py): those of one rule set, or one
// that several rule sets share.
//
//   tarvolen_tune --data rk.txt [--data more.txt.gz] --tables knight,bishop,king
//                 [--variant racingkings] [--output DIR] [--max-change 50]
//                 [--passes 12] [--holdout-every 10] [--min-positions 50] [--limit N]
//                 [--ridge 0]
//
// --limit N reads at most N positions of each rule set.
// Every position is settled by a captures-only search and the leaf of its best
// capture line is kept. The logistic's scale K is fitted first, on the tables
// as they are; then a local search moves each free entry of the chosen tables
// (middlegame and endgame halves) by 8, 4, 2 and 1 while the training error
// falls; an entry seen in fewer than --min-positions training positions stays
// as it is. The entries the engine's rules pin (the telling rows of each table)
// never move, and the chess tables are never tuned. --ridge pulls every entry
// towards its start value (the objective adds ridge times the sum of the
// squared moves), so that an entry the data barely sees stays near it. Every
// 10th game (the data holds whole games in turn) is held out and its error
// reported beside the training error.
// A table that several rule sets share (the shared queen, the king of atomic,
// losers and threecheck) stays shared: give the data of the rule sets that
// share it (--data atomic.txt.gz --data losers.txt.gz ...), one fit serves
// them all. The shared knight and bishop tables are not tuned: they keep close
// to the chess tables. The racing king keeps gaining on every rank forward
// and the squares around the hill keep at least 150.
// The result is written as DIR/tuned_placement_<variant>.inc, or, for data of
// several rule sets, DIR/tuned_placement_<tables>.inc (such as
// tuned_placement_shared_king.inc): one SquareTable drawing TUNED_<drawing> per
// tuned table, in the format of the engine's own drawings; the
// engine's drawings (src/position/placement.cpp) include the files of the rule
// sets whose tuned tables were kept (src/position/tuned/).
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>

#include "engine/uci.h"
#include "tune_fit.h"

namespace {

using namespace tarvolen;

int kindFromName(const std::string& name) {
  static const char* const names[] = {"", "pawn", "knight", "bishop", "rook", "queen", "king"};
  for (int kind = PAWN; kind <= KING; ++kind)
    if (name == names[kind]) return kind;
  return NO_KIND;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream stream(text);
  for (std::string item; std::getline(stream, item, ',');)
    if (!item.empty()) items.push_back(item);
  return items;
}

const char* const USAGE =
    "usage: tarvolen_tune --data FILE [--data FILE ...] --tables KIND[,KIND...]\n"
    "       [--variant NAME] [--output DIR] [--max-change N] [--passes N]\n"
    "       [--holdout-every N] [--min-positions N] [--limit N] [--ridge X]\n"
    "  --data FILE          self-play positions (tools/datagen.py), .gz read through gzip\n"
    "  --tables KINDS       the tables to tune: pawn, knight, bishop, rook, queen, king\n"
    "  --variant NAME       the rule set of data files without a \"# variant\" line\n"
    "  --output DIR         an existing folder for tuned_placement_*.inc (default .)\n"
    "  --max-change N       no entry moves further than N from its start (default 50, N >= 1)\n"
    "  --passes N           passes over the entries per step size (default 12, N >= 1)\n"
    "  --holdout-every N    every Nth game is held out (default 10, N >= 2)\n"
    "  --min-positions N    an entry seen in fewer training positions stays (default 50)\n"
    "  --limit N            read at most N positions of each rule set (N >= 1)\n"
    "  --ridge X            pull towards the start values (default 0, X >= 0)\n";

int usage(const std::string& problem) {
  std::cerr << "tarvolen_tune: " << problem << "\n" << USAGE;
  return 2;
}

// A whole decimal number from the first character to the last, at least
// `least`; false for anything else (a sign where the number cannot have
// one, a fraction, trailing text, a value out of range).
bool readCount(const std::string& text, long long least, long long& number) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || value < least || value > INT32_MAX) return false;
  number = value;
  return true;
}

bool readWeight(const std::string& text, double& number) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < 0) return false;
  number = value;
  return true;
}

// The file's own name, without its folder: the generated header names its data
// files so, and holds no path of the machine it was made on.
std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&now));
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> dataPaths, tableNames;
  std::string variantName, outputDir = ".";
  tune::TunerSettings settings;
  size_t limit = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << "tarvolen_tune: tunes square tables on self-play data\n" << USAGE;
      return 0;
    }
    if (i + 1 >= argc) return usage("missing value after " + arg);
    const std::string value = argv[++i];
    long long number = 0;
    auto count = [&](long long least, const char* what) {
      if (readCount(value, least, number)) return true;
      usage(arg + " needs " + what + ", not '" + value + "'");
      return false;
    };
    if (arg == "--data") {
      dataPaths.push_back(value);
    } else if (arg == "--tables") {
      tableNames = splitList(value);
      if (tableNames.empty()) return usage("--tables needs at least one piece kind");
    } else if (arg == "--variant") {
      variantName = value;
    } else if (arg == "--output") {
      outputDir = value;
    } else if (arg == "--max-change") {
      if (!count(1, "a whole number of at least 1")) return 2;
      settings.maxChange = int(number);
    } else if (arg == "--ridge") {
      if (!readWeight(value, settings.ridge))
        return usage("--ridge needs a number of at least 0, not '" + value + "'");
    } else if (arg == "--passes") {
      if (!count(1, "a whole number of at least 1")) return 2;
      settings.maxPasses = int(number);
    } else if (arg == "--holdout-every") {
      if (!count(2, "a whole number of at least 2 (every Nth game is held out)")) return 2;
      settings.holdoutEvery = int(number);
    } else if (arg == "--limit") {
      if (!count(1, "a whole number of at least 1")) return 2;
      limit = size_t(number);
    } else if (arg == "--min-positions") {
      if (!count(0, "a whole number of at least 0")) return 2;
      settings.minPositions = size_t(number);
    } else {
      return usage("unknown argument " + arg);
    }
  }
  if (dataPaths.empty() || tableNames.empty()) return usage("give --data and --tables");
  // Everything the command line alone can tell is checked before any data
  // is read: a tuning of many minutes must not end on a typing error.
  std::set<int> kinds;
  for (const std::string& name : tableNames) {
    const int kind = kindFromName(name);
    if (kind == NO_KIND) return usage("unknown piece kind '" + name + "'");
    if (!kinds.insert(kind).second) return usage("--tables names " + name + " twice");
  }
  if (!variantName.empty() && variantNames[variantFromName(variantName)] != variantName)
    return usage("unknown rule set '" + variantName + "' after --variant");
  for (const std::string& path : dataPaths) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return usage("--data " + path + ": no such file");
    if (!S_ISREG(status.st_mode)) return usage("--data " + path + " is not a regular file");
  }
  if (!isFolder(outputDir)) return usage("--output " + outputDir + " is not a folder");
  if (::access(outputDir.c_str(), W_OK) != 0)
    return usage("--output " + outputDir + " is not writable");

  initEngine();
  // The records of each rule set, in the order the files name them; a file
  // without a "# variant" line holds --variant positions.
  std::vector<std::string> ruleSetNames;
  std::map<std::string, std::vector<tune::DataRecord>> recordsOf;
  size_t readCount = 0;
  std::vector<std::string> dataSettings;  // the data files' own comment lines
  for (const std::string& path : dataPaths) {
    tune::DataFile data;
    try {
      data = tune::readDataPath(path);
    } catch (const std::exception& error) {
      std::cerr << "tarvolen_tune: " << error.what() << std::endl;
      return 1;
    }
    const std::string name = data.variantName.empty() ? variantName : data.variantName;
    const int selected = variantFromName(name);
    if (name.empty())
      return usage(path + ": no \"# variant\" line names the rule set (give --variant)");
    if (variantNames[selected] != name) return usage(path + ": unknown rule set '" + name + "'");
    std::cout << path << ": " << data.records.size() << " " << name << " positions";
    if (data.rejectedLines) std::cout << ", " << data.rejectedLines << " lines that are no record";
    std::cout << std::endl;
    if (!recordsOf.count(name)) ruleSetNames.push_back(name);
    for (const std::string& comment : data.comments)
      dataSettings.push_back(baseName(path) + ": " + comment);
    std::vector<tune::DataRecord>& records = recordsOf[name];
    for (const tune::DataRecord& record : data.records)
      if (!limit || records.size() < limit) records.push_back(record);
    readCount += data.records.size();
  }

  // Every rule set of the data must use each chosen table: a shared table is
  // tuned on the data of the rule sets that share it, together.
  std::vector<tune::RuleSetData> sets;
  for (const std::string& name : ruleSetNames) {
    const int selected = variantFromName(name);
    tune::RuleSetData set;
    set.variant = ruleSetOf(selected).main;
    size_t bad = 0;
    for (const tune::DataRecord& record : recordsOf[name])
      if (fenError(record.fen, false, selected).empty())
        set.records.push_back(record);
      else
        ++bad;
    if (bad) std::cout << name << ": " << bad << " positions refused by the FEN reader" << std::endl;
    sets.push_back(set);
  }
  std::vector<tune::TunedTable> tables;
  for (const std::string& name : tableNames) {
    std::string refusal;
    const int kind = kindFromName(name);
    const tune::TunedTable chosen = tune::tunedTableOf(sets.front().variant, kind, refusal);
    if (chosen.name.empty()) {
      std::cerr << "tarvolen_tune: " << ruleSetNames.front() << " " << name << ": " << refusal
                << std::endl;
      return 1;
    }
    for (size_t i = 1; i < sets.size(); ++i)
      if (tune::tunedTableOf(sets[i].variant, kind, refusal).name != chosen.name) {
        std::cerr << "tarvolen_tune: " << ruleSetNames[i] << " does not use " << chosen.name
                  << std::endl;
        return 1;
      }
    tables.push_back(chosen);
    if (chosen.sharers.size() > sets.size()) {
      std::cout << chosen.name << " is shared by";
      for (int v : chosen.sharers) std::cout << ' ' << variantNames[v];
      std::cout << "; the data covers only";
      for (const std::string& ruleSet : ruleSetNames) std::cout << ' ' << ruleSet;
      std::cout << std::endl;
    }
  }
  // The file is named after the rule set, or after the shared tables when the
  // data holds several rule sets.
  std::string ruleSetList, setName;
  for (const std::string& name : ruleSetNames)
    ruleSetList += (ruleSetList.empty() ? "" : " ") + name;
  if (ruleSetNames.size() == 1) {
    setName = ruleSetNames.front();
  } else {
    for (const tune::TunedTable& table : tables) {
      std::string lower;
      for (const char c : table.name) lower += char(std::tolower(c));
      setName += (setName.empty() ? "" : "_") + lower;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  tune::Tuner tuner(sets, tables, settings);
  const size_t training = tuner.positionCount(false), heldOut = tuner.positionCount(true);
  std::cout << "settled positions: " << training << " training, " << heldOut << " held out"
            << std::endl;
  if (training == 0) return usage("no usable positions");

  const double k = tuner.fitScale();
  const double trainBefore = tuner.error(k, false), heldBefore = tuner.error(k, true);
  std::cout << std::setprecision(7) << "K = " << k << "\nerror before: " << trainBefore
            << " (held out " << heldBefore << ")" << std::endl;
  tuner.run(k, &std::cout);
  const double trainAfter = tuner.error(k, false), heldAfter = tuner.error(k, true);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "error after: " << trainAfter << " (held out " << heldAfter << "), "
            << std::setprecision(3) << seconds << " s" << std::endl;

  std::ostringstream dataLine, errorLine, countLine, ridgeText;
  ridgeText << settings.ridge;
  dataLine << "Data:";
  for (const std::string& path : dataPaths) dataLine << ' ' << baseName(path);
  countLine << "Positions: " << readCount << " read, " << training << " settled for training, "
            << heldOut << " held out";
  errorLine << std::setprecision(7) << "K " << k << "; error before " << trainBefore << ", after "
            << trainAfter << " (held out " << heldBefore << " -> " << heldAfter << ")";
  std::vector<std::string> header = {
      "Square tables of " + ruleSetList +
          ", tuned on self-play positions settled by a capture search.",
      dataLine.str(),
  };
  header.insert(header.end(), dataSettings.begin(), dataSettings.end());
  header.insert(header.end(), {
      countLine.str(),
      errorLine.str(),
      "Local search, steps 8/4/2/1, at most " + std::to_string(settings.maxChange) +
          " from the start values, ridge " + ridgeText.str() + ", entries seen in fewer than " +
          std::to_string(settings.minPositions) + " positions kept; fixed entries kept.",
      "Made " + today() + "."});
  std::string folder = outputDir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string path =
      folder + (folder.back() == '/' ? "" : "/") + "tuned_placement_" + setName + ".inc";
  std::ofstream out(path);
  if (!out) {
    std::cerr << "tarvolen_tune: cannot write " << path << std::endl;
    return 1;
  }
  tune::writeTunedTables(out, tuner, tables, header);
  std::cout << "wrote " << path << std::endl;
  return 0;
}
