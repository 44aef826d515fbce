// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/analyze_report.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "cli/libraries.h"
#include "cli/progress.h"
#include "io/sound_io.h"
#include "offline/alignment_pass.h"
#include "offline/chain_text.h"
#include "offline/input_findings.h"
#include "settings/number_text.h"

namespace quadrion::cli {
namespace {

// Turns a finished TransferReport into a text report, a CSV with one row per interval and an SVG
// chart of carrier level with the drop-outs shaded. The three outputs are built from the report
// alone and share no state, so they can be made in any order. Positions stay in frames until they
// are printed or plotted, and row i is taken to start at i times intervalFrames, so the intervals
// must be in order and without gaps. Side 0 is left and side 1 right, in the name and colour
// tables as in the report's arrays.
constexpr const char* kSideNames[2] = {"left", "right"};
constexpr const char* kSideColours[2] = {"#1f77b4", "#d62728"};
constexpr size_t kDropoutsListed = 20;

double Seconds(int64_t frames) {
  return static_cast<double>(frames) / kSampleRate;
}

// "1:02.345": minutes and seconds to the millisecond.
std::string Clock(int64_t frames) {
  const double t = Seconds(frames);
  const auto minutes = static_cast<int>(t / 60);
  // The seconds are padded to six characters, point and decimals included: 5990400 frames are 62.4
  // s, so one minute and 2.4 s, shown as 1:02.400.
  return CFormat("%d:%06.3f", minutes, t - 60 * minutes);
}

std::string Separation(const std::optional<int32_t>& v) {
  return v ? std::to_string(*v) : std::string("none (no sum signal)");
}

// Prints the delay that AlignedDelays settles on for the side and says where it came from. With
// only the left side measured, the left value stands bare and the right one is marked as the other
// side's; with neither measured, both are marked so and shown to one decimal.
std::string Delay(const std::array<AlignmentEstimate, 2>& found, int side) {
  const double delay = AlignedDelays(found)[side];
  if (found[side].delay) return CFormat("%.2f", delay);
  return found[1 - side].delay ? CFormat("%.2f", delay) + " (the other side's)"
                               : CFormat("%.1f", delay) + " (none measured)";
}

}  // namespace

std::string AnalysisText(const TransferReport& r) {
  std::ostringstream s;
  s << r.input << ": " << CFormat("%.2f s", Seconds(r.frames));
  if (r.inputRate != kSampleRate) s << " (" << r.inputRate << " Hz, converted to 96000 Hz)";
  s << ", threshold " << r.threshold
    << (!r.thresholdSuggested        ? ""
        : r.noCarrierWarning.empty() ? " (as Auto picks)"
                                     : " (no carrier to pick one from)")
    << ", pre-gain " << r.preGain << (r.chain.wide ? ", wide difference band" : "") << "\n";
  for (const std::string& finding : offline::InputFindingTexts(r.findings)) {
    s << "note: " << finding << '\n';
  }
  s << '\n';
  s << "side   | carrier  | held by  | drop- | peak      | baseband | clipped\n"
       "       | dBFS     | threshold| outs  | deviation | peak dBFS| samples\n";
  for (int side = 0; side < 2; ++side) {
    const SideStretch& w = r.whole[side];
    const auto drops = std::count_if(r.dropouts.begin(), r.dropouts.end(),
                                     [&](const Dropout& d) { return d.side == side; });
    // The 64-bit counts are cast because %lld needs exactly long long, which int64_t is not on
    // every platform.
    s << CFormat("%-6s | %8.1f | %7.2f%% | %5lld | %5.1f kHz | %8.1f | %lld\n", kSideNames[side],
                 w.CarrierDb(), 100 * w.HeldShare(), static_cast<long long>(drops),
                 w.PeakDeviationHz() / 1000, w.BasebandPeakDb(), static_cast<long long>(w.clipped));
  }
  s << "\ndrop-outs (phase held for 1 ms or more): " << r.dropouts.size() << '\n';
  for (size_t i = 0; i < r.dropouts.size() && i < kDropoutsListed; ++i) {
    const Dropout& d = r.dropouts[i];
    s << CFormat("  %-5s at %s, %.1f ms\n", kSideNames[d.side], Clock(d.start).c_str(),
                 1000 * Seconds(d.frames));
  }
  // With 23 drop-outs the loop above lists 20 and this line reports 3 more.
  if (r.dropouts.size() > kDropoutsListed) {
    s << "  ... and " << r.dropouts.size() - kDropoutsListed << " more (see --csv)\n";
  }
  s << "\nover time (" << CFormat("%.3g", Seconds(r.intervalFrames)) << " s a row)\n"
    << "  start s | carrier dBFS L / R | held %  L / R  | deviation kHz L / R | clipped\n";
  for (size_t i = 0; i < r.intervals.size(); ++i) {
    const auto& iv = r.intervals[i];
    s << CFormat("  %7.1f | %7.1f  %7.1f   | %6.2f  %6.2f  | %7.1f  %7.1f     | %lld\n",
                 Seconds(static_cast<int64_t>(i) * r.intervalFrames), iv[0].CarrierDb(),
                 iv[1].CarrierDb(), 100 * iv[0].HeldShare(), 100 * iv[1].HeldShare(),
                 iv[0].PeakDeviationHz() / 1000, iv[1].PeakDeviationHz() / 1000,
                 static_cast<long long>(iv[0].clipped + iv[1].clipped));
  }
  s << '\n' << offline::ModelChoiceLine(r.model) << '\n';
  for (const std::string& line : offline::ModelLevelLines(r.model)) s << "  " << line << '\n';
  s << AlignmentLine(r.alignment) << '\n';
  for (int side = 0; side < 2; ++side) {
    if (!r.alignment[side].delay) s << "  " << NoAlignmentNote(side, r.alignment) << '\n';
  }
  // Without a carrier the suggested settings would mean nothing, so the report ends here; the
  // tables above are still printed.
  if (!r.noCarrierWarning.empty()) {
    s << "suggested   nothing: no carrier found\n";
    return s.str();
  }
  s << "suggested   threshold " << r.suggestedThreshold << ", pre-gain " << r.suggestedPreGain
    << ", separation left " << Separation(r.suggestedSeparation[0]) << ", right "
    << Separation(r.suggestedSeparation[1]) << ", sum delay left " << Delay(r.alignment, 0)
    << ", right " << Delay(r.alignment, 1) << '\n';
  for (const std::string& note : r.separationNote) {
    if (!note.empty()) s << "  " << note << '\n';
  }
  s << "  (measured together, as a plain demod does: the separations balance at that pre-gain; "
       "the peaks allow pre-gain "
    << r.largestPreGain << ")\n";
  return s.str();
}

std::string AnalysisCsv(const TransferReport& r) {
  std::ostringstream s;
  s << "start_s,seconds";
  for (const char* side : kSideNames) {
    s << ",carrier_" << side << "_dbfs,held_" << side << "_share,peak_deviation_" << side
      << "_hz,baseband_peak_" << side << "_dbfs,clipped_" << side << ",dropouts_" << side;
  }
  s << '\n';
  // Each drop-out counts in the row where it starts: one pass over them.
  std::vector<std::array<int64_t, 2>> drops(r.intervals.size());
  for (const Dropout& d : r.dropouts) {
    // The division rounds down: with rows of 96000 frames, a drop-out starting at frame 250000
    // counts in row 2. The test below drops a start past the last row instead of writing outside
    // the vector.
    const auto row = static_cast<size_t>(d.start / r.intervalFrames);
    if (row < drops.size()) ++drops[row][d.side];
  }
  for (size_t i = 0; i < r.intervals.size(); ++i) {
    const int64_t start = static_cast<int64_t>(i) * r.intervalFrames;
    // The last row may be shorter than intervalFrames, so its length comes from the stretch
    // itself. The left side's count stands for both sides.
    const int64_t end = start + r.intervals[i][0].frames;
    s << CFormat("%.3f,%.3f", Seconds(start), Seconds(end - start));
    for (int side = 0; side < 2; ++side) {
      const SideStretch& st = r.intervals[i][side];
      // The order of these values must match the column names in the header above.
      s << CFormat(",%.2f,%.5f,%.0f,%.2f,%lld,%lld", st.CarrierDb(), st.HeldShare(),
                   st.PeakDeviationHz(), st.BasebandPeakDb(), static_cast<long long>(st.clipped),
                   static_cast<long long>(drops[i][side]));
    }
    s << '\n';
  }
  return s.str();
}

namespace {

// The round step of seconds that puts at most six intervals on `total`.
double TimeStep(double total) {
  for (double step : {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0,
                      300.0, 600.0, 900.0, 1800.0}) {
    // A total of 100 s passes over 15 (6.7 intervals) and takes 30, which gives labels at 0, 30,
    // 60 and 90 s.
    if (total / step <= 6) return step;
  }
  // Reached above 10800 s, where the step becomes whole hours: 30000 s gives 7200.
  return 3600.0 * std::ceil(total / 3600 / 6);
}

}  // namespace

std::string AnalysisSvg(const TransferReport& r) {
  const double left = 70, top = 40, width = 760, height = 300;
  // The lower bound keeps x() from dividing by zero when the report has no frames.
  const double total = std::max(Seconds(r.frames), 1e-3);
  double high = -200, low = 0;
  for (const auto& iv : r.intervals) {
    for (const SideStretch& st : iv) {
      if (st.frames == 0) continue;
      high = std::max(high, st.CarrierDb());
      low = std::min(low, st.CarrierDb());
    }
  }
  // Both ends are rounded outwards to tens with 10 dB to spare: levels from -47 to -23.4 give a
  // scale from -60 to -10. The top never falls below -50, and the scale spans at most 80 dB, so a
  // very quiet stretch cannot flatten the rest of the curve.
  high = std::ceil(std::max(high, -60.0) / 10) * 10 + 10;
  low = std::max(high - 80, std::floor(low / 10) * 10 - 10);
  auto x = [&](double t) { return left + width * t / total; };
  // SVG's y grows downwards, so the highest level maps to the top. On a scale from -60 to -10, a
  // level of -35 lands at 40 + 300 * 25 / 50 = 190; levels off the scale are pinned to its edge.
  auto y = [&](double db) {
    return top + height * (high - std::clamp(db, low, high)) / (high - low);
  };
  std::ostringstream s;
  s << "<svg xmlns='http://www.w3.org/2000/svg' width='880' height='400' "
       "font-family='sans-serif'>\n"
    << "<rect width='880' height='400' fill='white'/>\n"
    << CFormat("<text x='%.0f' y='24' font-size='14'>carrier level and drop-outs: %s</text>\n",
               left, r.input.c_str());
  // Drawn before the grid and the curves, since later SVG elements paint over earlier ones.
  for (const Dropout& d : r.dropouts) {
    const double x0 = x(Seconds(d.start));
    // A 1 ms drop-out in a 60 s file would be about 0.01 units wide, so each gets at least one
    // unit to stay visible.
    const double w = std::max(1.0, x(Seconds(d.start + d.frames)) - x0);
    s << CFormat(
        "<rect x='%.1f' y='%.1f' width='%.1f' height='%.1f' fill='%s' fill-opacity='0.3'/>\n", x0,
        top + (d.side == 0 ? 0 : height / 2), w, height / 2, kSideColours[d.side]);
  }
  for (double db = low; db <= high; db += 10) {
    s << CFormat("<line x1='%.0f' y1='%.1f' x2='%.0f' y2='%.1f' stroke='#ddd'/>\n", left, y(db),
                 left + width, y(db))
      << CFormat("<text x='%.0f' y='%.1f' font-size='11' text-anchor='end'>%.0f</text>\n", left - 6,
                 y(db) + 4, db);
  }
  // Labels at a round step, each shown to the precision the step needs
  // (whole seconds would repeat on a short file).
  const double step = TimeStep(total);
  // The small tolerance saves the last label from rounding: for 0.3 s the step is 0.05, and 6 *
  // 0.05 comes out just above 0.3.
  for (int i = 0; i * step <= total * (1 + 1e-9); ++i) {
    const double t = i * step;
    const std::string label =
        step >= 1 ? FormatDuration(t) : CFormat("%.*f s", step >= 0.1 ? 1 : 2, t);
    s << CFormat("<text x='%.1f' y='%.0f' font-size='11' text-anchor='middle'>%s</text>\n", x(t),
                 top + height + 18, label.c_str());
  }
  s << CFormat("<text x='%.0f' y='%.0f' font-size='12'>dBFS</text>\n", left - 60, top - 8);
  for (int side = 0; side < 2; ++side) {
    s << "<polyline fill='none' stroke='" << kSideColours[side] << "' stroke-width='1.5' points='";
    for (size_t i = 0; i < r.intervals.size(); ++i) {
      const SideStretch& st = r.intervals[i][side];
      // Each point sits at the middle of the frames its row really holds: after two rows of 1 s, a
      // last row of 0.5 s is plotted at 2.25 s.
      const double mid =
          Seconds(static_cast<int64_t>(i) * r.intervalFrames) + Seconds(st.frames) / 2;
      s << CFormat("%.1f,%.1f ", x(mid), y(st.CarrierDb()));
    }
    s << "'/>\n"
      << CFormat(
             "<text x='%.0f' y='%.0f' font-size='12' fill='%s'>%s (drop-outs shaded in the %s "
             "half)</text>\n",
             left + 20 + 380 * side, top + height + 40, kSideColours[side], kSideNames[side],
             side == 0 ? "upper" : "lower");
  }
  s << "</svg>\n";
  return s.str();
}

}  // namespace quadrion::cli
