// The Game the front ends keep: it refuses what the rules refuse and is then
// unchanged, takes moves back to its start, keeps the whole game's records for
// the repetition test through replays and copies, and leaves a list of records
// it has shared as it was when it moves on (a search may still hold the list).
#include "movegen/game.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movegen/draw.h"
#include "movegen/movegen.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::TestGame;

// What a refused change must leave as it was.
struct Snapshot {
  explicit Snapshot(const Game& game)
      : fen(game.board().toFen()),
        key(game.board().undoTop->positionHash),
        top(game.board().undoTop),
        records(game.records()),
        recordCount(game.records()->size()),
        moves(game.moves()),
        startFen(game.startFen()),
        ruleSet(game.ruleSet()),
        chess960(game.chess960()) {}
  bool operator==(const Snapshot& o) const {
    return fen == o.fen && key == o.key && top == o.top && records == o.records &&
           recordCount == o.recordCount && moves == o.moves && startFen == o.startFen &&
           ruleSet == o.ruleSet && chess960 == o.chess960;
  }
  std::string fen;
  HashKey key;
  const UndoRecord* top;
  std::shared_ptr<GameRecords> records;
  size_t recordCount;
  std::vector<Move> moves;
  std::string startFen;
  Variant ruleSet;
  bool chess960;
};

// The position keys from a record back to the start of its game.
std::vector<HashKey> keysBackFrom(const UndoRecord* record) {
  std::vector<HashKey> keys;
  for (; record; record = record->prior) keys.push_back(record->positionHash);
  return keys;
}

TEST(Game, RefusesMovesThatAreNotLegalAndChangesNothing) {
  struct Case {
    Variant ruleSet;
    const char* fen;
    Move move;
    const char* why;
  };
  const Case cases[] = {
      {CHESS, initialFens[CHESS], NO_MOVE, "no move"},
      {CHESS, initialFens[CHESS], makeMove(SQ_E2, SQ_E5), "a pawn three squares"},
      {CHESS, initialFens[CHESS], makeMove(SQ_E7, SQ_E5), "the other side's pawn"},
      {CHESS, initialFens[CHESS], makeMove(SQ_E2, SQ_E2), "a move to its own square"},
      {CHESS, initialFens[CHESS], makeDrop(WHITE_KNIGHT, SQ_E4), "a drop in chess"},
      {CHESS, "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", makeMove(SQ_E2, SQ_D3), "a pinned bishop"},
      {CHESS, "4kr2/8/8/8/8/8/8/4K2R w K - 0 1", makeCastling(SQ_E1, SQ_H1),
       "castling through an attacked square"},
      {LOSERS, "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", makeMove(SQ_E1, SQ_F1),
       "a quiet move while a capture is there"},
      {RACING_KINGS, "8/8/8/8/8/k7/8/1R5K w - - 0 1", makeMove(SQ_B1, SQ_B3), "a check"},
      {ATOMIC, "8/8/8/8/8/8/3pK3/1N5k w - - 0 1", makeMove(SQ_B1, SQ_D2),
       "a capture that blows up its own king"},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[] w - - 0 1", makeDrop(WHITE_KNIGHT, SQ_E4),
       "a drop from an empty hand"},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[P] w - - 0 1", makeDrop(WHITE_PAWN, SQ_A8),
       "a pawn dropped on its last rank"},
  };
  for (const Case& c : cases) {
    TestGame game(c.fen, c.ruleSet);
    const Snapshot before(game);
    EXPECT_FALSE(game.play(c.move)) << c.why;
    EXPECT_TRUE(Snapshot(game) == before) << c.why;
  }
}

TEST(Game, RefusesFensAndTakeBacksItCannotDoAndChangesNothing) {
  TestGame game(initialFens[CHESS], CHESS, {"e2e4", "e7e5"});
  const Snapshot before(game);
  struct Case {
    const char* fen;
    Variant ruleSet;
  };
  const Case fens[] = {
      {"", CHESS},
      {"8/8/8/8 w - - 0 1", CHESS},
      {"4k3/8/8/8/8/8/8/8 w - - 0 1", CHESS},  // no white king
      {initialFens[CHESS], RACING_KINGS},      // pawns in racing kings
      {"4k3/8/8/8/8/8/8/4K3[Q] w - - 0 1", CHESS},
  };
  for (const Case& c : fens) {
    EXPECT_NE(game.setPosition(c.fen, false, c.ruleSet), "") << c.fen;
    EXPECT_TRUE(Snapshot(game) == before) << c.fen;
  }
  EXPECT_FALSE(game.takeBack(3));
  EXPECT_TRUE(Snapshot(game) == before);
}

TEST(Game, TakesMovesBackOneByOneOrAllAtOnceToItsStart) {
  struct Case {
    Variant ruleSet;
    const char* start;
    std::vector<const char*> moves;
  };
  const Case cases[] = {
      // Castling both ways, an en-passant capture and a promotion.
      {CHESS, "r3k2r/P7/8/8/5p2/8/4P3/R3K2R w KQkq - 0 1",
       {"e1g1", "e8c8", "e2e4", "f4e3", "a7a8q", "c8c7"}},
      {CRAZYHOUSE, initialFens[CRAZYHOUSE], {"e2e4", "d7d5", "e4d5", "d8d5", "P@e4", "d5e4"}},
      {ATOMIC, initialFens[ATOMIC], {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5"}},
      {THREE_CHECK, initialFens[THREE_CHECK], {"e2e4", "e7e5", "f1b5", "c7c6", "b5c6"}},
      {HORDE, initialFens[HORDE], {"d4d5", "e7e6", "d5e6"}},
  };
  for (const Case& c : cases) {
    TestGame game(c.start, c.ruleSet);
    const Snapshot start(game);
    std::vector<std::string> fens;
    std::vector<HashKey> keys;
    for (const char* move : c.moves) {
      fens.push_back(game.board().toFen());
      keys.push_back(game.board().undoTop->positionHash);
      ASSERT_TRUE(game.play(std::string(move)));
    }
    for (size_t n = c.moves.size(); n-- > 0;) {
      ASSERT_TRUE(game.takeBack());
      EXPECT_EQ(game.board().toFen(), fens[n]) << c.moves[n];
      EXPECT_EQ(game.board().undoTop->positionHash, keys[n]) << c.moves[n];
      EXPECT_EQ(recomputeState(game.board()).positionHash, keys[n]) << c.moves[n];
      EXPECT_EQ(game.moves().size(), n);
      EXPECT_EQ(game.records()->size(), n + 1);
      EXPECT_EQ(game.board().undoTop, &game.records()->back());
    }
    EXPECT_FALSE(game.takeBack()) << "nothing left to take back";
    EXPECT_EQ(game.board().toFen(), start.fen);

    // All at once, from the whole game.
    for (const char* move : c.moves) ASSERT_TRUE(game.play(std::string(move)));
    ASSERT_TRUE(game.takeBack(c.moves.size()));
    EXPECT_EQ(game.board().toFen(), start.fen);
    EXPECT_EQ(game.board().undoTop->positionHash, start.key);
    EXPECT_EQ(game.records()->size(), 1u);
  }
}

TEST(Game, SeesARepetitionAcrossTheWholeGameAfterReplayAndInACopy) {
  const char* knightsOutAndBack[] = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
  for (Variant ruleSet : {CHESS, CRAZYHOUSE, KING_OF_THE_HILL}) {
    TestGame game(initialFens[ruleSet], ruleSet);
    for (const char* move : knightsOutAndBack) game.play(std::string(move));
    // The start position for the third time.
    EXPECT_TRUE(isDraw(game.board(), 0)) << variantNames[ruleSet];
    game.replay();
    EXPECT_TRUE(isDraw(game.board(), 0)) << "after the replay";
    const Game copy = game;
    EXPECT_NE(copy.records(), game.records()) << "a copy keeps records of its own";
    EXPECT_EQ(copy.board().undoTop->positionHash, game.board().undoTop->positionHash);
    EXPECT_TRUE(isDraw(copy.board(), 0)) << "in the copy";
    // Once the last move is taken back the position has been seen twice only.
    ASSERT_TRUE(game.takeBack());
    EXPECT_FALSE(isDraw(game.board(), 0));
    game.play("f6g8");
    EXPECT_TRUE(isDraw(game.board(), 0)) << "played again";
    // A game set up from the position alone has no earlier occurrences.
    TestGame fresh(game.board().toFen(), ruleSet);
    EXPECT_FALSE(isDraw(fresh.board(), 0));
  }
}

// A search holds the list of records it started from, and its Boards the
// last record of it, while the front end goes on with the game.
TEST(Game, SharedRecordsStayAsTheyWereWhileTheGameMovesOn) {
  TestGame game(initialFens[CHESS], CHESS, {"e2e4", "e7e5", "g1f3"});
  const std::shared_ptr<GameRecords> held = game.records();
  const UndoRecord* const top = game.board().undoTop;
  const std::vector<HashKey> chain = keysBackFrom(top);
  ASSERT_EQ(chain.size(), 4u);

  // A move appends to the shared list; what was there stays in place.
  game.play("b8c6");
  EXPECT_EQ(game.records(), held);
  EXPECT_EQ(held->size(), 5u);
  EXPECT_EQ(&(*held)[3], top);
  EXPECT_EQ(game.board().undoTop->prior, top);

  const std::pair<const char*, std::function<void(Game&)>> changes[] = {
      {"a take-back", [](Game& g) { g.takeBack(); }},
      {"a replay", [](Game& g) { g.replay(); }},
      {"a flip", [](Game& g) { g.flip(); }},
      {"a new position", [](Game& g) { g.setPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, CHESS); }},
      {"a new rule set", [](Game& g) { g.setStartPosition(ATOMIC); }},
      {"a copy over it", [](Game& g) { g = TestGame(initialFens[HORDE], HORDE); }},
  };
  for (const auto& [what, change] : changes) {
    change(game);
    EXPECT_NE(game.records(), held) << what;
    EXPECT_EQ(held->size(), 5u) << what;
    EXPECT_EQ(&(*held)[3], top) << what;
    EXPECT_EQ(keysBackFrom(top), chain) << what;
    // Moves on the new list leave the old one alone too.
    const LegalMoveList legal(game.board());
    ASSERT_GT(legal.size(), 0) << what;
    EXPECT_TRUE(game.play(legal.moves[0].move)) << what;
    EXPECT_EQ(keysBackFrom(top), chain) << what;
  }
  // The records outlive the game itself.
  std::shared_ptr<GameRecords> kept;
  const UndoRecord* keptTop = nullptr;
  std::vector<HashKey> keptChain;
  {
    TestGame passing(initialFens[CHESS], CHESS, {"d2d4", "d7d5"});
    kept = passing.records();
    keptTop = passing.board().undoTop;
    keptChain = keysBackFrom(keptTop);
  }
  EXPECT_EQ(keysBackFrom(keptTop), keptChain);
  EXPECT_EQ(kept->size(), 3u);
}

}  // namespace
}  // namespace tarvolen
