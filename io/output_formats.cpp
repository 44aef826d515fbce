// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/output_formats.h"

#include <sndfile.h>

#include <array>

namespace quadrion::io {
namespace {

// Holds the table of output containers and answers questions about it: the row of a kind, the rows
// offered for folders, and the lists of names that messages show. The lookups walk the same
// constant rows, so their order here is also the order in the messages, except that folder formats
// put the default first.
constexpr std::array<OutputFormat, 4> kFormats{{
    {OutputKind::kWav, "wav", "WAV", 4, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
     SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, true, true},
    {OutputKind::kFlac, "flac", "FLAC", 4, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, true},
    {OutputKind::kW64, "w64", "W64", 2, SF_FORMAT_W64 | SF_FORMAT_PCM_24, 0, false, false},
    {OutputKind::kRf64, "rf64", "RF64", 4, SF_FORMAT_RF64 | SF_FORMAT_PCM_24,
     SF_FORMAT_RF64 | SF_FORMAT_PCM_24, false, true},
}};

// "a, b or c".
std::string InWords(const std::vector<std::string>& items) {
  std::string words;
  for (size_t i = 0; i < items.size(); ++i) {
    // The last separator is " or "; a single item gets none.
    if (i > 0) words += i + 1 == items.size() ? " or " : ", ";
    words += items[i];
  }
  return words;
}

}  // namespace

std::span<const OutputFormat> OutputFormats() {
  return kFormats;
}

const OutputFormat& FormatOf(OutputKind kind) {
  for (const OutputFormat& f : kFormats) {
    if (f.kind == kind) return f;
  }
  return kFormats.front();  // every kind has its row
}

std::vector<OutputFormat> FolderFormats() {
  // The default goes in first and is skipped in the loop, so the table's order gives flac, wav,
  // rf64.
  std::vector<OutputFormat> formats{FormatOf(kDefaultFolderKind)};
  for (const OutputFormat& f : kFormats) {
    if (f.forFolders && f.kind != kDefaultFolderKind) formats.push_back(f);
  }
  return formats;
}

std::string ExtensionsFor(int channels) {
  std::vector<std::string> extensions;
  for (const OutputFormat& f : kFormats) {
    // With two channels every row passes; with four W64 drops out. Above four the list is empty.
    if (channels <= f.maxChannels) extensions.push_back(std::string(".") + f.extension);
  }
  return InWords(extensions);
}

std::string FolderFormatWords() {
  std::vector<std::string> words;
  for (const OutputFormat& f : FolderFormats()) {
    words.push_back(f.kind == kDefaultFolderKind ? std::string(f.extension) + " (default)"
                                                 : f.extension);
  }
  return InWords(words);
}

}  // namespace quadrion::io
