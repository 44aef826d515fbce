// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/file.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "settings/file_replacement.h"

namespace quadrion {
namespace {

// Finds and edits key=value lines in INI text held as raw bytes, and loads and replaces the file
// that holds it. LineAt cuts the text into lines and Classify says what each one means; lookups
// and edits both rest on these two, so they agree on what counts as a key. LoadIniDocument checks
// and reads a file into an IniDocument, and UpdateIniFile wraps load, edit and install in one
// lock. IniFile keeps only the path: each read loads the file again, and each write goes through
// UpdateIniFile.
constexpr std::string_view kBlanks = " \t\r\v\f";

// The result is a view into s, which lets Set work out a value's offset by pointer difference.
// Blank-only input gives a view without data, so test for empty before doing such arithmetic.
std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Folds ASCII letters only and ignores the locale; bytes of a multi-byte UTF-8 character must
// match exactly.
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
  // A ';' inside a word belongs to the value: "a;b" has no comment, while "50.5 ;x" has one at
  // index 4.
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

// The returned name and value are views into text and live only as long as its bytes do. A '['
// line without ']' counts as kOther, so it does not end the current section, and whatever follows
// the ']' is ignored.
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
  // The comment is cut before trimming, because CommentStart needs the blank in front of the ';'.
  // For " 50.5 ; note" it returns 6, and " 50.5 " trims to "50.5". Without a comment, npos keeps
  // the whole text.
  return {LineMeaning::kKey, key, Trim(value.substr(0, CommentStart(value)))};
}

// A name that reads back as itself from a section line or a key line.
void CheckName(std::string_view name, bool isSection) {
  // A key that starts with '[' would read back as a section, and a leading ';' or '#' turns a key
  // line into a comment. An '=' in a key or a ']' in a section name would cut the name short.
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
  // CR LF has to count as one end, or an empty line would appear between the two bytes. For
  // "a=1\r\nb" the first span is {0, 3, 5}. While begin lies inside the text, next is greater than
  // begin, which is what makes the scanning loops end.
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
      // Each header decides anew, so a section name that occurs twice is searched in both places.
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
  // A bare "0x" is too short for this branch and fails as a decimal at the 'x'. A sign before "0x"
  // fails there too.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    uint64_t v = 0;
    for (char c : t.substr(2)) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<uint64_t>(d);
      // Testing after each digit keeps v within 32 bits before the next multiplication, so the
      // 64-bit value cannot overflow however long the text is.
      if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    // The bits are reinterpreted, not clamped: "0xFFFFFFFF" gives -1.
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
    // Beyond 32 bits the nearer end: the value stops growing there.
    v = std::min<int64_t>(v * 10 + (c - '0'), int64_t{1} << 32);
  }
  if (negative) v = -v;
  // "99999999999" was held at 4294967296 by the loop and becomes 2147483647 here; with a minus
  // sign it becomes -2147483648.
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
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
  // Stops as soon as each requested key has a value, so the rest of the text is not scanned.
  for (size_t pos = 0; pos < bytes_.size() && found < keys.size();) {
    const LineSpan line = LineAt(bytes_, pos);
    pos = line.next;
    if (line.textEnd == line.begin) continue;
    const LineMeaning m = Classify(TextOf(bytes_, line));
    if (m.kind == LineMeaning::kSection) {
      inSection = SameName(m.name, section);
    } else if (m.kind == LineMeaning::kKey && inSection) {
      for (size_t k = 0; k < keys.size(); ++k) {
        // The first occurrence wins, as in Find. The loop goes on after a match so that a name
        // requested twice is filled in both places; otherwise found would never reach the count.
        if (!values[k] && SameName(m.name, keys[k])) {
          values[k] = std::string(m.value);
          ++found;
        }
      }
    }
  }
  return values;
}

// Added lines copy the end of the first line, so a CR LF file keeps its style; text without a line
// end gets LF.
std::string IniDocument::NewLineEnd() const {
  const LineSpan first = LineAt(bytes_, 0);
  if (!first.hasEnd()) return "\n";
  return bytes_.substr(first.textEnd, first.next - first.textEnd);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  CheckName(section, true);
  CheckName(key, false);
  // Refuses what would not read back unchanged: a line break would start a new line, outer blanks
  // would be trimmed, and a ';' at the start or after a blank would become a comment. These checks
  // come before bytes_ is touched.
  if (value.find_first_of("\r\n") != std::string_view::npos || Trim(value).size() != value.size() ||
      CommentStart(value) != std::string_view::npos)
    throw std::invalid_argument("invalid INI value: " + std::string(value));
  const std::string text = std::string(key) + "=" + std::string(value);

  if (const std::optional<LineSpan> line = FindKeyLine(bytes_, section, key)) {
    // Only the value changes: the key as spelt, its indentation, the blanks
    // around '=' and a comment after the value stay.
    const std::string_view lineText = TextOf(bytes_, *line);
    const size_t eq = lineText.find('=');
    const std::string_view after = lineText.substr(eq + 1);
    const size_t comment = CommentStart(after);
    const std::string_view old = Trim(after.substr(0, comment));
    // With "  Wide = 0 ; note" and the new value 1, '=' is at 7 and the old "0" is one byte after
    // it, so one byte at 9 is replaced, giving "  Wide = 1 ; note". With no old value, length
    // stays 0 and the new one goes in directly after '='.
    size_t start = eq + 1, length = 0;
    if (!old.empty()) {
      start += static_cast<size_t>(old.data() - after.data());
      length = old.size();
    }
    // A comment right after '=' ("Lev30k=;x") needs a blank to stay one.
    const std::string blank = old.empty() && comment == 0 ? " " : "";
    bytes_.replace(line->begin + start, length, std::string(value) + blank);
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
      // A header after a match ends the search, so the key goes into the first section of that
      // name even if another follows.
      if (insertAfter) break;
      inSection = SameName(m.name, section);
    }
    // The header itself counts, so an empty section still gives a place to insert. Blank lines at
    // the section's end are passed over: adding y=2 to [a] in "[a]\nx=1\n\n[b]\n" puts it right
    // after x=1 and keeps the gap before [b].
    if (inSection && !Trim(lineText).empty()) insertAfter = line;
    pos = line.next;
  }
  if (insertAfter) {
    // When the section's last line ends the text without a line end, one is added first, or the
    // new key would run on from that line.
    const std::string before = insertAfter->hasEnd() ? std::string() : end;
    bytes_.insert(insertAfter->next, before + text + end);
    return;
  }
  if (!bytes_.empty() && bytes_.back() != '\n' && bytes_.back() != '\r') bytes_ += end;
  bytes_.append("[").append(section).append("]").append(end).append(text).append(end);
}

namespace {

const char* NotARegularFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  return "it is not a regular file";
}

}  // namespace

std::string NotIniText(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
      bytes.find('\0') != std::string_view::npos) {
    return "it is UTF-16 text (or holds zero bytes); save it as UTF-8 or ASCII";
  }
  // The unsigned type matters: as a signed char, UTF-8 bytes from 0x80 up would be negative and
  // fail the test below 0x20.
  for (unsigned char c : bytes) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
      return "it is not a text file";
  }
  return {};
}

IniDocument LoadIniDocument(const std::string& path, IniFileState* state, std::string* why) {
  std::string problem;
  // Each failure returns through here with an empty document, so a caller that ignores the state
  // simply finds no keys.
  auto refuse = [&](IniFileState s, std::string text) {
    *state = s;
    if (why) *why = std::move(text);
    return IniDocument();
  };
  int flags = O_RDONLY | O_CLOEXEC;
#ifdef O_NONBLOCK
  flags |= O_NONBLOCK;  // a FIFO opens at once instead of waiting for a writer
#endif
#ifdef O_BINARY
  flags |= O_BINARY;
#endif
  const int fd = open(path.c_str(), flags);
  if (fd < 0) {
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    return refuse(error == ENOENT ? IniFileState::kMissing : IniFileState::kUnreadable,
                  error == ENOENT ? "no such file" : std::strerror(error));
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the checks apply to the very file that is read even
  // if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = NotARegularFile(st.st_mode);
  } else if (st.st_size > kMaxIniBytes) {
    problem = "it holds " + std::to_string(st.st_size) + " bytes, more than a settings file (" +
              std::to_string(kMaxIniBytes) + " at most)";
  }
#if defined(O_NONBLOCK) && defined(F_SETFL)
  if (problem.empty()) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
  std::string bytes;
  if (problem.empty()) {
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) problem = std::strerror(errno);
      if (n <= 0) break;
      bytes.append(buf, static_cast<size_t>(n));
      // A file that grows while it is read stops at the same limit.
      if (static_cast<int64_t>(bytes.size()) > kMaxIniBytes) {
        problem = "it holds more than a settings file (" + std::to_string(kMaxIniBytes) +
                  " bytes at most)";
        break;
      }
    }
  }
  close(fd);
  if (problem.empty()) problem = NotIniText(bytes);
  if (!problem.empty()) return refuse(IniFileState::kUnreadable, problem);
  *state = IniFileState::kRead;
  // An existing empty file also arrives here: its document is empty but the state is kRead, not
  // kMissing.
  return IniDocument(std::move(bytes));
}

namespace {

// An advisory lock on ".NAME.lock" beside the file, held for one scope;
// nothing where the folder takes no new file (the write fails there anyway).
class WriterLock {
 public:
  // The lock sits on a separate file because a write renames a new file over the settings file,
  // and a lock on the old one would not hold back a writer that opens the new one. For
  // "/a/set.ini" it is "/a/.set.ini.lock". The lock file is left in place afterwards.
  explicit WriterLock(const std::string& target) {
#ifndef _WIN32
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    fd_ = open((folder + "." + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // A signal can interrupt the wait for another writer, so it is resumed.
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
#else
    (void)target;
#endif
  }
  ~WriterLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

void UpdateIniFile(const std::string& path, const std::function<void(IniDocument&)>& edit,
                   const std::function<bool(const std::string&)>& install) {
  auto fail = [&](const std::string& why) {
    throw IniWriteError("Unable to write to " + path + (why.empty() ? "" : ": " + why));
  };
  // The lock is named after the end of the links, so writers that reach one file through different
  // links wait for each other. It must be taken before the load and is held until the function
  // returns or throws; otherwise another writer's change between load and install would be lost.
  const std::string target = LinkTarget(path);
  const WriterLock lock(target);
  IniFileState state;
  std::string why;
  IniDocument doc = LoadIniDocument(path, &state, &why);
  // Rewriting a file that could not be read whole would lose its other keys.
  if (state == IniFileState::kUnreadable) fail(why);
  // A rename needs write permission on the folder only, so without this test a read-only file
  // would be replaced. A missing file passes with an empty document and is created.
  if (state == IniFileState::kRead && access(target.c_str(), W_OK) != 0 && errno == EACCES)
    fail("it is read-only");
  edit(doc);
  // Cleared so that an install that returns false without setting errno is reported without a
  // reason, not with a stale one.
  errno = 0;
  if (install ? !install(doc.Bytes()) : !ReplaceFile(path, doc.Bytes()))
    fail(errno ? std::strerror(errno) : "");
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                             int32_t defaultValue) const {
  IniFileState state;
  const IniDocument doc = LoadIniDocument(path_, &state);
  const std::optional<std::string> text = doc.Find(section, key);
  // A missing key and a file that could not be read look alike here, as both leave nothing to
  // find.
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
  // Only a missing key gives the default; a key with an empty value gives an empty string.
  return ReadString(section, key).value_or(defaultValue);
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  // A name or value that cannot stand in a line is refused before the file is touched.
  IniDocument().Set(section, key, value);
  // Set runs again on the document loaded under the lock, so the other keys are those in the file
  // at that moment.
  UpdateIniFile(path_, [&](IniDocument& doc) { doc.Set(section, key, value); });
}

}  // namespace quadrion
