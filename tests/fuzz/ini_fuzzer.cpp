// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer harness: the settings-file reader and writer over arbitrary text.
// The one-pass look-up must agree with the single one, and a key just written
// must read back as written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ini_file.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quadrion::IniDocument doc(text);
  const std::vector<std::string_view> keys = {"Lev30k",  "SepLight",  "SepRight",
                                              "Pregain", "RecDevNum", "PlayDevNum"};
  const std::vector<std::optional<std::string>> values = doc.FindEach("Setting", keys);
  for (size_t k = 0; k < keys.size(); ++k) {
    Require(values[k] == doc.Find("Setting", keys[k]));
    if (values[k]) quadrion::ParseIniInteger(*values[k]);
  }
  doc.Set("Setting", "Lev30k", "20");
  Require(doc.Find("Setting", "Lev30k") == std::string("20"));
  Require(quadrion::ParseIniInteger(*doc.Find("Setting", "Lev30k")) == 20);
  doc.Set("setting", "PlayDevNum", "-1");
  Require(doc.Find("SETTING", "playdevnum") == std::string("-1"));
  Require(doc.Find("Setting", "Lev30k") == std::string("20"));
  return 0;
}
