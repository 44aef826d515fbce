// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/diagnostic_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "demod/sample24.h"
#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

TEST(DiagnosticLog, LineFormat) {
  char buf[kMaxLogLineBytes];
  const std::pair<LogRecord, std::string> cases[] = {
      {{0, 0, 0, 0}, "0,0,0,0\r\n"},
      {{1, -2, 300, -40000}, "1,-2,300,-40000\r\n"},
      {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
       "-2147483648,-2147483648,-2147483648,-2147483648\r\n"},
  };
  for (const auto& [record, text] : cases) {
    const size_t n = FormatLogLine(record, buf);
    EXPECT_EQ(std::string(buf, n), text);
  }
  EXPECT_EQ(FormatLogLine({INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, buf), kMaxLogLineBytes);
}

TEST(DiagnosticLog, SwitchingOnEmptiesAndOffCompletes) {
  testing::TempDir dir;
  const std::string path = dir.File("test.csv");
  testing::WriteBytes(path, "old contents\n");
  std::atomic<bool> enabled{false};
  DiagnosticLog log;

  log.WriteRecord({9, 9, 9, 9});  // closed: nothing, no failure
  ASSERT_TRUE(log.Open(path, enabled));
  EXPECT_TRUE(enabled);
  EXPECT_EQ(testing::ReadBytes(path), "");
  log.WriteRecord({1, 2, 3, 4});
  log.WriteRecord({-1, -2, -3, -4});
  log.Close(enabled);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(testing::ReadBytes(path), "1,2,3,4\r\n-1,-2,-3,-4\r\n");
  log.WriteRecord({5, 5, 5, 5});  // after close: the file stays as it is
  log.Close(enabled);             // clearing again only clears the flag
  EXPECT_EQ(testing::ReadBytes(path), "1,2,3,4\r\n-1,-2,-3,-4\r\n");

  // Ticked and cleared before any record: an empty file.
  ASSERT_TRUE(log.Open(path, enabled));
  log.Close(enabled);
  EXPECT_EQ(testing::ReadBytes(path), "");

  // A file that cannot be created leaves the log off.
  EXPECT_FALSE(log.Open(dir.File("missing/test.csv"), enabled));
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(log.IsOpen());
}

TEST(DiagnosticLog, EndingTheProgramWithTheLogOnFlushesIt) {
  testing::TempDir dir;
  const std::string path = dir.File("test.csv");
  std::atomic<bool> enabled{false};
  {
    DiagnosticLog log;
    ASSERT_TRUE(log.Open(path, enabled));
    log.WriteRecord({7, 8, 9, 10});
  }
  EXPECT_EQ(testing::ReadBytes(path), "7,8,9,10\r\n");
}

// The block processor's records: one per left frame, field 3 + field 4 being
// the left front output before it is cut to 24 bits.
TEST(DiagnosticLog, RecordsOfABlockMatchItsOutput) {
  testing::TempDir dir;
  const std::string path = dir.File("test.csv");
  DemodBank bank;
  DiagnosticLog log;
  ControlPositions positions;
  positions.sepL = 7;
  positions.preGain = 2;
  BlockPorts ports{&positions, nullptr, &log};

  std::vector<uint8_t> capture(kHalfFrames * kCaptureFrameBytes);
  std::vector<uint8_t> playback(kHalfFrames * kPlaybackFrameBytes);
  for (int32_t n = 0; n < kHalfFrames; ++n) {
    // A 1 kHz tone plus a 30 kHz carrier on the left, silence on the right.
    const double t = n / 96000.0;
    const auto v = static_cast<int32_t>(2000000 * std::sin(2 * M_PI * 1000 * t) +
                                        800000 * std::cos(2 * M_PI * 30000 * t));
    WriteSample24(v * 256, &capture[n * kCaptureFrameBytes]);
  }
  ASSERT_TRUE(log.Open(path, bank.logEnabled));
  ProcessHalf(bank, 0, capture.data(), playback.data(), ports);
  log.Close(bank.logEnabled);

  const std::vector<std::string> lines = testing::CrlfLines(testing::ReadBytes(path));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kHalfFrames));
  int32_t nonZero = 0;
  for (int32_t n = 0; n < kHalfFrames; ++n) {
    std::istringstream in(lines[n]);
    int64_t f[4];
    char comma;
    in >> f[0] >> comma >> f[1] >> comma >> f[2] >> comma >> f[3];
    ASSERT_TRUE(in && in.eof()) << lines[n];
    const auto front =
        static_cast<int32_t>(static_cast<uint32_t>(f[2]) + static_cast<uint32_t>(f[3]));
    ASSERT_EQ(ReadSample24(&playback[n * kPlaybackFrameBytes]),
              static_cast<int32_t>(static_cast<uint32_t>(front) & 0xFFFFFF00u))
        << "frame " << n;
    if (f[1] != 0) ++nonZero;
  }
  EXPECT_GT(nonZero, kHalfFrames / 2);  // the carrier band is really logged
}

}  // namespace
}  // namespace quadrion
