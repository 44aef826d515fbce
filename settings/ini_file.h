// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Qt-free, in the library quadrion_settings, so that the command-line tool can
// read the same file as the window.
#include <cstdint>
#include <functional>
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
// two's-complement value). Surrounding blanks are ignored; a decimal beyond 32
// bits takes the nearer end; anything else is not an integer.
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
  // Replaces the value of that key's line (its spelling, indentation and a
  // comment after the value stay), or adds "key=value" at the end of the
  // first section of that name, or adds the section at the end.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string NewLineEnd() const;

  std::string bytes_;
};

// How reading a whole file went. kUnreadable also for what is no settings
// file: a FIFO, a device, a folder, a file of more than kMaxIniBytes, binary or
// UTF-16 bytes.
enum class IniFileState { kRead, kMissing, kUnreadable };

// Why bytes are no settings text: UTF-16 (a zero byte in each ASCII
// character) or another binary file (control bytes other than blanks and line
// ends); empty when they are text.
std::string NotIniText(std::string_view bytes);

// A settings file is a few hundred bytes; anything near this is something else.
inline constexpr int64_t kMaxIniBytes = 1 << 20;

// The file's text in one read; empty unless the state is kRead. Never waits:
// what is not a regular file is refused before a byte is read. `why`, when
// given, gets what is wrong ("it is a FIFO, not a regular file") unless kRead.
IniDocument LoadIniDocument(const std::string& path, IniFileState* state,
                            std::string* why = nullptr);

// Changes the file at `path` (created when missing) by `edit`: under a lock
// that every writer of this program takes (a lock file ".NAME.lock" beside
// the file, where the folder allows one), the file is read again, edited and
// installed, so that writers at the same time each keep the other's keys. A
// file read-only for its owner, or not readable whole as text, is left as it
// is. `install` puts the bytes in place (ReplaceFile when empty; it throws or
// returns false with errno set). Throws IniWriteError naming the file and why.
void UpdateIniFile(const std::string& path, const std::function<void(IniDocument&)>& edit,
                   const std::function<bool(const std::string&)>& install = nullptr);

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
