#include "engine/wdl_text.h"

#include "engine/options.h"

namespace tarvolen {

bool showWdl() { return options.contains("UCI_ShowWDL") && asInt(options["UCI_ShowWDL"]) != 0; }

std::string wdlWords(const WinDrawLoss& chances) {
  return " wdl " + std::to_string(chances.win) + " " + std::to_string(chances.draw) + " " +
         std::to_string(chances.loss);
}

std::string wdlText(const IterationReport& report, Value value) {
  return showWdl() ? wdlWords(winDrawLoss(report.variant, value, report.material)) : "";
}

std::string finishedGameWdlText(Value value) {
  return showWdl() ? wdlWords(decidedWinDrawLoss(value)) : "";
}

std::string xboardWdlText(const IterationReport& report, Value value) {
  if (!showWdl()) return "";
  const WinDrawLoss chances = winDrawLoss(report.variant, value, report.material);
  auto percent = [](int perMille) {
    return std::to_string(perMille / 10) + "." + std::to_string(perMille % 10) + "%";
  };
  return " [W " + percent(chances.win) + " D " + percent(chances.draw) + " L " +
         percent(chances.loss) + "]";
}

}  // namespace tarvolen
