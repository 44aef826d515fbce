// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/ini_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/file_replacement.h"

namespace quadrion {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Where a comment after a value begins: a ';' at its start or after a blank
// ("SumDelay=50.5   ; the sum path's delay"); npos for none.
size_t CommentStart(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == ';' && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t')) return i;
  }
  return std::string_view::npos;
}

// What a line is to the reader.
struct LineMeaning {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;   // section or key name
  std::string_view value;  // key value
};

LineMeaning Classify(std::string_view text) {
  // A UTF-8 byte order mark, as some editors write at the start of a file.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  const std::string_view t = Trim(text);
  if (t.empty() || t[0] == ';' || t[0] == '#') return {};
  if (t[0] == '[') {
    const size_t close = t.find(']');
    if (close == std::string_view::npos) return {};
    return {LineMeaning::kSection, Trim(t.substr(1, close - 1)), {}};
  }
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  const std::string_view key = Trim(t.substr(0, eq));
  if (key.empty()) return {};
  const std::string_view value = t.substr(eq + 1);
  return {LineMeaning::kKey, key, Trim(value.substr(0, CommentStart(value)))};
}

// A name that reads back as itself from a section line or a key line.
void CheckName(std::string_view name, bool isSection) {
  bool ok = !name.empty() && Trim(name).size() == name.size() && name[0] != ';' && name[0] != '#' &&
            (isSection || name[0] != '[');
  for (char c : name) {
    if (c == '\n' || c == '\r' || c == '\0' || (isSection && c == ']') || (!isSection && c == '='))
      ok = false;
  }
  if (!ok) throw std::invalid_argument("invalid INI name: " + std::string(name));
}

// One line of the text: [begin, textEnd) without its line end, next at the
// start of the following line.
struct LineSpan {
  size_t begin = 0;
  size_t textEnd = 0;
  size_t next = 0;
  bool hasEnd() const { return next > textEnd; }
};

// A line ends at LF, CR LF or a CR alone (as old Mac editors write).
LineSpan LineAt(std::string_view bytes, size_t begin) {
  const size_t end = bytes.find_first_of("\r\n", begin);
  if (end == std::string_view::npos) return {begin, bytes.size(), bytes.size()};
  const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
  return {begin, end, end + (crlf ? 2 : 1)};
}

std::string_view TextOf(std::string_view bytes, const LineSpan& line) {
  return bytes.substr(line.begin, line.textEnd - line.begin);
}

// The line of the first key of that name in a section of that name.
std::optional<LineSpan> FindKeyLine(std::string_view bytes, std::string_view section,
                                    std::string_view key) {
  bool inSection = false;
  for (size_t pos = 0; pos < bytes.size();) {
    const LineSpan line = LineAt(bytes, pos);
    pos = line.next;
    if (line.textEnd == line.begin) continue;  // blank: nothing to classify
    const LineMeaning m = Classify(TextOf(bytes, line));
    if (m.kind == LineMeaning::kSection) {
      inSection = SameName(m.name, section);
    } else if (m.kind == LineMeaning::kKey && inSection && SameName(m.name, key)) {
      return line;
    }
  }
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    uint64_t v = 0;
    for (char c : t.substr(2)) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return std::nullopt;
  return static_cast<int32_t>(v);
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  const std::optional<LineSpan> line = FindKeyLine(bytes_, section, key);
  if (!line) return std::nullopt;
  return std::string(Classify(TextOf(bytes_, *line)).value);
}

std::vector<std::optional<std::string>> IniDocument::FindEach(
    std::string_view section, const std::vector<std::string_view>& keys) const {
  std::vector<std::optional<std::string>> values(keys.size());
  size_t found = 0;
  bool inSection = false;
  for (size_t pos = 0; pos < bytes_.size() && found < keys.size();) {
    const LineSpan line = LineAt(bytes_, pos);
    pos = line.next;
    if (line.textEnd == line.begin) continue;
    const LineMeaning m = Classify(TextOf(bytes_, line));
    if (m.kind == LineMeaning::kSection) {
      inSection = SameName(m.name, section);
    } else if (m.kind == LineMeaning::kKey && inSection) {
      for (size_t k = 0; k < keys.size(); ++k) {
        if (!values[k] && SameName(m.name, keys[k])) {
          values[k] = std::string(m.value);
          ++found;
        }
      }
    }
  }
  return values;
}

std::string IniDocument::NewLineEnd() const {
  const LineSpan first = LineAt(bytes_, 0);
  if (!first.hasEnd()) return "\n";
  return bytes_.substr(first.textEnd, first.next - first.textEnd);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  CheckName(section, true);
  CheckName(key, false);
  if (value.find_first_of("\r\n") != std::string_view::npos || Trim(value).size() != value.size() ||
      CommentStart(value) != std::string_view::npos)
    throw std::invalid_argument("invalid INI value: " + std::string(value));
  const std::string text = std::string(key) + "=" + std::string(value);

  if (const std::optional<LineSpan> line = FindKeyLine(bytes_, section, key)) {
    bytes_.replace(line->begin, line->textEnd - line->begin, text);
    return;
  }
  const std::string end = NewLineEnd();
  // After the last non-blank line of the first section of that name.
  std::optional<LineSpan> insertAfter;
  bool inSection = false;
  for (size_t pos = 0; pos < bytes_.size();) {
    const LineSpan line = LineAt(bytes_, pos);
    const std::string_view lineText = TextOf(bytes_, line);
    const LineMeaning m = Classify(lineText);
    if (m.kind == LineMeaning::kSection) {
      if (insertAfter) break;
      inSection = SameName(m.name, section);
    }
    if (inSection && !Trim(lineText).empty()) insertAfter = line;
    pos = line.next;
  }
  if (insertAfter) {
    const std::string before = insertAfter->hasEnd() ? std::string() : end;
    bytes_.insert(insertAfter->next, before + text + end);
    return;
  }
  if (!bytes_.empty() && bytes_.back() != '\n' && bytes_.back() != '\r') bytes_ += end;
  bytes_.append("[").append(section).append("]").append(end).append(text).append(end);
}

IniDocument LoadIniDocument(const std::string& path, IniFileState* state) {
  errno = 0;
  std::FILE* in = fopen(path.c_str(), "rb");  // unqualified: UTF-8 paths on Windows too
  if (!in) {
    // A path through a file (ENOTDIR) names no file either.
    *state =
        errno == ENOENT || errno == ENOTDIR ? IniFileState::kMissing : IniFileState::kUnreadable;
    return {};
  }
  std::string bytes;
  struct stat st {};
  if (fstat(fileno(in), &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  *state = failed ? IniFileState::kUnreadable : IniFileState::kRead;
  return failed ? IniDocument() : IniDocument(std::move(bytes));
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t defaultValue) const {
  IniFileState state;
  const IniDocument doc = LoadIniDocument(path_, &state);
  const std::optional<std::string> text = doc.Find(section, key);
  if (!text) return defaultValue;
  return ParseIniInteger(*text).value_or(defaultValue);
}

std::optional<std::string> IniFile::ReadString(const std::string& section,
                                               const std::string& key) const {
  IniFileState state;
  return LoadIniDocument(path_, &state).Find(section, key);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  return ReadString(section, key).value_or(defaultValue);
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  // The message names the file and says why, in the system's words.
  const auto cannotWrite = [this](int error, const std::string& after) {
    return IniWriteError("Unable to write to " + path_ + ": " +
                         (error != 0 ? std::strerror(error) : "it failed") + after);
  };
  IniFileState state;
  IniDocument doc = LoadIniDocument(path_, &state);
  // Rewriting a file that could not be read whole would lose its other keys.
  if (state == IniFileState::kUnreadable) {
    const int error = errno;
    throw cannotWrite(error,
                      " when it was read, and writing it anew would lose what else it holds");
  }
  doc.Set(section, key, value);
  if (!ReplaceFile(path_, doc.Bytes())) {
    const int error = errno;
    throw cannotWrite(error, "");
  }
}

}  // namespace quadrion
