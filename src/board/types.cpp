/*
 * Builds the name and start-position tables from the rule-set records and looks up a rule set by
 * name.
 */
#include "board/types.h"

#include "board/rule_set.h"

namespace tarvolen {

namespace {
// Names and start positions are read off the rule-set records.
template <class Field>
constexpr std::array<const char*, VARIANT_COUNT> fieldOfEachRuleSet(Field field) {
  std::array<const char*, VARIANT_COUNT> texts{};
  for (int v = 0; v < VARIANT_COUNT; ++v) texts[v] = field(ruleSets[v]);
  return texts;
}
}  // namespace

const std::array<const char*, VARIANT_COUNT> variantNames =
    fieldOfEachRuleSet([](const RuleSet& r) { return r.name; });
const std::array<const char*, VARIANT_COUNT> initialFens =
    fieldOfEachRuleSet([](const RuleSet& r) { return r.startFen; });

Variant variantFromName(const std::string& name) {
  // An index serves as the Variant because recordsInOrder checks at compile time that record v has
  // id v.
  for (int v = 0; v < VARIANT_COUNT; ++v)
    if (name == variantNames[v]) return Variant(v);
  // Callers cannot tell an unknown name from "chess" by the result.
  return CHESS;
}

}  // namespace tarvolen
