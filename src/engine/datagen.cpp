/*
 * Plays games of the engine against itself on several threads and writes their quiet positions to
 * one file. readDatagenWords turns the command's words into settings, and runDatagen opens the
 * file and hands it to a Generator. Its threads take a game number, play that game, hold its
 * positions back until the result is known and then write them in one go, while the calling thread
 * polls for a stop, watches the time and prints progress. The counters, the totals and the file
 * are shared under one mutex; an engine and its reporter belong to one thread.
 */
#include "engine/datagen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "board/rule_set.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "movegen/draw.h"
#include "movegen/game.h"
#include "movegen/movegen.h"
#include "position/placement.h"
#include "position/training_record.h"
#include "search/engine.h"
#include "search/search.h"
#include "search/time.h"

namespace tarvolen {

namespace {

constexpr int64_t PROGRESS_INTERVAL_MS = 5000;

// The generator of one game: splitmix64, seeded from the run's seed and the
// game's number, both scrambled first: a start of seed ^ (game * step) would
// make each game's numbers the first game's shifted by the game's number.
class GameRandom {
 public:
  // mix maps 0 to 0, so without the added constant game 0 would leave the seed as it is. Because
  // mix is one-to-one, two games of one run start from different states.
  GameRandom(uint64_t seed, uint64_t game) : state_(mix(seed ^ mix(game + 0x632BE59BD9B4E019ULL))) {
    next();
  }
  uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ULL); }

 private:
  static uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

// What one search said: its last score for the side to move and its move.
class MoveReporter : public SearchReporter {
 public:
  void iteration(const IterationReport& report) override {
    if (!report.lines.empty()) score = report.lines[0].value;
  }
  void noMoves(Value value) override {
    score = value;
    best = NO_MOVE;
  }
  void bestMove(Move move, Move, bool) override { best = move; }
  void message(const std::string&) override {}

  Value score = 0;
  Move best = NO_MOVE;
};

int centipawns(Value v) { return int(int64_t(v) * 100 / PAWN_UNIT); }

// Whether the game on the board has ended by the rules, and then its result
// for the side to move (+1, 0, -1). The board links the whole game's records.
bool endedByTheRules(const Board& board, int& result) {
  Value value = 0;
  if (gameEnding(board, value) == GameEnding::NONE) return false;
  result = value > 0 ? 1 : value < 0 ? -1 : 0;
  return true;
}

struct PendingRecord {
  TrainingRecord record;
  Color toMove;
  int score;
};

// Runs one datagen job. A game number handed out by nextGame is answered by one finishGame or
// dropGame, which keeps inPlay_ equal to the games being played. The settings and the stop
// function are held by reference and must outlive the object.
class Generator {
 public:
  Generator(const DatagenSettings& settings, const std::function<bool()>& stopRequested,
            std::ostream& progress, FILE* file)
      : settings_(settings), stopRequested_(stopRequested), progress_(progress), file_(file) {}

  void run() {
    start_ = currentTimeMs();
    std::vector<std::thread> threads;
    // Zero or a negative count still gives one thread. watch and playGames use the same
    // expression, and the three must agree, or watch would wait for threads that never come.
    for (int t = 0; t < std::max(1, settings_.threads); ++t)
      threads.emplace_back([this] { playGames(); });
    watch();
    for (std::thread& thread : threads) thread.join();
    report(true);
  }

  DatagenTotals totals() {
    // The mutex is not recursive, so the caller must not hold it; watch lets go of it before it
    // calls report.
    std::lock_guard<std::mutex> lock(mutex_);
    totals_.elapsedMs = currentTimeMs() - start_;
    return totals_;
  }

 private:
  // The calling thread looks at the stop request and the limits, and writes
  // the progress, until every game thread has ended.
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    int64_t lastReport = currentTimeMs();
    // running_ only grows, while active_ falls again as threads end. Testing both keeps the loop
    // from ending at the start, when no thread has registered and active_ is still 0.
    while (running_ < std::max(1, settings_.threads) || active_ > 0) {
      // Only a stop request sets stoppedEarly_; the time and position limits set done_ alone.
      // finishGame and the last progress line tell the two apart by it.
      if (!done_ && (stopRequested_ && stopRequested_())) {
        done_ = true;
        stoppedEarly_ = true;
      }
      if (!done_ && settings_.minutes > 0 &&
          currentTimeMs() - start_ >= settings_.minutes * 60000)
        done_ = true;
      if (currentTimeMs() - lastReport >= PROGRESS_INTERVAL_MS) {
        lock.unlock();
        report(false);
        lock.lock();
        lastReport = currentTimeMs();
      }
      // The threads may have ended while report ran with the mutex free, and their notification
      // would then be missed, so the test is made again before waiting.
      if (started_ && active_ == 0) break;
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

  void report(bool last) {
    const DatagenTotals t = totals();
    const int64_t ms = std::max<int64_t>(1, t.elapsedMs);
    const double perSecond = double(t.positions) * 1000.0 / double(ms);
    std::ostringstream line;
    line << "datagen: " << variantNames[settings_.variant] << ", games " << t.games
         << ", positions " << t.positions << ", " << int64_t(perSecond) << " positions/s ("
         << int64_t(perSecond / std::max(1, settings_.threads)) << " a thread), white "
         << t.wins[0] << " draw " << t.wins[1] << " black " << t.wins[2]
         << ", openings rejected " << t.openingsRejected << ", " << ms / 1000 << " s";
    // The shorter estimate is shown, and -1 means there is none. With 2 minutes asked for and 20 s
    // gone, 100 s are left; with 4000 of 10000 positions written in those 20 s, the rate is 200 a
    // second and 6000 / 200 = 30, so 30 is printed.
    int64_t left = -1;
    if (settings_.minutes > 0) left = std::max<int64_t>(0, settings_.minutes * 60 - ms / 1000);
    if (settings_.positions > 0 && t.positions > 0) {
      const double rest = double(settings_.positions) - double(t.positions);
      const int64_t byPositions = int64_t(std::max(0.0, rest) / std::max(perSecond, 1e-9));
      left = left < 0 ? byPositions : std::min(left, byPositions);
    }
    if (left >= 0 && !last) line << ", about " << left << " s left";
    if (last) line << (stoppedEarly_ ? ", stopped" : ", done");
    progress_ << line.str() << std::endl;
  }

  // Takes the next game's number, or false when the run is over.
  bool nextGame(uint64_t& game) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Rejected openings do not count: games are started until as many have
    // been finished as asked for.
    if (done_ || (settings_.games && totals_.games + inPlay_ >= settings_.games)) return false;
    game = nextGame_++;
    // With 10 games asked for, 8 finished and 2 in play, no game is started. If one of the 2 is
    // dropped, inPlay_ falls to 1 and its thread gets a new number here; the dropped number is not
    // used again.
    ++inPlay_;
    return true;
  }

  void playGames() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++running_;
      ++active_;
      started_ = running_ == std::max(1, settings_.threads);
    }
    Engine engine(1, settings_.hashMegabytes);
    if (!settings_.syzygyPath.empty()) engine.loadTablebases(settings_.syzygyPath, settings_.variant);
    if (!settings_.networkFile.empty()) engine.loadNetwork(settings_.networkFile);
    MoveReporter reporter;
    std::vector<PendingRecord> pending;
    for (uint64_t game = 0; nextGame(game);) {
      pending.clear();
      int result = 0;
      if (playGame(engine, reporter, game, pending, result))
        finishGame(pending, result);
      else
        dropGame();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --active_;
    changed_.notify_all();
  }

  bool over() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }

  // Plays one game; false when it was dropped (a rejected opening or a stop).
  bool playGame(Engine& engine, MoveReporter& reporter, uint64_t game,
                std::vector<PendingRecord>& pending, int& whiteResult) {
    GameRandom random(settings_.seed, game);
    engine.newGame();
    Game play;
    play.setPosition(settings_.startFen.empty() ? initialFens[settings_.variant] : settings_.startFen,
                     false, settings_.variant);

    // The opening: random legal plies, one more in every other game so that
    // both colours start from them.
    const int plies = settings_.randomPlies + int(game & 1);
    for (int ply = 0; ply < plies; ++ply) {
      int ignored = 0;
      if (endedByTheRules(play.board(), ignored)) return reject();
      const LegalMoveList moves(play.board());
      play.play(moves.moves[random.next() % uint64_t(moves.size())].move);
    }
    int ignored = 0;
    if (endedByTheRules(play.board(), ignored)) return reject();
    if (!search(engine, reporter, play, settings_.openingNodes)) return false;
    if (std::abs(centipawns(reporter.score)) > settings_.openingLimitCp) return reject();
    engine.newGame();

    int winStreak = 0, drawStreak = 0;
    while (true) {
      const Board& board = play.board();
      int result = 0;
      // Rule endings come before the ply limit, so a mate on the last ply still counts as a win.
      // The result is for the side to move: with Black to move and mated it is -1, and whiteResult
      // becomes +1.
      if (endedByTheRules(board, result)) {
        whiteResult = board.toMove == WHITE ? result : -result;
        return true;
      }
      if (int(play.moves().size()) >= settings_.plyLimit) {
        whiteResult = 0;
        return true;
      }
      if (!search(engine, reporter, play, settings_.nodes)) return false;
      const Value score = reporter.score;
      const Move best = reporter.best;
      if (best == NO_MOVE) return false;
      const int cp = centipawns(score);
      const Color us = board.toMove;
      const bool decided = std::abs(score) >= TB_WIN_VALUE - PLY_LIMIT;

      // Adjudication: the score stays beyond the margin, for both sides, or a
      // tablebase or mate score.
      winStreak = std::abs(cp) >= settings_.winMarginCp ? winStreak + 1 : 0;
      // The score's sign changes with the side to move, so the streak goes by its size and the
      // last search names the winner. If that search has Black to move at -1200, forUs is -1 and
      // whiteResult is +1.
      if (decided || winStreak >= settings_.winPlies) {
        const int forUs = score > 0 ? 1 : -1;
        whiteResult = us == WHITE ? forUs : -forUs;
        return true;
      }
      // Plies before drawFromPly hold the streak at 0. With 80 and 12, the streak is 1 at 80 moves
      // played and 12 at 91, the earliest point for such a draw.
      drawStreak = int(play.moves().size()) >= settings_.drawFromPly && std::abs(cp) <= settings_.drawMarginCp
                       ? drawStreak + 1
                       : 0;
      if (drawStreak >= settings_.drawPlies) {
        whiteResult = 0;
        return true;
      }

      // Mate and tablebase scores have already returned above, so they need no test here. The
      // position on which a game is adjudicated is not stored.
      if (!board.inCheck() && !isCaptureOrPromotion(board, best)) {
        PendingRecord entry;
        entry.toMove = us;
        entry.score = cp;
        // RESULT_DRAW only fills the field until finishGame sets the real result. A position that
        // pack answers with a text is left out, and the game goes on.
        if (pack(board, cp, RESULT_DRAW, entry.record).empty()) pending.push_back(entry);
      }
      play.play(best);
    }
  }

  bool reject() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++totals_.openingsRejected;
    return false;
  }

  // A game that will not be finished (a rejected opening, a stop).
  void dropGame() {
    std::lock_guard<std::mutex> lock(mutex_);
    --inPlay_;
  }

  // One search of the game's position to the node count; false on a stop.
  bool search(Engine& engine, MoveReporter& reporter, const Game& play, uint64_t nodes) {
    if (over()) return false;
    SearchLimits limits;
    limits.nodeLimit = nodes;
    limits.startTime = currentTimeMs();
    reporter.best = NO_MOVE;
    SearchSettings searchSettings;
    searchSettings.useNetwork = settings_.useNetwork;
    engine.search(play.board(), play.records(), limits, searchSettings, reporter);
    engine.wait();
    // A move found by a search during which the run ended is still used; the next call then
    // returns false at once. While the run goes on, a search without a move also gives true, so
    // playGame tests for NO_MOVE itself.
    return !over() || reporter.best != NO_MOVE;
  }

  void finishGame(std::vector<PendingRecord>& pending, int whiteResult) {
    std::string bytes;
    bytes.reserve(pending.size() * TRAINING_RECORD_SIZE);
    for (PendingRecord& entry : pending) {
      const int forUs = entry.toMove == WHITE ? whiteResult : -whiteResult;
      const GameResult result = forUs > 0 ? RESULT_WIN : forUs < 0 ? RESULT_LOSS : RESULT_DRAW;
      entry.record.setResult(result);
      bytes.append(reinterpret_cast<const char*>(entry.record.bytes.data()), TRAINING_RECORD_SIZE);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --inPlay_;
    if (done_ && stoppedEarly_) return;  // a stop drops the games still in play
    if (!bytes.empty()) {
      std::fwrite(bytes.data(), 1, bytes.size(), file_);
      std::fflush(file_);
    }
    ++totals_.games;
    totals_.positions += pending.size();
    ++totals_.wins[whiteResult > 0 ? 0 : whiteResult == 0 ? 1 : 2];
    // The limit is tested after a whole game, so it can be passed: 980 positions of 1000 plus a
    // game of 50 ends at 1030.
    if (settings_.positions && totals_.positions >= settings_.positions) done_ = true;
    changed_.notify_all();
  }

  const DatagenSettings& settings_;
  const std::function<bool()>& stopRequested_;
  std::ostream& progress_;
  FILE* file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  DatagenTotals totals_;
  uint64_t nextGame_ = 0;
  uint64_t inPlay_ = 0;
  int running_ = 0;
  int active_ = 0;
  bool started_ = false;
  bool done_ = false;
  bool stoppedEarly_ = false;
  int64_t start_ = 0;
};

// Reads the number that follows key. On failure refusal says why and value stays as it was;
// callers that also rule out 0 find refusal empty in that case and give their own text.
bool readCount(std::istream& words, const std::string& key, uint64_t largest, uint64_t& value,
               std::string& refusal) {
  std::string word;
  int64_t number = 0;
  if (!(words >> word) || !readWholeNumber(word, number) || number < 0 ||
      uint64_t(number) > largest) {
    refusal = key + " needs a number from 0 to " + std::to_string(largest) +
              (word.empty() ? "" : ", not " + word);
    return false;
  }
  value = uint64_t(number);
  return true;
}

}  // namespace

std::string readDatagenWords(std::istream& words, DatagenSettings& settings) {
  DatagenSettings read = settings;
  std::string word;
  words >> std::ws;
  const std::streampos start = words.tellg();
  if (words >> word) {
    const std::vector<std::string> names = variantChoices();
    if (std::find(names.begin(), names.end(), word) != names.end()) {
      const RuleSetChoice choice = ruleSetOfChoice(word);
      read.variant = choice.variant;
      read.startFen = choice.startFen;
    } else {
      // The first word was not a rule set name, so it is given back to the loop below. Reading it
      // may have reached the end of the text, and that state is cleared before seeking.
      words.clear();
      words.seekg(start);
    }
  }
  std::string refusal;
  uint64_t number = 0;
  while (words >> word) {
    if (word == "output") {
      if (!(words >> read.output)) return "output needs a file name";
    } else if (word == "syzygypath") {
      if (!(words >> read.syzygyPath)) return "syzygypath needs a path";
    } else if (word == "threads") {
      if (!readCount(words, word, 512, number, refusal) || number < 1)
        return refusal.empty() ? "threads needs a number from 1 to 512" : refusal;
      read.threads = int(number);
    } else if (word == "hash") {
      if (!readCount(words, word, 4096, number, refusal) || number < 1)
        return refusal.empty() ? "hash needs a number from 1 to 4096" : refusal;
      read.hashMegabytes = int(number);
    } else if (word == "nodes") {
      if (!readCount(words, word, 1000000000, number, refusal) || number < 1)
        return refusal.empty() ? "nodes needs a number from 1 to 1000000000" : refusal;
      read.nodes = number;
    } else if (word == "randomplies") {
      if (!readCount(words, word, 40, number, refusal)) return refusal;
      read.randomPlies = int(number);
    } else if (word == "games" || word == "positions" || word == "minutes" || word == "seed") {
      // 2^40 minutes times the 60000 in watch is about 6.6e16, which still fits in 64 bits. The
      // seed stops at INT64_MAX because readWholeNumber gives a signed number.
      const uint64_t largest = word == "seed" ? uint64_t(INT64_MAX) : uint64_t(1) << 40;
      if (!readCount(words, word, largest, number, refusal)) return refusal;
      if (word == "games") read.games = number;
      if (word == "positions") read.positions = number;
      if (word == "minutes") read.minutes = int64_t(number);
      if (word == "seed") read.seed = number;
    } else {
      return "unknown word " + word;
    }
  }
  if (read.output.empty()) return "output FILE is needed";
  if (!read.games && !read.positions && !read.minutes)
    return "a limit is needed: games N, positions N or minutes N";
  settings = read;
  return "";
}

bool runDatagen(const DatagenSettings& settings, const std::function<bool()>& stopRequested,
                std::ostream& progress, DatagenTotals* totals) {
  FILE* file = std::fopen(settings.output.c_str(), "wb");
  if (!file) {
    progress << "datagen: cannot write " << settings.output << std::endl;
    return false;
  }
  Generator generator(settings, stopRequested, progress, file);
  generator.run();
  // run has joined its threads by now, so none of them can still write to the file.
  std::fclose(file);
  if (totals) *totals = generator.totals();
  return true;
}

}  // namespace tarvolen
