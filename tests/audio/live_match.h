// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Matches what a live stream played (recorded four-channel 24-bit values) to
// what the offline chain gives for the signal that was fed, wherever in the
// recording it came out.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "demod/block_processor.h"
#include "demod/sample24.h"

namespace quadrion::testing {

struct LiveMatch {
  int32_t phase = -1;            // silent frames before the signal in the matching offline run
  int64_t offset = 0;            // recorder frame of offline frame 0
  int64_t firstSignalFrame = 0;  // recorder frame of the signal's first offline frame (phase)
  int64_t compared = 0;          // offline frames compared
  int64_t mismatches = 0;        // samples that differ
  int64_t firstMismatch = -1;    // offline frame of the first
};

// `capture`: the fed signal as capture frames; `rec`: the recorded values (4 a
// frame), of which `recorded` frames are valid. The carrier oscillator follows
// the frame's place in the half modulo 16, so the signal's first captured frame
// p frames past such a boundary is demodulated as the offline chain
// demodulates p silent frames and then the signal: each p is tried on a short
// stretch, then the whole run (and a silent half after it) is compared.
inline LiveMatch MatchOffline(const std::vector<uint8_t>& capture, const std::vector<int32_t>& rec,
                              int64_t recorded) {
  const auto signalFrames = static_cast<int32_t>(capture.size() / kCaptureFrameBytes);
  int64_t firstRecorded = 0;
  auto silent = [&](int64_t f) {
    return rec[f * 4] == 0 && rec[f * 4 + 1] == 0 && rec[f * 4 + 2] == 0 && rec[f * 4 + 3] == 0;
  };
  while (firstRecorded < recorded && silent(firstRecorded)) ++firstRecorded;
  LiveMatch m;
  if (firstRecorded == recorded) return m;

  struct Offline {
    std::vector<uint8_t> out;
    int64_t offset = 0;
    int32_t Sample(int64_t frame, int ch) const {
      return ReadSample24(&out[static_cast<size_t>(frame * 12 + ch * 3)]) >> 8;
    }
  };
  auto offline = [&](int32_t p, int32_t frames) {
    std::vector<uint8_t> in(static_cast<size_t>(frames) * kCaptureFrameBytes, 0);
    const size_t signalBytes = std::min(capture.size(), in.size() - p * kCaptureFrameBytes);
    std::copy_n(capture.begin(), signalBytes, in.begin() + p * kCaptureFrameBytes);
    Offline o;
    o.out.assign(static_cast<size_t>(frames) * kPlaybackFrameBytes, 0);
    DemodBank fresh;
    for (int32_t f = 0; f < frames; f += kHalfFrames) {
      ProcessHalf(fresh, 0, &in[static_cast<size_t>(f) * kCaptureFrameBytes],
                  &o.out[static_cast<size_t>(f) * kPlaybackFrameBytes], {},
                  std::min(kHalfFrames, frames - f));
    }
    int64_t first = 0;
    while (first < frames && o.Sample(first, 0) == 0 && o.Sample(first, 1) == 0 &&
           o.Sample(first, 2) == 0 && o.Sample(first, 3) == 0) {
      ++first;
    }
    o.offset = firstRecorded - first;
    return o;
  };
  auto mismatches = [&](const Offline& o, int64_t from, int64_t to, int64_t* firstBad) {
    int64_t bad = 0;
    for (int64_t f = from; f < to; ++f) {
      for (int ch = 0; ch < 4; ++ch) {
        const int64_t r = o.offset + f;
        if (r < 0 || r >= recorded || rec[static_cast<size_t>(r * 4 + ch)] != o.Sample(f, ch)) {
          if (bad++ == 0 && firstBad != nullptr) *firstBad = f;
        }
      }
    }
    return bad;
  };
  constexpr int32_t kProbe = 4800;
  for (int32_t p = 0; p < 16 && m.phase < 0; ++p) {
    if (mismatches(offline(p, p + kProbe), p, p + kProbe, nullptr) == 0) m.phase = p;
  }
  if (m.phase < 0) return m;
  const int32_t total = m.phase + signalFrames + kHalfFrames;  // and a silent tail
  const Offline expected = offline(m.phase, total);
  m.offset = expected.offset;
  m.firstSignalFrame = expected.offset + m.phase;
  m.compared = std::min<int64_t>(total, recorded - expected.offset);
  m.mismatches = mismatches(expected, 0, m.compared, &m.firstMismatch);
  return m;
}

// A run of recorded frames equal, sample for sample, to the offline chain's
// output for the signal fed `phase` frames past a half's 16-frame boundary.
struct Stretch {
  int64_t recordedFrom = 0;
  int64_t offlineFrom = 0;
  int64_t frames = 0;
  int32_t phase = 0;
};

// Every stretch of the recording that the offline chain reproduces, in order,
// found wherever it lies: a server that loses a quantum on the way out only
// shifts what follows. Anchored on frames with sound (silence matches any
// silence), each stretch as long as the samples stay equal and at least 5 ms.
inline std::vector<Stretch> MatchedStretches(const std::vector<uint8_t>& capture,
                                             const std::vector<int32_t>& rec, int64_t recorded) {
  const auto signalFrames = static_cast<int32_t>(capture.size() / kCaptureFrameBytes);
  constexpr int64_t kKeyFrames = 4;
  constexpr int64_t kMinStretch = 480;  // 5 ms
  auto key = [](const int32_t* v) {
    uint64_t h = 1469598103934665603ull;
    for (int64_t i = 0; i < 4 * kKeyFrames; ++i) {
      h = (h ^ static_cast<uint32_t>(v[i])) * 1099511628211ull;
    }
    return h;
  };
  struct Offline {
    std::vector<int32_t> values;  // 4 a frame
    std::unordered_multimap<uint64_t, int64_t> index;
  };
  std::vector<Offline> offline(16);
  for (int32_t p = 0; p < 16; ++p) {
    const int32_t frames = p + signalFrames + kHalfFrames;
    std::vector<uint8_t> in(static_cast<size_t>(frames) * kCaptureFrameBytes, 0);
    std::copy(capture.begin(), capture.end(), in.begin() + p * kCaptureFrameBytes);
    std::vector<uint8_t> out(static_cast<size_t>(frames) * kPlaybackFrameBytes, 0);
    DemodBank fresh;
    for (int32_t f = 0; f < frames; f += kHalfFrames) {
      ProcessHalf(fresh, 0, &in[static_cast<size_t>(f) * kCaptureFrameBytes],
                  &out[static_cast<size_t>(f) * kPlaybackFrameBytes], {},
                  std::min(kHalfFrames, frames - f));
    }
    Offline& o = offline[p];
    o.values.resize(static_cast<size_t>(frames) * 4);
    for (size_t i = 0; i < o.values.size(); ++i) o.values[i] = ReadSample24(&out[i * 3]) >> 8;
    for (int64_t f = 0; f + kKeyFrames <= frames; ++f) {
      o.index.emplace(key(&o.values[static_cast<size_t>(f) * 4]), f);
    }
  }
  auto sounding = [&](int64_t f) {
    return std::any_of(&rec[static_cast<size_t>(f) * 4],
                       &rec[static_cast<size_t>(f + kKeyFrames) * 4],
                       [](int32_t v) { return v != 0; });
  };
  std::vector<Stretch> stretches;
  int64_t r = 0;
  while (r + kKeyFrames <= recorded) {
    Stretch best;
    if (sounding(r)) {
      for (int32_t p = 0; p < 16; ++p) {
        const Offline& o = offline[p];
        const int64_t offlineFrames = static_cast<int64_t>(o.values.size() / 4);
        const auto [from, to] = o.index.equal_range(key(&rec[static_cast<size_t>(r) * 4]));
        for (auto it = from; it != to; ++it) {
          int64_t n = 0;
          while (r + n < recorded && it->second + n < offlineFrames &&
                 std::equal(&rec[static_cast<size_t>(r + n) * 4],
                            &rec[static_cast<size_t>(r + n) * 4 + 4],
                            &o.values[static_cast<size_t>(it->second + n) * 4])) {
            ++n;
          }
          if (n > best.frames) best = {r, it->second, n, p};
        }
      }
    }
    // A few frames can agree by chance at the start of a sound.
    if (best.frames >= kMinStretch) {
      stretches.push_back(best);
      r += best.frames;
    } else {
      ++r;
    }
  }
  return stretches;
}

}  // namespace quadrion::testing
