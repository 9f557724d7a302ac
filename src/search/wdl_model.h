// The records of the generated win/draw/loss model (search/wdl_model.inc,
// written by tools/wdl_fit.py): the coefficients of each rule set's model and
// a few values the fitting tool computed, which the tests compare against.
#pragma once

namespace tarvolen {

// One rule set's model: the material range it was fitted on (material outside
// it reads as its nearest end) and the coefficients, in powers of
// material / 78, of the exponents of the centre and the scale (centipawns).
struct WdlModel {
  double lowMaterial;
  double highMaterial;
  double centre[4];
  double scale[4];
};

// A value of the fitting tool's own computation of the model.
struct WdlCheck {
  int variant;
  int centipawns;
  int material;
  int win;
  int draw;
  int loss;
};

}  // namespace tarvolen
