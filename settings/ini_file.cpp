#include "settings/ini_file.h"

#include <cerrno>
#include <cstdio>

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
  return {LineMeaning::kKey, key, Trim(t.substr(eq + 1))};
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

// The whole file, or nothing when it is missing or cannot be read whole.
std::optional<std::string> ReadWholeFile(const std::string& path, bool& missing) {
  errno = 0;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  missing = in == nullptr && errno == ENOENT;
  if (!in) return std::nullopt;
  std::string bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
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

IniDocument::IniDocument(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t nl = bytes.find('\n', pos);
    Line line;
    if (nl == std::string_view::npos) {
      line.text = std::string(bytes.substr(pos));
      pos = bytes.size();
    } else {
      std::string_view text = bytes.substr(pos, nl - pos);
      if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        line.end = "\r\n";
      } else {
        line.end = "\n";
      }
      line.text = std::string(text);
      pos = nl + 1;
    }
    lines_.push_back(std::move(line));
  }
}

std::optional<size_t> IniDocument::FindLine(std::string_view section, std::string_view key) const {
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const LineMeaning m = Classify(lines_[i].text);
    if (m.kind == LineMeaning::kSection) {
      inSection = SameName(m.name, section);
    } else if (m.kind == LineMeaning::kKey && inSection && SameName(m.name, key)) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  const std::optional<size_t> i = FindLine(section, key);
  if (!i) return std::nullopt;
  return std::string(Classify(lines_[*i].text).value);
}

std::string IniDocument::NewLineEnd() const {
  for (const Line& line : lines_) {
    if (!line.end.empty()) return line.end;
  }
  return "\n";
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  CheckName(section, true);
  CheckName(key, false);
  if (value.find_first_of("\r\n") != std::string_view::npos || Trim(value).size() != value.size())
    throw std::invalid_argument("invalid INI value: " + std::string(value));
  std::string text = std::string(key) + "=" + std::string(value);

  if (const std::optional<size_t> i = FindLine(section, key)) {
    lines_[*i].text = std::move(text);
    return;
  }
  const std::string end = NewLineEnd();
  // After the last non-blank line of the first section of that name.
  std::optional<size_t> insertAfter;
  bool inSection = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const LineMeaning m = Classify(lines_[i].text);
    if (m.kind == LineMeaning::kSection) {
      if (insertAfter) break;
      inSection = SameName(m.name, section);
    }
    if (inSection && !Trim(lines_[i].text).empty()) insertAfter = i;
  }
  if (insertAfter) {
    if (lines_[*insertAfter].end.empty()) lines_[*insertAfter].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAfter + 1),
                  Line{std::move(text), end});
    return;
  }
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
  lines_.push_back(Line{"[" + std::string(section) + "]", end});
  lines_.push_back(Line{std::move(text), end});
}

std::string IniDocument::Bytes() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.end;
  }
  return out;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t defaultValue) const {
  bool missing = false;
  const std::optional<std::string> bytes = ReadWholeFile(path_, missing);
  if (!bytes) return defaultValue;
  const std::optional<std::string> text = IniDocument(*bytes).Find(section, key);
  if (!text) return defaultValue;
  return ParseIniInteger(*text).value_or(defaultValue);
}

std::optional<std::string> IniFile::ReadString(const std::string& section,
                                               const std::string& key) const {
  bool missing = false;
  const std::optional<std::string> bytes = ReadWholeFile(path_, missing);
  if (!bytes) return std::nullopt;
  return IniDocument(*bytes).Find(section, key);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  const std::string cannotWrite = "Unable to write to " + path_;
  bool missing = false;
  const std::optional<std::string> bytes = ReadWholeFile(path_, missing);
  // Rewriting a file that could not be read whole would lose its other keys.
  if (!bytes && !missing) throw IniWriteError(cannotWrite);
  IniDocument doc(bytes.value_or(std::string()));
  doc.Set(section, key, std::to_string(value));
  const std::string out = doc.Bytes();

  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (!f) throw IniWriteError(cannotWrite);
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) throw IniWriteError(cannotWrite);
}

}  // namespace quadrion
