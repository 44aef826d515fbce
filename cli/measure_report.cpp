// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/measure_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "cli/cli_error.h"
#include "cli/libraries.h"
#include "io/temp_file.h"
#include "offline/chain_text.h"
#include "offline/synth.h"
#include "settings/number_text.h"

namespace quadrion::cli {
namespace {

// Turns measured tone tables into a text table, CSV, an SVG plot and a comparison of two
// difference paths. The first three walk the same rows and take separation and response from
// MeasureTable, so they differ in precision and layout but not in source. PlotSvg fixes the axis
// ranges first, then DrawPanel maps the rows into each panel. The channel number, 0 to 3, is the
// shared index into names, colours and levels; odd channels are the rear ones, which the dashed
// lines rely on.
constexpr std::array<const char*, 4> kUpperNames = {"LF", "LR", "RF", "RR"};
constexpr std::array<const char*, 4> kLongNames = {"left front", "left rear", "right front",
                                                   "right rear"};
// Indexed by channel for both the curves and the legend, so the two agree.
constexpr std::array<const char*, 4> kColours = {"#1f77b4", "#2ca02c", "#d62728", "#ff7f0e"};
// 24 bits span about 144 dB: a separation above this is an output that stays 0.
constexpr double kSeparationAxisTop = 160.0;

std::string Fixed(double v, int decimals = 1) {
  return FixedText(v, decimals);
}

std::string SettingsLine(const MeasureTable& t) {
  std::ostringstream s;
  s << "threshold " << t.settings.threshold << ", separation left " << t.settings.sepL << ", right "
    << t.settings.sepR << ", sum delay " << SumDelayText(t.chain) << ", tones at "
    << Fixed(t.toneDb) << " dBFS, carrier " << Fixed(t.carrierDb) << " dBFS";
  return s.str();
}

// Plot geometry: a log frequency axis shared by two panels.
struct Panel {
  // In SVG units, with y growing downwards from the top of the picture.
  double left, top, width, height;
  // In dB; yHigh must be above yLow, as the scale divides by their difference.
  double yLow, yHigh;
};

// Collects SVG elements in one stream, in drawing order: what is added later covers what came
// before. Text goes in unescaped, so callers must pass none with & or <.
class Svg {
 public:
  void Line(double x1, double y1, double x2, double y2, const char* colour, double width,
            const char* dash = nullptr) {
    s_ << "<line x1='" << Fixed(x1) << "' y1='" << Fixed(y1) << "' x2='" << Fixed(x2) << "' y2='"
       << Fixed(y2) << "' stroke='" << colour << "' stroke-width='" << width << "'";
    if (dash) s_ << " stroke-dasharray='" << dash << "'";
    s_ << "/>\n";
  }
  // y is the baseline, not the middle, so labels beside a line are placed 4 units below it.
  void Text(double x, double y, const std::string& text, const char* anchor = "start",
            int size = 12, const char* weight = "normal") {
    s_ << "<text x='" << Fixed(x) << "' y='" << Fixed(y) << "' font-size='" << size
       << "' font-weight='" << weight << "' text-anchor='" << anchor << "'>" << text << "</text>\n";
  }
  std::ostringstream& raw() { return s_; }

 private:
  std::ostringstream s_;
};

// Picks the smallest step that cuts the span into at most eight parts: for 90, a step of 10 gives
// 9 and is passed over, 20 gives 4.5 and is taken.
double NiceStep(double span) {
  for (double step : {1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0}) {
    if (span / step <= 8) return step;
  }
  return 200.0;
}

void DrawPanel(Svg& svg, const Panel& p, const MeasureTable& t, double fLow, double fHigh,
               const std::string& title, const std::string& unit, bool separation) {
  auto x = [&](double hz) {
    // Equal ratios take equal widths: between 100 and 10000 Hz, 1000 Hz falls in the middle. Needs
    // 0 < fLow < fHigh.
    return p.left + p.width * std::log(hz / fLow) / std::log(fHigh / fLow);
  };
  auto y = [&](double db) {
    // A value beyond the axis is drawn on the panel's edge instead of outside it.
    const double c = std::clamp(db, p.yLow, p.yHigh);
    return p.top + p.height * (p.yHigh - c) / (p.yHigh - p.yLow);
  };
  svg.raw() << "<rect x='" << p.left << "' y='" << p.top << "' width='" << p.width << "' height='"
            << p.height << "' fill='white' stroke='#444'/>\n";
  svg.Text(p.left, p.top - 10, title, "start", 14, "bold");
  const double step = NiceStep(p.yHigh - p.yLow);
  // Starts at the first multiple of the step inside the panel: for -30 to 70 the step is 20 and
  // the first line is -20. The small margin keeps a top line that rounding has put just above
  // yHigh.
  for (double v = std::ceil(p.yLow / step) * step; v <= p.yHigh + 1e-9; v += step) {
    svg.Line(p.left, y(v), p.left + p.width, y(v), v == 0 ? "#888" : "#ddd", 1);
    svg.Text(p.left - 6, y(v) + 4, Fixed(v, 0), "end", 11);
  }
  for (double hz : t.frequencies) {
    svg.Line(x(hz), p.top, x(hz), p.top + p.height, "#eee", 1);
    // 1500 becomes "1.5k", 2000 "2k" and 500 "500"; from 10000 up the decimal is dropped.
    const std::string label =
        hz >= 1000 ? Fixed(hz / 1000, hz < 10000 && std::fmod(hz, 1000) ? 1 : 0) + "k"
                   : Fixed(hz, 0);
    svg.Text(x(hz), p.top + p.height + 16, label, "middle", 11);
  }
  svg.Text(p.left - 40, p.top + p.height / 2, unit, "middle", 12);
  for (int c = 0; c < 4; ++c) {
    // The circles are written at once while the path is gathered here and written after them.
    // Points are joined in row order, so a channel's rows should rise in frequency.
    std::ostringstream points;
    for (const ToneRow& r : t.rows) {
      if (r.channel != c) continue;
      const double v = separation ? MeasureTable::WorstSeparation(r) : t.Response(r);
      points << (points.tellp() > 0 ? " L " : "M ") << Fixed(x(r.hz)) << ' ' << Fixed(y(v));
      // Tested on the value itself, since y() has already clamped the position.
      const bool offScale = v > p.yHigh || v < p.yLow;
      svg.raw() << "<circle cx='" << Fixed(x(r.hz)) << "' cy='" << Fixed(y(v)) << "' r='3' fill='"
                << (offScale ? "white" : kColours[c]) << "' stroke='" << kColours[c] << "'/>\n";
    }
    // Front and rear tones often coincide: rear lines are dashed so that both show.
    svg.raw() << "<path fill='none' stroke='" << kColours[c] << "' stroke-width='"
              << (c % 2 ? "2' stroke-dasharray='6 4" : "3") << "' d='" << points.str() << "'/>\n";
  }
}

}  // namespace

void WriteTable(const MeasureTable& t, std::ostream& out) {
  out << "Separation and response of the demodulator, one tone at a time ("
      << Fixed(kToneSeconds, 1) << " s each, measured after the first " << Fixed(kAnalysisStart, 1)
      << " s)\n"
      << SettingsLine(t) << "\n";
  // One block per tone channel, each picked out of all the rows, so rows of different channels may
  // be interleaved.
  for (int wanted = 0; wanted < 4; ++wanted) {
    out << "\ntone on " << kUpperNames[wanted] << " (" << kLongNames[wanted] << ")\n";
    out << "         |        output level (dBFS)        |   separation (dB)        | response\n";
    std::string head = CFormat("%7s  |", "Hz");
    for (int c = 0; c < 4; ++c) head += CFormat(" %7s", kUpperNames[c]);
    head += "   |";
    for (int c = 0; c < 4; ++c) {
      // Three blanks, "vs", a blank and a two-letter name make eight characters, the width of the
      // " %7.1f" cells below.
      if (c != wanted) head += CFormat("   vs %s", kUpperNames[c]);
    }
    out << head << "   | dB re 1k\n";
    for (const ToneRow& r : t.rows) {
      if (r.channel != wanted) continue;
      std::string text = CFormat("%7.0f  |", r.hz);
      for (int c = 0; c < 4; ++c) text += CFormat(" %7.1f", r.levelDb[c]);
      text += "   |";
      for (int c = 0; c < 4; ++c) {
        if (c != wanted) text += CFormat(" %7.1f", MeasureTable::Separation(r, c));
      }
      out << text << CFormat("   | %8.1f\n", t.Response(r));
    }
  }
  if (t.chain.IsDefault()) {
    out << "\nWith the sum delay of 44 the sum path runs 6.5 samples ahead of the carrier path;\n"
           "without --specified-chain measure aligns them as a first demod does.\n";
  }
}

std::string CsvText(const MeasureTable& t) {
  std::ostringstream s;
  s << "channel,frequency_hz";
  for (const char* name : kChannelNames) s << ",level_" << name << "_dbfs";
  for (const char* name : kChannelNames) s << ",separation_vs_" << name << "_db";
  s << ",response_db\n";
  for (const ToneRow& r : t.rows) {
    s << kChannelNames[r.channel] << ',' << Fixed(r.hz, 0);
    for (int c = 0; c < 4; ++c) s << ',' << Fixed(r.levelDb[c], 2);
    for (int c = 0; c < 4; ++c) {
      s << ',';
      // A channel has no separation from itself: the field stays empty but its comma is written,
      // so rows keep the heading's eleven fields.
      if (c != r.channel) s << Fixed(MeasureTable::Separation(r, c), 2);
    }
    s << ',' << Fixed(t.Response(r), 2) << '\n';
  }
  return s.str();
}

std::string PlotSvg(const MeasureTable& t) {
  constexpr double kWidth = 860, kHeight = 700;
  // The dB limits are the least range shown, so flat results still get an axis with some height.
  double fLow = 1e9, fHigh = 0, sepLow = 0, sepHigh = 10, respLow = -3, respHigh = 3;
  for (double hz : t.frequencies) {
    fLow = std::min(fLow, hz);
    fHigh = std::max(fHigh, hz);
  }
  // With a single frequency both ends are equal and the log scale would divide by zero; 1000 Hz is
  // widened to 500 to 2000.
  if (fHigh <= fLow) {
    fLow /= 2;
    fHigh *= 2;
  }
  // Keeps the end points off the frame: 100 to 10000 Hz becomes about 87 to 11500.
  fLow /= 1.15;
  fHigh *= 1.15;
  for (const ToneRow& r : t.rows) {
    sepLow = std::min(sepLow, MeasureTable::WorstSeparation(r));
    sepHigh = std::max(sepHigh, MeasureTable::WorstSeparation(r));
    respLow = std::min(respLow, t.Response(r));
    respHigh = std::max(respHigh, t.Response(r));
  }
  // Leave room, and keep a runaway value (an output that stays 0) from
  // flattening the rest: the axis reaches the best separation a 24-bit
  // output can show, and a point beyond an end is drawn hollow on it.
  sepHigh = std::min(kSeparationAxisTop, std::ceil(sepHigh / 10 + 0.01) * 10);
  // Down to a multiple of ten, but no lower than -40: -12 gives -20. The start value of 0 keeps
  // zero on the axis.
  sepLow = std::max(-40.0, std::floor(sepLow / 10) * 10);
  // The 0.01 moves an exact multiple on to the next, so the highest point gets headroom: 3 gives
  // 5, but 5 gives 10. The line below does the same downwards.
  respHigh = std::min(30.0, std::ceil(respHigh / 5 + 0.01) * 5);
  respLow = std::max(-40.0, std::floor(respLow / 5 - 0.01) * 5);

  Svg svg;
  svg.raw() << "<svg xmlns='http://www.w3.org/2000/svg' width='" << kWidth << "' height='"
            << kHeight << "' viewBox='0 0 " << kWidth << ' ' << kHeight
            << "' font-family='sans-serif'>\n"
            << "<rect width='100%' height='100%' fill='#fafafa'/>\n";
  svg.Text(kWidth / 2, 28, "Quadrion demodulator: separation and response", "middle", 17, "bold");
  svg.Text(kWidth / 2, 48, SettingsLine(t), "middle", 12);
  // Both panels share left edge and width, so their frequencies line up; they end at 700, which
  // leaves the legend the space from 720.
  const Panel top{80, 90, 620, 240, sepLow, sepHigh};
  const Panel bottom{80, 400, 620, 240, respLow, respHigh};
  DrawPanel(svg, top, t, fLow, fHigh, "Separation: wanted output minus the loudest other", "dB",
            true);
  DrawPanel(svg, bottom, t, fLow, fHigh, "Response of the wanted output, relative to 1 kHz", "dB",
            false);
  svg.Text(top.left + top.width / 2, kHeight - 20, "frequency (Hz)", "middle", 12);
  for (int c = 0; c < 4; ++c) {
    const double y = 110 + 26.0 * c;
    // Repeats the widths and dashes DrawPanel uses for its curves; change them together.
    svg.Line(720, y, 750, y, kColours[c], c % 2 ? 2 : 3, c % 2 ? "6 4" : nullptr);
    svg.Text(758, y + 4, std::string("tone on ") + kUpperNames[c], "start", 12);
  }
  svg.Text(720, 230, "Both sides run the", "start", 11);
  svg.Text(720, 244, "same chain: their", "start", 11);
  svg.Text(720, 258, "lines coincide.", "start", 11);
  svg.raw() << "</svg>\n";
  return svg.raw().str();
}

// Writes the whole text and tells Finish its size in bytes, then hands the file to the caller, who
// owns it from there.
std::unique_ptr<TempFile> PrepareTextFile(const std::string& path, const std::string& text) {
  auto file = std::make_unique<TempFile>(path);
  file->Write(text);
  file->Finish(static_cast<int64_t>(text.size()));
  return file;
}

// Pairs the two tables row by row by index, so both must hold the same tones in the same order;
// RunMeasure sees to that by changing only the difference path between its runs.
void WriteModelTables(const std::array<MeasureTable, 2>& tables, std::ostream& out) {
  out << CFormat(
      "tone on LF at %.1f dBFS through each difference path (separation from LR, LF "
      "level in dBFS)\n",
      tables[0].toneDb);
  out << "     Hz  |  playback curve  |  documented\n";
  for (size_t i = 0; i < tables[0].rows.size(); ++i) {
    const ToneRow& a = tables[0].rows[i];
    // Only tones on LF are shown, and a row without a partner in the second table is skipped.
    if (a.channel != 0 || i >= tables[1].rows.size()) continue;
    const ToneRow& b = tables[1].rows[i];
    out << CFormat("  %5.0f  |  %6.1f  %6.1f  |  %6.1f  %6.1f\n", a.hz,
                   MeasureTable::Separation(a, 1), a.levelDb[0], MeasureTable::Separation(b, 1),
                   b.levelDb[0]);
  }
}

}  // namespace quadrion::cli
