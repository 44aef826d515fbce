// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Numbers as files and reports carry them: a point before the fraction in every
// locale (printf follows LC_NUMERIC, which a window's toolkit sets from the
// desktop's language), and never "-0".
#include <optional>
#include <string>
#include <string_view>

namespace quadrion {

// printf's "%.*f": FixedText(50.467, 2) is "50.47".
std::string FixedText(double v, int decimals);
// printf's "%.*g": ShortText(50.5) is "50.5".
std::string ShortText(double v, int digits = 6);

// A whole text that is a finite number in the C locale's form ("50.5", "+5",
// "5e1"); empty for anything else, NaN and the infinities included.
std::optional<double> ParseNumber(std::string_view text);

// std::snprintf as in the "C" locale, whatever the process's or the thread's
// locale; the text is cut at 1023 bytes.
#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
std::string
CFormat(const char* format, ...);

}  // namespace quadrion
