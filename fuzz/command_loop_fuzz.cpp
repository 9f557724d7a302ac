// Fuzz target of the command loop: the input is a whole script of protocol
// lines, run one line at a time through CommandLoop::execute as if it came on
// standard input. Standard output and standard error go to a null stream.
//
// The script is kept short-running and inside the process: every "go" gets a
// small node limit (its own "nodes" words are dropped), "perft" deeper than 3
// runs at depth 3, "bench" is skipped, and so are options that would touch
// files or ask for much memory or many threads (the debug log, the tablebase
// path, "Hash" above 16, "Threads" above 4). An infinite or pondering search
// still runs until "stop" or a command that waits for the search. After the
// script the search is stopped and a fresh command loop (its own options,
// engine and Board) takes over for the next input.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/uci.h"

namespace tarvolen {
namespace {

constexpr const char* NODE_LIMIT = "2000";
constexpr int PERFT_DEPTH_LIMIT = 3;
constexpr long HASH_LIMIT_MB = 16;
constexpr long THREAD_LIMIT = 4;
// Bounds on the work of one input.
constexpr int SEARCH_LIMIT = 8;
constexpr int PERFT_LIMIT = 4;
constexpr size_t LINE_LIMIT = 400;

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

std::string lowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The number a spin option would read from the text (leading blanks skipped).
long leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

struct Harness {
  NullBuffer nullBuffer;
  // The streams' own buffers, put back at the end.
  std::streambuf* outputBuffer;
  std::streambuf* errorBuffer;
  std::unique_ptr<CommandLoop> loop;
  int searches = 0;
  int perfts = 0;

  Harness() : outputBuffer(std::cout.rdbuf(&nullBuffer)), errorBuffer(std::cerr.rdbuf(&nullBuffer)) {
    initEngine();
    freshLoop();
  }

  // Every input starts from a loop of its own, whose engine has a small table.
  void freshLoop() {
    loop.reset();
    loop = std::make_unique<CommandLoop>();
    loop->execute("setoption name Hash value 1");
  }

  // The end of the program, as after "quit".
  ~Harness() {
    loop.reset();
    std::cout.rdbuf(outputBuffer);
    std::cerr.rdbuf(errorBuffer);
  }

  // The line as the harness runs it, or an empty text to skip it.
  std::string rewrite(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "bench") return "";
    if (command == "go") {
      if (++searches > SEARCH_LIMIT) return "";
      std::string rewritten = std::string("go nodes ") + NODE_LIMIT;
      for (std::string word; words >> word;) {
        if (word == "nodes") {
          words >> word;
          continue;
        }
        rewritten += " " + word;
      }
      return rewritten;
    }
    if (command == "perft") {
      if (++perfts > PERFT_LIMIT) return "";
      std::string depthWord;
      words >> depthWord;
      char* end = nullptr;
      const long depth = std::strtol(depthWord.c_str(), &end, 10);
      if (!depthWord.empty() && *end == '\0' && depth > PERFT_DEPTH_LIMIT)
        return "perft " + std::to_string(PERFT_DEPTH_LIMIT);
      return line;
    }
    if (command == "setoption") {
      std::string word, name, value;
      words >> word;
      while (words >> word && word != "value") name += (name.empty() ? "" : " ") + word;
      while (words >> word) value += (value.empty() ? "" : " ") + word;
      name = lowerCase(name);
      if (name == "debug log file" || name == "syzygypath") return "";
      if (name == "hash" && leadingNumber(value) > HASH_LIMIT_MB) return "";
      if (name == "threads" && leadingNumber(value) > THREAD_LIMIT) return "";
    }
    return line;
  }

  void runScript(const std::string& script) {
    searches = perfts = 0;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() > LINE_LIMIT) line.resize(LINE_LIMIT);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string command = rewrite(line);
      if (command.empty() && !line.empty()) continue;
      if (!loop->execute(command)) break;
    }
    restore();
  }

  void restore() {
    loop->execute("stop");
    freshLoop();
  }
};

Harness& harness() {
  static Harness instance;
  return instance;
}

}  // namespace
}  // namespace tarvolen

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tarvolen::harness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvolen::harness().runScript(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
