// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/sim_sound_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "audio/locked_ring.h"
#include "tests/support/fifo_mutex.h"

namespace quadrion {
namespace {

// Simulates a sound system in memory, with 24-bit capture of two channels and playback of four at
// 96000 frames per second. Create calls hand out devices, devices hand out buffers, and each
// buffer wraps a ring that its user locks and unlocks. Frames move only through Advance, called by
// a test or by the clock thread: it takes playback frames out into a record and puts capture
// frames in. All objects share one State by reference under its mutex, so the SimSoundSystem has
// to outlive the devices, buffers and notifiers it gave out.
constexpr int32_t kSimCaptureFrameBytes = 6;
constexpr int32_t kSimPlaybackFrameBytes = 12;

struct SimDevice {
  DeviceGuid guid;
  std::string description;
  std::string name;
};

// Three bytes per sample make the block size follow from the channels: 2 give 6 bytes and 4 give
// 12, the same as the two frame constants above.
bool HasPcmLayout(const SoundFormat& f, uint16_t channels) {
  return f.channels == channels && f.samplesPerSec == 96000 && f.bitsPerSample == 24 &&
         f.blockAlign == channels * 3;
}

}  // namespace

class SimCaptureBuffer;
class SimPlaybackBuffer;

// The settings a test makes, the live buffers and the record of what happened, all guarded by
// `mutex`. FifoMutex is not recursive: a method that locks it must not be called by a thread that
// already holds it.
struct SimSoundSystem::State {
  // First come, first served: the clock thread cannot starve the stream's threads.
  mutable FifoMutex mutex;
  // The _any form is needed because the wait releases a FifoMutex, which std::condition_variable
  // does not accept.
  std::condition_variable_any unlocked;
  std::vector<SimDevice> captureDevices;
  std::vector<SimDevice> playbackDevices;
  std::vector<uint8_t> captureData;
  // When set, this wins over captureData. It runs with the mutex held, so it must not call a
  // SimSoundSystem method that takes the lock, or the thread would wait for itself.
  SimCaptureSource captureSource;
  // Indexed by SimCall; an entry stays in force until Fail clears it, so repeated calls keep
  // failing.
  std::array<bool, static_cast<size_t>(SimCall::kCount)> failing{};
  uint32_t reportedCaptureBytes = 0;
  bool serverRateAsked = true;
  std::string rateWarning;

  // Not owned: each buffer adds itself when constructed and takes itself out when destroyed, both
  // under the mutex, so Advance never meets a dead pointer here.
  std::vector<SimCaptureBuffer*> captureBuffers;
  std::vector<SimPlaybackBuffer*> playbackBuffers;
  int32_t captureDevicesHeld = 0;
  int32_t playbackDevicesHeld = 0;

  std::vector<uint8_t> played;
  // Counts playback frames, not bytes, that touched a region still locked by a writer.
  int64_t playedWhileLocked = 0;
  int64_t playbackUnlocks = 0;
  int64_t captureUnlocks = 0;
  std::vector<std::string> calls;

  DeviceGuid lastCaptureGuid;
  DeviceGuid lastPlaybackGuid;
  std::vector<uint32_t> notificationOffsets;
  uintptr_t cooperativeWindow = 0;
  uint32_t cooperativeLevel = 0;
  CaptureBufferDesc lastCaptureDesc;
  PlaybackBufferDesc lastPlaybackDesc;
  SoundFormat lastCaptureFormat;
  SoundFormat lastPlaybackFormat;

  // Callers hold `mutex`.
  bool Failing(SimCall call) const { return failing[static_cast<size_t>(call)]; }
  void Log(const char* name) { calls.emplace_back(name); }
  // Supplies captured bytes by frame number, padding with silence past the end of the data. With
  // 10 bytes stored, frame 1 begins at byte 6, so 4 bytes are copied and the other 2 are zeroed.
  void FillCapture(int64_t firstFrame, int32_t frames, uint8_t* out) {
    if (captureSource) {
      captureSource(firstFrame, frames, out);
      return;
    }
    const auto begin = static_cast<size_t>(firstFrame) * kSimCaptureFrameBytes;
    const size_t want = static_cast<size_t>(frames) * kSimCaptureFrameBytes;
    size_t have = 0;
    // The test comes before the subtraction because the sizes are unsigned: past the end, it would
    // wrap to a huge count.
    if (begin < captureData.size()) have = std::min(want, captureData.size() - begin);
    if (have > 0) std::memcpy(out, captureData.data() + begin, have);
    std::memset(out + have, 0, want - have);
  }
};

namespace {

// The shared ring with the cursor of the simulated device.
struct SimRing : LockedRing {
  using LockedRing::LockedRing;
  // Byte offset of the next frame to move, kept below the ring size. Starting or stopping a buffer
  // does not reset it.
  uint32_t cursor = 0;
};

}  // namespace

class SimNotify : public SoundNotify {
 public:
  SimNotify(SimSoundSystem::State& s, SimCaptureBuffer& buffer) : s_(s), buffer_(buffer) {}
  bool SetNotificationPositions(std::span<const PositionNotify> positions) override;

 private:
  SimSoundSystem::State& s_;
  SimCaptureBuffer& buffer_;
};

class SimCaptureBuffer : public CaptureBuffer {
 public:
  // Takes no lock because CreateCaptureBuffer constructs it with the mutex already held; the
  // destructor runs from the user's side and does lock.
  SimCaptureBuffer(SimSoundSystem::State& s, uint32_t bytes) : s_(s), ring_(bytes) {
    s_.captureBuffers.push_back(this);
  }
  ~SimCaptureBuffer() override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CaptureBufferRelease");
    std::erase(s_.captureBuffers, this);
  }
  bool GetCaps(uint32_t& bufferBytes) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CaptureGetCaps");
    if (s_.Failing(SimCall::CaptureGetCaps)) return false;
    // A nonzero reported size replaces only the answer given here; the ring keeps its real size,
    // so a test can make the two differ.
    bufferBytes = s_.reportedCaptureBytes != 0 ? s_.reportedCaptureBytes : ring_.size();
    return true;
  }
  std::unique_ptr<SoundNotify> QueryNotify() override {
    std::lock_guard lock(s_.mutex);
    s_.Log("QueryNotify");
    if (s_.Failing(SimCall::QueryNotify)) return nullptr;
    // The notifier refers to this buffer, so it must not be used after the buffer is released.
    return std::make_unique<SimNotify>(s_, *this);
  }
  bool Start(uint32_t flags) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CaptureStart");
    // Starting after a stop takes the capture data from frame 0 again, while Start on a running
    // buffer keeps its count.
    if (!started_) captured_ = 0;
    started_ = true;
    looping_ = (flags & kLooping) != 0;
    return true;
  }
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CaptureLock");
    if (s_.Failing(SimCall::CaptureLock)) return false;
    return ring_.Lock(offset, bytes, region);
  }
  bool Unlock(const LockedRegion& region) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CaptureUnlock");
    ++s_.captureUnlocks;
    return ring_.Unlock(region);
  }
  bool Stop() override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CaptureStop");
    started_ = false;
    return true;
  }
  std::string Failure() const override {
    std::lock_guard lock(s_.mutex);
    return failure_;
  }
  bool ServerLost() const override {
    std::lock_guard lock(s_.mutex);
    return serverLost_;
  }
  int64_t TakeGapMillis() override {
    std::lock_guard lock(s_.mutex);
    // Reading clears the sum: stalls of 20 and 30 ms are reported once as 50, and the next call
    // gives 0.
    return std::exchange(gapMillis_, 0);
  }
  // Caller holds the mutex.
  void Stall(int64_t millis) {
    if (started_) gapMillis_ += millis;
  }

  // The device is gone: capture stops and the notifications are signalled
  // once. Caller holds the mutex.
  void Lose(const std::string& why, bool serverLost) {
    // A buffer that is not running ignores the loss, so a second one cannot overwrite the first
    // reason.
    if (!started_) return;
    started_ = false;
    failure_ = why;
    serverLost_ = serverLost;
    // Nothing will pass these positions any more, so a thread waiting on the events would
    // otherwise not learn of the loss.
    for (const PositionNotify& p : positions_) {
      if (p.event != nullptr) p.event->Set();
    }
  }

  // Caller holds the mutex.
  void SetPositions(std::span<const PositionNotify> positions) {
    positions_.assign(positions.begin(), positions.end());
  }
  bool started() const { return started_; }

  // Captures `frames` frames; collects the events to signal. Caller holds the mutex.
  void Advance(int64_t frames, std::vector<AutoResetEvent*>& toSignal) {
    // Events are collected rather than set here, so that SimSoundSystem::Advance can signal them
    // after all buffers have moved.
    if (!started_) return;
    const uint32_t size = ring_.size();
    std::array<uint8_t, kSimCaptureFrameBytes> frame{};
    for (int64_t n = 0; n < frames; ++n) {
      // Checked for each frame because a buffer that does not loop stops itself at the end of its
      // ring, below.
      if (!started_) break;
      s_.FillCapture(captured_, 1, frame.data());
      ++captured_;
      const uint32_t from = ring_.cursor;
      ring_.CopyIn(from, frame.data(), kSimCaptureFrameBytes);
      const uint32_t to = from + kSimCaptureFrameBytes;  // may exceed size by < 6
      for (const PositionNotify& p : positions_) {
        // A position is reached by the frame that covers its byte: a frame from 12 up to 18
        // matches offsets 12 to 17, and 18 belongs to the next. The second part covers a frame
        // that runs on over the start of the ring.
        if ((p.offset >= from && p.offset < to) || (to > size && p.offset < to - size)) {
          if (p.event != nullptr) toSignal.push_back(p.event);
        }
      }
      ring_.cursor = to % size;
      // A cursor that went backwards has wrapped. In a 48-byte ring the frame at 42 brings it to
      // 0, and without looping capture ends there.
      if (ring_.cursor < from && !looping_) started_ = false;
    }
  }

 private:
  SimSoundSystem::State& s_;
  SimRing ring_;
  std::vector<PositionNotify> positions_;
  bool started_ = false;
  bool looping_ = false;
  int64_t captured_ = 0;
  std::string failure_;
  bool serverLost_ = false;
  int64_t gapMillis_ = 0;
};

// Replaces earlier positions instead of adding to them. The events stay the caller's and must live
// as long as the buffer may signal them.
bool SimNotify::SetNotificationPositions(std::span<const PositionNotify> positions) {
  std::lock_guard lock(s_.mutex);
  s_.Log("SetNotificationPositions");
  s_.notificationOffsets.clear();
  for (const PositionNotify& p : positions) s_.notificationOffsets.push_back(p.offset);
  buffer_.SetPositions(positions);
  return true;
}

class SimCaptureDevice : public CaptureDevice {
 public:
  // Constructed under the mutex by CaptureCreate, hence the count without a lock.
  explicit SimCaptureDevice(SimSoundSystem::State& s) : s_(s) { ++s_.captureDevicesHeld; }
  ~SimCaptureDevice() override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CaptureDeviceRelease");
    --s_.captureDevicesHeld;
  }
  bool CreateCaptureBuffer(const CaptureBufferDesc& desc,
                           std::unique_ptr<CaptureBuffer>& buffer) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CreateCaptureBuffer");
    // The ring must hold whole frames: 144000 bytes pass, being 24000 frames of 6, while 144001
    // are refused. The call is logged before this test, so refused calls show in the record too.
    if (s_.Failing(SimCall::CreateCaptureBuffer) || desc.format == nullptr ||
        !HasPcmLayout(*desc.format, 2) || desc.bufferBytes == 0 ||
        desc.bufferBytes % kSimCaptureFrameBytes != 0) {
      return false;
    }
    s_.lastCaptureDesc = desc;
    // The pointer leads to the caller's format, which may be gone when a test asks for the
    // description; the format itself is kept as a copy.
    s_.lastCaptureDesc.format = nullptr;
    s_.lastCaptureFormat = *desc.format;
    // `buffer` must come in empty: replacing an older simulated buffer would run its destructor,
    // which waits for the mutex held here.
    buffer = std::make_unique<SimCaptureBuffer>(s_, desc.bufferBytes);
    return true;
  }

 private:
  SimSoundSystem::State& s_;
};

class SimPlaybackBuffer : public PlaybackBuffer {
 public:
  SimPlaybackBuffer(SimSoundSystem::State& s, uint32_t bytes) : s_(s), ring_(bytes) {
    s_.playbackBuffers.push_back(this);
  }
  ~SimPlaybackBuffer() override {
    std::lock_guard lock(s_.mutex);
    s_.Log("PlaybackBufferRelease");
    std::erase(s_.playbackBuffers, this);
  }
  bool GetCaps(uint32_t& bufferBytes) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("PlaybackGetCaps");
    if (s_.Failing(SimCall::PlaybackGetCaps)) return false;
    bufferBytes = ring_.size();
    return true;
  }
  // The first three-argument values other than the flags are ignored. The count of played frames
  // starts again at 0, but the ring cursor stays where it was.
  bool Play(uint32_t, uint32_t, uint32_t flags) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("Play");
    playing_ = true;
    playedFrames_ = 0;
    looping_ = (flags & kLooping) != 0;
    return true;
  }
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("PlaybackLock");
    if (s_.Failing(SimCall::PlaybackLock)) return false;
    return ring_.Lock(offset, bytes, region);
  }
  bool Unlock(const LockedRegion& region) override {
    // The result is carried out of the block so that the mutex is free before the waiters in
    // WaitPlaybackUnlocks are woken, as they need it to check their count.
    bool ok = false;
    {
      std::lock_guard lock(s_.mutex);
      s_.Log("PlaybackUnlock");
      ++s_.playbackUnlocks;
      ok = ring_.Unlock(region);
    }
    s_.unlocked.notify_all();
    return ok;
  }
  bool Stop() override {
    std::lock_guard lock(s_.mutex);
    s_.Log("PlaybackStop");
    playing_ = false;
    return true;
  }
  std::string Failure() const override {
    std::lock_guard lock(s_.mutex);
    return failure_;
  }
  bool PlayedFrames(int64_t& frames) const override {
    std::lock_guard lock(s_.mutex);
    frames = playedFrames_;
    return true;
  }

  // The device is gone: it plays no more. Caller holds the mutex.
  void Lose(const std::string& why) {
    if (!playing_) return;
    playing_ = false;
    failure_ = why;
  }

  bool playing() const { return playing_; }

  // Plays `frames` frames into the record. Caller holds the mutex.
  void Advance(int64_t frames) {
    // A stopped buffer adds nothing to the record, not even silence.
    if (!playing_) return;
    const uint32_t size = ring_.size();
    std::array<uint8_t, kSimPlaybackFrameBytes> frame{};
    for (int64_t n = 0; n < frames && playing_; ++n) {
      const uint32_t from = ring_.cursor;
      // Bytes a writer holds are never read: they play as silence, counted.
      if (ring_.AnyLocked(from, kSimPlaybackFrameBytes)) ++s_.playedWhileLocked;
      ring_.CopyOut(from, frame.data(), kSimPlaybackFrameBytes);
      s_.played.insert(s_.played.end(), frame.begin(), frame.end());
      ring_.cursor = (from + kSimPlaybackFrameBytes) % size;
      ++playedFrames_;
      // As in capture, a cursor that went backwards marks the end of the ring, where playback
      // without looping stops.
      if (ring_.cursor < from && !looping_) playing_ = false;
    }
  }

 private:
  SimSoundSystem::State& s_;
  SimRing ring_;
  bool playing_ = false;
  bool looping_ = false;
  int64_t playedFrames_ = 0;
  std::string failure_;
};

class SimPlaybackDevice : public PlaybackDevice {
 public:
  explicit SimPlaybackDevice(SimSoundSystem::State& s) : s_(s) { ++s_.playbackDevicesHeld; }
  ~SimPlaybackDevice() override {
    std::lock_guard lock(s_.mutex);
    s_.Log("PlaybackDeviceRelease");
    --s_.playbackDevicesHeld;
  }
  bool SetCooperativeLevel(uintptr_t window, uint32_t level) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("SetCooperativeLevel");
    if (s_.Failing(SimCall::SetCooperativeLevel)) return false;
    s_.cooperativeWindow = window;
    s_.cooperativeLevel = level;
    return true;
  }
  bool CreateSoundBuffer(const PlaybackBufferDesc& desc,
                         std::unique_ptr<PlaybackBuffer>& buffer) override {
    std::lock_guard lock(s_.mutex);
    s_.Log("CreateSoundBuffer");
    if (s_.Failing(SimCall::CreateSoundBuffer) || desc.format == nullptr ||
        !HasPcmLayout(*desc.format, 4) || desc.bufferBytes == 0 ||
        desc.bufferBytes % kSimPlaybackFrameBytes != 0) {
      return false;
    }
    s_.lastPlaybackDesc = desc;
    s_.lastPlaybackDesc.format = nullptr;
    s_.lastPlaybackFormat = *desc.format;
    buffer = std::make_unique<SimPlaybackBuffer>(s_, desc.bufferBytes);
    return true;
  }

 private:
  SimSoundSystem::State& s_;
};

// --- SimSoundSystem ---

SimSoundSystem::SimSoundSystem() : state_(std::make_unique<State>()) {}

// The clock thread calls Advance on this object, so it has to be joined before the members are
// destroyed.
SimSoundSystem::~SimSoundSystem() {
  StopClock();
}

void SimSoundSystem::AddCaptureDevice(const DeviceGuid& guid, const std::string& description,
                                      const std::string& name) {
  std::lock_guard lock(state_->mutex);
  state_->captureDevices.push_back({guid, description, name});
}

void SimSoundSystem::AddPlaybackDevice(const DeviceGuid& guid, const std::string& description,
                                       const std::string& name) {
  std::lock_guard lock(state_->mutex);
  state_->playbackDevices.push_back({guid, description, name});
}

void SimSoundSystem::LoseCapture(const std::string& why, bool serverLost) {
  std::lock_guard lock(state_->mutex);
  for (SimCaptureBuffer* b : state_->captureBuffers) b->Lose(why, serverLost);
}

void SimSoundSystem::StallCapture(int64_t millis) {
  std::lock_guard lock(state_->mutex);
  for (SimCaptureBuffer* b : state_->captureBuffers) b->Stall(millis);
}

void SimSoundSystem::LosePlayback(const std::string& why) {
  std::lock_guard lock(state_->mutex);
  for (SimPlaybackBuffer* b : state_->playbackBuffers) b->Lose(why);
}

void SimSoundSystem::AskServerForStreamRate(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->serverRateAsked = on;
}

void SimSoundSystem::SetRateWarning(const std::string& warning) {
  std::lock_guard lock(state_->mutex);
  state_->rateWarning = warning;
}

std::string SimSoundSystem::StartWarning() const {
  std::lock_guard lock(state_->mutex);
  // The warning is given only while the server is not asked for the rate; turning the asking on
  // hides the text but keeps it.
  return state_->serverRateAsked ? std::string() : state_->rateWarning;
}

bool SimSoundSystem::ServerRateAsked() const {
  std::lock_guard lock(state_->mutex);
  return state_->serverRateAsked;
}

void SimSoundSystem::SetCaptureData(std::vector<uint8_t> bytes) {
  std::lock_guard lock(state_->mutex);
  state_->captureData = std::move(bytes);
  // A source would win over the bytes, so it is dropped here. SetCaptureSource leaves the bytes
  // alone, and giving it an empty source brings them back into use.
  state_->captureSource = nullptr;
}

void SimSoundSystem::SetCaptureSource(SimCaptureSource source) {
  std::lock_guard lock(state_->mutex);
  state_->captureSource = std::move(source);
}

void SimSoundSystem::Fail(SimCall call, bool fail) {
  std::lock_guard lock(state_->mutex);
  state_->failing[static_cast<size_t>(call)] = fail;
}

void SimSoundSystem::SetReportedCaptureBytes(uint32_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->reportedCaptureBytes = bytes;
}

void SimSoundSystem::Advance(int64_t frames) {
  std::vector<AutoResetEvent*> toSignal;
  std::lock_guard lock(state_->mutex);
  // Frame by frame across all buffers, so that playback and capture stay in step.
  for (int64_t n = 0; n < frames; ++n) {
    // Playback goes first in each step, so a capture source that is called for the same step runs
    // after that frame has been played.
    for (SimPlaybackBuffer* b : state_->playbackBuffers) b->Advance(1);
    for (SimCaptureBuffer* b : state_->captureBuffers) b->Advance(1, toSignal);
  }
  // Signalled under the lock, in the order the cursor passed the positions: the
  // owner releases the buffer (which takes the lock) before it closes the events.
  for (AutoResetEvent* e : toSignal) e->Set();
}

void SimSoundSystem::AdvanceHalves(int32_t halves) {
  // One half is 24000 frames, a quarter of a second at 96000 per second: 144000 bytes of capture
  // or 288000 of playback.
  for (int32_t i = 0; i < halves; ++i) Advance(24000);
}

// Runs Advance from a thread at a steady pace; 960 frames at speed 2 make a step of 5 ms. The
// speed must be above zero. Any earlier clock is stopped first, because assigning to a std::thread
// that is still joinable ends the program.
void SimSoundSystem::StartClock(int32_t stepFrames, double speed) {
  StopClock();
  {
    std::lock_guard lock(clockMutex_);
    // Cleared before the thread starts; left over from StopClock, it would end the new loop at
    // once.
    clockStop_ = false;
  }
  const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(stepFrames / 96000.0 / speed));
  clock_ = std::thread([this, stepFrames, step] {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    std::unique_lock lock(clockMutex_);
    while (!clockStop_) {
      // Keeps time rather than catching up: an advance that overran its step
      // (a slow machine, a sanitizer) is followed by at least half a step of rest.
      next = std::max(next + step, Clock::now() + step / 2);
      if (clockWake_.wait_until(lock, next, [this] { return clockStop_; })) break;
      // Released during the advance, so StopClock can set its flag meanwhile; clockMutex_ and the
      // state's mutex are thus not held together by this thread.
      lock.unlock();
      Advance(stepFrames);
      lock.lock();
    }
  });
}

void SimSoundSystem::StopClock() {
  {
    std::lock_guard lock(clockMutex_);
    clockStop_ = true;
  }
  clockWake_.notify_all();
  // Waits for an advance in progress to finish. With no clock running there is nothing to join, so
  // repeated calls do no harm.
  if (clock_.joinable()) clock_.join();
}

std::vector<uint8_t> SimSoundSystem::Played() const {
  std::lock_guard lock(state_->mutex);
  return state_->played;
}

int64_t SimSoundSystem::PlayedWhileLocked() const {
  std::lock_guard lock(state_->mutex);
  return state_->playedWhileLocked;
}

// `count` is the total since the system was made, not the number of new unlocks: after 3, a wait
// for 4 needs one more. Gives false if the total is not reached in time.
bool SimSoundSystem::WaitPlaybackUnlocks(int64_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->unlocked.wait_for(lock, timeout, [&] { return state_->playbackUnlocks >= count; });
}

int64_t SimSoundSystem::PlaybackUnlocks() const {
  std::lock_guard lock(state_->mutex);
  return state_->playbackUnlocks;
}

int64_t SimSoundSystem::CaptureUnlocks() const {
  std::lock_guard lock(state_->mutex);
  return state_->captureUnlocks;
}

int32_t SimSoundSystem::CaptureDevicesHeld() const {
  std::lock_guard lock(state_->mutex);
  return state_->captureDevicesHeld;
}

int32_t SimSoundSystem::CaptureBuffersHeld() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int32_t>(state_->captureBuffers.size());
}

int32_t SimSoundSystem::PlaybackDevicesHeld() const {
  std::lock_guard lock(state_->mutex);
  return state_->playbackDevicesHeld;
}

int32_t SimSoundSystem::PlaybackBuffersHeld() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int32_t>(state_->playbackBuffers.size());
}

bool SimSoundSystem::CaptureRunning() const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->captureBuffers.begin(), state_->captureBuffers.end(),
                     [](const SimCaptureBuffer* b) { return b->started(); });
}

bool SimSoundSystem::PlaybackPlaying() const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->playbackBuffers.begin(), state_->playbackBuffers.end(),
                     [](const SimPlaybackBuffer* b) { return b->playing(); });
}

std::vector<std::string> SimSoundSystem::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

void SimSoundSystem::ClearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
}

DeviceGuid SimSoundSystem::LastCaptureGuid() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastCaptureGuid;
}

DeviceGuid SimSoundSystem::LastPlaybackGuid() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastPlaybackGuid;
}

std::vector<uint32_t> SimSoundSystem::NotificationOffsets() const {
  std::lock_guard lock(state_->mutex);
  return state_->notificationOffsets;
}

uintptr_t SimSoundSystem::CooperativeWindow() const {
  std::lock_guard lock(state_->mutex);
  return state_->cooperativeWindow;
}

uint32_t SimSoundSystem::CooperativeLevel() const {
  std::lock_guard lock(state_->mutex);
  return state_->cooperativeLevel;
}

CaptureBufferDesc SimSoundSystem::LastCaptureDesc() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastCaptureDesc;
}

PlaybackBufferDesc SimSoundSystem::LastPlaybackDesc() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastPlaybackDesc;
}

SoundFormat SimSoundSystem::LastCaptureFormat() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastCaptureFormat;
}

SoundFormat SimSoundSystem::LastPlaybackFormat() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastPlaybackFormat;
}

namespace {

// The id a create call names: null/zero picks the first device; unknown fails.
const SimDevice* FindDevice(const std::vector<SimDevice>& devices, const DeviceGuid* guid) {
  // The result points into the vector, so callers use it only while they hold the mutex that
  // guards the list.
  if (devices.empty()) return nullptr;
  if (guid == nullptr || guid->IsNull()) return &devices.front();
  auto it = std::find_if(devices.begin(), devices.end(),
                         [&](const SimDevice& d) { return d.guid == *guid; });
  return it == devices.end() ? nullptr : &*it;
}

}  // namespace

bool SimSoundSystem::CaptureCreate(const DeviceGuid* guid, std::unique_ptr<CaptureDevice>& device) {
  std::lock_guard lock(state_->mutex);
  state_->Log("CaptureCreate");
  const SimDevice* d = FindDevice(state_->captureDevices, guid);
  if (state_->Failing(SimCall::CaptureCreate) || d == nullptr) return false;
  // Records the id that was asked for, not the device chosen: a null request is kept as the zero
  // id although the first device served it. Failed calls leave the earlier value.
  state_->lastCaptureGuid = guid != nullptr ? *guid : DeviceGuid{};
  device = std::make_unique<SimCaptureDevice>(*state_);
  return true;
}

bool SimSoundSystem::PlaybackCreate(const DeviceGuid* guid,
                                    std::unique_ptr<PlaybackDevice>& device) {
  std::lock_guard lock(state_->mutex);
  state_->Log("PlaybackCreate");
  const SimDevice* d = FindDevice(state_->playbackDevices, guid);
  if (state_->Failing(SimCall::PlaybackCreate) || d == nullptr) return false;
  state_->lastPlaybackGuid = guid != nullptr ? *guid : DeviceGuid{};
  device = std::make_unique<SimPlaybackDevice>(*state_);
  return true;
}

namespace {

// Offers the primary entry first, with a null id and an empty name, even when the list is empty. A
// callback that returns false ends the listing early, which still counts as success; only a null
// callback gives false.
bool Enumerate(const std::vector<SimDevice>& devices, const char* primary,
               DeviceFoundCallback callback, void* context) {
  if (callback == nullptr) return false;
  if (!callback(nullptr, primary, "", context)) return true;
  for (const SimDevice& d : devices) {
    if (!callback(&d.guid, d.description.c_str(), d.name.c_str(), context)) break;
  }
  return true;
}

}  // namespace

bool SimSoundSystem::EnumeratePlayback(DeviceFoundCallback callback, void* context) {
  std::vector<SimDevice> devices;
  {
    // The list is copied so that the callback runs without the lock and may itself call methods
    // that take it.
    std::lock_guard lock(state_->mutex);
    devices = state_->playbackDevices;
  }
  return Enumerate(devices, "Primary Sound Driver", callback, context);
}

bool SimSoundSystem::EnumerateCapture(DeviceFoundCallback callback, void* context) {
  std::vector<SimDevice> devices;
  {
    std::lock_guard lock(state_->mutex);
    devices = state_->captureDevices;
  }
  return Enumerate(devices, "Primary Sound Capture Driver", callback, context);
}

}  // namespace quadrion
