// Tables with a row for each rule set, written as rows labelled with the rule
// set they belong to ({CHESS, ...}, {GIVEAWAY, ...}). perRuleSet() checks
// while compiling that the labels are the rule sets in their order, one row
// each, so that a missing, extra or misplaced row is a compile error instead
// of a silent zero or a row read by the wrong rule set.
//
// Most tables have a row for each main rule set (the rule sets whose record
// is its own main one); a few have one for every rule set.
#pragma once

#include <cstddef>
#include <type_traits>

#include "board/types.h"

namespace tarvolen {

template <class T>
struct LabelledRow {
  Variant ruleSet;
  T row;
};

template <class T, int COUNT = MAIN_VARIANT_COUNT>
struct PerRuleSet {
  static_assert(COUNT == MAIN_VARIANT_COUNT || COUNT == VARIANT_COUNT,
                "a table has a row for each main rule set or for every rule set");
  T rows[COUNT];

  constexpr const T& operator[](int ruleSet) const { return rows[ruleSet]; }
  constexpr T& operator[](int ruleSet) { return rows[ruleSet]; }
};

// A table with a row for every rule set, sub-variants included.
template <class T>
using PerEachRuleSet = PerRuleSet<T, VARIANT_COUNT>;

namespace detail {
template <class T>
constexpr void copyRow(T& to, const T& from) {
  if constexpr (std::is_array_v<T>) {
    for (size_t i = 0; i < std::extent_v<T>; ++i) copyRow(to[i], from[i]);
  } else {
    to = from;
  }
}
}  // namespace detail

// The table of the labelled rows; the rows must name the rule sets in order.
template <class T, size_t N>
constexpr PerRuleSet<T, int(N)> perRuleSet(const LabelledRow<T> (&rows)[N]) {
  PerRuleSet<T, int(N)> table{};
  for (size_t i = 0; i < N; ++i) {
    if (rows[i].ruleSet != Variant(i)) throw "the rows of a per-rule-set table are out of order";
    detail::copyRow(table.rows[i], rows[i].row);
  }
  return table;
}

}  // namespace tarvolen
