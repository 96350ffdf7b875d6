#pragma once
#include <QString>
#include <cstddef>
#include <optional>

// Tables that name an enum's values for the wire and for people: one row a value, each row holding
// at least `value` and `wire` (and whatever texts that enum shows).
namespace WireNames {
// The row most enums need: the value, its wire name and its label.
template <class E>
struct Named {
  E value;
  const char* wire;
  const char* label;
};

// The row of `value`; the first row for a value no row names.
template <class Row, std::size_t N>
const Row& row(const Row (&rows)[N], decltype(Row::value) value) {
  for (const Row& r : rows)
    if (r.value == value) return r;
  return rows[0];
}
// The value whose wire name is `wire`, exactly; `fallback` for nothing or any other text.
template <class Row, std::size_t N>
decltype(Row::value) parse(const Row (&rows)[N], const std::optional<QString>& wire, decltype(Row::value) fallback) {
  if (wire)
    for (const Row& r : rows)
      if (*wire == QLatin1String(r.wire)) return r.value;
  return fallback;
}
}  // namespace WireNames
