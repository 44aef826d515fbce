#pragma once
// CONTRACT SKETCH (to be implemented by the window work; keep these names and
// signatures, additions are fine). Qt-free, in the library quadrion_settings,
// so that the command-line tool can read the same file.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quadrion {

// Raised when the file cannot be written; the message names the file.
class IniWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A standard INI file: sections and keys match without regard to case; values
// in decimal or "0x" hexadecimal; a missing file, section or key, an empty
// value or one that is not a 32-bit integer reads as the default. Writing keeps
// every other section and key as it stands and reaches the file at once.
class IniFile {
 public:
  explicit IniFile(std::string path);
  int32_t ReadInteger(const std::string& section, const std::string& key,
                      int32_t defaultValue) const;
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);

 private:
  std::string path_;
};

}  // namespace quadrion
