// SPDX-License-Identifier: GPL-2.0-or-later
// Transfer files as the live chain opens them: what plays, and what is
// refused with a message naming the file and the fault.
#include "audio/transfer_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "demod/stream_format.h"
#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Appends the low bytes of v, least significant first, the order RIFF stores its integers in:
// Put(s, 24, 2) adds 0x18 and then 0x00.
void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A PCM WAV whose header announces `announced` frames and which holds
// `frames` of them: sample n of channel c is (n * 7 + c * 1000) at 24 bits.
std::string Wav(int channels, int rate, int64_t frames, int64_t announced) {
  const int block = channels * 3;
  std::string s = "RIFF";
  // The 36 is what follows this field before the samples: 4 bytes of "WAVE", 24 of the format
  // chunk and 8 of the data chunk's header. With the 8 bytes up to here the header is 44 bytes.
  Put(s, static_cast<uint32_t>(36 + announced * block), 4);
  s += "WAVEfmt ";
  Put(s, 16, 4);
  Put(s, 1, 2);
  Put(s, channels, 2);
  Put(s, rate, 4);
  Put(s, rate * block, 4);
  Put(s, block, 2);
  Put(s, 24, 2);
  s += "data";
  // The size comes from the announced count, so a truncated file is made by announcing more than
  // is written: Wav(2, kSampleRate, 100, 96000) claims 576000 bytes and holds 600.
  Put(s, static_cast<uint32_t>(announced * block), 4);
  for (int64_t n = 0; n < frames; ++n) {
    for (int c = 0; c < channels; ++c) Put(s, static_cast<uint32_t>(n * 7 + c * 1000), 3);
  }
  return s;
}

TEST(TransferFile, A96kHzTransferReadsAsItsOwnFrames) {
  TempDir dir;
  const std::string path = dir.File("side 1.wav");
  const std::string wav = Wav(2, kSampleRate, 5000, 5000);
  WriteBytes(path, wav);
  auto source = OpenTransferFile(path);
  EXPECT_EQ(source->Name(), "side 1.wav");
  EXPECT_EQ(source->Frames(), 5000);
  // Room for 1000 frames more than the file has, so a source that runs past its end shows in the
  // count.
  std::vector<uint8_t> bytes(6000 * kCaptureFrameBytes);
  int64_t got = 0;
  // A read may give fewer frames than asked, so each one continues where the last stopped; 0 ends
  // the loop.
  while (const int32_t n = source->Read(bytes.data() + got * kCaptureFrameBytes, 6000 - got)) {
    got += n;
  }
  ASSERT_EQ(got, 5000);
  EXPECT_EQ(std::memcmp(bytes.data(), wav.data() + 44, 5000 * kCaptureFrameBytes), 0);
}

TEST(TransferFile, AnotherRateIsConvertedTo96kHz) {
  TempDir dir;
  const std::string path = dir.File("side.wav");
  // 8820 frames at 88200 Hz last 0.1 s, which is 9600 frames at 96 kHz. Frames() must give that
  // converted length before any read, and the reads must then add up to it.
  WriteBytes(path, Wav(2, 88200, 8820, 8820));
  auto source = OpenTransferFile(path);
  EXPECT_EQ(source->Frames(), 9600);
  std::vector<uint8_t> bytes(20000 * kCaptureFrameBytes);
  int64_t got = 0;
  while (const int32_t n = source->Read(bytes.data() + got * kCaptureFrameBytes, 20000 - got)) {
    got += n;
  }
  EXPECT_EQ(got, 9600);
}

TEST(TransferFile, FilesThatCannotPlayAreRefusedWithTheirFault) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;  // none: the path is made a folder or a pipe, or left absent
    const char* says;
  };
  const Case cases[] = {
      {"absent.wav", "", "No such file"},
      {"folder.wav", "", "it is a folder"},
      {"mono.wav", Wav(1, kSampleRate, 100, 100), "has 1 channel"},
      {"cd.wav", Wav(2, 44100, 100, 100), "is sampled at 44100 Hz"},
      {"cut.wav", Wav(2, kSampleRate, 100, 96000), "is truncated"},
      {"empty.wav", Wav(2, kSampleRate, 0, 0), "holds nothing"},
      {"noise.wav", std::string(500, '\x5A'), "cannot read"},
      {"pipe.wav", "", "not a regular file"},
  };
  std::filesystem::create_directory(dir.File("folder.wav"));
  // Opening a pipe to read normally blocks until a writer comes, and none does here: a plain
  // blocking open would hang the test.
  ASSERT_EQ(mkfifo(dir.File("pipe.wav").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    // The rows without bytes are skipped so that the absent file stays absent and the folder and
    // pipe stay as made. empty.wav is still written, since it has a full header and no frames.
    if (!c.bytes.empty()) WriteBytes(path, c.bytes);
    try {
      OpenTransferFile(path);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.name), std::string::npos) << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace quadrion
