#pragma once
// Matches what a live stream played (recorded four-channel 24-bit values) to
// what the offline chain gives for the signal that was fed, wherever in the
// recording it came out.
#include <algorithm>
#include <cstdint>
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

}  // namespace quadrion::testing
