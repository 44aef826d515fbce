// SPDX-License-Identifier: GPL-2.0-or-later
// File > Play transfer...: a synthesised transfer through the window's chain to
// the simulated playback device, whose clock paces it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <filesystem>

#include "app/needle_gauge.h"
#include "app/transfer_player.h"
#include "demod/sample24.h"
#include "offline/synth.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

constexpr int64_t kHalf = kHalfFrames;

// A 24-bit WAV of interleaved 3-byte samples.
std::string Wav(const std::vector<uint8_t>& frames, uint32_t rate, uint32_t channels = 2) {
  auto put = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto data = static_cast<uint32_t>(frames.size());
  std::string s = "RIFF";
  put(s, 36 + data, 4);
  s += "WAVEfmt ";
  for (const auto& [v, n] : {std::pair<uint32_t, int>{16, 4},
                             {1, 2},
                             {channels, 2},
                             {rate, 4},
                             {rate * 3 * channels, 4},
                             {3 * channels, 2},
                             {24, 2}}) {
    put(s, v, n);
  }
  s += "data";
  put(s, data, 4);
  s.append(frames.begin(), frames.end());
  return s;
}

// Tones on the front channels and quieter ones at the rear, with the carrier.
std::vector<uint8_t> Transfer(double seconds) {
  offline::SynthSpec spec;
  spec.seconds = seconds;
  spec.components = {{offline::kLf, 1000, 1000, -12},
                     {offline::kLr, 700, 700, -20},
                     {offline::kRf, 1500, 1500, -12},
                     {offline::kRr, 500, 500, -20}};
  offline::Synthesiser synth(spec);
  std::vector<int32_t> words(static_cast<size_t>(synth.frames()) * 2);
  synth.Generate(words.data(), static_cast<int32_t>(synth.frames()));
  std::vector<uint8_t> bytes(words.size() * 3);
  for (size_t i = 0; i < words.size(); ++i) WriteSample24(words[i], &bytes[3 * i]);
  return bytes;
}

class TransferTest : public WindowTest {
 protected:
  // Moves the device's clock by a half and waits until the chain has written it.
  void Half() {
    sim.AdvanceHalves(1);
    ASSERT_TRUE(sim.WaitPlaybackUnlocks(++halves));
    Pump();
  }
  int64_t halves = 0;
};

TEST_F(TransferTest, ATransferPlaysThroughTheChainAndEnds) {
  TQuadrionform& w = Open();
  const std::vector<uint8_t> capture = Transfer(1.1);  // four halves and a part
  const std::string path = dir.File("side 1.wav");
  WriteBytes(path, Wav(capture, kSampleRate));
  EXPECT_FALSE(w.menuStopTransfer->isEnabled());

  ASSERT_TRUE(w.PlayTransfer(QString::fromStdString(path)));
  EXPECT_TRUE(running);
  EXPECT_EQ(w.btnStartStop->text(), "Stop");
  EXPECT_TRUE(w.menuStopTransfer->isEnabled());
  EXPECT_EQ(sim.CaptureDevicesHeld(), 0);  // the transfer is the capture
  EXPECT_EQ(sim.LastPlaybackGuid(), Guid(1));
  EXPECT_EQ(w.windowTitle(), "Quadrion – side 1.wav 0:00 / 0:01");

  // The lamp and the gauges follow the transfer as they follow the pick-up.
  Half();
  Half();
  ASSERT_TRUE(WaitUntil([&] { return LampColour() == QColor(255, 0, 0); }));
  ASSERT_TRUE(WaitUntil([&] { return w.levCH1->value() > 0 && w.levCH3->value() > 0; }));
  for (int k = 0; k < 4; ++k) Half();
  ASSERT_TRUE(WaitUntil([&] { return w.windowTitle().contains(QStringLiteral("0:01 / 0:01")); }));
  // Two halves after the last sound the transfer has played out: the stream
  // stops by itself and the title says so.
  ASSERT_EQ(halves, 5 + FileCaptureSystem::kTrailingHalves - 1);
  Half();
  ASSERT_TRUE(WaitUntil([&] { return !running; }));
  EXPECT_EQ(w.windowTitle(), "Quadrion – side 1.wav: ended");
  EXPECT_EQ(w.btnStartStop->text(), "Start");
  EXPECT_FALSE(w.menuStopTransfer->isEnabled());
  EXPECT_EQ(w.transfer(), nullptr);
  EXPECT_EQ(sim.PlaybackBuffersHeld(), 0);
  EXPECT_TRUE(ShownErrors().empty());
  EXPECT_EQ(w.noticeBox(), nullptr);

  // What played is what the offline chain gives for the same frames, two
  // halves later (the stream runs one ring behind the capture).
  DemodBank bank(w.chainOptions());
  const std::vector<uint8_t> played = sim.Played();
  std::vector<uint8_t> out(size_t(kHalf) * kPlaybackFrameBytes);
  std::vector<uint8_t> padded = capture;
  padded.resize(size_t(5) * kHalf * kCaptureFrameBytes, 0);
  for (int64_t k = 0; k < 5; ++k) {
    ProcessHalf(bank, int(k % 2), padded.data() + k * kHalf * kCaptureFrameBytes, out.data(),
                BlockPorts{&w.positions()});
    const size_t at = size_t(k + 2) * kHalf * kPlaybackFrameBytes;
    ASSERT_LE(at + out.size(), played.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), played.begin() + at)) << "half " << k;
  }

  // Start is live again, and the title forgets the transfer.
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  EXPECT_TRUE(running);
  EXPECT_TRUE(sim.CaptureRunning());
  EXPECT_EQ(w.windowTitle(), "Quadrion");
}

// The transfer's window: where it stands, Pause (silence, the position
// standing, the end not coming), a seek, and that it plays in place of the
// live input.
TEST_F(TransferTest, TheTransfersWindowPausesAndSeeks) {
  TQuadrionform& w = Open();
  const std::string path = dir.File("side 2.wav");
  WriteBytes(path, Wav(Transfer(3.0), kSampleRate));
  ASSERT_TRUE(w.PlayTransfer(QString::fromStdString(path)));
  TransferPlayer* p = w.transferPlayer();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isVisible());
  EXPECT_TRUE(p->note->text().contains("in place of the live input"));
  EXPECT_TRUE(w.statusLine->toolTip().contains("in place of the live input"));
  EXPECT_TRUE(p->position->isEnabled());
  EXPECT_EQ(p->position->maximum(), 30);  // tenths of a second
  Half();
  Half();
  p->pause->click();
  Pump();
  EXPECT_EQ(p->pause->text(), "Go on");
  const int64_t at = w.transfer()->Position();
  for (int k = 0; k < 2 + FileCaptureSystem::kTrailingHalves; ++k) Half();
  EXPECT_EQ(w.transfer()->Position(), at);  // nor has it ended
  EXPECT_TRUE(running);
  EXPECT_TRUE(w.windowTitle().contains("paused at")) << w.windowTitle().toStdString();
  p->pause->click();
  Pump();
  // A seek reads on from there at the next half.
  ASSERT_TRUE(w.logic().transferPlayback().Seek(2 * kSampleRate));
  Half();
  EXPECT_EQ(w.transfer()->Position(), 2 * kSampleRate + kHalf);
  p->Refresh();
  EXPECT_EQ(p->position->value(), 22);
  p->stop->click();
  Pump();
  EXPECT_FALSE(running);
  p->Refresh();
  EXPECT_FALSE(p->pause->isEnabled());
}

TEST_F(TransferTest, StopTransferAndANewStartGoBackToTheLiveDevices) {
  TQuadrionform& w = Open();
  const std::string path = dir.File("side.wav");
  WriteBytes(path, Wav(Transfer(3), 192000));         // converted to 96 kHz as it plays
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);  // live first: the transfer replaces it
  Pump();
  ASSERT_TRUE(sim.CaptureRunning());
  ASSERT_TRUE(w.PlayTransfer(QString::fromStdString(path)));
  EXPECT_FALSE(sim.CaptureRunning());
  Half();
  Half();
  w.menuStopTransfer->trigger();
  Pump();
  EXPECT_FALSE(running);
  EXPECT_EQ(w.transfer(), nullptr);
  EXPECT_EQ(w.windowTitle(), "Quadrion – side.wav: stopped at 0:00");
  EXPECT_EQ(sim.CaptureBuffersHeld() + sim.PlaybackBuffersHeld(), 0);
  w.menuStart->trigger();
  Pump();
  EXPECT_TRUE(running);
  EXPECT_TRUE(sim.CaptureRunning());
}

// A file cut short while it plays (a share that went away): the stream stops
// and the message says why.
TEST_F(TransferTest, AFileThatFailsWhileItPlaysStopsTheStreamWithAMessage) {
  TQuadrionform& w = Open();
  const std::string path = dir.File("side.wav");
  WriteBytes(path, Wav(Transfer(2), kSampleRate));
  ASSERT_TRUE(w.PlayTransfer(QString::fromStdString(path)));
  Half();
  std::filesystem::resize_file(path, 44 + (kHalf + 1000) * kCaptureFrameBytes);
  sim.AdvanceHalves(1);
  ASSERT_TRUE(WaitUntil([&] { return !running; }));
  EXPECT_EQ(w.transfer(), nullptr);
  EXPECT_EQ(w.windowTitle(), "Quadrion – side.wav: could not be read");
  ASSERT_NE(w.noticeBox(), nullptr);
  EXPECT_TRUE(w.noticeBox()->text().startsWith(QStringLiteral("The transfer stopped")));
  EXPECT_TRUE(w.noticeBox()->text().contains(QStringLiteral("truncated")))
      << w.noticeBox()->text().toStdString();
  EXPECT_EQ(sim.CaptureBuffersHeld() + sim.PlaybackBuffersHeld(), 0);
}

TEST_F(TransferTest, AFileThatCannotPlayIsToldAndNothingStarts) {
  TQuadrionform& w = Open();
  struct Case {
    const char* name;
    std::string bytes;  // empty: no such file
    const char* says;
  };
  const std::vector<uint8_t> frames(600, 0);
  const Case cases[] = {
      {"absent.wav", "", "No such file"},
      {"mono.wav", Wav(frames, kSampleRate, 1), "has 1 channel"},
      {"cd.wav", Wav(frames, 44100), "44100 Hz"},
      {"cut.wav", Wav(frames, kSampleRate).substr(0, 44 + 300), "truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    if (!c.bytes.empty()) WriteBytes(path, c.bytes);
    EXPECT_FALSE(w.PlayTransfer(QString::fromStdString(path)));
    EXPECT_FALSE(running);
    EXPECT_EQ(w.transfer(), nullptr);
    ASSERT_NE(w.noticeBox(), nullptr);
    EXPECT_TRUE(w.noticeBox()->isVisible());
    EXPECT_TRUE(w.noticeBox()->text().startsWith(QStringLiteral("The transfer cannot be played")));
    EXPECT_TRUE(w.noticeBox()->text().contains(QString::fromUtf8(c.says)))
        << w.noticeBox()->text().toStdString();
    EXPECT_EQ(w.windowTitle(), "Quadrion");
  }
  // A good file and a playback device that refuses: the stream's own message.
  const std::string good = dir.File("good.wav");
  WriteBytes(good, Wav(frames, kSampleRate));
  sim.Fail(SimCall::CreateSoundBuffer);
  EXPECT_FALSE(w.PlayTransfer(QString::fromStdString(good)));
  EXPECT_FALSE(running);
  EXPECT_EQ(w.transfer(), nullptr);
  EXPECT_TRUE(w.noticeBox()->text().contains(QStringLiteral("did not start")));
  EXPECT_EQ(w.windowTitle(), "Quadrion");
  sim.Fail(SimCall::CreateSoundBuffer, false);
  EXPECT_TRUE(ShownErrors().empty());
}

}  // namespace
}  // namespace quadrion::testing
