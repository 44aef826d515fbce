// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_summary.h"

#include <algorithm>
#include <array>

#include "offline/chain_text.h"
#include "offline/input_findings.h"
#include "settings/number_text.h"

namespace quadrion::offline {
namespace {

// Turns a finished demodulation into the text shown to the user, building one string from top to
// bottom. DemodSummary first tells what was done to the input, then formats the measurements and
// the settings used as one block, and last adds the lines that depend on the band, the gate, the
// clipping and the drop-outs. SideValue serves the block with a side's separation, or words where
// none was measured. Nothing is measured here: the figures come from the result, and a line whose
// condition does not hold is left out.
std::string SideValue(const std::optional<int32_t>& v) {
  return v ? std::to_string(*v) : std::string("none (no sum signal)");
}

}  // namespace

std::string DemodSummary(const DemodOptions& o, const DemodResult& r) {
  const RunMeasurement& m = r.measured;
  const BlockSettings& s = r.settings;
  const double seconds = r.seconds;
  const double cpu = r.cpuSeconds;

  // The length of the sound in seconds, not the time the run took; the speed figures below divide
  // it by that time.
  const double duration = static_cast<double>(m.frames()) / kSampleRate;
  std::string out = o.input + " -> " + o.output;
  // The output path before it already stands for one track, hence the one less: three tracks read
  // "and 2 more tracks".
  if (!o.tracks.empty()) out += " and " + std::to_string(o.tracks.size() - 1) + " more tracks";
  out += '\n';
  if (r.converted) {
    out += "  input        " + std::to_string(r.inputRate) +
           " Hz, converted to 96000 Hz (libsoxr, very high quality, linear phase)\n";
  }
  for (const std::string& finding : InputFindingTexts(r.findings)) {
    out += "  input        " + finding + '\n';
  }
  if (r.conditioning.Any()) {
    out += "  transfer     " + ConditioningText(r.conditioning) +
           (r.speedDetected ? " (the speed found on the input: its carrier at 15 kHz)" : "") + '\n';
  }
  if (r.conditioningClipped > 0) {
    out += "  conditioned  " + std::to_string(r.conditioningClipped) +
           " input samples held at full scale by the curves undone\n";
  }
  // Both branches must fill both strings, as the block below prints them in either case. Each
  // brings its own line end.
  std::string carrier, picks;
  if (m.NoCarrier()) {
    // Three cases: a lower rate found (44100 prints 44.1, another rate but 0 prints 48), a finding
    // with rate 0, which tells only of a smooth spectrum, and no finding at all, where the counted
    // halves are given instead.
    carrier =
        m.lowerRate()
            ? (m.lowerRate()->rate != 0
                   ? CFormat("  carrier      none: the transfer went through %s kHz\n",
                             m.lowerRate()->rate == 44100 ? "44.1" : "48")
                   : std::string("  carrier      none: only a smooth spectrum in its band\n"))
            : CFormat("  carrier      none found: %lld of %lld halves carry sound without it\n",
                      static_cast<long long>(m.halvesWithoutCarrier()),
                      static_cast<long long>(m.halves()));
    picks = "  Auto picks   nothing (no carrier)\n";
  } else {
    // CarrierShare is a fraction: 0.873 prints as 87.3%.
    carrier = CFormat("  carrier seen in %.1f%% of %lld halves\n", 100.0 * m.CarrierShare(),
                      static_cast<long long>(m.halves()));
    picks =
        CFormat("  Auto picks   threshold %d, separation left %s, right %s\n", m.AutoThreshold(),
                SideValue(m.AutoSeparation(0)).c_str(), SideValue(m.AutoSeparation(1)).c_str());
  }
  // Empty when no alignment was measured, so its place in the block leaves no blank line.
  const std::string aligned =
      r.alignment ? "  alignment    " + AlignmentSources(*r.alignment) + "\n" : "";
  // The arguments must keep the order of the format, with the carrier, alignment and picks as
  // whole lines. A sound of 1200 s done in 60 s gives 20x; a time of 0 gives 0 instead of a
  // division by zero, and a processor time of 0 leaves that part out. The strings made inside the
  // call live until CFormat has returned.
  const std::string text = CFormat(
      "  frames       %lld (%.2f s)\n"
      "%s"
      "  mean gauges  LF %.1f  LR %.1f  RF %.1f  RR %.1f\n"
      "  used         threshold %d, pre-gain %d, separation left %d, right %d, gate %s, "
      "sum delay %s\n"
      "%s"
      "%s"
      "  speed        %.0fx real time (%.2f s%s)\n",
      static_cast<long long>(m.frames()), duration, carrier.c_str(), m.MeanGauge(0), m.MeanGauge(1),
      m.MeanGauge(2), m.MeanGauge(3), s.threshold, s.preGain, s.sepL, s.sepR,
      o.gate && !r.stereoSum ? "on" : "off", SumDelayText(r.chain).c_str(), aligned.c_str(),
      picks.c_str(), seconds > 0 ? duration / seconds : 0.0, seconds,
      // Side by side the process's processor time is not the run's own.
      cpu > 0 ? CFormat("; %.0fx by processor time", duration / cpu).c_str() : "");
  out += text;
  // The band is spoken of only when it was looked at, its checks are there and the outputs are not
  // the plain sum. Without a carrier at 30 kHz this line comes alone, and the ratio below is not
  // quoted.
  if (r.bandLooked && r.checks && !r.stereoSum && !r.checks->CarrierAt30k()) {
    out += "  band         narrow (8 kHz): no carrier at 30 kHz to judge the wide band by\n";
  } else if (r.bandLooked && r.checks && !r.stereoSum) {
    // The weaker side speaks for both: 31.5 dB left and 28.0 dB right are reported as 28.0.
    const double cnr =
        std::min(r.checks->wideCarrierToNoiseDb[0], r.checks->wideCarrierToNoiseDb[1]);
    if (r.wideChosen) {
      out += CFormat(
          "  band         wide, chosen on the input: its carrier %.1f dB above the noise "
          "the wide band adds (%.0f needed); the difference to 15 kHz for about 3 dB "
          "more carrier noise (--narrow keeps 8 kHz)\n",
          cnr, TransferChecks::kWideCarrierToNoiseDb);
    } else {
      // Too many drop-outs are named first; the carrier's ratio is given as the reason only when
      // their rate is within the limit.
      if (r.checks->dropoutsPerMinute > TransferChecks::kWideDropoutsPerMinute) {
        out += CFormat(
            "  band         narrow (8 kHz): %.0f drop-outs a minute (%.0f at most for the "
            "wide band; --wide takes it anyway)\n",
            r.checks->dropoutsPerMinute, TransferChecks::kWideDropoutsPerMinute);
      } else {
        out += CFormat(
            "  band         narrow (8 kHz): the carrier only %.1f dB above the noise the "
            "wide band would add (%.0f needed; --wide takes it anyway)\n",
            cnr, TransferChecks::kWideCarrierToNoiseDb);
      }
    }
  }
  // Comes before the gate's own line because RunChain turns the gate off for the stereo sum
  // whatever o.gate says, so only one of the two explanations appears.
  if (r.stereoSum) {
    out += "  outputs      the stereo sum (no carrier): front = rear = each side's sum, gate off\n";
  } else if (!o.gate) {
    out +=
        "  gate         off: no carrier phase is measured, so the difference is 0 and front = "
        "rear = separation x sum on each side (--gate on demodulates)\n";
  }
  if (r.chain.fineWords) {
    out +=
        "  resolution   24 bits: the carrier, sum and difference paths keep 8 bits below the "
        "chain's 16-bit steps and the input's low byte (--no-auto keeps the chain's own "
        "steps)\n";
  }
  // Without saturation no line is given at all, not even "none", which would claim that words had
  // been held and counted.
  if (r.chain.saturate) {
    const auto& c = r.clipped;
    if (c[0] + c[1] + c[2] + c[3] == 0) {
      out += "  clipped      none\n";
    } else {
      out += CFormat(
          "  clipped      LF %lld, LR %lld, RF %lld, RR %lld output samples held at full "
          "scale (lower --pregain or the separations)\n",
          static_cast<long long>(c[0]), static_cast<long long>(c[1]), static_cast<long long>(c[2]),
          static_cast<long long>(c[3]));
    }
  }
  // Left out when no carrier was found or the outputs are the plain sum, so "none" is said only of
  // a demodulated difference.
  if (!m.NoCarrier() && !r.stereoSum) {
    if (r.dropouts.empty()) {
      out += "  drop-outs    none\n";
    } else {
      std::array<int64_t, 2> count{}, frames{};
      for (const DropoutSpan& d : r.dropouts) {
        ++count[d.side];
        // `end` is one past the last frame: a span from 100 to 148 counts 48. Each side has its
        // own sum, so a drop-out on both sides at once counts twice in the total time.
        frames[d.side] += d.end - d.start;
      }
      // The time is both sides' frames together in milliseconds: at 96000 Hz, 480 frames are 5.0
      // ms.
      out += CFormat("  drop-outs    %zu (left %lld, right %lld), %.1f ms in all; %s\n",
                     r.dropouts.size(), static_cast<long long>(count[0]),
                     static_cast<long long>(count[1]),
                     1000.0 * static_cast<double>(frames[0] + frames[1]) / kSampleRate,
                     r.concealed ? "concealed: the difference faded to zero across each"
                                 : "--conceal-dropouts fades the difference across them");
    }
  }
  return out;
}

}  // namespace quadrion::offline
