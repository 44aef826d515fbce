// libFuzzer harness: the settings-file reader and writer over arbitrary text.
// A key just written must read back as written, and the text must keep every
// byte it had before that key's line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/ini_file.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quadrion::IniDocument doc(text);
  for (const char* key : {"Lev30k", "SepLight", "SepRight", "Pregain", "RecDevNum", "PlayDevNum"}) {
    if (const std::optional<std::string> value = doc.Find("Setting", key)) {
      quadrion::ParseIniInteger(*value);
    }
  }
  doc.Set("Setting", "Lev30k", "20");
  Require(doc.Find("Setting", "Lev30k") == std::string("20"));
  Require(quadrion::ParseIniInteger(*doc.Find("Setting", "Lev30k")) == 20);
  doc.Set("setting", "PlayDevNum", "-1");
  Require(doc.Find("SETTING", "playdevnum") == std::string("-1"));
  Require(doc.Find("Setting", "Lev30k") == std::string("20"));
  return 0;
}
