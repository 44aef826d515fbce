// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Qt-free, in the library quadrion_settings, so that the command-line tool can
// read the same file as the window.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quadrion {

// Raised when the file cannot be written; the message names the file and says why.
class IniWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The integer rule of the settings file: optional sign and decimal digits, or
// "0x"/"0X" and one to eight hexadecimal digits (taken as the 32 bits of a
// two's-complement value). Surrounding blanks are ignored; anything else, or a
// decimal outside 32 bits, is not an integer.
std::optional<int32_t> ParseIniInteger(std::string_view text);

// An INI text kept byte for byte, so that a write changes exactly one line (or
// adds one or two) and nothing else. Each operation is one pass over the text,
// without a copy per line: time and memory stay in proportion to the file.
class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string bytes) : bytes_(std::move(bytes)) {}

  // The value text of the first key of that name in a section of that name
  // (both matched without regard to letter case), trimmed of blanks and of a
  // comment after it (a ';' after a blank). Lines end at LF, CR LF or CR.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The same for several keys in one pass over the text, in the order given.
  std::vector<std::optional<std::string>> FindEach(std::string_view section,
                                                   const std::vector<std::string_view>& keys) const;
  // Replaces that key's line by "key=value", or adds the line at the end of
  // the first section of that name, or adds the section at the end.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string NewLineEnd() const;

  std::string bytes_;
};

// How reading a whole file went.
enum class IniFileState { kRead, kMissing, kUnreadable };

// The file's text in one read; empty unless the state is kRead.
IniDocument LoadIniDocument(const std::string& path, IniFileState* state);

// A standard INI file: sections and keys match without regard to case; values
// in decimal or "0x" hexadecimal; a missing file, section or key, an empty
// value or one that is not a 32-bit integer reads as the default. Writing keeps
// every other section and key as it stands and reaches the file at once; the
// file is replaced whole, so a failed write leaves it as it was.
class IniFile {
 public:
  explicit IniFile(std::string path);
  int32_t ReadInteger(const std::string& section, const std::string& key,
                      int32_t defaultValue) const;
  // The value text of a key, trimmed of blanks; empty when the file, section or key is missing.
  std::optional<std::string> ReadString(const std::string& section, const std::string& key) const;
  // Throws IniWriteError when the file cannot be written, and
  // std::invalid_argument for a section or key that cannot stand in a file.
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  // The value text as stored (trimmed), or the default when the file, the
  // section or the key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // As WriteInteger; std::invalid_argument also for a value that cannot stand
  // in a line (a line break, blanks at either end, a ';' after a blank).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quadrion
