// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/finite_number.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "settings/number_text.h"

namespace quadrion::cli {
namespace {

// Reads option numbers with from_chars, which ignores the locale, instead of leaving the text to
// CLI11. Both validators trim blanks, drop one leading plus, parse, check the range and then
// overwrite the option's text with a plain form. The parsed view points into that same text, so
// the overwriting has to come last.
std::string_view Trimmed(const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// from_chars takes no '+'.
std::string_view WithoutPlus(std::string_view t) {
  // "+5" becomes "5", but "+-5" keeps its plus so that from_chars refuses it instead of reading
  // -5.
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  return t;
}

// A bound as a person writes it: 1000000, not 1e+06.
std::string BoundText(double v) {
  // Below 1e15 a whole double converts to int64_t exactly.
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
  return ShortText(v);
}

}  // namespace

CLI::Validator WholeRange(int64_t low, int64_t high) {
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const std::string_view t = WithoutPlus(Trimmed(text));
        if (t.empty()) return "an empty value; give a whole number from " + range;
        int64_t v = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
        // On overflow from_chars still moves past all the digits, so a twenty-digit number is
        // reported as outside the range, while "12x" stops early and is no number.
        if (end != t.data() + t.size() ||
            (error != std::errc() && error != std::errc::result_out_of_range)) {
          return "'" + text + "' is not a whole number from " + range;
        }
        if (error == std::errc::result_out_of_range || v < low || v > high) {
          return std::string(t) + " is outside " + range;
        }
        text = std::to_string(v);
        return {};
      },
      "");
}

CLI::Validator FiniteRange(double low, double high) {
  const std::string range = BoundText(low) + " to " + BoundText(high);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const std::string_view t = WithoutPlus(Trimmed(text));
        if (t.empty()) return "an empty value; give a number from " + range;
        double v = 0;
        const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars accepts "inf" and "nan", so finiteness needs its own test.
        if (end != t.data() + t.size() || error != std::errc() || !std::isfinite(v)) {
          const bool comma = t.find(',') != std::string_view::npos;
          return "'" + text + "' is not a" + (std::isfinite(v) ? "" : " finite") + " number" +
                 " from " + range + (comma ? " (a fraction takes a point: 50.5)" : "");
        }
        if (v < low || v > high) return std::string(t) + " is outside " + range;
        char plain[64];
        // The comparison also holds for -0, which is thus stored as "0". The shortest form of a
        // double fits easily in 64 characters.
        text.assign(plain, std::to_chars(plain, plain + sizeof plain, v == 0 ? 0.0 : v).ptr);
        return {};
      },
      "");
}

}  // namespace quadrion::cli
