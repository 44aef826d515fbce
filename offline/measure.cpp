// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/measure.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <thread>

#include "demod/half_decoder.h"
#include "offline/alignment_pass.h"
#include "offline/chain_text.h"
#include "offline/measured_defaults.h"
#include "offline/run_measurement.h"
#include "offline/synth.h"

namespace quadrion::offline {
namespace {

// Measures the decoding chain on synthesised signals. RunToneTable first settles the threshold,
// separations and delays, from the options, a 1 kHz tone or a pink-noise programme, then plays one
// tone at a time into one channel and records the level at that frequency on all four outputs.
// Each tone gets its own synthesiser and decoder, so rows do not depend on each other and can be
// shared among threads. MeasureTable then derives separation and response from the stored levels.
constexpr double kWordFullScale = 2147483648.0;

struct Chain {
  BlockSettings settings;
  ChainOptions options;
};

// Runs a synthesised signal through a fresh chain. Collects the output words
// from `keepFrom` on (per channel, LF LR RF RR) and measures the halves that
// start there.
void RunSignal(const SynthSpec& spec, const Chain& chain, int64_t keepFrom,
               std::array<std::vector<double>, 4>* kept, RunMeasurement* measured) {
  Synthesiser synth(spec);
  const std::unique_ptr<HalfDecoder> demod = MakeDecoder({chain.options});
  std::vector<int32_t> in(static_cast<size_t>(kHalfFrames) * 2);
  std::array<std::vector<int32_t>, 2> sides;
  for (std::vector<int32_t>& s : sides) s.resize(kHalfFrames);
  std::array<std::vector<int32_t>, 4> out;  // LF, LR, RF, RR
  for (std::vector<int32_t>& o : out) o.resize(kHalfFrames);
  int64_t n = 0;
  while (const int32_t made = synth.Generate(in.data(), kHalfFrames)) {
    for (int32_t i = 0; i < made; ++i) {
      sides[0][i] = in[2 * i];
      sides[1][i] = in[2 * i + 1];
    }
    // The outputs are handed over as LF, RF, LR, RR while out is ordered LF, LR, RF, RR, hence the
    // swapped middle indices.
    const HalfResult r = demod->DecodePlanar({sides[0].data(), static_cast<size_t>(made)},
                                             {sides[1].data(), static_cast<size_t>(made)},
                                             {out[0], out[2], out[1], out[3]}, chain.settings);
    // A half that straddles keepFrom is left out of the measurement, although its later part is
    // still kept below.
    if (n >= keepFrom && measured) measured->Add(r, made);
    if (kept) {
      // With keepFrom 30000 and halves of 24000 frames, the first half gives 24000 and keeps
      // nothing, the second gives 6000 and keeps its last 18000 frames, and later ones give 0 and
      // are kept whole.
      const int64_t from = std::clamp<int64_t>(keepFrom - n, 0, made);
      for (int c = 0; c < 4; ++c)
        (*kept)[c].insert((*kept)[c].end(), out[c].begin() + from, out[c].begin() + made);
    }
    n += made;
  }
}

// The window's Auto buttons on a 1 kHz tone on both front channels.
// A signal of the table, cut as the options ask.
SynthSpec CutSpec(const MeasureOptions& o, SynthSpec spec) {
  spec.format = o.recordFormat;
  spec.cut = o.cut;
  return spec;
}

BlockSettings AutoSettings(const MeasureOptions& o, BlockSettings s, std::ostream& out) {
  SynthSpec spec = CutSpec(o, {});
  spec.seconds = kToneSeconds;
  spec.carrierDb = o.carrierDb;
  spec.components = {{kLf, 1000, 1000, o.toneDb}, {kRf, 1000, 1000, o.toneDb}};
  const int64_t from = static_cast<int64_t>(kAnalysisStart * 96000);
  // Each pass replays the same tone through a fresh chain at the settings being tried, so no
  // decoder state carries over between trials.
  const auto pass = [&](const BlockSettings& at) {
    RunMeasurement m;
    RunSignal(spec, {at, o.chain}, from, nullptr, &m);
    return m;
  };
  s = MeasureDefaults(
          s, {o.threshold.has_value(), {o.sepLeft.has_value(), o.sepRight.has_value()}}, pass,
          [&](const BlockSettings& at) {
            const RunMeasurement m = pass(at);
            return SeparationFound{m, {m.AutoSeparation(0), m.AutoSeparation(1)}, {}, 0};
          },
          WithoutCarrier::kTakeMeasured)
          .settings;
  out << "auto (1 kHz on both front channels): threshold " << s.threshold << ", separation left "
      << s.sepL << ", right " << s.sepR << "\n";
  return s;
}

}  // namespace

SynthSpec AlignmentSignal(double carrierDb) {
  SynthSpec spec;
  spec.seconds = 12.0;
  spec.carrierDb = carrierDb;
  spec.pink = {{kLf, -20.0}, {kLr, -30.0}, {kRf, -20.0}, {kRr, -30.0}};
  return spec;
}

ProgrammeMeasurement MeasureProgramme(const SynthSpec& spec, const BlockSettings& settings,
                                      const ChainOptions& chain, const io::RunHooks& hooks) {
  Synthesiser synth(spec);
  AlignmentPass pass(settings, chain, true);
  std::vector<int32_t> in(static_cast<size_t>(kHalfFrames) * 2);
  while (const int32_t made = synth.Generate(in.data(), kHalfFrames)) {
    pass.RunWords(in.data(), made);
    hooks.ThrowIfCancelled();
  }
  // A separation position can be empty, so callers must test it before use.
  return {pass.Estimates(), {pass.separation(0).Position(), pass.separation(1).Position()}};
}

std::array<AlignmentEstimate, 2> MeasureAlignment(const SynthSpec& spec,
                                                  const BlockSettings& settings,
                                                  const ChainOptions& chain) {
  return MeasureProgramme(spec, settings, chain).alignment;
}

// Correlates the samples with a cosine and a sine at hz under a Hann window. Taking the hypotenuse
// makes the result independent of phase, and 2 / weights turns the sum into a peak amplitude: a
// tone at half of fullScale reads about -6 dB. Fewer than two samples return the floor, since the
// window divides by n - 1.
double ToneLevelDb(const std::vector<double>& x, double hz, double fullScale) {
  const size_t n = x.size();
  if (n < 2) return kFloorDb;
  double re = 0, im = 0, weights = 0;
  const double step = 2 * std::numbers::pi * hz / 96000.0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
    re += w * x[i] * std::cos(step * i);
    im -= w * x[i] * std::sin(step * i);
    weights += w;
  }
  const double amplitude = 2 * std::hypot(re, im) / weights / fullScale;
  return amplitude > 0 ? std::max(kFloorDb, 20 * std::log10(amplitude)) : kFloorDb;
}

// A driven channel at -10 dB and another at -40 dB give 30 dB; larger is better.
double MeasureTable::Separation(const ToneRow& row, int other) {
  return row.levelDb[row.channel] - row.levelDb[other];
}

double MeasureTable::WorstSeparation(const ToneRow& row) {
  double worst = 1e9;
  for (int c = 0; c < 4; ++c) {
    if (c != row.channel) worst = std::min(worst, Separation(row, c));
  }
  return worst;
}

// The reference is the same channel's row nearest 1 kHz by frequency ratio, not by difference: of
// 700 and 1400 Hz it takes 1400. The row must belong to this table's channels, or no reference is
// found.
double MeasureTable::Response(const ToneRow& row) const {
  const ToneRow* reference = nullptr;
  for (const ToneRow& r : rows) {
    if (r.channel != row.channel) continue;
    if (!reference || std::abs(std::log(r.hz / 1000)) < std::abs(std::log(reference->hz / 1000))) {
      reference = &r;
    }
  }
  return row.levelDb[row.channel] - reference->levelDb[row.channel];
}

MeasureTable RunToneTable(const MeasureOptions& o, std::ostream& out, const io::RunHooks& hooks) {
  BlockSettings s;
  s.threshold = o.threshold.value_or(0);
  s.sepL = o.sepLeft.value_or(kNominalSeparation);
  s.sepR = o.sepRight.value_or(kNominalSeparation);
  if (o.autoMeasure) s = AutoSettings(o, s, out);
  ChainOptions chain = o.chain;
  if (o.align) {
    // The alignment runs after the automatic measurement because it decodes with those settings.
    // Its separations are taken only where neither the options nor that measurement supplied one.
    const ProgrammeMeasurement p =
        MeasureProgramme(CutSpec(o, AlignmentSignal(o.carrierDb)), s, chain, hooks);
    chain.sumDelay = AlignedDelays(p.alignment);
    if (!o.autoMeasure && !o.sepLeft && p.separation[0]) s.sepL = *p.separation[0];
    if (!o.autoMeasure && !o.sepRight && p.separation[1]) s.sepR = *p.separation[1];
    out << AlignmentLine(p.alignment) << '\n';
  }

  MeasureTable table;
  table.settings = s;
  table.chain = chain;
  table.toneDb = o.toneDb;
  table.carrierDb = o.carrierDb;
  table.frequencies = o.frequencies;
  // All rows exist before the threads start, so the vector never reallocates under the references
  // the workers hold.
  for (int c = 0; c < 4; ++c) {
    for (double hz : o.frequencies) table.rows.push_back({c, hz, {}});
  }

  std::atomic<size_t> next{0};
  auto worker = [&] {
    // The atomic counter hands each row to exactly one worker, so rows need no lock. Cancellation
    // is noticed between rows; a tone already started runs to its end.
    for (size_t i; (i = next.fetch_add(1)) < table.rows.size() && !hooks.Cancelled();) {
      ToneRow& row = table.rows[i];
      SynthSpec spec = CutSpec(o, {});
      spec.seconds = kToneSeconds;
      spec.carrierDb = o.carrierDb;
      spec.components = {{row.channel, row.hz, row.hz, o.toneDb}};
      std::array<std::vector<double>, 4> kept;
      RunSignal(spec, {s, chain}, static_cast<int64_t>(kAnalysisStart * 96000), &kept, nullptr);
      for (int c = 0; c < 4; ++c) row.levelDb[c] = ToneLevelDb(kept[c], row.hz, kWordFullScale);
    }
  };
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of one.
  const int threads = o.threads > 0
                          ? o.threads
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread is a worker too.
  for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  // Joining comes before the cancellation check: destroying a joinable thread would terminate the
  // program, and the workers use this function's locals. The throw then keeps a partly filled
  // table from being returned.
  for (std::thread& t : pool) t.join();
  hooks.ThrowIfCancelled();
  return table;
}

}  // namespace quadrion::offline
