// Standard input as a GUI or a script feeds it: the end of input while a
// search runs, commands that arrive while another one waits for the search,
// and the files a command is pointed at that would block, loop or fail
// silently. The engine runs as a child process; every wait is bounded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_process.h"

namespace tarvolen {
namespace {

using testing::EngineSession;
using testing::runEngineScript;

// An upper bound for replies that come at once, generous for loaded machines
// and sanitizer builds.
constexpr int PROMPT_MS = 20000;

int countPrefixed(const std::vector<std::string>& lines, const std::string& prefix) {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

std::string lastInfoDepthLine(const std::vector<std::string>& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (line->rfind("info depth ", 0) == 0) return *line;
  return "";
}

// A folder of its own for each test, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/tarvolen-input-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~ScratchFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& root() const { return path_; }

 private:
  std::string path_;
};

// ------------------------------------------------------------ end of input

// A search with a limit runs to it and reports before the engine exits; one
// that only "stop" would end is stopped.
TEST(CommandInput, EndOfInputLetsALimitedSearchFinish) {
  struct Case {
    const char* position;
    const char* go;
    const char* lastInfoHas;  // in the last "info depth" line
  };
  const Case cases[] = {
      {"startpos", "go depth 9", "info depth 9 "},
      {"startpos", "go nodes 30000", "info depth "},
      {"startpos", "go movetime 300", "info depth "},
      {"startpos", "go wtime 500 btime 500", "info depth "},
      {"fen 7k/8/5K2/8/8/8/8/Q7 w - - 0 1", "go mate 2", " score mate 2 "},
      // No mate to be found: the search ends at depth 2N.
      {"startpos", "go mate 1", "info depth 2 "},
      // A limit that is left out: the search is a bare "go".
      {"startpos", "go mate -1", "info depth "},
      {"startpos", "go nodes -5", "info depth "},
      {"startpos", "go infinite", ""},
      {"startpos", "go ponder wtime 1000 btime 1000", ""},
  };
  for (const Case& c : cases) {
    auto run = runEngineScript(std::string("position ") + c.position + "\n" + c.go + "\n");
    auto lines = run.lines();
    EXPECT_EQ(run.status, 0) << c.go;
    ASSERT_FALSE(lines.empty()) << c.go;
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << c.go << "\n" << run.out;
    if (*c.lastInfoHas)
      EXPECT_NE(lastInfoDepthLine(lines).find(c.lastInfoHas), std::string::npos)
          << c.go << "\n" << run.out;
  }
}

// ------------------------------------------------------------ while a command waits

// A finite but long search, then a command that must wait for it: "stop",
// "isready" and "quit" behind them are still read and obeyed.
TEST(CommandInput, StopIsReadWhileACommandWaitsForTheSearch) {
  const char* searches[] = {"go mate 60", "go depth 100", "go nodes 100000000000",
                            "go movetime 100000000"};
  const char* followers[] = {"position startpos", "ucinewgame", "setoption name Hash value 8",
                             "go depth 1"};
  for (const char* search : searches) {
    for (const char* follower : followers) {
      EngineSession engine;
      ASSERT_TRUE(engine.started());
      engine.send("position startpos");
      engine.send(search);
      engine.send(follower);
      engine.send("stop");
      engine.send("isready");
      std::vector<std::string> lines;
      EXPECT_TRUE(engine.readUntil("readyok", lines, PROMPT_MS)) << search << " / " << follower;
      engine.send("quit");
      // Every search has ended by the exit, the second "go" too.
      std::vector<std::string> rest;
      engine.readUntil("no such line", rest, PROMPT_MS / 4);
      lines.insert(lines.end(), rest.begin(), rest.end());
      const int searchesSent = std::string(follower).rfind("go", 0) == 0 ? 2 : 1;
      EXPECT_EQ(countPrefixed(lines, "bestmove"), searchesSent) << search << " / " << follower;
      EXPECT_EQ(engine.finish(PROMPT_MS), 0) << search << " / " << follower;
    }
  }
}

TEST(CommandInput, IsreadyIsAnsweredWhileACommandWaits) {
  EngineSession engine;
  engine.send("position startpos");
  engine.send("go depth 100");
  engine.send("position startpos moves e2e4");
  engine.send("isready");
  std::vector<std::string> lines;
  ASSERT_TRUE(engine.readUntil("readyok", lines, PROMPT_MS));
  EXPECT_EQ(countPrefixed(lines, "bestmove"), 0);
  engine.send("stop");
  lines.clear();
  EXPECT_TRUE(engine.readUntil("bestmove", lines, PROMPT_MS));
  // The waiting "position" has now run.
  engine.send("d");
  engine.send("isready");
  lines.clear();
  ASSERT_TRUE(engine.readUntil("readyok", lines, PROMPT_MS));
  EXPECT_EQ(countPrefixed(lines, "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq"), 1);
}

TEST(CommandInput, QuitWhileACommandWaitsEndsTheProgram) {
  EngineSession engine;
  engine.send("position startpos");
  engine.send("go movetime 100000000");
  engine.send("ucinewgame");
  engine.send("go depth 100");
  engine.send("quit");
  EXPECT_EQ(engine.finish(PROMPT_MS), 0);
}

// "stop" right behind "go infinite" may be read before the search begins; it
// still ends that search.
TEST(CommandInput, StopReadBeforeTheSearchBeganStillEndsIt) {
  for (int round = 0; round < 5; ++round) {
    EngineSession engine;
    engine.send("position startpos\ngo infinite\nstop");
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.readUntil("bestmove", lines, PROMPT_MS)) << round;
  }
}

// ------------------------------------------------------------ debug log

// Files that would block the option or feed the log back into the engine's
// own input are refused in one line, and the engine goes on answering.
TEST(CommandInput, DebugLogRefusesPipesAndTheEnginesOwnInput) {
  ScratchFolder folder;
  const std::string lonelyPipe = folder.path("lonely"), readPipe = folder.path("read");
  ASSERT_EQ(mkfifo(lonelyPipe.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(readPipe.c_str(), 0600), 0);
  // A reader on the second pipe, so that opening it for writing succeeds.
  const int reader = open(readPipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& path : {lonelyPipe, readPipe, std::string("/dev/stdin")}) {
    EngineSession engine;
    engine.send("setoption name Debug Log File value " + path);
    engine.send("isready");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.readUntil("readyok", lines, PROMPT_MS)) << path;
    ASSERT_EQ(lines.size(), 3u) << path;
    EXPECT_EQ(lines[1].rfind("info string Debug Log File: cannot write " + path + ": ", 0), 0u)
        << lines[1];
    engine.send("isready");
    lines.clear();
    EXPECT_TRUE(engine.readUntil("readyok", lines, PROMPT_MS)) << path;
    EXPECT_EQ(lines.size(), 1u) << path;
    EXPECT_EQ(engine.finish(PROMPT_MS), 0) << path;
  }
  close(reader);
}

// The log started while the reader thread waits for the next line still
// holds that line.
TEST(CommandInput, DebugLogCopiesTheLinesReadAfterIt) {
  ScratchFolder folder;
  const std::string log = folder.path("log.txt");
  EngineSession engine;
  // Past the start-up first, so that the option is set at once.
  engine.send("isready");
  std::vector<std::string> lines;
  ASSERT_TRUE(engine.readUntil("readyok", lines, PROMPT_MS));
  engine.send("setoption name Debug Log File value " + log);
  // The next line comes once the log has started and the reader thread is
  // waiting for input.
  usleep(500 * 1000);
  engine.send("isready");
  ASSERT_TRUE(engine.readUntil("readyok", lines, PROMPT_MS));
  EXPECT_EQ(engine.finish(PROMPT_MS), 0);
  std::ifstream file(log);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), ">> isready\n<< readyok\n");
}

// ------------------------------------------------------------ bench sources

TEST(CommandInput, BenchRefusesSourcesItCannotRead) {
  ScratchFolder folder;
  const std::string pipe = folder.path("pipe"), longLine = folder.path("long.epd");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::ofstream(longLine) << "8/8/8/8/8/8/8/K1k5 w - - 0 1\n" << std::string(4097, 'x') << "\n";
  const std::pair<std::string, std::string> cases[] = {
      {folder.path("missing.epd"), "Unable to open file " + folder.path("missing.epd")},
      {folder.root(), "Unable to read file " + folder.root() + ": not a regular file"},
      {"/dev/zero", "Unable to read file /dev/zero: not a regular file"},
      {pipe, "Unable to read file " + pipe + ": not a regular file"},
      {longLine,
       "Unable to read file " + longLine + ": line 2 is longer than 4096 bytes"},
  };
  for (const auto& [source, error] : cases) {
    auto run = runEngineScript("bench chess 16 1 1 " + source + "\nisready\n");
    EXPECT_EQ(run.err, error + "\n") << source;
    EXPECT_EQ(run.lines().back(), "readyok") << source;
  }
}

TEST(CommandInput, BenchReadsEveryFenLineOfAFile) {
  ScratchFolder folder;
  const std::string file = folder.path("two.epd");
  // Carriage returns and blank lines are no positions; a line of exactly the
  // longest length is read (and refused as a FEN of its own).
  std::ofstream(file) << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\r\n\r\n\n"
                      << std::string(4096, 'x') << "\n"
                      << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  auto run = runEngineScript("bench chess 16 1 2 " + file + " perft\n");
  EXPECT_NE(run.err.find("\nPosition: 3/3\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\nNodes searched  : 800\n"), std::string::npos) << run.err;
}

// A benchmark search that would never end on its own (a mate that does not
// exist) ends on "stop" or "quit", and the benchmark goes on to no further
// position (each of which would never end either).
TEST(CommandInput, StopAndQuitEndABenchmark) {
  EngineSession engine;
  engine.send("bench chess 16 1 40 default mate");
  engine.send("stop");
  engine.send("isready");
  std::vector<std::string> lines;
  EXPECT_TRUE(engine.readUntil("readyok", lines, PROMPT_MS));
  engine.send("bench chess 16 1 40 default mate");
  engine.send("isready");
  EXPECT_FALSE(engine.readUntil("readyok", lines, 300));
  engine.send("quit");
  EXPECT_EQ(engine.finish(PROMPT_MS), 0);
}

}  // namespace
}  // namespace tarvolen
