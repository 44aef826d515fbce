// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/track_list.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>

#include "io/cue_sheet.h"
#include "io/error.h"
#include "io/sound_io.h"
#include "settings/number_text.h"

namespace quadrion::io {
namespace {

// Seconds, mm:ss, mm:ss.ff or mm:ss:ff; negative when it is none of them.
double ParseTime(const std::string& text) {
  // The part after the seconds counts 1/75 s after a dot as well as after a colon, so "3:05.50" is
  // 185 + 50/75 = 185.667 s, not 185.5. Being static, the pattern is compiled once.
  static const std::regex cue(R"((\d+):(\d{1,2})(?:[.:](\d{1,2}))?)");
  std::smatch m;
  if (std::regex_match(text, m, cue)) {
    const int seconds = std::stoi(m[2]);
    const int frames = m[3].matched ? std::stoi(m[3]) : 0;
    // Values out of range are refused, not carried over: "3:60" does not become 4:00.
    if (seconds >= 60 || frames >= kCueFramesPerSecond) return -1;
    // The pattern sets no limit on the minutes' digits, so they are read as a double, whose range
    // is far wider than an int's. ParseSplitAt's upper limit then refuses a mark that is too
    // large.
    return std::stod(m[1]) * 60.0 + seconds + static_cast<double>(frames) / kCueFramesPerSecond;
  }
  // Text without a colon is taken as plain seconds. The comparison also turns a NaN into -1, as it
  // is false for one.
  const std::optional<double> v = ParseNumber(text);
  return v && *v >= 0 ? *v : -1;
}

// Two digits are the least, not the most: 7 gives "07" and 112 gives "112".
std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// "NN <title>.<extension>" as a file name: no folder separators, no leading
// dot, and the title cut (at a character) so that the name fits NAME_MAX.
std::string TrackName(int number, std::string title, const std::string& extension) {
  // A slash would name a folder and a NUL would end the path early in a C call. One byte replaces
  // one byte, and bytes of multi-byte UTF-8 characters are 0x80 or above, so those characters are
  // not touched.
  for (char& c : title) {
    if (c == '/' || c == '\0') c = '-';
#ifdef _WIN32
    // Characters Windows takes in no file name.
    if (c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|' || (c > 0 && c < 0x20)) {
      c = '-';
    }
#endif
  }
  while (!title.empty() && title.front() == '.') title.erase(0, 1);
  const std::string prefix = TwoDigits(number) + " ", suffix = "." + extension;
  // The limit counts bytes, not characters. With a NAME_MAX of 255, "07 " takes 3 and ".flac"
  // takes 5, which leaves 247 for the title.
  const size_t room = NAME_MAX - prefix.size() - suffix.size();
  if (title.size() > room) {
    // title[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut would split a character, so it moves back to the lead byte: a two-byte character at 246
    // and 247 with room for 247 bytes is dropped whole, at 246.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    title.resize(cut);
  }
  return prefix + title + suffix;
}

// Far beyond any side, and well inside the frame count's range.
constexpr double kMaxSplitSeconds = 1e6;

}  // namespace

// The result is in 96 kHz frames and strictly increasing. The leading 0 is track 1's start and
// also what the first mark is compared with: "60,3:05" gives 0, 5760000 and 17760000.
std::vector<int64_t> ParseSplitAt(const std::string& text) {
  if (text.empty()) throw UsageError("--split-at: give one or more times, comma-separated");
  std::vector<int64_t> starts = {0};
  std::stringstream in(text);
  std::string mark;
  while (std::getline(in, mark, ',')) {
    const double seconds = ParseTime(mark);
    if (seconds < 0) {
      throw UsageError("--split-at: '" + mark + "' is not a time (seconds, or mm:ss.ff)");
    }
    // This must come before the conversion to frames, because llround has no defined result for a
    // value that does not fit its type.
    if (seconds > kMaxSplitSeconds) {
      throw UsageError("--split-at: '" + mark + "' is later than any side can last (marks go to " +
                       std::to_string(static_cast<int64_t>(kMaxSplitSeconds)) + " s)");
    }
    const auto frame = static_cast<int64_t>(std::llround(seconds * kSampleRate));
    // Frames are compared, not seconds, so two marks that round to the same frame are refused too,
    // as is a first mark of 0. Each track but the last thus holds at least one frame.
    if (frame <= starts.back()) {
      throw UsageError("--split-at: '" + mark + "' does not come after the mark before it");
    }
    starts.push_back(frame);
  }
  // getline gives no empty last piece after a trailing comma, so "60," would pass the loop as a
  // single mark. The check for empty text at the top makes back() valid here.
  if (text.back() == ',') throw UsageError("--split-at: '' is not a time (seconds, or mm:ss.ff)");
  return starts;
}

// All tracks share `name`, so only the number in front keeps their paths apart.
std::vector<TrackFile> SplitTracks(const std::vector<int64_t>& starts, const std::string& dir,
                                   const std::string& name, const std::string& extension) {
  std::vector<TrackFile> tracks;
  for (size_t i = 0; i < starts.size(); ++i) {
    TrackFile t;
    t.startFrame = starts[i];
    t.path = dir + "/" + TrackName(static_cast<int>(i + 1), name, extension);
    t.number = static_cast<int>(i + 1);
    // Only the number is tagged here. TrackWriter lays these tags over the side's, so the title
    // and the others stay those of the side.
    SetTag(t.tags, SF_STR_TRACKNUMBER, std::to_string(t.number));
    tracks.push_back(std::move(t));
  }
  return tracks;
}

// Starts in the sheet count 1/75 s, and one of those is 96000 / 75 = 1280 frames, so the
// conversion is exact: 02:10:05 is 9755 of them, or frame 12486400. Multiplying before dividing
// keeps it so.
std::vector<TrackFile> CueTracks(const std::string& cuePath, const std::string& input,
                                 const std::string& dir, const std::string& extension) {
  const CueSheet sheet = ReadCueSheet(cuePath);
  std::vector<TrackFile> tracks;
  for (const CueTrack& c : CueTracksOf(sheet, cuePath, input)) {
    TrackFile t;
    // A pregap before the first INDEX 01 belongs to the first track.
    t.startFrame = tracks.empty() ? 0 : c.start * kSampleRate / kCueFramesPerSecond;
    // TrackWriter needs increasing starts: it writes up to the next track's start, and a start
    // behind its position would give a negative frame count. The first track is already moved to
    // 0, so the second must start after 0.
    if (!tracks.empty() && t.startFrame <= tracks.back().startFrame) {
      throw Failure(cuePath + " line " + std::to_string(c.line) + ": track " +
                    std::to_string(c.number) + " does not start after the track before it");
    }
    const std::string performer = c.performer.empty() ? sheet.performer : c.performer;
    t.path =
        dir + "/" +
        TrackName(c.number, c.title.empty() ? "Track " + TwoDigits(c.number) : c.title, extension);
    // An untitled track gets "Track NN" in its file name only. Fields that are empty set no tag,
    // so the side's own tag of that kind is not covered.
    if (!c.title.empty()) SetTag(t.tags, SF_STR_TITLE, c.title);
    if (!performer.empty()) SetTag(t.tags, SF_STR_ARTIST, performer);
    if (!sheet.title.empty()) SetTag(t.tags, SF_STR_ALBUM, sheet.title);
    t.number = c.number;
    SetTag(t.tags, SF_STR_TRACKNUMBER, std::to_string(t.number));
    tracks.push_back(std::move(t));
  }
  return tracks;
}

// The first track is not looked at, as both builders start it at 0. The first later track that
// does not fit is the one reported.
void CheckSideHoldsTracks(const std::vector<TrackFile>& tracks, int64_t frames) {
  for (size_t i = 1; i < tracks.size(); ++i) {
    const TrackFile& t = tracks[i];
    if (t.startFrame < frames) continue;
    // The two cases read "the side ends at 100.00 s, where track 3 starts (it would be empty)" and
    // "the side ends at 100.00 s, before track 3 starts (120.00 s)".
    char text[160];
    std::snprintf(text, sizeof text, "the side ends at %.2f s, %s track %d starts%s",
                  static_cast<double>(frames) / kSampleRate,
                  t.startFrame == frames ? "where" : "before", t.number,
                  t.startFrame == frames ? " (it would be empty)" : "");
    std::string message = text;
    // The buffer is used again here, so its first text has to be in `message` by now.
    if (t.startFrame > frames) {
      std::snprintf(text, sizeof text, " (%.2f s)",
                    static_cast<double>(t.startFrame) / kSampleRate);
      message += text;
    }
    throw Failure(message);
  }
}

}  // namespace quadrion::io
