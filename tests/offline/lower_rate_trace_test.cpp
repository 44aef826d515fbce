// SPDX-License-Identifier: GPL-2.0-or-later
// A transfer that went through 44.1 or 48 kHz is told from its spectrum, the
// cliff at half that rate or a carrier band without a carrier; genuine
// transfers, weak carriers and noisy ones are not.
#include "offline/lower_rate_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "demod/stream_format.h"
#include "offline/synth.h"
#include "tests/support/convert_rate.h"

namespace quadrion::offline {
namespace {

std::vector<int32_t> Words(const SynthSpec& spec) {
  Synthesiser synth(spec);
  std::vector<int32_t> words(static_cast<size_t>(synth.frames()) * 2);
  synth.Generate(words.data(), static_cast<int32_t>(synth.frames()));
  return words;
}

std::vector<int32_t> Programme(double carrierDb, std::optional<double> noiseDb) {
  SynthSpec spec;
  spec.seconds = 3;
  spec.carrierDb = carrierDb;
  spec.noiseDb = noiseDb;
  spec.pink = {{kLf, -20}, {kLr, -20}, {kRf, -20}, {kRr, -20}};
  return Words(spec);
}

// A tone's carrier is a line spectrum, its sidebands every 3 kHz: no cliff.
std::vector<int32_t> Tone(double hz) {
  SynthSpec spec;
  spec.seconds = 3;
  spec.components = {{kLf, hz, hz, -20}};
  return Words(spec);
}

using test_support::ConvertRate;

// Up by holding each sample (a converter without an image filter): the
// baseband's images fill the carrier band.
std::vector<int32_t> Held(const std::vector<int32_t>& words, double from) {
  std::vector<int32_t> out;
  const auto frames = static_cast<int64_t>(words.size() / 2 * (kSampleRate / from));
  for (int64_t n = 0; n < frames; ++n) {
    const auto k = static_cast<size_t>(static_cast<double>(n) * from / kSampleRate);
    out.push_back(words[2 * k]);
    out.push_back(words[2 * k + 1]);
  }
  return out;
}

std::optional<LowerRate> Trace(const std::vector<int32_t>& words) {
  LowerRateTrace trace;
  for (size_t done = 0; done + kHalfFrames <= words.size() / 2; done += kHalfFrames) {
    trace.Add(words.data() + 2 * done, kHalfFrames);
  }
  return trace.Found();
}

TEST(LowerRateTrace, TellsATransferThatWentThroughALowerRate) {
  const std::vector<int32_t> genuine = Programme(-20, std::nullopt);
  struct Case {
    const char* what;
    std::vector<int32_t> words;
    int32_t rate;  // -1: none found
  };
  const Case cases[] = {
      {"genuine", genuine, -1},
      {"a weak carrier in noise", Programme(-40, -50), -1},
      {"a loud carrier", Programme(-3, std::nullopt), -1},
      {"a 3 kHz tone", Tone(3000), -1},
      {"a 15 kHz tone", Tone(15000), -1},
      // Its carrier at 15 kHz and nothing above 24: half speed, not a lower rate.
      {"played at half speed", ConvertRate(genuine, kSampleRate / 2, kSampleRate), -1},
      {"through 44.1 kHz",
       ConvertRate(ConvertRate(genuine, kSampleRate, 44100), 44100, kSampleRate), 44100},
      {"through 48 kHz", ConvertRate(ConvertRate(genuine, kSampleRate, 48000), 48000, kSampleRate),
       48000},
      {"through 44.1 kHz, up without an image filter",
       Held(ConvertRate(genuine, kSampleRate, 44100), 44100), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<LowerRate> found = Trace(c.words);
    if (c.rate < 0) {
      EXPECT_FALSE(found);
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->rate, c.rate);
    }
  }
}

}  // namespace
}  // namespace quadrion::offline
