// SPDX-License-Identifier: GPL-2.0-or-later
// ProcessHalf against its sample-by-sample reference at every vector level
// this CPU has, each named in the test's name so that a run shows which levels
// it checked.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "dsp/simd_level.h"
#include "fm_signal.h"
#include "half_equivalence.h"

namespace quadrion {
namespace {

using testing::Case;

class ProcessHalfEquivalence : public ::testing::TestWithParam<std::tuple<Case, SimdLevel>> {};

TEST_P(ProcessHalfEquivalence, SameBytesResultsAndRecords) {
  testing::ExpectSameAsReference(std::get<0>(GetParam()), std::get<1>(GetParam()), ProcessHalf);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessHalfEquivalence,
                         ::testing::Combine(::testing::ValuesIn(testing::EquivalenceCases()),
                                            ::testing::ValuesIn(testing::CpuLevels())),
                         [](const auto& info) {
                           return testing::CaseLevelName(std::get<0>(info.param),
                                                         std::get<1>(info.param));
                         });

// A level the CPU lacks runs at the best one it has; the default is the best.
TEST(DemodBankLevel, DefaultIsTheBestAndAskingHigherIsCapped) {
  EXPECT_EQ(DemodBank(ChainOptions{}).level(), CpuSimdLevel());
  EXPECT_EQ(DemodBank(ChainOptions{}, SimdLevel::kAvx512Vnni).level(), CpuSimdLevel());
  EXPECT_EQ(DemodBank(ChainOptions{}, SimdLevel::kBaseline).level(), SimdLevel::kBaseline);
}

// The log switch is read per frame: switching it off from the sink in the middle
// of a block stops the records at the same frame in both.
TEST(ProcessHalfEquivalenceLog, SwitchedOffMidBlock) {
  struct StopAfter : LogRecordSink {
    DemodBank* bank;
    std::vector<LogRecord> records;
    void WriteRecord(const LogRecord& r) override {
      records.push_back(r);
      if (records.size() == 300) bank->logEnabled = false;
    }
  };
  const std::vector<uint8_t> capture = testing::MakeCapture(
      {0.05, 8000.0, 1000.0, 0.1, 440.0}, {0.03, 5000.0, 700.0, 0.2, 300.0}, 2000, 0);
  std::vector<uint8_t> out(2000 * kPlaybackFrameBytes);
  DemodBank fastBank, refBank;
  StopAfter fast, ref;
  fast.bank = &fastBank;
  ref.bank = &refBank;
  fastBank.logEnabled = true;
  refBank.logEnabled = true;
  ProcessHalf(fastBank, 0, capture.data(), out.data(), {nullptr, nullptr, &fast}, 2000);
  ProcessHalfPerSample(refBank, 0, capture.data(), out.data(), {nullptr, nullptr, &ref}, 2000);
  ASSERT_EQ(fast.records.size(), 300u);
  ASSERT_EQ(ref.records.size(), 300u);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(fast.records[i].diffTerm, ref.records[i].diffTerm);
}

}  // namespace
}  // namespace quadrion
