// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/model_choice.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <numbers>
#include <set>
#include <thread>

#include "demod/alignment_run.h"
#include "demod/demod_bank.h"
#include "demod/sample24.h"
#include "demod/stream_format.h"
#include "dsp/real_fft.h"
#include "offline/frame_half.h"
#include "settings/number_text.h"

namespace quadrion::offline {
namespace {

// A cell: kBlockSegments Hann segments of kSegment frames (about a third of a
// second), an octave band whose edges keep clear of the test record's tones.
// Not above 9 kHz, where either model leaves the difference with only its
// upper sideband (a record's carrier stops at 45 kHz).
constexpr int kSegment = 4096;
constexpr int kBlockSegments = 8;
constexpr int64_t kBlockFrames = int64_t{kSegment} * kBlockSegments;
// A pass that needs some blocks only runs the chain over them, each run of
// them on a fresh chain started this far before (0.2 s): its filters settle
// in a tenth of a second, and the expander's envelope, from silence, rises to
// the signal at its attack (1 ms); only a release (100 ms) from something
// louder before is cut short. The fits move by about a thousandth of a dB
// (on a test record 2207.61 Hz against 2207.55), far inside their own spread.
constexpr int64_t kWarmFrames = 19200;
constexpr std::array<double, 8> kBandEdgesHz = {70, 140, 280, 560, 1120, 2240, 4480, 8960};
constexpr int kBands = static_cast<int>(kBandEdgesHz.size()) - 1;
// The expander's reference is fitted below this band's edge (2.2 kHz), where
// the carrier path stays linear at every level: above
// it a loud tone's deviation lowers the difference a little (0.5 dB at 5 kHz,
// 10 dB below the reference), which a fit over it would take for the expander.
constexpr int kFitBands = 5;
// A channel alone: with front and rear independent and the rear 10 dB down
// the coherence is 0.67, with both alike in level 0; the common balance takes
// up the bias a steady mix leaves in the ratio.
constexpr double kMinCoherence = 0.6;
// A cell's band carries sum signal above this (dB re full scale, mean square),
// and not less than kShareDb below its whole block (a tone's leakage).
constexpr double kFloorDb = -115.0;
constexpr double kShareDb = -20.0;
// A channel alone leaves the difference term as strong as the sum term times
// the separation position that balances it (1 or more): a weaker one is front
// and rear alike.
constexpr double kMinGain = 1.0;
// The transfer tells the models apart when their separations differ by this.
constexpr double kDecideDb = 3.0;
constexpr int kMinCells = 3;
// The share of cells, the worst, that a model's showing leaves out.
constexpr double kTrimmed = 0.1;
// A residual below this is the arithmetic's floor, not the model's.
constexpr double kResidualFloor = 1e-9;
// The reference's search, dB about the fallback's: a coarse grid, then
// parabolas about its best point on half and an eighth of its step.
constexpr double kReferenceSpanDb = 8.0;
constexpr double kReferenceStepDb = 4.0;
// After the grid, a documented model this far below the playback curve is not fitted further.
constexpr double kHopelessDb = 10.0;
// The transition's, parabolas in the log of the frequency about the fallback's.
constexpr double kTransitionStep = 0.1;
constexpr double kQuietDb = -20.0;

struct Cell {
  int side = 0;
  int block = 0;  // the side's blocks counted from the end of the settling
  int band = 0;
  double blockDb = 0;  // the block's sum term, mean square re full scale
  double bandDb = 0;
  double coherence = 0;
  double gain = 0;  // |D| / |S| of the coherent content
};

// The blocks a pass's cells are wanted from, per side, or every block.
struct Wanted {
  std::array<std::vector<uint8_t>, 2> blocks;
  bool all = true;
};

// Cuts one side's terms into blocks and each block into band cells, the
// wanted blocks' only.
class CellMaker {
 public:
  CellMaker(int side, int firstBlock, RealFft& fft, const Wanted& wanted)
      : side_(side), fft_(fft), wanted_(wanted), block_(firstBlock), window_(kSegment) {
    for (int n = 0; n < kSegment; ++n)
      window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kSegment);
    for (const double w : window_) windowPower_ += w * w;
    sxx_.assign(kSegment / 2 + 1, 0.0);
    dxx_ = sxx_;
    sxy_.assign(kSegment / 2 + 1, 0.0);
    s_.reserve(kSegment);
    d_.reserve(kSegment);
  }

  void Add(double sum, double diff, std::vector<Cell>& cells) {
    s_.push_back(sum);
    d_.push_back(diff);
    blockPower_ += sum * sum;
    if (static_cast<int>(s_.size()) < kSegment) return;
    Segment();
    if (++segments_ == kBlockSegments) Emit(cells);
  }

 private:
  void Spectrum(const std::vector<double>& x, std::vector<std::complex<double>>& out) {
    for (int n = 0; n < kSegment; ++n) fft_.input()[n] = x[n] * window_[n];
    fft_.Run();
    out.assign(fft_.output(), fft_.output() + kSegment / 2 + 1);
  }

  bool BlockWanted() const {
    const std::vector<uint8_t>& blocks = wanted_.blocks[side_];
    return wanted_.all || (static_cast<size_t>(block_) < blocks.size() && blocks[block_] != 0);
  }

  void Segment() {
    if (!BlockWanted()) {
      s_.clear();
      d_.clear();
      return;
    }
    Spectrum(s_, sBins_);
    Spectrum(d_, dBins_);
    for (size_t k = 0; k < sBins_.size(); ++k) {
      sxx_[k] += std::norm(sBins_[k]);
      dxx_[k] += std::norm(dBins_[k]);
      sxy_[k] += dBins_[k] * std::conj(sBins_[k]);
    }
    s_.clear();
    d_.clear();
  }

  void Emit(std::vector<Cell>& cells) {
    if (!BlockWanted()) {
      blockPower_ = 0;
      segments_ = 0;
      ++block_;
      return;
    }
    const double blockDb =
        10 * std::log10(std::max(blockPower_ / (kBlockSegments * kSegment), 1e-30));
    // A sine of mean square m gives bins summing to m N sum(w^2) / 2 per segment.
    const double scale = 2.0 / (kBlockSegments * kSegment * windowPower_);
    for (int b = 0; b < kBands; ++b) {
      const auto lo = static_cast<size_t>(std::ceil(kBandEdgesHz[b] * kSegment / kSampleRate));
      const auto hi = static_cast<size_t>(kBandEdgesHz[b + 1] * kSegment / kSampleRate);
      double ps = 0, coherent = 0, cross = 0;
      for (size_t k = lo; k <= hi && k < sxx_.size(); ++k) {
        ps += sxx_[k];
        cross += std::abs(sxy_[k]);
        if (dxx_[k] > 0) coherent += std::norm(sxy_[k]) / dxx_[k];
      }
      if (ps <= 0) continue;
      const double bandDb = 10 * std::log10(std::max(ps * scale, 1e-30));
      cells.push_back({side_, block_, b, blockDb, bandDb, coherent / ps, cross / ps});
    }
    std::fill(sxx_.begin(), sxx_.end(), 0.0);
    std::fill(dxx_.begin(), dxx_.end(), 0.0);
    std::fill(sxy_.begin(), sxy_.end(), 0.0);
    blockPower_ = 0;
    segments_ = 0;
    ++block_;
  }

  int side_;
  RealFft& fft_;
  const Wanted& wanted_;
  int block_;
  std::vector<double> window_;
  double windowPower_ = 0;
  std::vector<double> s_, d_;
  std::vector<std::complex<double>> sBins_, dBins_, sxy_;
  std::vector<double> sxx_, dxx_;
  double blockPower_ = 0;
  int segments_ = 0;
};

// A stretch of a pass: a fresh chain run from frame `from` to `to`, its
// cells made from frame `cellsFrom`, the start of block `firstBlock`.
struct Span {
  int64_t from = 0, cellsFrom = kSettleFrames;
  int firstBlock = 0;
  int64_t to = 0;
};

int64_t BlockStart(int block) {
  return kSettleFrames + block * kBlockFrames;
}

// The spans of a pass over `frames` that give the `wanted` blocks: the whole
// when every block is wanted, else each run of wanted blocks closer than the
// warm-up, started the warm-up before them (or at the start, as the whole pass
// is).
std::vector<Span> SpansOf(const Wanted& wanted, int64_t frames) {
  if (wanted.all) return {{0, kSettleFrames, 0, frames}};
  std::set<int> blocks;
  for (const std::vector<uint8_t>& side : wanted.blocks) {
    for (size_t b = 0; b < side.size(); ++b) {
      if (side[b] != 0) blocks.insert(static_cast<int>(b));
    }
  }
  std::vector<Span> spans;
  for (const int b : blocks) {
    if (!spans.empty() && BlockStart(b) - kWarmFrames <= spans.back().to) {
      spans.back().to = std::min(frames, BlockStart(b + 1));
      continue;
    }
    spans.push_back({std::max<int64_t>(0, BlockStart(b) - kWarmFrames), BlockStart(b), b,
                     std::min(frames, BlockStart(b + 1))});
  }
  return spans;
}

// task(0) .. task(n - 1) on `workers` threads (the caller's among them).
void RunEach(size_t n, size_t workers, const std::function<void(size_t)>& task) {
  workers = std::max<size_t>(1, std::min(workers, n));
  if (workers == 1) {
    for (size_t i = 0; i < n; ++i) task(i);
    return;
  }
  std::vector<std::exception_ptr> failed(workers);
  auto work = [&](size_t w) {
    try {
      for (size_t i = w; i < n; i += workers) task(i);
    } catch (...) {
      failed[w] = std::current_exception();
    }
  };
  std::vector<std::thread> others;
  for (size_t w = 1; w < workers; ++w) others.emplace_back(work, w);
  work(0);
  for (std::thread& t : others) t.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

// The cells of `span` of a pass.
std::vector<Cell> RunSpan(const std::vector<int32_t>& words, const BlockSettings& settings,
                          const ChainOptions& chain, bool gate, SideThreads threads,
                          const Wanted& wanted, const Span& span) {
  BlockSettings atOne = settings;
  atOne.sepL = atOne.sepR = 1;
  RealFft fft(kSegment);
  std::vector<Cell> cells;
  std::vector<int32_t> out(static_cast<size_t>(kHalfFrames) * 4);
  constexpr double kFullScale = 2147483648.0;
  const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({AlignmentChain(chain), gate, threads});
  FrameHalf half;
  std::array<CellMaker, 2> makers = {CellMaker(0, span.firstBlock, fft, wanted),
                                     CellMaker(1, span.firstBlock, fft, wanted)};
  for (int64_t n0 = span.from; n0 < span.to; n0 += kHalfFrames) {
    const auto got = static_cast<int32_t>(std::min<int64_t>(kHalfFrames, span.to - n0));
    half.DecodeWords(*decoder, words.data() + 2 * n0, got, out.data(), atOne);
    for (int32_t n = static_cast<int32_t>(std::clamp<int64_t>(span.cellsFrom - n0, 0, got));
         n < got; ++n) {
      for (int side = 0; side < 2; ++side) {
        const double front = out[4 * n + side] / kFullScale;
        const double rear = out[4 * n + 2 + side] / kFullScale;
        makers[side].Add((front + rear) / 2, (front - rear) / 2, cells);
      }
    }
  }
  return cells;
}

// The cells of one pass of `chain` (at separation 1, no sum delay) over
// `words`, those of the `wanted` blocks; its spans on `workers` threads, each
// keeping its own side threads.
std::vector<Cell> RunCells(const std::vector<int32_t>& words, const BlockSettings& settings,
                           const ChainOptions& chain, bool gate, SideThreads threads,
                           const Wanted& wanted = {}, size_t workers = 1) {
  const std::vector<Span> spans = SpansOf(wanted, static_cast<int64_t>(words.size() / 2));
  std::vector<std::vector<Cell>> cellsOf(spans.size());
  RunEach(spans.size(), workers, [&](size_t k) {
    cellsOf[k] = RunSpan(words, settings, chain, gate, threads, wanted, spans[k]);
  });
  std::vector<Cell> cells;
  for (const std::vector<Cell>& some : cellsOf) cells.insert(cells.end(), some.begin(), some.end());
  return cells;
}

// The cells where a side's channel plays alone: coherent, with sum signal.
std::vector<size_t> AloneCells(const std::vector<Cell>& cells) {
  std::vector<size_t> alone;
  for (size_t k = 0; k < cells.size(); ++k) {
    const Cell& c = cells[k];
    if (c.coherence >= kMinCoherence && c.bandDb > kFloorDb && c.bandDb > c.blockDb + kShareDb &&
        c.gain >= kMinGain) {
      alone.push_back(k);
    }
  }
  return alone;
}

// The blocks of the cells `on` (indices into `cells`).
Wanted WantedFor(const std::vector<Cell>& cells, const std::vector<size_t>& on) {
  Wanted w;
  w.all = false;
  for (const size_t k : on) {
    std::vector<uint8_t>& blocks = w.blocks[cells[k].side];
    const auto b = static_cast<size_t>(cells[k].block);
    if (blocks.size() <= b) blocks.resize(b + 1, 0);
    blocks[b] = 1;
  }
  return w;
}

// The cells of `pass` that are base[k] for each k of `on`, in that order: a
// pass of another model (or of some blocks only) finds the same cells,
// bar a band whose sum term is silent in one of them, which is left out.
std::vector<const Cell*> Matching(const std::vector<Cell>& base, const std::vector<Cell>& pass,
                                  const std::vector<size_t>& on) {
  std::map<std::array<int, 3>, const Cell*> byKey;
  for (const Cell& c : pass) byKey[{c.side, c.block, c.band}] = &c;
  std::vector<const Cell*> matched;
  matched.reserve(on.size());
  for (const size_t k : on) {
    const auto it = byKey.find({base[k].side, base[k].block, base[k].band});
    if (it != byKey.end()) matched.push_back(it->second);
  }
  return matched;
}

// f at each of `xs`, shared out among `workers` threads and each given its
// share of them: the same values as one after the other.
std::vector<double> EachOf(const std::vector<double>& xs,
                           const std::function<double(double, size_t)>& f, size_t workers) {
  std::vector<double> out(xs.size());
  const size_t used = std::max<size_t>(1, std::min(workers, xs.size()));
  const size_t each = std::max<size_t>(1, workers / used);
  RunEach(xs.size(), used, [&](size_t i) { out[i] = f(xs[i], each); });
  return out;
}

// Each side's loudest block among the alone cells, for the level steps.
std::array<double, 2> LoudestBlocks(const std::vector<Cell>& cells,
                                    const std::vector<size_t>& alone) {
  std::array<double, 2> top = {-1e30, -1e30};
  for (const size_t k : alone) top[cells[k].side] = std::max(top[cells[k].side], cells[k].blockDb);
  return top;
}

double LevelStep(const Cell& c, const std::array<double, 2>& loudest) {
  return 10 * std::round((c.blockDb - loudest[c.side]) / 10);
}

double SeparationDb(double residual) {
  return -10 * std::log10(std::max(residual, kResidualFloor));
}

// A model's showing on the cells of its pass `pass` that are base[k] for
// each k of `alone`: each side's balance the median of its cells' ratios, each
// cell's residual against it, level by level.
ModelShowing Show(const DiffPathModel& model, const std::vector<Cell>& base,
                  const std::vector<Cell>& pass, const std::vector<size_t>& alone,
                  const std::array<double, 2>& loudest) {
  ModelShowing m;
  m.model = model;
  const std::vector<const Cell*> cells = Matching(base, pass, alone);
  std::array<double, 2> balance{};
  for (int side = 0; side < 2; ++side) {
    std::vector<double> logs;
    for (const Cell* c : cells) {
      if (c->side == side) logs.push_back(std::log(c->gain));
    }
    if (logs.empty()) continue;
    std::nth_element(logs.begin(), logs.begin() + static_cast<long>(logs.size() / 2), logs.end());
    balance[side] = std::exp(logs[logs.size() / 2]);
  }
  std::vector<std::pair<double, double>> byLevel;  // level, residual
  std::vector<double> residuals;
  for (const Cell* cell : cells) {
    const Cell& c = *cell;
    const double b = balance[c.side];
    const double r = (c.gain - b) / (c.gain + b);
    residuals.push_back(r * r);
    byLevel.emplace_back(LevelStep(c, loudest), r * r);
  }
  // The worst cells (a click, a band over-deviated) left out: no model
  // explains them, and a few of them would hide the difference everywhere else.
  std::sort(residuals.begin(), residuals.end());
  const auto kept = static_cast<size_t>(std::ceil(residuals.size() * (1 - kTrimmed)));
  double total = 0;
  for (size_t k = 0; k < kept; ++k) total += residuals[k];
  m.separationDb = SeparationDb(kept == 0 ? 1.0 : total / static_cast<double>(kept));
  std::sort(byLevel.begin(), byLevel.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t k = 0; k < byLevel.size();) {
    ModelShowing::Level level{byLevel[k].first, 0, 0};
    double sum = 0;
    for (; k < byLevel.size() && byLevel[k].first == level.levelDb; ++k) {
      sum += byLevel[k].second;
      ++level.cells;
    }
    level.separationDb = SeparationDb(sum / level.cells);
    m.levels.push_back(level);
  }
  return m;
}

// f at each of a list of arguments (a separation in dB for each).
using EachFn = std::function<std::vector<double>(const std::vector<double>&)>;

// The best argument of f about x, whose value fx is known: f at x - h and
// x + h, and the vertex of the parabola through the three residuals
// (10^(-f/10), quadratic about their minimum) within the step; then the same
// with the next step of `steps` about the vertex, f there taken with the two
// beside it. Returns the last vertex (not run).
double ParabolaBest(const EachFn& each, double x, double fx, std::initializer_list<double> steps) {
  bool first = true;
  for (const double h : steps) {
    std::vector<double> at = first ? each({x - h, x + h}) : each({x, x - h, x + h});
    if (!first) {
      fx = at.front();
      at.erase(at.begin());
    }
    first = false;
    const double lo = at[0], hi = at[1];
    const double r0 = std::pow(10.0, -fx / 10), rl = std::pow(10.0, -lo / 10),
                 rh = std::pow(10.0, -hi / 10);
    const double curve = rl - 2 * r0 + rh;
    if (curve > 0) {
      x += std::clamp(h * (rl - rh) / (2 * curve), -h, h);
    } else if (lo > fx || hi > fx) {
      x += lo > hi ? -h : h;
    }
  }
  return x;
}

// The decision between the two showings in `c`.
ModelChoice Decide(ModelChoice c, const DiffPathModel& specified, const DiffPathModel& documented) {
  const double margin = c.documented.separationDb - c.specified.separationDb;
  if (std::abs(margin) < kDecideDb) {
    c.why = CFormat("the two models fit it alike (%.1f and %.1f dB)", c.specified.separationDb,
                    c.documented.separationDb);
    return c;
  }
  c.supported = margin > 0 ? DiffEq::kDocumented : DiffEq::kSpecified;
  const double best = std::max(c.documented.separationDb, c.specified.separationDb);
  const double other = std::min(c.documented.separationDb, c.specified.separationDb);
  c.confidence = 1 - std::pow(10.0, (other - best) / 10);
  c.basis = ModelBasis::kTransfer;
  c.model = margin > 0 ? documented : specified;
  return c;
}

}  // namespace

void ModelChoicePass::Add(const int32_t* words, int32_t frames) {
  words_.insert(words_.end(), words, words + static_cast<ptrdiff_t>(frames) * 2);
}

void ModelChoicePass::AddCapture(const uint8_t* capture, int32_t frames) {
  const size_t at = words_.size();
  words_.resize(at + static_cast<size_t>(frames) * 2);
  for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i)
    words_[at + i] = ReadSample24(capture + 3 * i);
}

ModelChoice ModelChoicePass::Choose(const BlockSettings& settings, const ChainOptions& chain,
                                    bool gate, const DiffPathModel& fallback,
                                    ModelBasis fallbackBasis, const ModelFit& fit,
                                    SideThreads threads) const {
  ModelChoice c;
  c.model = fallback;
  c.basis = fallbackBasis;
  ChainOptions specified = chain;
  specified.diffPath = fallback;
  specified.diffPath.eq = DiffEq::kSpecified;
  const std::vector<Cell> base = RunCells(words_, settings, specified, gate, threads);
  // The same cells for every model: coherence is the signal's, not the linear model's.
  const std::vector<size_t> alone = AloneCells(base);
  const std::array<double, 2> loudest = LoudestBlocks(base, alone);
  std::set<int> bands;
  std::set<std::pair<int, double>> levels;
  for (const size_t k : alone) {
    bands.insert(base[k].band);
    levels.insert({base[k].side, LevelStep(base[k], loudest)});
  }
  c.cells = static_cast<int>(alone.size());
  c.bands = static_cast<int>(bands.size());
  c.levels = 0;
  for (int side = 0; side < 2; ++side) {
    c.levels = std::max<int>(
        c.levels, static_cast<int>(std::count_if(levels.begin(), levels.end(),
                                                 [&](const auto& l) { return l.first == side; })));
  }
  c.specified = Show(specified.diffPath, base, base, alone, loudest);
  DiffPathModel documented = fallback;
  documented.eq = DiffEq::kDocumented;
  // The passes of the fits, and their spans, each on its own chain, run side
  // by side on up to half the machine's cores when the sides may take threads
  // of their own.
  const size_t workers =
      threads == SideThreads::kTwo ? std::max(1u, std::thread::hardware_concurrency() / 2) : 1;
  // A model's pass over the blocks of the cells `on`, on `share` of the workers.
  auto passCells = [&](const DiffPathModel& model, const std::vector<size_t>& on, size_t share) {
    ChainOptions o = chain;
    o.diffPath = model;
    return RunCells(words_, settings, o, gate, threads,
                    fit.wholePasses ? Wanted{} : WantedFor(base, on), share);
  };
  auto showOn = [&](const DiffPathModel& model, const std::vector<size_t>& on, size_t share = 0) {
    return Show(model, base, passCells(model, on, share == 0 ? workers : share), on, loudest);
  };
  auto showing = [&](const DiffPathModel& model) { return showOn(model, alone); };
  if (c.cells < kMinCells || (c.bands < 2 && c.levels < 2)) {
    c.why = alone.empty()         ? "no stretch where a side's channel plays alone (its sum and "
                                    "difference terms nowhere coherent)"
            : c.cells < kMinCells ? "too few stretches where a side's channel plays alone"
                                  : "one band at one level: either model fits it";
    c.documented = showing(documented);
    return c;
  }
  // The cells the reference is fitted on (below kFitBands), and the
  // transition's: every band, 20 dB and more below the loudest, where the
  // expander gives its whole shelf whatever the reference and no tone
  // deviates the carrier far; the transition moves the phase-modulated part
  // above it as a whole, which the bands above 2.2 kHz show best.
  auto cellsWhere = [&](auto keep) {
    std::vector<size_t> kept;
    for (const size_t k : alone) {
      if (keep(base[k])) kept.push_back(k);
    }
    return static_cast<int>(kept.size()) < kMinCells ? alone : kept;
  };
  const std::vector<size_t> fitCells = cellsWhere([](const Cell& k) { return k.band < kFitBands; });
  const std::vector<size_t> quietCells =
      cellsWhere([&](const Cell& k) { return LevelStep(k, loudest) <= kQuietDb; });
  // The reference level: a coarse grid in dB about the fallback's, then
  // parabolas about its best point.
  const double baseRef = documented.referenceHz;
  auto atReference = [&](double db, size_t share) {
    DiffPathModel m = documented;
    m.referenceHz = std::clamp(baseRef * std::pow(10.0, db / 20), 10.0, 20000.0);
    return showOn(m, fitCells, share).separationDb;
  };
  const EachFn atReferences = [&](const std::vector<double>& dbs) {
    return EachOf(dbs, atReference, workers);
  };
  std::vector<double> grid;
  for (double db = -kReferenceSpanDb; db <= kReferenceSpanDb + 1e-9; db += kReferenceStepDb) {
    grid.push_back(db);
  }
  const std::vector<double> onGrid = atReferences(grid);
  double bestDb = 0, bestSep = -1e9;
  for (size_t k = 0; k < grid.size(); ++k) {
    if (onGrid[k] > bestSep) bestSep = onGrid[k], bestDb = grid[k];
  }
  // The grid's best this far below the playback curve's: no finer reference closes the gap.
  if (bestSep <
      Show(specified.diffPath, base, base, fitCells, loudest).separationDb - kHopelessDb) {
    DiffPathModel m = documented;
    m.referenceHz = baseRef * std::pow(10.0, bestDb / 20);
    c.documented = showing(m);
    return Decide(c, specified.diffPath, m);
  }
  bestDb =
      ParabolaBest(atReferences, bestDb, bestSep, {kReferenceStepDb / 2, kReferenceStepDb / 8});
  documented.referenceHz = baseRef * std::pow(10.0, bestDb / 20);
  // The transition at the reference found, on the quiet cells.
  if (fit.transition) {
    const double baseTransition = documented.transitionHz;
    auto atTransition = [&](double logFactor, size_t share) {
      DiffPathModel m = documented;
      m.transitionHz = baseTransition * std::exp(logFactor);
      return showOn(m, quietCells, share).separationDb;
    };
    const EachFn atTransitions = [&](const std::vector<double>& logs) {
      return EachOf(logs, atTransition, workers);
    };
    const double bestLog = ParabolaBest(atTransitions, 0.0, atTransition(0.0, workers),
                                        {kTransitionStep, kTransitionStep / 4});
    documented.transitionHz = baseTransition * std::exp(bestLog);
    c.transitionHz = documented.transitionHz;
  }
  // One pass of the model found: its showing over every cell, the fit's and the transition's.
  const std::vector<Cell> found = passCells(documented, alone, workers);
  c.documented = Show(documented, base, found, alone, loudest);
  c.fitDb = Show(documented, base, found, fitCells, loudest).separationDb;
  if (fit.transition)
    c.transitionDb = Show(documented, base, found, quietCells, loudest).separationDb;
  c.referenceHz = documented.referenceHz;
  if (fit.offsets) {
    const std::vector<double> off = atReferences({bestDb - 1, bestDb + 1});
    c.referenceOffDb = {off[0], off[1]};
    if (fit.transition) {
      const std::vector<double> factors = EachOf(
          {0.9, 1.1},
          [&](double factor, size_t share) {
            DiffPathModel m = documented;
            m.transitionHz *= factor;
            return showOn(m, quietCells, share).separationDb;
          },
          workers);
      c.transitionOffDb = {factors[0], factors[1]};
    }
  }
  return Decide(c, specified.diffPath, documented);
}

namespace {

std::string ModelName(DiffEq eq) {
  return eq == DiffEq::kDocumented ? "documented" : "specified";
}

}  // namespace

std::string ModelChoiceLine(const ModelChoice& c) {
  std::string line = "difference path " + ModelName(c.model.eq);
  if (c.model.eq == DiffEq::kDocumented) {
    line += CFormat(" (transition %.0f Hz, expander reference %.0f Hz)", c.model.transitionHz,
                    c.model.referenceHz);
  }
  switch (c.basis) {
    case ModelBasis::kTransfer:
      line += CFormat(
          ": the transfer supports it, confidence %.2f (%.1f dB against %.1f where "
          "a channel plays alone, %d stretches, %d bands, %d levels)",
          c.confidence, std::max(c.documented.separationDb, c.specified.separationDb),
          std::min(c.documented.separationDb, c.specified.separationDb), c.cells, c.bands,
          c.levels);
      break;
    case ModelBasis::kSettings:
      line += ": the settings file's, as the transfer cannot tell (" + c.why + ")";
      break;
    case ModelBasis::kDefault:
      line += ": the chain's own, as the transfer cannot tell (" + c.why + ")";
      break;
    case ModelBasis::kGiven:
      line += ": as given";
      break;
  }
  return line;
}

std::vector<std::string> ModelLevelLines(const ModelChoice& c) {
  std::vector<std::string> lines;
  for (const ModelShowing* m : {&c.specified, &c.documented}) {
    std::string line = CFormat("%-10s %.1f dB", ModelName(m->model.eq).c_str(), m->separationDb);
    for (const ModelShowing::Level& l : m->levels) {
      line += CFormat(", %.0f dB: %.1f", l.levelDb + 0.0, l.separationDb);
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ModelFitLines(const ModelChoice& c) {
  std::vector<std::string> lines;
  std::string model = "  model       " + ModelName(c.model.eq);
  if (c.supported) {
    model += CFormat(
        ", confidence %.2f (%.1f dB against %.1f where a channel plays alone, %d "
        "stretches, %d bands, %d levels)",
        c.confidence, std::max(c.documented.separationDb, c.specified.separationDb),
        std::min(c.documented.separationDb, c.specified.separationDb), c.cells, c.bands, c.levels);
  } else {
    model += " (the transfer cannot tell: " + c.why + ")";
  }
  lines.push_back(model);
  if (c.model.eq != DiffEq::kDocumented) return lines;
  if (c.transitionHz) {
    lines.push_back(
        CFormat("  transition  %.0f Hz (%.1f dB 20 dB and more below the loudest; "
                "10 %% lower %.1f, higher %.1f)",
                *c.transitionHz, c.transitionDb, c.transitionOffDb[0], c.transitionOffDb[1]));
  }
  if (c.referenceHz) {
    lines.push_back(
        CFormat("  reference   %.0f Hz of deviation (below 2.2 kHz %.1f dB; 1 dB "
                "lower %.1f, higher %.1f)",
                *c.referenceHz, c.fitDb, c.referenceOffDb[0], c.referenceOffDb[1]));
  }
  std::string law = "  law         the sliding shelf, level by level:";
  for (const ModelShowing::Level& l : c.documented.levels) {
    if (l.cells < kMinCells) continue;
    law += CFormat(" %.0f dB %.1f,", l.levelDb + 0.0, l.separationDb);
  }
  law.back() = law.back() == ',' ? ' ' : law.back();
  while (!law.empty() && law.back() == ' ') law.pop_back();
  lines.push_back(law + " dB");
  return lines;
}

std::string ModelShortText(const DiffPathModel& model, ModelBasis basis) {
  std::string text = model.eq == DiffEq::kDocumented ? "documented difference path"
                                                     : "playback-curve difference path";
  switch (basis) {
    case ModelBasis::kTransfer:
      return text + " (measured)";
    case ModelBasis::kSettings:
      return text + " (calibrated)";
    case ModelBasis::kDefault:
      return text + " (default)";
    case ModelBasis::kGiven:
      return text;
  }
  return text;
}

}  // namespace quadrion::offline
