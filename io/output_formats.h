// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The containers a result can be written in, one row each: the writer takes
// its file format from here, the tool its extensions and --format, the
// window's dialog its choices.
#include <span>
#include <string>
#include <vector>

namespace quadrion::io {

enum class OutputKind { kWav, kW64, kRf64, kFlac };

struct OutputFormat {
  OutputKind kind;
  const char* extension;  // lower case, without the dot
  const char* label;      // the window's name for it
  int maxChannels;        // W64 has no place for the layout of more than two
  int fileFormat;         // libsndfile's, up to two channels
  int layoutFileFormat;   // beyond two (WAVE_FORMAT_EXTENSIBLE: WAV's channel mask)
  bool sizes32Bit;        // the file stops at 4 GiB
  bool forFolders;        // offered for a folder of results (--format, the window's dialog)
};

// Every row, in the order the messages name them.
std::span<const OutputFormat> OutputFormats();
const OutputFormat& FormatOf(OutputKind kind);

// What a folder of results is written in unless told.
inline constexpr OutputKind kDefaultFolderKind = OutputKind::kFlac;
// The rows offered for a folder of results, the default first.
std::vector<OutputFormat> FolderFormats();

// ".wav, .flac or .rf64": the extensions a file of `channels` may take.
std::string ExtensionsFor(int channels);
// "flac (default), wav or rf64": the formats a folder of results may take.
std::string FolderFormatWords();

}  // namespace quadrion::io
