// The engine: one hash table, the tablebase files in use, the Workers that
// search with them and everything they share (SharedSearch), behind plain
// calls. A front end owns one Engine
// and starts its searches here, handing each search the position, the limits,
// the settings and the reporter that hears what the search has to say; the
// engine knows no protocol. Two engines in one process share nothing but the
// read-only tables filled at start-up.
//
// Resizing the hash table or the Workers, clearing the statistics and starting
// a search wait for a running search to finish first. stop, ponderHit and the
// queries may be called from any thread at any time, a resize of the Workers
// included.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "eval/nnue.h"
#include "position/board.h"
#include "position/game.h"
#include "search/search_report.h"
#include "search/search_settings.h"
#include "search/shared_search.h"
#include "search/tt.h"
#include "search/worker.h"
#include "tablebase/registry.h"

namespace tarvolen {

// The sizes of a freshly started engine.
constexpr int DEFAULT_THREADS = 1;
constexpr int DEFAULT_HASH_MB = 16;

class Engine {
 public:
  // Creates the Workers and the table; without the memory for either the
  // process ends with status 1 (nothing can be searched).
  explicit Engine(int threads = DEFAULT_THREADS, int hashMegabytes = DEFAULT_HASH_MB);
  // Stops a running search, waits for it and ends the Workers.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Grows or shrinks the Workers to the count (at least 1). False when the new
  // Workers cannot be created: the engine then keeps those it had.
  bool setThreads(int count);
  int threads() const;
  // Sizes the hash table; false when the new table cannot be allocated (the old
  // one is then kept, emptied).
  bool resizeHash(int megabytes);
  const HashTable& hashTable() const { return table_; }

  // Registers the tables of the rule set found on the ";"-separated
  // directories (none for an empty path or "<empty>"), once no search runs;
  // returns the line that reports it ("info string Found N tablebases"), or an
  // empty text when the path was empty.
  std::string loadTablebases(const std::string& paths, Variant variant);
  const Tablebases& tablebases() const { return tablebases_; }

  // The networks of the learned evaluation: those built into the program,
  // one per rule set that has one, until another file is loaded ("<built-in>"
  // or an empty name goes back to them). A loaded file plays the rule set it
  // was trained for (its header's data) in place of the built-in one; every
  // other rule set plays by its built-in network. A file that is no network,
  // or a network for no rule set this program knows, is refused with the
  // reason, and the networks in use stay. Waits for a running search first.
  std::string loadNetwork(const std::string& fileName);
  // The network in use for a rule set, or null where none plays it.
  const nnue::Network* network(Variant ruleSet) const {
    return ruleSet == loadedRuleSet_ ? loadedNetwork_.get() : nnue::builtinNetwork(ruleSet);
  }
  // Whether the learned evaluation plays the rule set (when a search's
  // settings ask for it): where a network has been trained for it.
  bool networkPlays(Variant ruleSet) const { return network(ruleSet) != nullptr; }

  // Empties the hash table and the Workers' move-ordering statistics and
  // forgets the last search's score ("Clear Hash").
  void clear();
  // A new game: clear, and the node budget of node-time mode starts again.
  void newGame();

  // Starts a search of the board's position and returns at once. The engine
  // shares the records when the list is non-empty (the caller may keep its own
  // pointer and its Board on them: they live as long as either holds them) and
  // otherwise keeps searching from the list it already holds; the board's
  // current record must be the last of that list. The limits and settings are
  // copied for the whole search; the reporter must outlive it. When none of
  // the limits' searchmoves is legal, the search says so (a reporter message)
  // and searches every move.
  void search(const Board& board, std::shared_ptr<GameRecords> gameRecords,
              const SearchLimits& limits, const SearchSettings& settings,
              SearchReporter& reporter);
  // Blocks until no search runs.
  void wait() const;
  bool searching() const;
  // "stop": ends the running search, which then reports its result.
  void stop();
  // "ponderhit": the search goes on as a normal one, or stops at once when it
  // had already decided to stop and only waited for the ponder hit.
  void ponderHit();
  // Stops a running search that would only end on "stop" or "ponderhit" ("go
  // infinite", "go ponder"), so that a command that has to wait for the search
  // cannot wait forever.
  void stopOpenEnded();

  // The running (or last) search's totals.
  uint64_t nodes() const { return shared_.totalNodes(); }
  // The running (or last) search's state, for tests that look inside it.
  SharedSearch& shared() { return shared_; }

 private:
  void shrinkWorkersTo(size_t count);

  HashTable table_;
  Tablebases tablebases_;
  // The loaded file's network and the rule set it plays (-1 for none); every
  // other rule set plays by its built-in network.
  std::unique_ptr<nnue::Network> loadedNetwork_;
  int loadedRuleSet_ = -1;
  SharedSearch shared_;
  // Held while the Worker list changes, and by stop and ponderHit, which may
  // come from another thread meanwhile.
  mutable std::mutex workerListLock_;
};

// The reporter of a search nobody listens to: it says nothing.
SearchReporter& silentReporter();

}  // namespace tarvolen
