// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A CUE sheet as far as cutting a side needs it: the files it names, each
// track's own number, its INDEX 01 and its CD-TEXT title and performer. Read
// strictly, line by line, so that every problem is reported once with its line.
#include <cstdint>
#include <string>
#include <vector>

namespace quadrion::io {

inline constexpr int64_t kCueFramesPerSecond = 75;

struct CueTrack {
  int number = 0;     // as the sheet numbers it (TRACK nn)
  std::string file;   // the FILE it belongs to
  int64_t start = 0;  // its INDEX 01, in 1/75 s from the start of its file
  std::string title;
  std::string performer;
  int line = 0;  // of its TRACK command
};

struct CueSheet {
  std::string title;
  std::string performer;
  std::vector<std::string> files;  // in the order of the FILE commands
  std::vector<CueTrack> tracks;
};

// Throws a Failure naming the sheet and, for a problem in it, the line: a file
// that is not text (or is far larger than any sheet), a command that is not a
// CUE command, a time that is not mm:ss:ff with ss below 60 and ff below 75,
// track numbers that do not rise, a track without INDEX 01, a sheet without tracks.
CueSheet ReadCueSheet(const std::string& path);

// The part of `sheet` that belongs to `input`: all of it when it names one
// file; when it names several, the tracks of the one whose name (without
// folder, or else without extension) is the input's, and a Failure when none is.
std::vector<CueTrack> CueTracksOf(const CueSheet& sheet, const std::string& sheetPath,
                                  const std::string& input);

}  // namespace quadrion::io
