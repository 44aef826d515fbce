// SPDX-License-Identifier: GPL-2.0-or-later
// The two-thread processor against the sample-by-sample reference: the same
// bytes, results and records as ProcessHalf at every vector level, with one
// worker reused for every half of a case. Also run under ThreadSanitizer.
#include "demod/two_side_processor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>
#include <vector>

#include "dsp/simd_level.h"
#include "fm_signal.h"
#include "half_equivalence.h"

namespace quadrion {
namespace {

using testing::Case;

class TwoSideEquivalence : public ::testing::TestWithParam<std::tuple<Case, SimdLevel>> {};

TEST_P(TwoSideEquivalence, SameBytesResultsAndRecords) {
  TwoSideProcessor processor;
  testing::ExpectSameAsReference(std::get<0>(GetParam()), std::get<1>(GetParam()),
                                 [&](DemodBank& bank, int k, const uint8_t* capture,
                                     uint8_t* playback, const BlockPorts& ports, int32_t frames) {
                                   return processor.ProcessHalf(bank, k, capture, playback, ports,
                                                                frames);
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
// the worker has let go of the buffers, and the processor goes on working.
TEST(TwoSideProcessor, ThrowingLogLeavesTheProcessorUsable) {
  struct Throwing : LogRecordSink {
    void WriteRecord(const LogRecord&) override { throw std::runtime_error("disk full"); }
  };
  const std::vector<uint8_t> capture =
      testing::MakeCapture({0.05, 8000.0, 1000.0, 0.1, 440.0}, {}, 3000, 0);
  std::vector<uint8_t> out(3000 * kPlaybackFrameBytes), ref(out.size());
  DemodBank bank, refBank;
  bank.logEnabled = true;
  Throwing sink;
  TwoSideProcessor processor;
  EXPECT_THROW(
      processor.ProcessHalf(bank, 0, capture.data(), out.data(), {nullptr, nullptr, &sink}, 3000),
      std::runtime_error);
  // Fresh banks from here: the thrown half left the first one part-way.
  DemodBank again;
  processor.ProcessHalf(again, 0, capture.data(), out.data(), {}, 3000);
  ProcessHalfPerSample(refBank, 0, capture.data(), ref.data(), {}, 3000);
  EXPECT_EQ(out, ref);
}

}  // namespace
}  // namespace quadrion
