// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/demod_log.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "demod/stream_format.h"
#include "settings/file_replacement.h"
#include "settings/number_text.h"

namespace quadrion {
namespace {

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The value rounded to whole seconds picks the form, while the short form prints the unrounded
// one: 59.4 gives "59.4 s", but 59.6 rounds to 60 and gives "1 min 00 s".
std::string Duration(double seconds) {
  const long s = std::lround(seconds);
  if (s < 60) return CFormat("%.1f s", seconds);
  return CFormat("%ld min %02ld s", s / 60, s % 60);
}

}  // namespace

std::string PlainSentence(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  // One pass in list order, so stacked prefixes go only when they stand in this order:
  // "quadrion-cli demod: error: x" loses both, while "note: error: x" keeps "error: ".
  for (std::string_view prefix :
       {"quadrion-cli demod: ", "Quadrion: ", "error: ", "warning: ", "note: "}) {
    if (line.starts_with(prefix)) line.erase(0, prefix.size());
  }
  // A line of nothing but prefixes and blanks comes back empty, without full stop or newline; the
  // accesses to line[0] and back() below need at least one character.
  if (line.empty()) return line;
  // The cast to unsigned char matters for bytes above 127, as in UTF-8 text: toupper is undefined
  // for negative values other than EOF.
  line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  if (line.back() != '.' && line.back() != '!' && line.back() != '?') line += '.';
  return line + '\n';
}

std::string DemodSentences(const offline::DemodOptions& o, const offline::DemodResult& r) {
  const offline::RunMeasurement& m = r.measured;
  const BlockSettings& s = r.settings;
  const double duration = static_cast<double>(m.frames()) / kSampleRate;
  std::string out = "Wrote " + FileName(o.output);
  // The test also keeps the unsigned subtraction from wrapping at zero tracks; three tracks give
  // "and 2 more tracks".
  if (o.tracks.size() > 1) out += CFormat(" and %zu more tracks", o.tracks.size() - 1);
  out += " (" + Duration(duration) + " of sound).\n";
  if (r.converted)
    out += CFormat("The transfer's %d Hz were converted to 96000 Hz.\n", r.inputRate);
  // The stereo sum is tested first, so such a run gets this sentence even where NoCarrier() holds
  // too.
  if (r.stereoSum) {
    out += "No carrier was found, so each side plays its stereo sum on front and rear.\n";
  } else if (m.NoCarrier()) {
    out += "No carrier was found: the rear channels hold no difference signal.\n";
  } else {
    out +=
        CFormat("The carrier was there for %.1f %% of the transfer.\n", 100.0 * m.CarrierShare());
  }
  out += CFormat("%s threshold %d, pre-gain %d, separation %d left and %d right.\n",
                 o.autoMeasure ? "Measured from the file:" : "Used the window's positions:",
                 s.threshold, s.preGain, s.sepL, s.sepR);
  if (!o.gate && !r.stereoSum)
    out += "The carrier gate was off: front and rear carry the same sound.\n";
  if (r.bandLooked && r.wideChosen)
    out += "The wide difference band was chosen: the carrier stands well above its noise.\n";
  if (r.chain.saturate) {
    const auto& c = r.clipped;
    const long long clipped = static_cast<long long>(c[0] + c[1] + c[2] + c[3]);
    if (clipped > 0)
      out += CFormat(
          "%lld output samples reached full scale: lower the pre-gain or the separations.\n",
          clipped);
  }
  if (!m.NoCarrier() && !r.stereoSum && !r.dropouts.empty()) {
    int64_t frames = 0;
    // The end of a span is exclusive, so its length is the plain difference; at 96000 frames a
    // second, 960 frames print as 10.0 ms.
    for (const offline::DropoutSpan& d : r.dropouts) frames += d.end - d.start;
    out += CFormat("%zu short drop-outs of the carrier, %.1f ms in all%s.\n", r.dropouts.size(),
                   1000.0 * static_cast<double>(frames) / kSampleRate,
                   r.concealed ? ", smoothed over" : "");
  }
  // The guard avoids a division by zero; 600 s of sound done in 20 s prints as 30 times real time.
  if (r.seconds > 0) out += CFormat("It ran at %.0f times real time.\n", duration / r.seconds);
  return out;
}

}  // namespace quadrion
