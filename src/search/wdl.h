// The win/draw/loss model behind UCI_ShowWDL: the chances of a win, a draw
// and a loss, per mille, that a score stands for in a rule set, given the
// material on the board. The model was fitted on the game results of the
// engine's own games (tools/wdl_fit.py on tools/wdl_data.sh's self-play data):
// P(win) = sigmoid((cp - a) / b), P(loss) = sigmoid((-cp - a) / b), the rest
// drawn, where the centre a and the scale b depend on the material.
#pragma once

#include "board/types.h"

namespace tarvolen {

class Board;

struct WinDrawLoss {
  int win = 0;   // per mille, from the side to move's view
  int draw = 0;
  int loss = 0;
};

// The material the model reads: pawns 1, knights and bishops 3, rooks 5,
// queens 9, kings 0, of both colours, on the board only (not in hand).
int wdlMaterial(const Board& board);

// The chances of a search value (the side to move's view) in a rule set.
// Mate and tablebase-win values are decided (1000 0 0 or 0 0 1000); other
// values are read as the centipawns the engine reports. The three shares sum
// to 1000, the win share never falls as the value rises, and the value's
// negation swaps the win and loss shares.
WinDrawLoss winDrawLoss(Variant variant, Value value, int material);

// The chances of a finished game worth value to the side to move (a root
// without moves): a win, a loss, or a draw for 0.
WinDrawLoss decidedWinDrawLoss(Value value);

// The model at a score in centipawns, without the mate handling.
WinDrawLoss winDrawLossOfCentipawns(Variant variant, int centipawns, int material);

}  // namespace tarvolen
