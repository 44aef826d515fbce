// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_summary.h"

#include "offline/chain_text.h"
#include "settings/number_text.h"

namespace quadrion::offline {
namespace {

std::string SideValue(const std::optional<int32_t>& v) {
  return v ? std::to_string(*v) : std::string("none (no sum signal)");
}

}  // namespace

std::string DemodSummary(const DemodOptions& o, const DemodResult& r) {
  const RunMeasurement& m = r.measured;
  const BlockSettings& s = r.settings;
  const double seconds = r.seconds;
  const double cpu = r.cpuSeconds;

  const double duration = static_cast<double>(m.frames()) / kSampleRate;
  std::string out = o.input + " -> " + o.output;
  if (!o.tracks.empty()) out += " and " + std::to_string(o.tracks.size() - 1) + " more tracks";
  out += '\n';
  if (r.converted) {
    out += "  input        " + std::to_string(r.inputRate) +
           " Hz, converted to 96000 Hz (libsoxr, very high quality, linear phase)\n";
  }
  std::string carrier, picks;
  if (m.NoCarrier()) {
    carrier = CFormat("  carrier      none found: %lld of %lld halves carry sound without it\n",
                      static_cast<long long>(m.halvesWithoutCarrier()),
                      static_cast<long long>(m.halves()));
    picks = "  Auto picks   nothing (no carrier)\n";
  } else {
    carrier = CFormat("  carrier seen in %.1f%% of %lld halves\n", 100.0 * m.CarrierShare(),
                      static_cast<long long>(m.halves()));
    picks =
        CFormat("  Auto picks   threshold %d, separation left %s, right %s\n", m.AutoThreshold(),
                SideValue(m.AutoSeparation(0)).c_str(), SideValue(m.AutoSeparation(1)).c_str());
  }
  const std::string aligned =
      r.alignment ? "  alignment    " + AlignmentSources(*r.alignment) + "\n" : "";
  const std::string text = CFormat(
      "  frames       %lld (%.2f s)\n"
      "%s"
      "  mean gauges  LF %.1f  LR %.1f  RF %.1f  RR %.1f\n"
      "  used         threshold %d, pre-gain %d, separation left %d, right %d, gate %s, "
      "sum delay %s\n"
      "%s"
      "%s"
      "  speed        %.0fx real time (%.2f s; %.0fx by processor time)\n",
      static_cast<long long>(m.frames()), duration, carrier.c_str(), m.MeanGauge(0), m.MeanGauge(1),
      m.MeanGauge(2), m.MeanGauge(3), s.threshold, s.preGain, s.sepL, s.sepR, o.gate ? "on" : "off",
      SumDelayText(r.chain).c_str(), aligned.c_str(), picks.c_str(),
      seconds > 0 ? duration / seconds : 0.0, seconds, cpu > 0 ? duration / cpu : 0.0);
  return out + text;
}

}  // namespace quadrion::offline
