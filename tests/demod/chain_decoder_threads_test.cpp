// SPDX-License-Identifier: GPL-2.0-or-later
// The decoder with its sides on two threads against the sample-by-sample
// reference: the same bytes, results and records as ProcessHalf at every
// vector level, with one worker reused for every half of a case. Also run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "demod/chain_decoder.h"
#include "dsp/simd_level.h"
#include "fm_signal.h"
#include "half_equivalence.h"

namespace quadrion {
namespace {

using testing::Case;

class TwoSideEquivalence : public ::testing::TestWithParam<std::tuple<Case, SimdLevel>> {};

TEST_P(TwoSideEquivalence, SameBytesResultsAndRecords) {
  std::unique_ptr<ChainDecoder> decoder;
  testing::ExpectSameAsReference(
      std::get<0>(GetParam()), std::get<1>(GetParam()),
      [&](DemodBank& bank, int k, const uint8_t* capture, uint8_t* playback,
          const BlockPorts& ports, int32_t frames) {
        if (!decoder) decoder = std::make_unique<ChainDecoder>(bank, SideThreads::kTwo);
        EXPECT_EQ(&decoder->bank(), &bank);
        return ProcessHalfWith(*decoder, bank, k, capture, playback, ports, frames);
      });
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoSideEquivalence,
                         ::testing::Combine(::testing::ValuesIn(testing::EquivalenceCases()),
                                            ::testing::ValuesIn(testing::CpuLevels())),
                         [](const auto& info) {
                           return testing::CaseLevelName(std::get<0>(info.param),
                                                         std::get<1>(info.param));
                         });

// A log sink that throws on the caller's side: the exception comes out once
// the worker has let go of the buffers, and the decoder goes on working.
TEST(ChainDecoderThreads, ThrowingLogLeavesTheDecoderUsable) {
  struct Throwing : LogRecordSink {
    void WriteRecord(const LogRecord&) override { throw std::runtime_error("disk full"); }
  };
  const std::vector<uint8_t> capture =
      testing::MakeCapture({0.05, 8000.0, 1000.0, 0.1, 440.0}, {}, 3000, 0);
  std::vector<uint8_t> out(3000 * kPlaybackFrameBytes), ref(out.size());
  DemodBank bank, refBank;
  bank.logEnabled = true;
  Throwing sink;
  ChainDecoder decoder(bank, SideThreads::kTwo);
  EXPECT_THROW(ProcessHalfWith(decoder, bank, 0, capture.data(), out.data(),
                               {nullptr, nullptr, &sink}, 3000),
               std::runtime_error);
  // Reset from here: the thrown half left the bank part-way.
  decoder.Reset();
  ProcessHalfWith(decoder, bank, 0, capture.data(), out.data(), {}, 3000);
  ProcessHalfPerSample(refBank, 0, capture.data(), ref.data(), {}, 3000);
  EXPECT_EQ(out, ref);
}

}  // namespace
}  // namespace quadrion
