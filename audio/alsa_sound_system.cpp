// The sound-device layer over ALSA. Each buffer is a ring in our own memory,
// as large as asked, and one I/O thread per started buffer moves frames
// between it and the PCM:
// - capture reads what the device has, copies it into the ring at the cursor
//   and signals the notifications the cursor passes;
// - playback writes the ring to the device one half at a time: the first pass
//   at once (the buffer as created), then each half as soon as it has been
//   unlocked after a write, or, when no write comes, shortly before the device
//   would run dry (it then plays what the ring holds, as a looping buffer does).
// Bytes under a Lock are never touched by the I/O thread: capture drops the
// new bytes there, playback plays silence for them.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_system.h"

namespace quadrion {
namespace {

constexpr unsigned kRate = 96000;
constexpr snd_pcm_uframes_t kPeriodFrames = 24000;
constexpr snd_pcm_uframes_t kBufferFrames = 48000;
constexpr int kWaitMs = 50;  // how often the I/O threads look at their stop flag

// --- ids ---

uint64_t Fnv1a(const std::string& s, uint64_t basis) {
  uint64_t h = basis;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  return h;
}

DeviceGuid GuidFromName(const std::string& name) {
  DeviceGuid g;
  const uint64_t a = Fnv1a(name, 0xCBF29CE484222325ULL);
  const uint64_t b = Fnv1a(name, 0x84222325CBF29CE4ULL);
  for (int i = 0; i < 8; ++i) {
    g.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(a >> (8 * i));
    g.bytes[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(b >> (8 * i));
  }
  if (g.IsNull()) g.bytes[0] = 1;  // all zero means "none chosen"
  return g;
}

std::mutex& NamesMutex() {
  static std::mutex m;
  return m;
}

std::map<std::array<uint8_t, 16>, std::string>& Names() {
  static std::map<std::array<uint8_t, 16>, std::string> names;
  return names;
}

DeviceGuid RegisterName(const std::string& name) {
  const DeviceGuid g = GuidFromName(name);
  std::lock_guard lock(NamesMutex());
  Names()[g.bytes] = name;
  return g;
}

// The PCM a create call names: null or zero opens "default"; an unknown id fails.
bool PcmName(const DeviceGuid* guid, std::string& name) {
  if (guid == nullptr || guid->IsNull()) {
    name = "default";
    return true;
  }
  std::lock_guard lock(NamesMutex());
  auto it = Names().find(guid->bytes);
  if (it == Names().end()) return false;
  name = it->second;
  return true;
}

// --- PCM set-up ---

bool IsPacked24(const SoundFormat& f) {
  const bool tagOk =
      f.formatTag == kFormatPcm || (f.formatTag == kFormatExtensible && f.subFormatPcm &&
                                    (f.validBitsPerSample == 0 || f.validBitsPerSample == 24));
  return tagOk && f.bitsPerSample == 24 && f.channels > 0 && f.blockAlign == f.channels * 3 &&
         f.samplesPerSec == kRate;
}

// S24_3LE, 96 kHz, the format's channels; period and buffer of exactly 24000
// and 48000 frames where the device grants them, else the nearest it offers.
bool ConfigurePcm(snd_pcm_t* pcm, unsigned channels, bool playback) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
  if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S24_3LE) < 0) return false;
  if (snd_pcm_hw_params_set_channels(pcm, hw, channels) < 0) return false;
  if (snd_pcm_hw_params_set_rate(pcm, hw, kRate, 0) < 0) return false;
  snd_pcm_uframes_t period = kPeriodFrames;
  int dir = 0;
  if (snd_pcm_hw_params_set_period_size(pcm, hw, period, 0) < 0) {
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
  }
  snd_pcm_uframes_t buffer = kBufferFrames;
  if (snd_pcm_hw_params_set_buffer_size(pcm, hw, buffer) < 0) {
    buffer = std::max<snd_pcm_uframes_t>(kBufferFrames, 2 * period);
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
  }
  if (snd_pcm_hw_params(pcm, hw) < 0) return false;

  snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
  snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  // Playback starts once the first pass is queued; capture is started by hand.
  snd_pcm_sw_params_set_start_threshold(pcm, sw, playback ? buffer : buffer * 2);
  return snd_pcm_sw_params(pcm, sw) >= 0;
}

snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) return nullptr;
  return pcm;
}

// The PCM a device's create call opened (or a fresh one), configured for a
// buffer; null when the device refuses the format. The device gives it up.
snd_pcm_t* TakeConfiguredPcm(snd_pcm_t*& held, const std::string& name, snd_pcm_stream_t stream,
                             unsigned channels) {
  snd_pcm_t* pcm = held != nullptr ? held : OpenPcm(name, stream);
  held = nullptr;
  if (pcm == nullptr) return nullptr;
  if (!ConfigurePcm(pcm, channels, stream == SND_PCM_STREAM_PLAYBACK)) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// --- the ring shared by a buffer, its lockers and its I/O thread ---

class Ring {
 public:
  // Room for the locks kept up front: the worker's Lock allocates nothing.
  explicit Ring(uint32_t bytes) : data_(bytes, 0) { locks_.reserve(4); }
  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }

  // Caller holds the owner's mutex for these.
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region) {
    if (offset >= size() || bytes == 0 || bytes > size()) return false;
    region = {};
    region.ptr1 = data_.data() + offset;
    region.bytes1 = std::min(bytes, size() - offset);
    locks_.push_back({offset, offset + region.bytes1});
    if (region.bytes1 < bytes) {
      region.ptr2 = data_.data();
      region.bytes2 = bytes - region.bytes1;
      locks_.push_back({0, region.bytes2});
    }
    return true;
  }
  // Calls `unlocked(begin, end)` for each span released.
  template <typename F>
  bool Unlock(const LockedRegion& region, F unlocked) {
    bool ok = true;
    for (auto [ptr, bytes] :
         {std::pair{region.ptr1, region.bytes1}, std::pair{region.ptr2, region.bytes2}}) {
      if (ptr == nullptr) continue;
      const auto begin = static_cast<uint32_t>(ptr - data_.data());
      auto it = std::find_if(locks_.begin(), locks_.end(), [&](const Span& s) {
        return s.begin == begin && s.end == begin + bytes;
      });
      if (it == locks_.end()) {
        ok = false;
        continue;
      }
      locks_.erase(it);
      unlocked(begin, begin + bytes);
    }
    return ok;
  }
  void CopyIn(uint32_t pos, const uint8_t* src, uint32_t n) {
    if (!AnyLocked(pos, n)) {
      const uint32_t first = std::min(n, size() - pos);
      std::memcpy(data_.data() + pos, src, first);
      std::memcpy(data_.data(), src + first, n - first);
      return;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t p = (pos + i) % size();
      if (!Locked(p)) data_[p] = src[i];
    }
  }
  void CopyOut(uint32_t pos, uint8_t* dst, uint32_t n) const {
    if (!AnyLocked(pos, n)) {
      const uint32_t first = std::min(n, size() - pos);
      std::memcpy(dst, data_.data() + pos, first);
      std::memcpy(dst + first, data_.data(), n - first);
      return;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t p = (pos + i) % size();
      dst[i] = Locked(p) ? 0 : data_[p];
    }
  }

 private:
  struct Span {
    uint32_t begin, end;
  };
  // Whether any byte of the n bytes from pos (wrapping; pos < size, n <= size) is locked.
  bool AnyLocked(uint32_t pos, uint32_t n) const {
    const uint32_t end = pos + n;
    return std::any_of(locks_.begin(), locks_.end(), [&](const Span& s) {
      return (s.begin < end && s.end > pos) || (end > size() && s.begin < end - size());
    });
  }
  bool Locked(uint32_t p) const {
    return std::any_of(locks_.begin(), locks_.end(),
                       [p](const Span& s) { return p >= s.begin && p < s.end; });
  }
  std::vector<uint8_t> data_;
  std::vector<Span> locks_;
};

// Recovers from an xrun or suspend; false when the PCM is beyond help.
bool Recover(snd_pcm_t* pcm, int err) {
  return snd_pcm_recover(pcm, err, 1) >= 0;
}

// --- capture ---

class AlsaCaptureBuffer;

class AlsaNotify : public SoundNotify {
 public:
  explicit AlsaNotify(AlsaCaptureBuffer& buffer) : buffer_(buffer) {}
  bool SetNotificationPositions(std::span<const PositionNotify> positions) override;

 private:
  AlsaCaptureBuffer& buffer_;
};

class AlsaCaptureBuffer : public CaptureBuffer {
 public:
  AlsaCaptureBuffer(snd_pcm_t* pcm, uint32_t bytes, uint32_t frameBytes)
      : pcm_(pcm), ring_(bytes), frameBytes_(frameBytes) {}
  ~AlsaCaptureBuffer() override {
    Stop();
    snd_pcm_close(pcm_);
  }

  bool GetCaps(uint32_t& bufferBytes) override {
    bufferBytes = ring_.size();
    return true;
  }
  std::unique_ptr<SoundNotify> QueryNotify() override {
    return std::make_unique<AlsaNotify>(*this);
  }
  void SetPositions(std::span<const PositionNotify> positions) {
    std::lock_guard lock(mutex_);
    positions_.assign(positions.begin(), positions.end());
  }
  bool Start(uint32_t /*flags*/) override {
    if (thread_.joinable()) return true;
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) < 0 || snd_pcm_start(pcm_) < 0) return false;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t) override {
    std::lock_guard lock(mutex_);
    return ring_.Lock(offset, bytes, region);
  }
  bool Unlock(const LockedRegion& region) override {
    std::lock_guard lock(mutex_);
    return ring_.Unlock(region, [](uint32_t, uint32_t) {});
  }
  bool Stop() override {
    if (!thread_.joinable()) return true;
    stop_ = true;
    thread_.join();
    snd_pcm_drop(pcm_);
    return true;
  }

 private:
  void Run() {
    const uint32_t maxFrames = std::max<uint32_t>(1, ring_.size() / frameBytes_ / 2);
    std::vector<uint8_t> chunk(static_cast<size_t>(maxFrames) * frameBytes_);
    while (!stop_) {
      const int w = snd_pcm_wait(pcm_, kWaitMs);
      if (w < 0 && !(Recover(pcm_, w) && snd_pcm_start(pcm_) >= 0)) break;
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        if (!(Recover(pcm_, static_cast<int>(avail)) && snd_pcm_start(pcm_) >= 0)) break;
        continue;
      }
      if (avail == 0) continue;
      const auto want =
          std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), maxFrames);
      const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, chunk.data(), want);
      if (got == -EAGAIN) continue;
      if (got < 0) {
        if (!(Recover(pcm_, static_cast<int>(got)) && snd_pcm_start(pcm_) >= 0)) break;
        continue;
      }
      Deliver(chunk.data(), static_cast<uint32_t>(got) * frameBytes_);
    }
  }

  void Deliver(const uint8_t* src, uint32_t n) {
    std::lock_guard lock(mutex_);
    const uint32_t from = cursor_;
    const uint32_t to = from + n;  // n <= ring size, so to < 2 * size
    ring_.CopyIn(from, src, n);
    for (const PositionNotify& p : positions_) {
      const bool passed = (p.offset >= from && p.offset < to) ||
                          (p.offset + ring_.size() >= from && p.offset + ring_.size() < to);
      // Signalled under the lock: the owner releases the buffer before it closes the events.
      if (passed && p.event != nullptr) p.event->Set();
    }
    cursor_ = to % ring_.size();
  }

  snd_pcm_t* pcm_;
  std::mutex mutex_;
  Ring ring_;  // guarded by mutex_
  std::vector<PositionNotify> positions_;
  uint32_t cursor_ = 0;  // touched by the I/O thread only, under mutex_
  const uint32_t frameBytes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool AlsaNotify::SetNotificationPositions(std::span<const PositionNotify> positions) {
  buffer_.SetPositions(positions);
  return true;
}

class AlsaCaptureDevice : public CaptureDevice {
 public:
  explicit AlsaCaptureDevice(std::string name, snd_pcm_t* pcm)
      : name_(std::move(name)), pcm_(pcm) {}
  ~AlsaCaptureDevice() override {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
  }
  bool CreateCaptureBuffer(const CaptureBufferDesc& desc,
                           std::unique_ptr<CaptureBuffer>& buffer) override {
    if (desc.format == nullptr || !IsPacked24(*desc.format) || desc.bufferBytes == 0 ||
        desc.bufferBytes % desc.format->blockAlign != 0) {
      return false;
    }
    snd_pcm_t* pcm = TakeConfiguredPcm(pcm_, name_, SND_PCM_STREAM_CAPTURE, desc.format->channels);
    if (pcm == nullptr) return false;
    buffer = std::make_unique<AlsaCaptureBuffer>(pcm, desc.bufferBytes, desc.format->blockAlign);
    return true;
  }

 private:
  std::string name_;
  snd_pcm_t* pcm_;  // opened by the create call, handed to the first buffer
};

// --- playback ---

class AlsaPlaybackBuffer : public PlaybackBuffer {
 public:
  AlsaPlaybackBuffer(snd_pcm_t* pcm, uint32_t bytes, uint32_t frameBytes)
      : pcm_(pcm), ring_(bytes), frameBytes_(frameBytes) {
    halfBytes_ = ring_.size() / 2 / frameBytes_ * frameBytes_;
  }
  ~AlsaPlaybackBuffer() override {
    Stop();
    snd_pcm_close(pcm_);
  }

  bool GetCaps(uint32_t& bufferBytes) override {
    bufferBytes = ring_.size();
    return true;
  }
  bool Play(uint32_t, uint32_t, uint32_t /*flags*/) override {
    if (thread_.joinable()) return true;
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) < 0) return false;
    {
      std::lock_guard lock(mutex_);
      stop_ = false;
      ready_ = {false, false};
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t) override {
    std::lock_guard lock(mutex_);
    return ring_.Lock(offset, bytes, region);
  }
  bool Unlock(const LockedRegion& region) override {
    bool ok = false;
    {
      std::lock_guard lock(mutex_);
      ok = ring_.Unlock(region, [this](uint32_t begin, uint32_t end) {
        for (int h = 0; h < 2; ++h) {
          const uint32_t hb = static_cast<uint32_t>(h) * halfBytes_;
          if (begin < hb + halfBytes_ && end > hb) ready_[static_cast<size_t>(h)] = true;
        }
      });
    }
    wake_.notify_all();
    return ok;
  }
  bool Stop() override {
    if (!thread_.joinable()) return true;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    snd_pcm_drop(pcm_);
    return true;
  }

 private:
  // Waits until half h has been written, or until the device is about to run
  // dry. False when asked to stop.
  bool AwaitHalf(int h) {
    auto deadline = std::chrono::steady_clock::now();
    snd_pcm_sframes_t queued = 0;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm_, &queued) == 0 &&
        queued > 0) {
      const double left = static_cast<double>(queued) / kRate;
      const double margin = std::min(0.05, left / 4);
      deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(left - margin));
    }
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, deadline, [&] { return stop_ || ready_[static_cast<size_t>(h)]; });
    ready_[static_cast<size_t>(h)] = false;
    return !stop_;
  }

  bool WriteAll(const uint8_t* src, uint32_t frames) {
    while (frames > 0) {
      if (stop_) return false;
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        if (!Recover(pcm_, static_cast<int>(avail))) return false;
        continue;
      }
      if (avail == 0) {
        const int w = snd_pcm_wait(pcm_, kWaitMs);
        if (w < 0 && !Recover(pcm_, w)) return false;
        continue;
      }
      const auto n = std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), frames);
      const snd_pcm_sframes_t put = snd_pcm_writei(pcm_, src, n);
      if (put == -EAGAIN) continue;
      if (put < 0) {
        if (!Recover(pcm_, static_cast<int>(put))) return false;
        continue;
      }
      src += static_cast<size_t>(put) * frameBytes_;
      frames -= static_cast<uint32_t>(put);
    }
    return true;
  }

  void Run() {
    std::vector<uint8_t> half(halfBytes_);
    const uint32_t halfFrames = halfBytes_ / frameBytes_;
    for (int64_t n = 0;; ++n) {
      const int h = static_cast<int>(n % 2);
      if (n >= 2 && !AwaitHalf(h)) break;  // the first pass plays the ring as created
      {
        std::lock_guard lock(mutex_);
        if (stop_) break;
        ring_.CopyOut(static_cast<uint32_t>(h) * halfBytes_, half.data(), halfBytes_);
      }
      if (!WriteAll(half.data(), halfFrames)) break;
      // A prepared but idle PCM (after an underrun, or a buffer that never
      // reached its start threshold) is started by hand.
      if (n >= 1 && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
    }
  }

  snd_pcm_t* pcm_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Ring ring_;  // guarded by mutex_
  std::array<bool, 2> ready_{};
  bool stop_ = false;
  const uint32_t frameBytes_;
  uint32_t halfBytes_ = 0;
  std::thread thread_;
};

class AlsaPlaybackDevice : public PlaybackDevice {
 public:
  explicit AlsaPlaybackDevice(std::string name, snd_pcm_t* pcm)
      : name_(std::move(name)), pcm_(pcm) {}
  ~AlsaPlaybackDevice() override {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
  }
  // No other program is kept from the device; any window and level will do.
  bool SetCooperativeLevel(uintptr_t, uint32_t) override { return true; }
  bool CreateSoundBuffer(const PlaybackBufferDesc& desc,
                         std::unique_ptr<PlaybackBuffer>& buffer) override {
    if (desc.format == nullptr || !IsPacked24(*desc.format) || desc.bufferBytes == 0 ||
        desc.bufferBytes % (2 * desc.format->blockAlign) != 0) {
      return false;
    }
    snd_pcm_t* pcm = TakeConfiguredPcm(pcm_, name_, SND_PCM_STREAM_PLAYBACK, desc.format->channels);
    if (pcm == nullptr) return false;
    buffer = std::make_unique<AlsaPlaybackBuffer>(pcm, desc.bufferBytes, desc.format->blockAlign);
    return true;
  }

 private:
  std::string name_;
  snd_pcm_t* pcm_;
};

// --- enumeration ---

std::string OneLine(const char* text) {
  std::string s = text;
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

bool Enumerate(bool playback, DeviceFoundCallback callback, void* context) {
  if (callback == nullptr) return false;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) hints = nullptr;
  struct Entry {
    std::string name, description;
  };
  std::vector<Entry> entries;
  std::string defaultDescription = playback ? "Default output" : "Default input";
  for (void** h = hints; h != nullptr && *h != nullptr; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* desc = snd_device_name_get_hint(*h, "DESC");
    char* ioid = snd_device_name_get_hint(*h, "IOID");
    const bool wanted = ioid == nullptr || std::strcmp(ioid, playback ? "Output" : "Input") == 0;
    if (name != nullptr && wanted) {
      const std::string description = OneLine(desc != nullptr ? desc : name);
      if (std::strcmp(name, "default") == 0) {
        defaultDescription = description;
      } else if (std::strcmp(name, "null") != 0) {
        entries.push_back({name, description});
      }
    }
    free(name);
    free(desc);
    free(ioid);
  }
  if (hints != nullptr) snd_device_name_free_hint(hints);

  // The primary entry first, without an id, then "default" as a device of its own.
  if (!callback(nullptr, defaultDescription.c_str(), "default", context)) return true;
  const DeviceGuid defaultGuid = RegisterName("default");
  if (!callback(&defaultGuid, defaultDescription.c_str(), "default", context)) return true;
  for (const Entry& e : entries) {
    const DeviceGuid g = RegisterName(e.name);
    if (!callback(&g, e.description.c_str(), e.name.c_str(), context)) break;
  }
  return true;
}

class AlsaSystem : public SoundSystem {
 public:
  bool CaptureCreate(const DeviceGuid* guid, std::unique_ptr<CaptureDevice>& device) override {
    std::string name;
    if (!PcmName(guid, name)) return false;
    snd_pcm_t* pcm = OpenPcm(name, SND_PCM_STREAM_CAPTURE);
    if (pcm == nullptr) return false;
    device = std::make_unique<AlsaCaptureDevice>(name, pcm);
    return true;
  }
  bool PlaybackCreate(const DeviceGuid* guid, std::unique_ptr<PlaybackDevice>& device) override {
    std::string name;
    if (!PcmName(guid, name)) return false;
    snd_pcm_t* pcm = OpenPcm(name, SND_PCM_STREAM_PLAYBACK);
    if (pcm == nullptr) return false;
    device = std::make_unique<AlsaPlaybackDevice>(name, pcm);
    return true;
  }
  bool EnumeratePlayback(DeviceFoundCallback callback, void* context) override {
    return Enumerate(true, callback, context);
  }
  bool EnumerateCapture(DeviceFoundCallback callback, void* context) override {
    return Enumerate(false, callback, context);
  }
};

}  // namespace

SoundSystem& AlsaSoundSystem() {
  static AlsaSystem system;
  return system;
}

DeviceGuid AlsaDeviceGuid(const std::string& pcmName) {
  return RegisterName(pcmName);
}

}  // namespace quadrion
