// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/dsound_capture.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/pcm_watch.h"
#include "platform/windows/dsound_common.h"

namespace quadrion {
namespace {

// How often the relay looks at the device between notifications.
constexpr DWORD kWatchMillis = 250;

// Declared ahead because the two classes need each other: the notifier refers to its buffer, and
// the buffer creates notifiers.
class DirectSoundCaptureBuffer;

// Passes the positions on to the buffer, which owns the Windows events and the relay that waits on
// them. It holds a plain reference, so the buffer must outlive it.
class DirectSoundNotify : public SoundNotify {
 public:
  DirectSoundNotify(DirectSoundCaptureBuffer& buffer, ComRef<IDirectSoundNotify> notify)
      : buffer_(buffer), notify_(std::move(notify)) {}
  bool SetNotificationPositions(std::span<const PositionNotify> positions) override;

 private:
  DirectSoundCaptureBuffer& buffer_;
  ComRef<IDirectSoundNotify> notify_;
};

// DirectSound signals Windows events; the relay passes each on to the
// AutoResetEvent at its place, and stops the stream's waiting with a failure
// when the device no longer captures.
class DirectSoundCaptureBuffer : public CaptureBuffer {
 public:
  DirectSoundCaptureBuffer(ComRef<IDirectSoundCaptureBuffer> buffer, std::string name)
      : buffer_(std::move(buffer)), name_(std::move(name)) {}
  // Stop joins the relay first, as that thread waits on the handles closed here.
  ~DirectSoundCaptureBuffer() override {
    Stop();
    for (HANDLE h : handles_) CloseHandle(h);
  }

  bool GetCaps(uint32_t& bufferBytes) override {
    DSCBCAPS caps{};
    caps.dwSize = sizeof caps;
    if (FAILED(buffer_->GetCaps(&caps))) return false;
    bufferBytes = caps.dwBufferBytes;
    return true;
  }
  std::unique_ptr<SoundNotify> QueryNotify() override {
    IDirectSoundNotify* notify = nullptr;
    if (FAILED(buffer_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify))))
      return nullptr;
    return std::make_unique<DirectSoundNotify>(*this, ComRef<IDirectSoundNotify>(notify));
  }
  // Before the start, as DirectSound wants it.
  bool SetPositions(IDirectSoundNotify& notify, std::span<const PositionNotify> positions) {
    // The relay copies the handles when it starts and reads targets_ without a lock, so neither
    // may change while it is there.
    if (relay_.joinable()) return false;
    std::vector<HANDLE> handles;
    std::vector<DSBPOSITIONNOTIFY> marks;
    for (const PositionNotify& p : positions) {
      // Auto-reset: the wait that sees a signal also clears it, so each notification is passed on
      // once.
      const HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      // Leaves fewer marks than positions, which the size test below turns into a failure that
      // closes the handles made so far.
      if (h == nullptr) break;
      handles.push_back(h);
      marks.push_back({p.offset, h});
    }
    const bool set =
        marks.size() == positions.size() &&
        SUCCEEDED(notify.SetNotificationPositions(static_cast<DWORD>(marks.size()), marks.data()));
    if (!set) {
      for (HANDLE h : handles) CloseHandle(h);
      return false;
    }
    // The old events go only once DirectSound has taken the new ones; a refused set leaves the
    // former handles and targets as they were.
    for (HANDLE h : handles_) CloseHandle(h);
    handles_ = std::move(handles);
    targets_.clear();
    // Same order as handles_: the relay finds the target by the index of the handle.
    for (const PositionNotify& p : positions) targets_.push_back(p.event);
    return true;
  }
  bool Start(uint32_t flags) override {
    // Already started: a second call changes nothing and counts as success.
    if (relay_.joinable()) return true;
    if (FAILED(buffer_->Start((flags & kLooping) != 0 ? DSCBSTART_LOOPING : 0))) return false;
    // Manual-reset, so a stop stays signalled until the relay gets round to its next wait.
    quit_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (quit_ == nullptr) {
      // No capture is left running without a relay to watch it.
      buffer_->Stop();
      return false;
    }
    relay_ = std::thread([this] { Relay(); });
    return true;
  }
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t flags) override {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD b1 = 0;
    DWORD b2 = 0;
    // The second part is used only when the range runs past the buffer's end: 300 bytes from
    // offset 900 of a 1000-byte buffer come as 100 and 200.
    if (FAILED(buffer_->Lock(offset, bytes, &p1, &b1, &p2, &b2, flags))) return false;
    region = {static_cast<uint8_t*>(p1), b1, static_cast<uint8_t*>(p2), b2};
    return true;
  }
  bool Unlock(const LockedRegion& r) override {
    // Takes the region as Lock filled it, since DirectSound wants the same pointers back.
    return SUCCEEDED(buffer_->Unlock(r.ptr1, r.bytes1, r.ptr2, r.bytes2));
  }
  bool Stop() override {
    // The relay first: a stopped buffer must not look like a failed one.
    if (relay_.joinable()) {
      // Also right for a relay that has ended by itself after a failure: its thread still has to
      // be joined before another start or the destructor.
      SetEvent(quit_);
      relay_.join();
      CloseHandle(quit_);
      quit_ = nullptr;
    }
    return SUCCEEDED(buffer_->Stop());
  }
  std::string Failure() const override {
    // The relay writes the text from its own thread.
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  void Relay() {
    // WaitForMultipleObjects reports the lowest signalled index and takes at most 64 handles,
    // which leaves room for 63 positions.
    std::vector<HANDLE> waits{quit_};  // first: a stop is served before a notification
    waits.insert(waits.end(), handles_.begin(), handles_.end());
    PcmWatch watch;
    DWORD lastCursor = 0;
    bool seen = false;
    for (;;) {
      // A timeout falls through to the state check as well, so a device that sends no more
      // notifications is still noticed.
      const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE,
                                             kWatchMillis);
      if (r == WAIT_OBJECT_0) return;
      if (r > WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + waits.size()) {
        // Index 0 is quit_, so the positions start at 1: a result of WAIT_OBJECT_0 + 3 sets
        // targets_[2].
        targets_[r - WAIT_OBJECT_0 - 1]->Set();
      }
      // The device's state, at every notification and between them.
      DWORD status = 0;
      DWORD cursor = 0;
      HRESULT hr = buffer_->GetStatus(&status);
      // Only the read position is asked for; its movement is the sign that sound arrives.
      if (SUCCEEDED(hr)) hr = buffer_->GetCurrentPosition(nullptr, &cursor);
      std::string why;
      if (FAILED(hr)) {
        why = DirectSoundErrorText(hr);
      } else if ((status & DSCBSTATUS_CAPTURING) == 0) {
        why = "it no longer captures (unplugged, or taken by another program)";
      } else if (!seen || cursor != lastCursor) {
        // The first look counts as movement whatever the cursor is, as there is no earlier one to
        // compare it with.
        watch.FramesMoved();
        lastCursor = cursor;
        seen = true;
      } else if (watch.Stalled()) {
        why = "it has delivered no sound for " + std::to_string(kAlsaStallLimit.count()) + " s";
      }
      if (!why.empty()) {
        {
          // The text is stored before the events are set, so a worker woken by them finds it. The
          // inner block releases the lock before anyone is woken.
          std::lock_guard lock(mutex_);
          failure_ = "Capture device \"" + name_ + "\" stopped: " + why;
        }
        // The waiting worker finds out.
        for (AutoResetEvent* e : targets_) e->Set();
        return;
      }
    }
  }

  ComRef<IDirectSoundCaptureBuffer> buffer_;
  const std::string name_;
  std::vector<HANDLE> handles_;           // one Windows event per position
  std::vector<AutoResetEvent*> targets_;  // the event each passes on to
  // Exists only between Start and Stop.
  HANDLE quit_ = nullptr;
  std::thread relay_;
  mutable std::mutex mutex_;
  std::string failure_;  // guarded by mutex_
};

bool DirectSoundNotify::SetNotificationPositions(std::span<const PositionNotify> positions) {
  return buffer_.SetPositions(*notify_, positions);
}

// Creates capture buffers on an opened device, and keeps the name for its own messages and for
// those of the buffers.
class DirectSoundCaptureDevice : public CaptureDevice {
 public:
  DirectSoundCaptureDevice(ComRef<IDirectSoundCapture> device, std::string name)
      : device_(std::move(device)), name_(std::move(name)) {}

  bool CreateCaptureBuffer(const CaptureBufferDesc& desc,
                           std::unique_ptr<CaptureBuffer>& buffer) override {
    // Refused without a failure text, unlike a refusal by DirectSound below.
    if (desc.format == nullptr) return false;
    // A local that the description points into, so it has to live until the call returns.
    WAVEFORMATEXTENSIBLE format = WaveFormat(*desc.format);
    DSCBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = desc.flags;
    d.dwBufferBytes = desc.bufferBytes;
    d.lpwfxFormat = &format.Format;
    IDirectSoundCaptureBuffer* raw = nullptr;
    const HRESULT hr = device_->CreateCaptureBuffer(&d, &raw, nullptr);
    if (FAILED(hr)) {
      SetLastDirectSoundFailure("Capture device \"" + name_ + "\" refused the stream (" +
                                FormatText(*desc.format) + "): " + DirectSoundErrorText(hr));
      return false;
    }
    // The caller's pointer is replaced only on success.
    buffer =
        std::make_unique<DirectSoundCaptureBuffer>(ComRef<IDirectSoundCaptureBuffer>(raw), name_);
    return true;
  }

 private:
  ComRef<IDirectSoundCapture> device_;
  const std::string name_;
};

}  // namespace

// Returns null on failure, with the reason left through SetLastDirectSoundFailure for the caller
// to fetch.
std::unique_ptr<CaptureDevice> OpenDirectSoundCapture(const DeviceGuid* guid,
                                                      const std::string& name) {
  const GUID id = guid != nullptr ? ToGuid(*guid) : GUID{};
  IDirectSoundCapture8* raw = nullptr;
  // A missing guid and one that says IsNull both become a null pointer, which asks DirectSound for
  // the default capture device.
  const HRESULT hr =
      DirectSoundCaptureCreate8(guid != nullptr && !guid->IsNull() ? &id : nullptr, &raw, nullptr);
  if (FAILED(hr)) {
    SetLastDirectSoundFailure("Capture device \"" + name +
                              "\" could not be opened: " + OpenErrorText(hr));
    return nullptr;
  }
  return std::make_unique<DirectSoundCaptureDevice>(ComRef<IDirectSoundCapture>(raw), name);
}

}  // namespace quadrion
