// SPDX-License-Identifier: GPL-2.0-or-later
// The DirectSound layer and the stream engine on the Windows machine it runs
// on (or under Wine), for tests/windows/wine_tests.sh and for checking a real
// sound card:
//   quadrion-sound-check list
//       every device DirectSound enumerates: direction, id, description
//   quadrion-sound-check open [CAPTURE PLAYBACK]
//       the layer's calls at the stream's formats, step by step
//   quadrion-sound-check live SECONDS [CAPTURE PLAYBACK] [--signal FILE]
//       the live chain for SECONDS, then what it cost; with --signal, whether
//       the captured halves hold FILE (raw capture frames: 24-bit, 2
//       channels), as fed to the capture device, whole and in order
// CAPTURE and PLAYBACK are ids as `list` prints them, or "default".
// Exit status: 0 all went well, 1 a step or the start failed, 3 the stream
// stopped with a failure, 4 the capture did not hold the signal, 2 a wrong
// command line.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/device_catalogue.h"
#include "audio/stream_engine.h"
#include "platform/windows/console.h"
#include "platform/windows/dsound_common.h"
#include "platform/windows/dsound_sound_system.h"

namespace quadrion {
namespace {

struct Listed {
  const char* direction;
  std::vector<std::string>* ids;
};

bool Print(const DeviceGuid* guid, const char* description, const char*, void* context) {
  auto* l = static_cast<Listed*>(context);
  const std::string id = guid != nullptr ? GuidText(*guid) : "primary";
  std::printf("%s\t%s\t%s\n", l->direction, id.c_str(), description);
  if (guid != nullptr) l->ids->push_back(id);
  return true;
}

int List() {
  std::vector<std::string> ids;
  Listed capture{"capture", &ids};
  Listed playback{"playback", &ids};
  const bool ok = DirectSoundSystem().EnumerateCapture(Print, &capture) &&
                  DirectSoundSystem().EnumeratePlayback(Print, &playback);
  if (!ok) std::printf("enumeration failed\n");
  return ok ? 0 : 1;
}

// "default" or an id as List prints it.
bool ParseId(const std::string& text, DeviceGuid& id) {
  id = {};
  if (text == "default") return true;
  std::wstring wide(text.begin(), text.end());
  GUID guid;
  if (FAILED(CLSIDFromString(wide.c_str(), &guid))) return false;
  id = ToDeviceGuid(guid);
  return true;
}

int Step(bool ok, const char* what) {
  if (ok) {
    std::printf("ok: %s\n", what);
    return 0;
  }
  const std::string why = DirectSoundSystem().LastFailure();
  std::printf("failed: %s%s%s\n", what, why.empty() ? "" : ": ", why.c_str());
  return 1;
}

// The calls the stream engine makes at a start, at its sizes and formats, and
// what each buffer reports back.
int Open(const DeviceGuid& capture, const DeviceGuid& playback) {
  SoundSystem& sound = DirectSoundSystem();
  std::unique_ptr<CaptureDevice> recDevice;
  if (Step(sound.CaptureCreate(&capture, recDevice), "capture device")) return 1;
  const SoundFormat recFormat = CaptureFormat();
  std::unique_ptr<CaptureBuffer> recBuffer;
  if (Step(recDevice->CreateCaptureBuffer({0, kCaptureBufferBytes, &recFormat}, recBuffer),
           "capture buffer, 96000 Hz, 24-bit, 2 channels"))
    return 1;
  uint32_t bytes = 0;
  if (Step(recBuffer->GetCaps(bytes) && bytes == kCaptureBufferBytes,
           "capture buffer of 288000 bytes"))
    return 1;
  std::unique_ptr<SoundNotify> notify = recBuffer->QueryNotify();
  if (Step(notify != nullptr, "capture notifications")) return 1;
  AutoResetEvent half0, half1;
  const PositionNotify positions[] = {{bytes / 2 - 1, &half0}, {bytes - 1, &half1}};
  if (Step(notify->SetNotificationPositions(positions), "notification positions")) return 1;

  std::unique_ptr<PlaybackDevice> playDevice;
  if (Step(sound.PlaybackCreate(&playback, playDevice), "playback device")) return 1;
  if (Step(playDevice->SetCooperativeLevel(0, kCooperativePriority), "priority level")) return 1;
  const SoundFormat playFormat = PlaybackFormat();
  std::unique_ptr<PlaybackBuffer> playBuffer;
  if (Step(playDevice->CreateSoundBuffer({kPlaybackBufferFlags, kPlaybackBufferBytes, &playFormat},
                                         playBuffer),
           "playback buffer, 96000 Hz, 24-bit, 4 channels (WAVEFORMATEXTENSIBLE, quad)"))
    return 1;
  if (Step(playBuffer->GetCaps(bytes) && bytes == kPlaybackBufferBytes,
           "playback buffer of 576000 bytes"))
    return 1;
  LockedRegion r;
  if (Step(playBuffer->Lock(kPlaybackHalfBytes, kPlaybackHalfBytes, r, 0) &&
               r.bytes1 == kPlaybackHalfBytes && r.ptr2 == nullptr && playBuffer->Unlock(r),
           "playback half 1 locked in one piece"))
    return 1;
  const std::string warning = sound.StartWarning();
  if (!warning.empty()) std::printf("warning: %s\n", warning.c_str());
  return 0;
}

class PrintingHost : public StreamHost {
 public:
  void ShowRunning(bool) override {}
  void SetCarrierLamp(bool) override {}
  uintptr_t WindowHandle() const override { return 0; }
  void StreamFailed(const std::string& why) override {
    std::lock_guard lock(mutex_);
    failure_ = why;
    std::printf("stream failed: %s\n", why.c_str());
    std::fflush(stdout);
  }
  void StartFailed(const std::string& why) override {
    std::printf("start failed: %s\n", why.c_str());
  }
  void StartWarning(const std::string& what) override {
    std::printf("warning: %s\n", what.c_str());
  }
  bool Failed() {
    std::lock_guard lock(mutex_);
    return !failure_.empty();
  }

 private:
  std::mutex mutex_;
  std::string failure_;
};

// Keeps every captured half as the chain is given it, in room set aside
// before the start (the worker must not allocate).
class CaptureKeeper : public HalfTap {
 public:
  explicit CaptureKeeper(size_t halves) : bytes_(halves * kCaptureHalfBytes) {}
  void BeforeHalf(DemodBank&, int, const uint8_t* capture) override {
    if (used_ + kCaptureHalfBytes > bytes_.size()) return;
    std::memcpy(&bytes_[used_], capture, kCaptureHalfBytes);
    used_ += kCaptureHalfBytes;
  }
  // After the stop: whether the halves hold `signal` from its first frame that
  // is not silent on, whole.
  bool Holds(const std::vector<uint8_t>& signal, std::string& how) const {
    const size_t frame = kCaptureFrameBytes;
    size_t lead = 0;
    while (lead < signal.size() && signal[lead] == 0) ++lead;
    lead -= lead % frame;
    size_t at = 0;
    while (at + frame <= used_ &&
           std::all_of(&bytes_[at], &bytes_[at + frame], [](uint8_t b) { return b == 0; })) {
      at += frame;
    }
    const size_t n = signal.size() - lead;
    if (at + frame > used_) {
      how = "no sound was captured";
      return false;
    }
    if (at + n > used_) {
      how = "the capture ended " + std::to_string((at + n - used_) / frame) +
            " frames before the signal did";
      return false;
    }
    const auto diff = std::mismatch(signal.begin() + lead, signal.end(), bytes_.begin() + at);
    if (diff.first != signal.end()) {
      how = "it differs from the signal's frame " +
            std::to_string((diff.first - signal.begin()) / frame) + " on";
      return false;
    }
    how = std::to_string(n / frame) + " frames equal to the signal, from the stream's frame " +
          std::to_string(at / frame);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

double ProcessorSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}

int Live(double seconds, const DeviceGuid& capture, const DeviceGuid& playback,
         const std::vector<uint8_t>* signal) {
  DemodBank bank;
  PrintingHost host;
  CaptureKeeper kept(static_cast<size_t>(seconds * 4) + 8);
  StreamSetup setup;
  setup.sound = &DirectSoundSystem();
  setup.bank = &bank;
  setup.host = &host;
  if (signal != nullptr) setup.tap = &kept;
  ConfigureStream(setup);
  recDevGuid = capture;
  playDevGuid = playback;
  const double cpu0 = ProcessorSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  if (!SetRunning(true)) return 1;
  std::printf("running\n");
  std::fflush(stdout);
  const auto end = wall0 + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end && !host.Failed()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  StopFailedStream();
  SetRunning(false);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = ProcessorSeconds() - cpu0;
  const StreamStats s = StreamStatistics();
  std::printf(
      "halves %lld, skipped %lld; per half: mean %.2f ms, longest %.2f ms (lock to unlock); "
      "processor %.1f%% of one core over %.1f s\n",
      static_cast<long long>(s.halvesProcessed), static_cast<long long>(s.halvesSkipped),
      s.halvesProcessed > 0 ? s.totalHalfNanos / 1e6 / s.halvesProcessed : 0.0,
      s.longestHalfNanos / 1e6, 100.0 * cpu / wall, wall);
  if (host.Failed()) return 3;
  if (signal == nullptr) return 0;
  std::string how;
  const bool held = kept.Holds(*signal, how);
  std::printf("capture: %s\n", how.c_str());
  return held ? 0 : 4;
}

int Usage() {
  std::fprintf(stderr,
               "usage: quadrion-sound-check list | open [CAPTURE PLAYBACK] | live SECONDS "
               "[CAPTURE PLAYBACK] [--signal FILE]\n");
  return 2;
}

}  // namespace
}  // namespace quadrion

int main() {
  using namespace quadrion;
  PrepareConsole();
  std::vector<std::string> args = Utf8Arguments();
  std::vector<uint8_t> signal;
  bool haveSignal = false;
  if (args.size() >= 2 && args[args.size() - 2] == "--signal") {
    std::ifstream in(std::filesystem::path(Wide(args.back())), std::ios::binary);
    if (in) signal.assign(std::istreambuf_iterator<char>(in), {});
    if (signal.empty() || signal.size() % kCaptureFrameBytes != 0) {
      std::fprintf(stderr, "quadrion-sound-check: %s is no signal of capture frames\n",
                   args.back().c_str());
      return 2;
    }
    haveSignal = true;
    args.resize(args.size() - 2);
  }
  if (args.size() < 2) return Usage();
  const std::string& command = args[1];
  const size_t ids = command == "live" ? 3 : 2;
  DeviceGuid capture, playback;
  if (args.size() == ids + 2) {
    if (!ParseId(args[ids], capture) || !ParseId(args[ids + 1], playback)) return Usage();
  } else if (args.size() != ids) {
    return Usage();
  }
  if (command == "list") return args.size() == 2 ? List() : Usage();
  if (command == "open") return Open(capture, playback);
  if (command == "live") {
    char* end = nullptr;
    const double seconds = std::strtod(args[2].c_str(), &end);
    if (end == args[2].c_str() || *end != '\0' || seconds <= 0 || seconds > 3600) return Usage();
    return Live(seconds, capture, playback, haveSignal ? &signal : nullptr);
  }
  return Usage();
}
