/*
 * Words a score's win, draw and loss shares for appending to a line, hence the leading blank; with
 * `show` off the line stays unchanged.
 */
#include "engine/wdl_text.h"

namespace tarvolen {

std::string wdlWords(const WinDrawLoss& chances) {
  return " wdl " + std::to_string(chances.win) + " " + std::to_string(chances.draw) + " " +
         std::to_string(chances.loss);
}

std::string wdlText(const IterationReport& report, Value value, bool show) {
  return show ? wdlWords(winDrawLoss(report.variant, value, report.material)) : "";
}

std::string finishedGameWdlText(Value value, bool show) {
  return show ? wdlWords(decidedWinDrawLoss(value)) : "";
}

std::string xboardWdlText(const IterationReport& report, Value value, bool show) {
  if (!show) return "";
  const WinDrawLoss chances = winDrawLoss(report.variant, value, report.material);
  // Quotient and remainder by 10 give one exact decimal without floating point: 412 becomes
  // "41.2%", 5 becomes "0.5%".
  auto percent = [](int perMille) {
    return std::to_string(perMille / 10) + "." + std::to_string(perMille % 10) + "%";
  };
  return " [W " + percent(chances.win) + " D " + percent(chances.draw) + " L " +
         percent(chances.loss) + "]";
}

}  // namespace tarvolen
