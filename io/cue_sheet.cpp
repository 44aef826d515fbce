// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "io/error.h"

namespace quadrion::io {
namespace {

// A sheet for a whole CD is a few kilobytes; anything this large is something else.
constexpr size_t kMaxSheetBytes = 1 << 20;

// Commands a sheet may carry that cutting a side does not use.
const std::set<std::string>& IgnoredCommands() {
  // Spelled in upper case because Line upper-cases a command before looking it up.
  static const std::set<std::string> names = {
      "REM",     "CATALOG",    "CDTEXTFILE", "FLAGS",    "ISRC",     "PREGAP",
      "POSTGAP", "SONGWRITER", "ARRANGER",   "COMPOSER", "MESSAGE",  "DISC_ID",
      "GENRE",   "TOC_INFO1",  "TOC_INFO2",  "UPC_EAN",  "SIZE_INFO"};
  return names;
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed: toupper is undefined for negative values, which UTF-8
  // bytes are where char is signed.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

bool AllDigits(const std::string& s, size_t most) {
  return !s.empty() && s.size() <= most &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A leading dot does not start an extension, so ".wav" stays whole instead of becoming empty.
std::string Stem(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Reads one sheet in a single pass: Load checks the bytes, Read splits them into lines, and Line
// passes each command to its handler. file_, inTrack_ and line_ carry the context from line to
// line, and the results pile up in sheet_, so an object serves for one Read.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  CueSheet Read() {
    const std::string text = Load();
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a UTF-8 byte-order mark
    while (at < text.size()) {
      const size_t end = text.find_first_of("\r\n", at);
      const size_t stop = end == std::string::npos ? text.size() : end;
      ++line_;
      // Blank lines are passed on too, so line_ matches what an editor shows.
      Line(text.substr(at, stop - at));
      // A line ends at LF, CR LF or a lone CR.
      at = stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
    }
    // The last track has no following TRACK to close it, so its INDEX 01 is checked here.
    EndTrack();
    if (sheet_.tracks.empty()) Fail("is not a CUE sheet: it has no TRACK");
    return sheet_;
  }

 private:
  [[noreturn]] void Fail(const std::string& problem) const { throw Failure(path_ + " " + problem); }
  [[noreturn]] void FailHere(const std::string& problem) const {
    throw Failure(path_ + " line " + std::to_string(line_) + ": " + problem);
  }

  std::string Load() const {
#ifdef _WIN32
    std::ifstream in(Wide(path_).c_str(), std::ios::binary);
#else
    std::ifstream in(path_, std::ios::binary);
#endif
    if (!in) throw Failure("cannot read " + path_ + ": " + std::strerror(errno));
    std::string text;
    // One byte over the limit is enough to tell an oversized file without reading it all. A
    // shorter file sets eofbit and failbit but not badbit, and gcount gives its true size.
    text.resize(kMaxSheetBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw Failure("cannot read " + path_ + ": " + std::strerror(errno));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxSheetBytes) Fail("is not a CUE sheet: it is larger than 1 MiB");
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
        char where[64];
        std::snprintf(where, sizeof where, "byte 0x%02X at offset %zu", c, i);
        Fail(std::string("is not a CUE sheet: it is not text (") + where + ")");
      }
    }
    return text;
  }

  // A quoted value up to the line's last quote, as CUE readers take it (a
  // title may hold quotes of its own: TITLE "The "Quad" Mix"), or the rest
  // of the line.
  std::string Value(const std::string& rest, std::string* after = nullptr) const {
    if (!rest.empty() && rest.front() == '"') {
      const size_t close = rest.rfind('"');
      // The last quote is also the first, so the value was opened but never ended.
      if (close == 0) FailHere("a quote is not closed");
      if (after) *after = Trim(rest.substr(close + 1));
      return rest.substr(1, close - 1);
    }
    // Asking for `after` also changes how an unquoted value ends: FILE side.wav WAVE gives
    // "side.wav", while TITLE Blue Moon keeps both words.
    if (after) {
      const size_t space = rest.find_first_of(" \t");
      *after = space == std::string::npos ? "" : Trim(rest.substr(space));
      return rest.substr(0, space);
    }
    return rest;
  }

  void Line(const std::string& raw) {
    const std::string text = Trim(raw);
    if (text.empty()) return;
    const size_t space = text.find_first_of(" \t");
    const std::string command = Upper(text.substr(0, space));
    const std::string rest = space == std::string::npos ? "" : Trim(text.substr(space));
    if (command == "FILE") {
      // A track may go on into the next file: its INDEX 01 says where it starts.
      std::string type;
      file_ = Value(rest, &type);
      if (file_.empty()) FailHere("FILE names no file");
      // A sheet may return to a file it named before; listing it once keeps files.size() a count
      // of distinct names, which CueTracksOf relies on.
      if (std::find(sheet_.files.begin(), sheet_.files.end(), file_) == sheet_.files.end()) {
        sheet_.files.push_back(file_);
      }
    } else if (command == "TRACK") {
      Track(rest);
    } else if (command == "INDEX") {
      Index(rest);
    } else if (command == "TITLE" || command == "PERFORMER") {
      // Before the first TRACK these describe the whole sheet, after it the latest track. A
      // repeated command overwrites the earlier value.
      std::string& field = inTrack_ ? (command == "TITLE" ? sheet_.tracks.back().title
                                                          : sheet_.tracks.back().performer)
                                    : (command == "TITLE" ? sheet_.title : sheet_.performer);
      field = Value(rest);
    } else if (IgnoredCommands().count(command) == 0) {
      // Quotes the word as typed, not upper-cased, and at most 40 characters of it. A line without
      // a blank has space == npos, which min also turns into 40.
      FailHere("'" + text.substr(0, std::min<size_t>(space, 40)) + "' is not a CUE command");
    }
  }

  void Track(const std::string& rest) {
    // Closes the previous track first, so its lack of an INDEX 01 is reported before any problem
    // in this line.
    EndTrack();
    if (file_.empty()) FailHere("TRACK comes before any FILE");
    const std::string number = rest.substr(0, rest.find_first_of(" \t"));
    // AllDigits runs first and limits the length, so stoi can neither throw nor overflow.
    if (!AllDigits(number, 2) || std::stoi(number) < 1) {
      FailHere("'" + number + "' is not a track number (1 to 99)");
    }
    CueTrack t;
    t.number = std::stoi(number);
    // Numbers must rise but may skip: 1, 2, 5 is accepted, 2, 2 is not.
    if (!sheet_.tracks.empty() && t.number <= sheet_.tracks.back().number) {
      FailHere("track " + number + " does not come after track " +
               std::to_string(sheet_.tracks.back().number));
    }
    t.file = file_;
    t.line = line_;
    // Marks "no INDEX 01 yet"; 0 would not do, since a track may start at 00:00:00.
    t.start = -1;
    sheet_.tracks.push_back(std::move(t));
    inTrack_ = true;
  }

  void Index(const std::string& rest) {
    if (!inTrack_) FailHere("INDEX outside a TRACK");
    const size_t space = rest.find_first_of(" \t");
    const std::string number = rest.substr(0, space);
    const std::string time = space == std::string::npos ? "" : Trim(rest.substr(space));
    if (!AllDigits(number, 2)) FailHere("'" + number + "' is not an index number (0 to 99)");
    // Parsed before the number is looked at, so a malformed time in INDEX 00 or 02 is an error
    // too, although only INDEX 01 is kept.
    const int64_t frames = Time(time);
    if (std::stoi(number) != 1) return;
    CueTrack& t = sheet_.tracks.back();
    if (t.start >= 0) FailHere("a second INDEX 01 in track " + std::to_string(t.number));
    t.start = frames;
    // Replaces the file noted at TRACK: when a FILE command stands between TRACK and INDEX 01, the
    // start counts from the new file.
    t.file = file_;
  }

  // mm:ss:ff in 1/75 s.
  int64_t Time(const std::string& text) const {
    const size_t a = text.find(':');
    // Without a first colon b becomes npos as well, so one test covers both. A third colon ends up
    // in ff, where AllDigits refuses it.
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    const std::string usage = "'" + text + "' is not a time mm:ss:ff";
    if (b == std::string::npos) FailHere(usage);
    const std::string mm = text.substr(0, a), ss = text.substr(a + 1, b - a - 1),
                      ff = text.substr(b + 1);
    if (!AllDigits(mm, 4) || !AllDigits(ss, 2) || !AllDigits(ff, 2)) FailHere(usage);
    if (std::stoi(ss) >= 60) FailHere(usage + ": its seconds run to 59");
    if (std::stoi(ff) >= kCueFramesPerSecond) {
      FailHere(usage + ": its frames run to 74 (75 a second)");
    }
    // 03:25:40 gives (3 * 60 + 25) * 75 + 40 = 15415.
    return (std::stoll(mm) * 60 + std::stoi(ss)) * kCueFramesPerSecond + std::stoi(ff);
  }

  // Called at each TRACK and at the end of the sheet. The message uses the line of the track's own
  // TRACK command, because line_ has already moved past it.
  void EndTrack() {
    if (inTrack_ && sheet_.tracks.back().start < 0) {
      throw Failure(path_ + " line " + std::to_string(sheet_.tracks.back().line) + ": track " +
                    std::to_string(sheet_.tracks.back().number) + " has no INDEX 01");
    }
    inTrack_ = false;
  }

  std::string path_;
  CueSheet sheet_;
  std::string file_;
  bool inTrack_ = false;
  int line_ = 0;
};

}  // namespace

CueSheet ReadCueSheet(const std::string& path) {
  return Reader(path).Read();
}

std::vector<CueTrack> CueTracksOf(const CueSheet& sheet, const std::string& sheetPath,
                                  const std::string& input) {
  // With a single file the input's name is not compared, so a renamed recording or standard input
  // works as well.
  if (sheet.files.size() == 1) return sheet.tracks;
  const std::string name = BaseName(input);
  std::vector<std::string> matches;
  for (const std::string& f : sheet.files) {
    // Folders are ignored but case counts. "-" is standard input, which has no name to match and
    // so fails below when several files are listed.
    if (input != "-" && BaseName(f) == name) matches.push_back(f);
  }
  // Stems are tried only when no full name fits: input side1.flac finds "side1.wav", but if the
  // sheet lists both, the exact name wins alone.
  if (matches.empty()) {
    for (const std::string& f : sheet.files) {
      if (input != "-" && Stem(BaseName(f)) == Stem(name)) matches.push_back(f);
    }
  }
  // Two entries such as "a/side.wav" and "b/side.wav" share a base name, and choosing either would
  // be a guess, so that fails too.
  if (matches.size() != 1) {
    std::string names;
    for (const std::string& f : sheet.files) names += (names.empty() ? "\"" : ", \"") + f + "\"";
    throw Failure(sheetPath + " names " + std::to_string(sheet.files.size()) + " files (" + names +
                  ") and " + (matches.empty() ? "none" : "more than one") + " of them is " +
                  (input == "-" ? std::string("standard input") : input) +
                  ": give the sheet of this side alone");
  }
  std::vector<CueTrack> tracks;
  for (const CueTrack& t : sheet.tracks) {
    // Compares the whole FILE string, as both sides come from the same sheet. Tracks keep their
    // order and numbers, so the first one may be number 5; a file in which no track starts gives
    // an empty list.
    if (t.file == matches.front()) tracks.push_back(t);
  }
  return tracks;
}

}  // namespace quadrion::io
