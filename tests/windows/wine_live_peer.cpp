// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux end of the live case under Wine: a JACK client "qwine" whose
// ports the test's ALSA PCMs (which Wine's sound driver opens) name.
//   wine_live_peer hold
//       holds the ports until standard input ends
//   wine_live_peer SECONDS SIGNAL
//       writes SECONDS of a CD-4 signal to SIGNAL (raw capture frames), feeds
//       it from 0.3 s after a capture PCM has connected, records the four
//       outputs of the playback PCM until it has gone again, and says how
//       they compare with the offline chain's
// Prints "ready" once its ports exist. Exit status 0 when the signal was fed
// whole and the playback PCM played sound for at least as long; 1 otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "demod/sample24.h"
#include "tests/audio/jack_peer.h"
#include "tests/audio/live_match.h"
#include "tests/demod/fm_signal.h"

namespace {

using namespace quadrion;
using Clock = std::chrono::steady_clock;

template <typename F>
bool WaitFor(F done, std::chrono::seconds limit) {
  const auto giveUp = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "hold") == 0) {
    testing::JackPeer peer({}, 0);
    if (!peer.Open("qwine")) {
      std::printf("wine_live_peer: no JACK server to join\n");
      return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  const int seconds = argc == 3 ? std::atoi(argv[1]) : 0;
  if (seconds < 1 || seconds > 600) {
    std::fprintf(stderr, "usage: wine_live_peer hold | wine_live_peer SECONDS SIGNAL\n");
    return 2;
  }
  const int32_t signalFrames = seconds * kSampleRate;
  const std::vector<uint8_t> capture = testing::MakeCapture(
      {0.2, 4000.0, 1000.0, 0.3, 440.0}, {0.15, 2500.0, 700.0, 0.2, 300.0}, signalFrames);
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(capture.data()),
             static_cast<std::streamsize>(capture.size()));
  std::vector<int32_t> signal(static_cast<size_t>(signalFrames) * 2);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = ReadSample24(&capture[i * 3]) >> 8;

  testing::JackPeer peer(signal, static_cast<size_t>(signalFrames) + 20 * kSampleRate);
  if (!peer.Open("qwine")) {
    std::printf("wine_live_peer: no JACK server to join\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Wine and its sound driver start first.
  if (!WaitFor([&] { return peer.CaptureConnected(); }, std::chrono::seconds(60))) {
    std::printf("wine_live_peer: no capture PCM connected\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  peer.StartFeeding();
  const bool fed =
      WaitFor([&] { return peer.Fed() == signalFrames; }, std::chrono::seconds(seconds + 20));
  // The stream stops by itself after the signal and its tail.
  WaitFor([&] { return !peer.PlaybackConnected(); }, std::chrono::seconds(20));
  peer.Close();
  if (!fed) {
    std::printf("wine_live_peer: the JACK server stopped feeding\n");
    return 1;
  }
  int64_t sounding = 0;
  int outputs = 0;
  for (int ch = 0; ch < 4; ++ch) {
    int64_t n = 0;
    for (int64_t f = 0; f < peer.Recorded(); ++f) n += peer.record()[f * 4 + ch] != 0;
    outputs += n > 0;
    sounding = std::max(sounding, n);
  }
  std::printf("playback: sound on %d of 4 outputs, %.2f s at most; ", outputs,
              static_cast<double>(sounding) / kSampleRate);
  const testing::LiveMatch m = testing::MatchOffline(capture, peer.record(), peer.Recorded());
  if (m.phase < 0) {
    std::printf("no alignment of the offline chain's output reproduces it\n");
  } else {
    std::printf(
        "equal to the offline chain's output %.1f ms after it was fed, %lld of %lld "
        "samples differing\n",
        static_cast<double>(m.firstSignalFrame - peer.FeedStartFrame()) * 1000.0 / kSampleRate,
        static_cast<long long>(m.mismatches), static_cast<long long>(m.compared * 4));
  }
  return sounding >= signalFrames ? 0 : 1;
}
