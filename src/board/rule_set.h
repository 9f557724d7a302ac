// The twelve rule sets as constant records: each names what its rules change
// (a royal king, counted checks, compulsory captures, drops, explosions, how
// the game ends, what a position without moves is worth, ...) so that the
// rest of the engine asks a named flag instead of comparing rule-set numbers.
// A record also gives the row of the per-rule-set evaluation and search
// tables (its main rule set) and the rule set whose move generation it uses.
// The records are compile-time constants; the move generation builds its
// traits on them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "board/types.h"

namespace tarvolen {

// Which captures the side to move is forced to make.
enum class CaptureDuty : uint8_t {
  NONE,           // captures are free
  ANY_CAPTURE,    // any capture, even one leaving the king attacked (giveaway)
  LEGAL_CAPTURE,  // only a legal capture forces (losers)
};

// How a game ends besides checkmate, stalemate and the draw rules.
enum class GameEnd : uint8_t {
  NONE,
  NO_PIECES_LEFT,  // a side without pieces wins
  KING_EXPLODED,   // a side whose king is gone loses
  HORDE_TAKEN,     // the kingless side loses its last piece
  KING_ON_HILL,    // a king on d4, e4, d5 or e5 wins
  BARE_KING,       // a side reduced to its king wins
  KING_RACE,       // a king on rank 8 wins, unless the other one follows at once
  THIRD_CHECK,     // the third check wins
};

// What having no legal move while not in check is worth to the side to move.
enum class StalemateResult : uint8_t {
  DRAW,
  WIN,
  FEWER_PIECES_WIN,  // fewer pieces than the opponent win, more lose, equal draw
};

// Which tablebase files the rule set probes: each family has files of its
// own (giveaway and suicide tables differ in what a stalemate is worth).
enum class TablebaseFamily : uint8_t { NONE, CHESS, GIVEAWAY, SUICIDE, ATOMIC };

// Whether the tables of the family follow the losing rules: captures are
// compulsory and the king is an ordinary piece.
constexpr bool capturesForcedIn(TablebaseFamily family) {
  return family == TablebaseFamily::GIVEAWAY || family == TablebaseFamily::SUICIDE;
}

// How many kings each side of a position has.
enum class KingCount : uint8_t {
  ONE_EACH,       // exactly one king a side
  AT_MOST_ONE,    // at most one a side: a king can be blown up
  ANY,            // the king is an ordinary piece, any number of them
  ONE_SIDE_ONLY,  // one side has exactly one king, the other none
};

// How the end of a game by the rule set's own rule is told: the words after
// the winner's (or, ofLoser, the loser's) colour, and for a drawn end the
// whole sentence.
struct GameEndWords {
  bool ofLoser;
  const char* words;
  const char* drawn;
};

// Where checks are counted, the side that gives this many wins.
constexpr int CHECKS_TO_WIN = 3;

struct RuleSet {
  Variant id;
  // The main rule set; its number is also the row of the per-rule-set
  // evaluation and search tables.
  Variant main;
  // The rule set whose move generation this one shares.
  Variant generatesAs;
  const char* name;
  const char* startFen;
  bool royalKing;    // the king may not be left attacked; false: an ordinary piece
  bool checksCount;  // checks given are counted, the third (CHECKS_TO_WIN) wins
  CaptureDuty compulsoryCaptures;
  bool drops;                // captured pieces go to a pocket and come back as drops
  bool explosions;           // a capture blows up the pieces around it
  bool capturesFeedPockets;  // a capture puts the piece into the capturer's pocket
  bool promotedKeepKind;     // a captured promoted piece goes to the pocket as its kind
  bool castling;             // false: castling rights are never used
  bool nullMove;             // the search may pass to test a position
  bool kingSafety;           // kings can be attacked and the evaluation weighs it
  bool pawnHorde;            // one side plays a kingless army of pawns
  TablebaseFamily tablebases;
  // The family tried for a pawnless table whose own file is missing.
  TablebaseFamily tablebaseFallback;
  KingCount kings;
  bool checkForbidden;  // no move may give check, not even one that wins
  // A black piece reads White's square tables at its square XORed with this:
  // 56 flips the ranks; where both sides run the same way (racing kings) 7
  // flips the files only.
  int blackMirror;
  GameEnd gameEnd;
  GameEndWords endWords;
  StalemateResult stalemate;
  bool matedWins;  // being checkmated wins

  constexpr int tableRow() const { return main; }
  constexpr bool endsByOwnRule() const { return gameEnd != GameEnd::NONE; }
  // Only a mate ends the game and captured material stays off the board: the
  // chess endgame rules (the lone king mated, drawn material) hold.
  constexpr bool chessEndgames() const { return !endsByOwnRule() && !drops; }
};

namespace rule_sets {
constexpr const char* CHESS_START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* CRAZYHOUSE_START =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1";

// Standard chess; every other record starts from a copy of it.
constexpr RuleSet chessRules() {
  return RuleSet{CHESS,
                 CHESS,
                 CHESS,
                 "chess",
                 CHESS_START,
                 /*royalKing*/ true,
                 /*checksCount*/ false,
                 CaptureDuty::NONE,
                 /*drops*/ false,
                 /*explosions*/ false,
                 /*capturesFeedPockets*/ false,
                 /*promotedKeepKind*/ false,
                 /*castling*/ true,
                 /*nullMove*/ true,
                 /*kingSafety*/ true,
                 /*pawnHorde*/ false,
                 TablebaseFamily::CHESS,
                 TablebaseFamily::NONE,
                 KingCount::ONE_EACH,
                 /*checkForbidden*/ false,
                 /*blackMirror*/ 56,
                 GameEnd::NONE,
                 GameEndWords{false, " wins", nullptr},
                 StalemateResult::DRAW,
                 /*matedWins*/ false};
}

constexpr RuleSet named(RuleSet r, Variant id, Variant main, const char* name) {
  r.id = id;
  r.main = main;
  r.generatesAs = id;
  r.name = name;
  return r;
}

constexpr RuleSet giveaway() {
  RuleSet r = named(chessRules(), GIVEAWAY, GIVEAWAY, "giveaway");
  r.royalKing = false;
  r.compulsoryCaptures = CaptureDuty::ANY_CAPTURE;
  r.kingSafety = false;
  r.tablebases = TablebaseFamily::GIVEAWAY;
  r.tablebaseFallback = TablebaseFamily::SUICIDE;
  r.kings = KingCount::ANY;
  r.gameEnd = GameEnd::NO_PIECES_LEFT;
  r.endWords = {false, " has no pieces left", nullptr};
  r.stalemate = StalemateResult::WIN;
  return r;
}

constexpr RuleSet atomic() {
  RuleSet r = named(chessRules(), ATOMIC, ATOMIC, "atomic");
  r.explosions = true;
  r.tablebases = TablebaseFamily::ATOMIC;
  r.kings = KingCount::AT_MOST_ONE;
  r.gameEnd = GameEnd::KING_EXPLODED;
  r.endWords = {true, " king exploded", nullptr};
  return r;
}

constexpr RuleSet crazyhouse() {
  RuleSet r = named(chessRules(), CRAZYHOUSE, CRAZYHOUSE, "crazyhouse");
  r.startFen = CRAZYHOUSE_START;
  r.drops = true;
  r.capturesFeedPockets = true;
  r.tablebases = TablebaseFamily::NONE;
  return r;
}

constexpr RuleSet horde() {
  RuleSet r = named(chessRules(), HORDE, HORDE, "horde");
  r.startFen = "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1";
  r.nullMove = false;
  r.pawnHorde = true;
  r.tablebases = TablebaseFamily::NONE;
  r.kings = KingCount::ONE_SIDE_ONLY;
  r.gameEnd = GameEnd::HORDE_TAKEN;
  r.endWords = {true, " has no pieces left", nullptr};
  return r;
}

constexpr RuleSet kingOfTheHill() {
  RuleSet r = named(chessRules(), KING_OF_THE_HILL, KING_OF_THE_HILL, "kingofthehill");
  r.generatesAs = CHESS;
  r.tablebases = TablebaseFamily::NONE;
  r.gameEnd = GameEnd::KING_ON_HILL;
  r.endWords = {false, " king reached the hill", nullptr};
  return r;
}

constexpr RuleSet losers() {
  RuleSet r = named(chessRules(), LOSERS, LOSERS, "losers");
  r.compulsoryCaptures = CaptureDuty::LEGAL_CAPTURE;
  r.tablebases = TablebaseFamily::NONE;
  r.gameEnd = GameEnd::BARE_KING;
  r.endWords = {false, " has lost all its pieces", nullptr};
  r.stalemate = StalemateResult::WIN;
  r.matedWins = true;
  return r;
}

constexpr RuleSet racingKings() {
  RuleSet r = named(chessRules(), RACING_KINGS, RACING_KINGS, "racingkings");
  r.startFen = "8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1";
  r.kingSafety = false;
  r.tablebases = TablebaseFamily::NONE;
  r.checkForbidden = true;
  r.blackMirror = 7;
  r.gameEnd = GameEnd::KING_RACE;
  r.endWords = {false, " king reached the eighth rank", "Both kings reached the eighth rank"};
  return r;
}

constexpr RuleSet threeCheck() {
  RuleSet r = named(chessRules(), THREE_CHECK, THREE_CHECK, "threecheck");
  r.generatesAs = CHESS;
  r.startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3+3 0 1";
  r.checksCount = true;
  r.tablebases = TablebaseFamily::NONE;
  r.gameEnd = GameEnd::THIRD_CHECK;
  r.endWords = {false, " wins by three checks", nullptr};
  return r;
}

constexpr RuleSet suicide() {
  RuleSet r = named(giveaway(), SUICIDE, GIVEAWAY, "suicide");
  r.startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";
  r.castling = false;
  r.stalemate = StalemateResult::FEWER_PIECES_WIN;
  r.tablebases = TablebaseFamily::SUICIDE;
  r.tablebaseFallback = TablebaseFamily::GIVEAWAY;
  return r;
}

// Bughouse pockets are fed from the partner's board, never by captures here.
constexpr RuleSet bughouse() {
  RuleSet r = named(crazyhouse(), BUGHOUSE, CRAZYHOUSE, "bughouse");
  r.generatesAs = CRAZYHOUSE;
  r.capturesFeedPockets = false;
  return r;
}

constexpr RuleSet loop() {
  RuleSet r = named(crazyhouse(), LOOP, CRAZYHOUSE, "loop");
  r.generatesAs = CRAZYHOUSE;
  r.promotedKeepKind = true;
  return r;
}
}  // namespace rule_sets

// The records in rule-set order (the order of variantNames).
inline constexpr std::array<RuleSet, VARIANT_COUNT> ruleSets = {
    rule_sets::chessRules(), rule_sets::giveaway(),    rule_sets::atomic(),
    rule_sets::crazyhouse(), rule_sets::horde(),       rule_sets::kingOfTheHill(),
    rule_sets::losers(),     rule_sets::racingKings(), rule_sets::threeCheck(),
    rule_sets::suicide(),    rule_sets::bughouse(),    rule_sets::loop(),
};

// The record of a selected rule set; an unknown number gives chess.
constexpr const RuleSet& ruleSetOf(int v) {
  return ruleSets[v >= 0 && v < VARIANT_COUNT ? v : CHESS];
}

// Every record sits at its own number; the main rule sets, whose numbers are
// the rows of the per-rule-set tables, come first and are their own main
// rule set, and every other record plays by one of them.
constexpr bool recordsInOrder() {
  for (int v = 0; v < VARIANT_COUNT; ++v)
    if (ruleSets[v].id != v || (v < MAIN_VARIANT_COUNT) != (ruleSets[v].main == v) ||
        ruleSets[v].main >= MAIN_VARIANT_COUNT)
      return false;
  return true;
}
static_assert(recordsInOrder(), "rule-set records out of order");

// Names clients give rule sets beside the engine's own, in both protocols:
// python-chess's "3check", and "antichess", giveaway from the chess start
// without castling rights as the big game servers play it. A null start is
// the rule set's own.
struct ClientRuleSetName {
  const char* name;
  Variant variant;
  const char* startFen;
};
inline constexpr ClientRuleSetName clientRuleSetNames[] = {
    {"3check", THREE_CHECK, nullptr},
    {"antichess", GIVEAWAY, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
};

// The client name's record; null for a name that is not one of them.
constexpr const ClientRuleSetName* clientRuleSetName(std::string_view name) {
  for (const ClientRuleSetName& entry : clientRuleSetNames)
    if (name == entry.name) return &entry;
  return nullptr;
}

}  // namespace tarvolen
