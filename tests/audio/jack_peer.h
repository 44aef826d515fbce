// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The far end of a live test on a JACK server: a client with two outputs that
// feed a known signal to the capture PCM and four inputs that record what the
// playback PCM plays, as 24-bit values.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quadrion::testing {

class JackPeer {
 public:
  // Feeds `signal` (2 channels, 24-bit values) once `feeding` is set and
  // records the four inputs from activation on.
  JackPeer(std::vector<int32_t> signal, size_t recordFrames)
      : signal_(std::move(signal)), record_(recordFrames * 4, 0) {}
  ~JackPeer() { Close(); }

  // As the client `name`, whose ports the test's PCMs name.
  bool Open(const char* name = "qtest") {
    jack_status_t status{};
    client_ = jack_client_open(name, JackNoStartServer, &status);
    if (client_ == nullptr) return false;
    for (int i = 0; i < 2; ++i) {
      out_[i] = jack_port_register(client_, ("out_" + std::to_string(i + 1)).c_str(),
                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    for (int i = 0; i < 4; ++i) {
      in_[i] = jack_port_register(client_, ("in_" + std::to_string(i + 1)).c_str(),
                                  JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback(client_, &JackPeer::Process, this);
    return jack_activate(client_) == 0;
  }
  void Close() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
  }
  void StartFeeding() { feeding_ = true; }
  // Whether a capture PCM has connected to the outputs (it does at its start).
  bool CaptureConnected() const { return client_ != nullptr && jack_port_connected(out_[0]) > 0; }
  // Whether a playback PCM is connected to the inputs (until it closes).
  bool PlaybackConnected() const { return client_ != nullptr && jack_port_connected(in_[0]) > 0; }
  int64_t Fed() const { return fed_.load(); }
  int64_t Recorded() const { return recorded_.load(); }
  int64_t FeedStartFrame() const { return feedStart_.load(); }
  const std::vector<int32_t>& record() const { return record_; }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackPeer*>(arg);
    float* out[2];
    for (int i = 0; i < 2; ++i) {
      out[i] = static_cast<float*>(jack_port_get_buffer(self->out_[i], frames));
    }
    const auto total = static_cast<int64_t>(self->signal_.size() / 2);
    int64_t fed = self->fed_.load();
    const bool feeding = self->feeding_.load();
    int64_t rec = self->recorded_.load();
    if (feeding && fed == 0) self->feedStart_ = rec;
    for (jack_nframes_t n = 0; n < frames; ++n) {
      for (int ch = 0; ch < 2; ++ch) {
        const int32_t v =
            feeding && fed < total ? self->signal_[static_cast<size_t>(fed * 2 + ch)] : 0;
        out[ch][n] = static_cast<float>(v) / 8388608.0f;
      }
      if (feeding && fed < total) ++fed;
    }
    for (int i = 0; i < 4; ++i) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_[i], frames));
      for (jack_nframes_t n = 0; n < frames; ++n) {
        const auto idx = static_cast<size_t>((rec + n) * 4 + i);
        if (idx < self->record_.size()) {
          self->record_[idx] = static_cast<int32_t>(std::lrintf(in[n] * 8388608.0f));
        }
      }
    }
    self->fed_ = fed;
    self->recorded_ =
        std::min<int64_t>(rec + frames, static_cast<int64_t>(self->record_.size() / 4));
    return 0;
  }

  std::vector<int32_t> signal_;
  std::vector<int32_t> record_;
  jack_client_t* client_ = nullptr;
  jack_port_t* out_[2]{};
  jack_port_t* in_[4]{};
  std::atomic<bool> feeding_{false};
  std::atomic<int64_t> fed_{0};
  std::atomic<int64_t> recorded_{0};
  std::atomic<int64_t> feedStart_{-1};
};

}  // namespace quadrion::testing
