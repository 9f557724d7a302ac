#include "board/types.h"

namespace tarvolen {

const std::array<const char*, VARIANT_COUNT> variantNames = {
    "chess",  "giveaway",   "atomic",      "crazyhouse", "horde",    "kingofthehill",
    "losers", "racingkings", "threecheck", "suicide",    "bughouse", "loop"};

namespace {
constexpr const char* CHESS_START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* CRAZYHOUSE_START =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1";
}  // namespace

const std::array<const char*, VARIANT_COUNT> initialFens = {
    CHESS_START,
    CHESS_START,
    CHESS_START,
    CRAZYHOUSE_START,
    "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1",
    CHESS_START,
    CHESS_START,
    "8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3+3 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
    CRAZYHOUSE_START,
    CRAZYHOUSE_START,
};

Variant variantFromName(const std::string& name) {
  for (int v = 0; v < VARIANT_COUNT; ++v)
    if (name == variantNames[v]) return Variant(v);
  return CHESS;
}

}  // namespace tarvolen
