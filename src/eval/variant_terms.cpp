// The terms that only some rule sets have.
#include "eval/eval_terms.h"

namespace tarvolen {

Score captureThreatTerm(const Board&, const EvalContext&, Color) { return makeScore(0, 0); }

Score checksGivenTerm(const Board&, const EvalContext&, Color) { return makeScore(0, 0); }

Score hordeBreakthrough(const Board&, const EvalContext&, Color) { return makeScore(0, 0); }

Score centreReachTerm(const Board&, const EvalContext&, Color) { return makeScore(0, 0); }

Score kingRaceTerm(const Board&, const EvalContext&, Color) { return makeScore(0, 0); }

}  // namespace tarvolen
