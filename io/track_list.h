// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The tracks of a side: from a CUE sheet or from --split-at marks.
#include <cstdint>
#include <string>
#include <vector>

#include "io/sound_tags.h"

namespace quadrion::io {

struct TrackFile {
  int64_t startFrame = 0;  // at 96 kHz; a track ends where the next starts
  int number = 0;          // its own, in names, tags and messages
  std::string path;
  SoundTags tags;  // over the side's own
};

// "T1,T2,...": the starts of tracks 2, 3, ..., each in seconds ("185.5") or
// as a CUE sheet writes it, mm:ss:ff or mm:ss.ff with ff in 1/75 s. Track 1
// starts at 0. Throws a usage error naming a mark that is not a time or not
// later than the one before.
std::vector<int64_t> ParseSplitAt(const std::string& text);

// The files of the tracks `starts` names, in `dir` as "NN <name>.<extension>"
// with their numbers as tags. A name too long for a file name is cut.
std::vector<TrackFile> SplitTracks(const std::vector<int64_t>& starts, const std::string& dir,
                                   const std::string& name, const std::string& extension);

// The same from a CUE sheet (io/cue_sheet.h): the tracks of the FILE that is
// `input`, each from its INDEX 01 (the first from 0), named "NN Title.<extension>"
// with the sheet's own number NN and title, performer, album and number as
// tags. Throws a Failure when the sheet cannot be read or used.
std::vector<TrackFile> CueTracks(const std::string& cuePath, const std::string& input,
                                 const std::string& dir, const std::string& extension);

// Throws a Failure when a side of `frames` (at 96 kHz) ends before a track
// starts, or where one starts (the track would be empty).
void CheckSideHoldsTracks(const std::vector<TrackFile>& tracks, int64_t frames);

}  // namespace quadrion::io
