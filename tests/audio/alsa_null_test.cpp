// SPDX-License-Identifier: GPL-2.0-or-later
// ALSA's "null" PCM takes whatever it is given at once: a playback buffer on
// it still hands out its halves no faster than real time, so that what the
// stream paces by it (a transfer played to it) lasts as long as it sounds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "audio/alsa_devices.h"
#include "audio/stream_engine.h"

namespace quadrion {
namespace {

TEST(AlsaNullTest, APlaybackBufferOnNullKeepsToRealTime) {
  std::unique_ptr<PlaybackDevice> device = OpenAlsaPlaybackDevice("null", nullptr);
  if (!device) GTEST_SKIP() << "ALSA's null PCM does not open here";
  const SoundFormat format = PlaybackFormat();
  std::unique_ptr<PlaybackBuffer> buffer;
  ASSERT_TRUE(
      device->CreateSoundBuffer({kPlaybackBufferFlags, kPlaybackBufferBytes, &format}, buffer));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(buffer->Play(0, 0, kLooping));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  int64_t played = 0;
  ASSERT_TRUE(buffer->PlayedFrames(played));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  buffer->Stop();
  // At most the lead a real device's buffer gives, and no faster than real time after it.
  EXPECT_LE(static_cast<double>(played), seconds * kSampleRate * 1.01 + 2 * kSampleRate)
      << played << " frames in " << seconds << " s";
}

}  // namespace
}  // namespace quadrion
