// Threats against pieces, passed pawns, space and the initiative correction.
#include "eval/eval_terms.h"

namespace tarvolen {

Score threatTerm(const Board&, const EvalContext&, Color) { return makeScore(0, 0); }

Score passedTerm(const Board&, const EvalContext&, Color) { return makeScore(0, 0); }

Score spaceTerm(const Board&, const EvalContext&, Color) { return makeScore(0, 0); }

Value initiativeTerm(const Board&, const PawnRecord&, Value) { return 0; }

}  // namespace tarvolen
