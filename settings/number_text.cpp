// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/number_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#ifndef _WIN32
#include <locale.h>
#endif

namespace quadrion {
namespace {

std::string Text(double v, std::chars_format format, int precision) {
  char text[400];  // the longest "%.*f" of a double with a few decimals
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, format, precision);
  std::string s(text, r.ec == std::errc() ? r.ptr : text);
  // A value that rounds to zero from below reads as zero.
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
    s.erase(0, 1);
  return s;
}

#ifndef _WIN32
// The thread's locale set to "C" for one scope; the process's stays as it is.
class CLocaleScope {
 public:
  CLocaleScope() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c) old_ = uselocale(c);
  }
  ~CLocaleScope() {
    if (old_) uselocale(old_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t old_ = static_cast<locale_t>(nullptr);
};
#else
// Nothing in the program changes the C run-time's locale there: it stays "C".
struct CLocaleScope {};
#endif

}  // namespace

std::string FixedText(double v, int decimals) {
  return Text(v, std::chars_format::fixed, decimals);
}

std::string ShortText(double v, int digits) {
  return Text(v, std::chars_format::general, digits);
}

std::optional<double> ParseNumber(std::string_view text) {
  // from_chars takes no '+'.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double v = 0;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() ||
      !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

std::string CFormat(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n;
  {
    [[maybe_unused]] const CLocaleScope c;
    n = std::vsnprintf(text, sizeof text, format, args);
  }
  va_end(args);
  return n < 0 ? std::string() : std::string(text);
}

}  // namespace quadrion
