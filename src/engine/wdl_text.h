// The "wdl W D L" words of a reported score (UCI_ShowWDL), from the
// win/draw/loss model of the root's rule set and material (search/wdl.h).
#pragma once

#include <string>

#include "board/types.h"
#include "search/search_report.h"
#include "search/wdl.h"

namespace tarvolen {

// " wdl W D L" of the chances (per mille).
std::string wdlWords(const WinDrawLoss& chances);

// " wdl W D L" of a value reported for the report's root when `show` (the
// "UCI_ShowWDL" option) is on, otherwise nothing.
std::string wdlText(const IterationReport& report, Value value, bool show);

// The same for a root without moves, whose value is the game's result.
std::string finishedGameWdlText(Value value, bool show);

// XBoard's thinking lines have no field for the shares: they end the PV text,
// in percent, as " [W 41.2% D 19.8% L 39.0%]" when `show` is on (a
// GUI reading the PV's moves stops at the bracket), otherwise nothing.
std::string xboardWdlText(const IterationReport& report, Value value, bool show);

}  // namespace tarvolen
