// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/synth_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/libraries.h"
#include "cli/progress.h"
#include "demod/stream_format.h"
#include "offline/synth_file.h"
#include "settings/number_text.h"

namespace quadrion::cli {
namespace {

// Turns the colon-separated arguments of the synth command into parts of a test signal, then runs
// the command and reports on the file it made. Each parser splits its text, checks the number of
// parts before reading any of them, resolves the channel or side and range-checks the numbers; a
// failure throws a UsageError that quotes the whole argument. AddBand appends to a spec instead
// and returns the band's end time, so that bands can be chained by passing one end as the next
// start.
std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ':')) parts.push_back(part);
  // getline yields no empty part after a final colon, so it is added here: "lf:1000:" counts as
  // three parts with an empty last one, not as two. Empty text gives no parts at all, which the
  // callers' count checks reject.
  if (!text.empty() && text.back() == ':') parts.emplace_back();
  return parts;
}

double Number(const std::string& text, const std::string& whole, const char* what, double low,
              double high) {
  const std::optional<double> parsed = ParseNumber(text);
  const double v = parsed.value_or(0);
  if (!parsed || v < low || v > high) {
    std::ostringstream m;
    m << "in '" << whole << "': " << what << " '" << text << "' is not a number from " << low
      << " to " << high;
    throw UsageError(m.str());
  }
  return v;
}

Component Parse(const std::string& text, bool sweep) {
  const std::vector<std::string> parts = SplitColons(text);
  const size_t expected = sweep ? 4 : 3;
  if (parts.size() != expected) {
    throw UsageError("'" + text + "' is not " +
                     (sweep ? "CHANNEL:HZ1:HZ2:DBFS" : "CHANNEL:HZ:DBFS"));
  }
  const std::optional<int> channel = ParseChannel(parts[0]);
  if (!channel) {
    throw UsageError("in '" + text + "': channel '" + parts[0] + "' is not lf, lr, rf or rr");
  }
  Component c;
  c.channel = *channel;
  c.fromHz = Number(parts[1], text, "frequency", 1, 47000);
  // A tone is a sweep whose two ends are equal, so the level is the last part in either form:
  // index 2 for a tone, 3 for a sweep.
  c.toHz = sweep ? Number(parts[2], text, "frequency", 1, 47000) : c.fromHz;
  c.dbfs = Number(parts[expected - 1], text, "level", -150, 0);
  return c;
}

}  // namespace

Component ParseTone(const std::string& text) {
  return Parse(text, false);
}
PinkComponent ParsePinkNoise(const std::string& text) {
  const std::vector<std::string> parts = SplitColons(text);
  if (parts.size() != 2 && parts.size() != 4) {
    throw UsageError("'" + text + "' is not CHANNEL:DBFS or CHANNEL:DBFS:LOW_HZ:HIGH_HZ");
  }
  const std::optional<int> channel = ParseChannel(parts[0]);
  if (!channel) {
    throw UsageError("in '" + text + "': channel '" + parts[0] + "' is not lf, lr, rf or rr");
  }
  PinkComponent p{*channel, Number(parts[1], text, "level", -150, 0)};
  if (parts.size() == 4) {
    p.loHz = Number(parts[2], text, "frequency", 1, 40000);
    // The low edge is the lower limit here, so 200:100 fails as "not a number from 200 to 40000".
    // Equal edges such as 200:200 pass this inclusive check and are caught by the next one.
    p.hiHz = Number(parts[3], text, "frequency", p.loHz, 40000);
    if (!(p.hiHz > p.loHz)) throw UsageError("in '" + text + "': the band's edges must rise");
  }
  return p;
}

PannedComponent ParsePan(const std::string& text) {
  const std::vector<std::string> parts = SplitColons(text);
  if (parts.size() != 3 && parts.size() != 5) {
    throw UsageError("'" + text + "' is not SIDE:DBFS:PAN or SIDE:DBFS:FROM:TO:HZ");
  }
  if (parts[0] != "left" && parts[0] != "right") {
    throw UsageError("in '" + text + "': side '" + parts[0] + "' is not left or right");
  }
  PannedComponent p;
  p.side = parts[0] == "left" ? 0 : 1;
  p.dbfs = Number(parts[1], text, "level", -150, 0);
  // A held pan has equal ends: "left:-20:0.25" sets both to 0.25. The five-part form then replaces
  // only the far end and adds the rate.
  p.from = p.to = Number(parts[2], text, "pan", 0, 1);
  if (parts.size() == 5) {
    p.to = Number(parts[3], text, "pan", 0, 1);
    p.panHz = Number(parts[4], text, "frequency", 0.001, 100);
  }
  return p;
}

Component ParseSweep(const std::string& text) {
  return Parse(text, true);
}

double AddBand(const std::string& text, double start, SynthSpec& spec) {
  const std::vector<std::string> parts = SplitColons(text);
  if (parts.size() != 2 && parts.size() != 3) {
    throw UsageError("'" + text + "' is not CHANNEL:SECONDS or CHANNEL:SECONDS:DBFS");
  }
  const bool gap = parts[0] == "gap";
  const std::optional<int> channel = ParseChannel(parts[0]);
  // Past this check, a band that is not a gap is sure to have a channel, which the loop below
  // relies on when it dereferences it.
  if (!gap && !channel) {
    throw UsageError("in '" + text + "': channel '" + parts[0] + "' is not lf, lr, rf, rr or gap");
  }
  const double seconds = Number(parts[1], text, "duration", 0.01, 36000);
  const double dbfs = parts.size() == 3 ? Number(parts[2], text, "level", -150, 0) : kBandToneDbfs;
  // With start 10, "lf:5" places its tones from 10 to 15 s and returns 15. A gap adds no tones but
  // still moves the end on.
  const double end = start + seconds;
  if (!gap) {
    for (const double hz : kBandTonesHz)
      spec.components.push_back({*channel, hz, hz, dbfs, start, end});
  }
  return end;
}

int RunSynth(const SynthOptions& o, std::ostream& out, std::ostream& err) {
  return RunCommand("synth", out, err, o.progress, [&] {
    Progress progress(o.progress, err);
    const SynthFileResult r = WriteSynthFile(o, CommandHooks(&progress));
    char line[256];
    char made[96] = "";
    // Speed is tested first, so a file both sped up and converted gets only the speed note; with
    // neither, the note stays empty.
    if (o.speed != 1.0) {
      std::snprintf(made, sizeof made, " (made at 96000 Hz, played %.4g times fast by libsoxr)",
                    o.speed);
    } else if (r.converted) {
      std::snprintf(made, sizeof made, " (made at 96000 Hz and converted by libsoxr)");
    }
    // The spec's seconds are at normal speed: 60 s played 2 times fast is reported as 30 s.
    std::snprintf(line, sizeof line, "%s: %.2f s, %lld frames, %d Hz stereo 24-bit%s",
                  o.output.c_str(), o.spec.seconds / o.speed, static_cast<long long>(r.frames),
                  o.rate, made);
    out << line;
    if (r.clipped > 0) out << "; " << r.clipped << " samples clipped at full scale";
    out << '\n';
    if (o.speed != 1.0) {
      // The carrier moves with the speed, out of the band the demodulator looks in.
      const double carrierHz = kCarrierHz * o.speed;
      // A rate holds only frequencies below its half. At speed 2 the 30 kHz carrier moves to 60
      // kHz: lost at a rate of 96000 (limit 48 kHz), kept at 192000 (limit 96 kHz).
      if (carrierHz >= o.rate / 2.0) {
        std::snprintf(line, sizeof line,
                      "  carrier      lost: at %.4g times the speed it would lie at %.1f kHz, "
                      "above this rate's %.1f kHz\n",
                      o.speed, carrierHz / 1000, o.rate / 2000.0);
      } else {
        std::snprintf(line, sizeof line,
                      "  carrier      at %.1f kHz, not 30 (played %.4g times fast): demod --speed "
                      "%.4g reads it back\n",
                      carrierHz / 1000, o.speed, o.speed);
      }
      out << line;
    }
  });
}

}  // namespace quadrion::cli
