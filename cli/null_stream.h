// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A stream that takes everything and keeps nothing, for what --quiet silences.
#include <ostream>
#include <streambuf>

namespace quadrion::cli {

inline std::ostream& NullStream() {
  struct Discard : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
  };
  thread_local Discard buffer;
  thread_local std::ostream null(&buffer);
  return null;
}

}  // namespace quadrion::cli
