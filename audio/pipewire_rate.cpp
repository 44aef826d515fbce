// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/pipewire_rate.h"

#include <alsa/asoundlib.h>
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "audio/rate_record.h"

namespace quadrion {
namespace {

// Finds out and influences the sample rate of PipeWire's graph. A short-lived SettingsSession
// reads the server's settings metadata and can force a rate on the whole graph; counted holds use
// it to set the rate and later put the old value back. GraphRateFromSettings works out from the
// same settings which rate a stream would meet. The request functions instead rewrite an
// environment variable, starting from the user's own value each time. Holds and requests each
// guard their state with a mutex of their own.
constexpr const char* kForceRateKey = "clock.force-rate";
constexpr const char* kRateKey = "clock.rate";
constexpr const char* kAllowedRatesKey = "clock.allowed-rates";
// Counts for each round trip; opening a session makes up to two, so it can keep its caller waiting
// for about 4 seconds in them.
constexpr auto kReplyLimit = std::chrono::seconds(2);

using Value = SettingValue;

// One short connection to the server: finds the settings metadata, reads the
// force-rate property and can set it. Everything happens on the caller's
// thread, iterating a private loop until the server has answered.
class SettingsSession {
 public:
  // A step that fails returns early and leaves the later pointers null. Ready then reports false,
  // and the destructor skips what was not made.
  SettingsSession() {
    static std::once_flag init;
    std::call_once(init, [] { pw_init(nullptr, nullptr); });
    loop_ = pw_main_loop_new(nullptr);
    if (loop_ == nullptr) return;
    context_ = pw_context_new(pw_main_loop_get_loop(loop_), nullptr, 0);
    if (context_ == nullptr) return;
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) return;
    pw_core_add_listener(core_, &coreHook_, &kCoreEvents, this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry_, &registryHook_, &kRegistryEvents, this);
    // The globals, then the properties of the metadata bound on the way.
    if (Roundtrip() && metadata_ != nullptr) Roundtrip();
  }
  // Goes in the reverse order of creation, since the proxies live on the core, the core in the
  // context and the context on the loop. Each hook is unlinked before the object it listens to is
  // destroyed.
  ~SettingsSession() {
    if (metadata_ != nullptr) {
      spa_hook_remove(&metadataHook_);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
    }
    if (registry_ != nullptr) {
      spa_hook_remove(&registryHook_);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_ != nullptr) {
      spa_hook_remove(&coreHook_);
      pw_core_disconnect(core_);
    }
    if (context_ != nullptr) pw_context_destroy(context_);
    if (loop_ != nullptr) pw_main_loop_destroy(loop_);
  }
  SettingsSession(const SettingsSession&) = delete;
  SettingsSession& operator=(const SettingsSession&) = delete;

  bool Ready() const { return metadata_ != nullptr && !failed_; }
  const std::optional<Value>& forceRate() const { return forceRate_; }
  const std::optional<Value>& rate() const { return rate_; }
  const std::optional<Value>& allowedRates() const { return allowedRates_; }

  // Sets (or, with nullopt, removes) the property and waits for the server.
  bool SetForceRate(const std::optional<Value>& v) {
    if (!Ready()) return false;
    // A null value removes the property, which is how a restore undoes a force-rate that was not
    // set before.
    pw_metadata_set_property(metadata_, PW_ID_CORE, kForceRateKey,
                             v && !v->type.empty() ? v->type.c_str() : nullptr,
                             v ? v->text.c_str() : nullptr);
    // The reply to a sync comes after the server has taken the requests sent before it. Without
    // this wait the session could disconnect with the change still unsent.
    return Roundtrip();
  }

 private:
  // Sends a sync and runs the loop until OnDone sees its number, OnError reports the core or the
  // limit passes. Events caused by earlier requests come before that reply, so their callbacks
  // have run once this returns true.
  bool Roundtrip() {
    pending_ = pw_core_sync(core_, PW_ID_CORE, 0);
    // Clearing after the sync loses no reply: callbacks run only while the loop below iterates.
    done_ = false;
    pw_loop* loop = pw_main_loop_get_loop(loop_);
    const auto giveUp = std::chrono::steady_clock::now() + kReplyLimit;
    pw_loop_enter(loop);
    while (!done_ && !failed_ && std::chrono::steady_clock::now() < giveUp) {
      // Returns after 50 ms at the latest when nothing arrives, so that the time limit is looked
      // at again.
      pw_loop_iterate(loop, 50);
    }
    pw_loop_leave(loop);
    return done_ && !failed_;
  }

  static void OnDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<SettingsSession*>(data);
    // A late reply to a round trip that gave up carries another number and does not end the
    // present one.
    if (id == PW_ID_CORE && seq == self->pending_) self->done_ = true;
  }
  static void OnError(void* data, uint32_t id, int, int, const char*) {
    // Not cleared again: after a core error Ready stays false and further round trips fail.
    if (id == PW_ID_CORE) static_cast<SettingsSession*>(data)->failed_ = true;
  }
  static void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                       const spa_dict* props) {
    auto* self = static_cast<SettingsSession*>(data);
    // The first matching object is kept; binding a second would overwrite the pointer and lose the
    // first proxy.
    if (self->metadata_ != nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Metadata) != 0) return;
    const char* name = props != nullptr ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
    if (name == nullptr || std::strcmp(name, "settings") != 0) return;
    self->metadata_ = static_cast<pw_metadata*>(
        pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (self->metadata_ != nullptr) {
      pw_metadata_add_listener(self->metadata_, &self->metadataHook_, &kMetadataEvents, self);
    }
  }
  static int OnProperty(void* data, uint32_t subject, const char* key, const char* type,
                        const char* value) {
    auto* self = static_cast<SettingsSession*>(data);
    if (subject != PW_ID_CORE || key == nullptr) return 0;
    std::optional<Value>* slot = std::strcmp(key, kForceRateKey) == 0      ? &self->forceRate_
                                 : std::strcmp(key, kRateKey) == 0         ? &self->rate_
                                 : std::strcmp(key, kAllowedRatesKey) == 0 ? &self->allowedRates_
                                                                           : nullptr;
    if (slot == nullptr) return 0;
    // The server announces a removed property with a null value.
    if (value == nullptr) {
      slot->reset();
    } else {
      *slot = Value{type != nullptr ? type : "", value};
    }
    return 0;
  }

  // The entries go by position: OnDone and OnError must stay in the slots for done and error, and
  // a null leaves its event unhandled.
  static constexpr pw_core_events kCoreEvents = {PW_VERSION_CORE_EVENTS,
                                                 nullptr,
                                                 OnDone,
                                                 nullptr,
                                                 OnError,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr};
  static constexpr pw_registry_events kRegistryEvents = {PW_VERSION_REGISTRY_EVENTS, OnGlobal,
                                                         nullptr};
  static constexpr pw_metadata_events kMetadataEvents = {PW_VERSION_METADATA_EVENTS, OnProperty};

  pw_main_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  pw_metadata* metadata_ = nullptr;
  spa_hook coreHook_{};
  spa_hook registryHook_{};
  spa_hook metadataHook_{};
  int pending_ = 0;
  bool done_ = false;
  bool failed_ = false;
  std::optional<Value> forceRate_;
  std::optional<Value> rate_;
  std::optional<Value> allowedRates_;
};

std::mutex holdMutex;
int holds = 0;  // guarded by holdMutex: this process's holds
// The record as this process last wrote it, for a machine without a folder
// to keep the file in. Guarded by holdMutex.
std::optional<RateRecord> heldRecord;

constexpr const char* kRecordName = "pipewire-force-rate";

// Gives the found value back when the graph still runs at the value set: a
// user who has set another since keeps it.
void GiveBack(SettingsSession& session, const RateRecord& r) {
  if (session.forceRate() && session.forceRate()->text == r.setTo) {
    session.SetForceRate(r.previous);
  }
}

// Holders of `r` other than this process that still run.
std::vector<Holder> OtherLiveHolders(const RateRecord& r) {
  const Holder me = ThisProcess();
  std::vector<Holder> live;
  for (const Holder& h : r.holders) {
    if (!(h == me) && Alive(h)) live.push_back(h);
  }
  return live;
}

}  // namespace

bool RepairPipeWireRate() {
  LockedRecordFile file(RecordPath(kRecordName));
  std::optional<RateRecord> r = file.Read();
  if (!r || !OtherLiveHolders(*r).empty()) return false;
  SettingsSession session;
  if (!session.Ready()) return false;  // no server: nothing outlived it
  GiveBack(session, *r);
  file.Write(std::nullopt);
  return true;
}

std::shared_ptr<PipeWireRateHold> HoldPipeWireRate(uint32_t rate) {
  std::lock_guard lock(holdMutex);
  if (holds == 0) {
    // Other windows hold the graph too (each on devices of its own): the
    // rate is set once and the value found first is given back by the last.
    LockedRecordFile file(RecordPath(kRecordName));
    std::optional<RateRecord> r = file.Read();
    SettingsSession session;
    if (!session.Ready()) return nullptr;
    std::vector<Holder> others = r ? OtherLiveHolders(*r) : std::vector<Holder>{};
    if (r && others.empty()) {
      // Left by a window that died holding it: the setting is repaired, so
      // that the leftover is never taken for the user's own value.
      GiveBack(session, *r);
      r.reset();
    }
    const std::string wanted = std::to_string(rate);
    if (!r) r = RateRecord{wanted, session.forceRate(), {}};
    if (!session.forceRate() || session.forceRate()->text != wanted) {
      if (!session.SetForceRate(Value{"", wanted})) return nullptr;
    }
    others.push_back(ThisProcess());
    r->holders = std::move(others);
    file.Write(r);
    heldRecord = r;
  }
  ++holds;
  return std::make_shared<PipeWireRateHold>();
}

PipeWireRateHold::~PipeWireRateHold() {
  std::lock_guard lock(holdMutex);
  if (--holds > 0) return;
  LockedRecordFile file(RecordPath(kRecordName));
  std::optional<RateRecord> r = file.Usable() ? file.Read() : heldRecord;
  heldRecord.reset();
  if (!r) return;  // repaired by another window that found us dead: nothing is ours
  r->holders = OtherLiveHolders(*r);
  if (r->holders.empty()) {
    SettingsSession session;
    if (session.Ready()) GiveBack(session, *r);
    r.reset();
  }
  file.Write(r);
}

// "?" means that the settings could not be reached, an empty text that no rate is set.
std::string PipeWireForceRate() {
  SettingsSession session;
  if (!session.Ready()) return "?";
  return session.forceRate() ? session.forceRate()->text : "";
}

// A forced rate wins, then the wanted rate if allowed, then the default. With force "0", allowed
// "[ 48000 96000 ]" and rate "48000", wanting 96000 gives 96000 and wanting 44100 gives 48000.
uint32_t GraphRateFromSettings(const std::string& forceRate, const std::string& rate,
                               const std::string& allowedRates, uint32_t wanted) {
  // Empty text, text without a leading number and values out of range all read as 0, which counts
  // as not set.
  auto number = [](const std::string& text) -> uint32_t {
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    return v > 0 && v <= 10000000 ? static_cast<uint32_t>(v) : 0;
  };
  if (const uint32_t forced = number(forceRate); forced != 0) return forced;
  // "[ 48000 96000 ]": the graph follows a stream's rate among these.
  const std::string w = std::to_string(wanted);
  // A hit must be a whole number: 48000 inside "148000" has a digit before it and is passed over,
  // and the search goes on one character further.
  for (size_t p = allowedRates.find(w); p != std::string::npos; p = allowedRates.find(w, p + 1)) {
    const bool startsWord =
        p == 0 || !std::isdigit(static_cast<unsigned char>(allowedRates[p - 1]));
    const size_t end = p + w.size();
    const bool endsWord =
        end == allowedRates.size() || !std::isdigit(static_cast<unsigned char>(allowedRates[end]));
    if (startsWord && endsWord) return wanted;
  }
  return number(rate);
}

// 0 when the settings cannot be reached.
uint32_t PipeWireGraphRate(uint32_t wanted) {
  SettingsSession session;
  if (!session.Ready()) return 0;
  auto text = [](const std::optional<Value>& v) { return v ? v->text : std::string(); };
  return GraphRateFromSettings(text(session.forceRate()), text(session.rate()),
                               text(session.allowedRates()), wanted);
}

namespace {

constexpr const char* kPipeWireAlsaVariable = "PIPEWIRE_ALSA";
std::mutex requestMutex;
// The value from before the first change. Each request builds on it, so rates do not pile up in
// the variable.
std::optional<std::string> usersPipeWireAlsa;  // guarded by requestMutex; set once

}  // namespace

std::string StreamNodeProperties(const std::string& properties, uint32_t rate,
                                 const std::string& streamName) {
  std::string inner = properties;
  const size_t open = inner.find_first_not_of(" \t\n");
  const size_t close = inner.find_last_not_of(" \t\n");
  if (open != std::string::npos && inner[open] == '{' && inner[close] == '}') {
    inner = inner.substr(open + 1, close - open - 1);
  }
  // The names first, so that the user's own (later in the text) win.
  if (!streamName.empty()) {
    inner = std::string(" application.name = \"") + kApplicationName + "\" media.name = \"" +
            streamName + "\" node.description = \"" + streamName + "\"" + inner;
  }
  // A stream whose device goes must end with it: a session manager would
  // otherwise move it to another device (a microphone, or the monitor of
  // our own output).
  inner += " node.dont-reconnect = true";
  if (rate != 0) inner += " node.force-rate = " + std::to_string(rate);
  return "{" + inner + " }";
}

void PrepareStreamRateRequests() {
  std::lock_guard lock(requestMutex);
  if (usersPipeWireAlsa) return;
  const char* value = std::getenv(kPipeWireAlsaVariable);
  usersPipeWireAlsa = value != nullptr ? value : "";
  // Set now, so that later requests replace the value in place and never
  // grow the environment while other threads read it.
  ::setenv(kPipeWireAlsaVariable, StreamNodeProperties(*usersPipeWireAlsa, 0).c_str(), 1);
  // A PulseAudio client (the pulse PCM) names its application from here.
  ::setenv("PULSE_PROP_application.name", kApplicationName, 0);
}

void RequestStreamRate(uint32_t rate, const std::string& streamName) {
  PrepareStreamRateRequests();
  std::lock_guard lock(requestMutex);
  ::setenv(kPipeWireAlsaVariable,
           StreamNodeProperties(*usersPipeWireAlsa, rate, streamName).c_str(), 1);
}

// Gives "pipewire" or "pulse" for a PCM defined with that type and an empty string otherwise.
// Arguments after a colon are dropped for the lookup: "default:CARD=0" is sought as "pcm.default".
std::string AlsaPcmServerType(const std::string& pcmName) {
  if (snd_config_update() < 0 || snd_config == nullptr) return {};
  // The definition as written, not evaluated: evaluating "default" on a
  // machine without a card prints ALSA's errors. A definition by reference
  // (Debian's stock "default") is a card's, not a server's.
  const std::string key = "pcm." + pcmName.substr(0, pcmName.find(':'));
  // These point into ALSA's global configuration tree and are not freed here; the type is copied
  // into the returned string.
  snd_config_t* pcm = nullptr;
  snd_config_t* typeNode = nullptr;
  const char* type = nullptr;
  if (snd_config_search(snd_config, key.c_str(), &pcm) < 0 ||
      snd_config_get_type(pcm) != SND_CONFIG_TYPE_COMPOUND ||
      snd_config_search(pcm, "type", &typeNode) < 0 || snd_config_get_string(typeNode, &type) < 0) {
    return {};
  }
  return std::strcmp(type, "pipewire") == 0 || std::strcmp(type, "pulse") == 0 ? type : "";
}

}  // namespace quadrion
