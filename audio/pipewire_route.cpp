// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/pipewire_route.h"

#include <pipewire/pipewire.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace quadrion {
namespace {

// Follows the sound server's registry on a PipeWire thread loop and notes when a stream of this
// process leaves the node it was first linked to. Registry events fill maps of nodes, clients and
// links; the info of a bound client shows whether it is this process's, and the info of a bound
// stream node names its client. These facts can come in any order, so a new link, node info and
// client info each run Check again over what is known so far. The first departure in each
// direction is kept for good by Report, and Moved hands its text to other threads.
const char* Lookup(const spa_dict* props, const char* key) {
  return props != nullptr ? spa_dict_lookup(props, key) : nullptr;
}

// Null or non-numeric text gives 0, which the code below takes as "not known".
uint32_t Id(const char* text) {
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 0;
}

// Everything below runs on the watch's own PipeWire thread, except Moved.
class RouteWatch : public PipeWireRouteWatch {
 public:
  bool Connect() {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("quadrion-route", nullptr);
    if (loop_ == nullptr) return false;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (context_ == nullptr) return false;
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ != nullptr) {
      // The listener is in place before the loop thread starts, so the first globals already find
      // their handler.
      registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
      pw_registry_add_listener(registry_, &registryHook_, &kRegistryEvents, this);
    }
    pw_thread_loop_unlock(loop_);
    return core_ != nullptr && pw_thread_loop_start(loop_) == 0;
  }

  ~RouteWatch() override {
    // Stopping the loop joins its thread, so no callback can run while the maps are taken apart.
    // After that the order is proxies, core, context, loop, each going before what it was made
    // from. The null checks let a Connect that gave up halfway end here too.
    if (loop_ != nullptr) pw_thread_loop_stop(loop_);
    for (auto& [id, node] : streams_) node.Release();
    for (auto& [id, client] : clients_) client.Release();
    if (registry_ != nullptr) {
      spa_hook_remove(&registryHook_);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_ != nullptr) pw_core_disconnect(core_);
    if (context_ != nullptr) pw_context_destroy(context_);
    if (loop_ != nullptr) pw_thread_loop_destroy(loop_);
  }

  std::string Moved(bool capture) const override {
    // The acquire pairs with the release in Report: once the flag is seen, the text is complete.
    // Until then the result is empty.
    if (!moved_[capture ? 1 : 0].load(std::memory_order_acquire)) return {};
    std::lock_guard lock(mutex_);
    return why_[capture ? 1 : 0];
  }

 private:
  // A bound object: a stream node (its info names its client) or a client
  // (its info names its process).
  struct Bound {
    pw_proxy* proxy = nullptr;
    spa_hook hook{};
    RouteWatch* watch = nullptr;
    uint32_t id = 0;
    // Clears the proxy, so a second call does nothing; an entry whose bind failed has no hook to
    // remove either.
    void Release() {
      if (proxy == nullptr) return;
      spa_hook_remove(&hook);
      pw_proxy_destroy(proxy);
      proxy = nullptr;
    }
  };
  struct Stream : Bound {
    bool capture = false;
    uint32_t client = 0;
    uint32_t firstPeer = 0;  // the node it was first linked to
  };
  struct Link {
    uint32_t out = 0;
    uint32_t in = 0;
  };

  static void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                       const spa_dict* props) {
    auto* self = static_cast<RouteWatch*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
      self->links_[id] = {Id(Lookup(props, PW_KEY_LINK_OUTPUT_NODE)),
                          Id(Lookup(props, PW_KEY_LINK_INPUT_NODE))};
      self->Check();
      return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
      // The entry is made in the map first and bound there, because the listener keeps its
      // address.
      Bound& c = self->clients_[id];
      self->Bind(c, id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, &kClientEvents);
      return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
    const char* description = Lookup(props, PW_KEY_NODE_DESCRIPTION);
    const char* name = Lookup(props, PW_KEY_NODE_NAME);
    // Kept for each node, not just streams, since the messages name the devices at the other end.
    self->names_[id] = description != nullptr ? description : name != nullptr ? name : "?";
    const char* mediaClass = Lookup(props, PW_KEY_MEDIA_CLASS);
    if (mediaClass == nullptr || std::strncmp(mediaClass, "Stream/", 7) != 0) return;
    // Whose stream it is shows in the node's own properties, not its global's.
    Stream& s = self->streams_[id];
    // "Stream/Input/Audio" matches in its first 12 characters and is a capture; other streams
    // count as playback.
    s.capture = std::strncmp(mediaClass, "Stream/Input", 12) == 0;
    self->Bind(s, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &kNodeEvents);
  }

  void Bind(Bound& b, uint32_t id, const char* type, uint32_t version, const void* events) {
    b.watch = this;
    b.id = id;
    b.proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, type, version, 0));
    if (b.proxy != nullptr) pw_proxy_add_object_listener(b.proxy, &b.hook, events, &b);
  }

  static void OnGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<RouteWatch*>(data);
    // A removal gives only an id, not its kind, so each map is tried; an id that a map lacks
    // changes nothing there.
    self->links_.erase(id);
    if (auto s = self->streams_.find(id); s != self->streams_.end()) {
      // The hook lives inside the entry, so it must be unhooked before the erase frees it.
      s->second.Release();
      self->streams_.erase(s);
    }
    if (auto c = self->clients_.find(id); c != self->clients_.end()) {
      c->second.Release();
      self->clients_.erase(c);
      self->ourClients_.erase(id);
    }
    // A stream that was itself removed has left the map by now, so closing one of ours reports
    // nothing. The name is erased only after this loop, which still needs it.
    for (auto& [sid, s] : self->streams_) {
      if (self->Ours(s) && s.firstPeer == id) {
        self->Report(s.capture, "its device \"" + self->names_[id] + "\" has gone");
      }
    }
    self->names_.erase(id);
  }

  static void OnNodeInfo(void* data, const pw_node_info* info) {
    auto* s = static_cast<Stream*>(data);
    // Info also comes for changes of state or ports; only news of the properties can name the
    // client.
    if (info == nullptr || (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) == 0) return;
    s->client = Id(Lookup(info->props, PW_KEY_CLIENT_ID));
    s->watch->Check();
  }

  // A client of this process: a native one, or one a PulseAudio server made for us.
  static void OnClientInfo(void* data, const pw_client_info* info) {
    auto* c = static_cast<Bound*>(data);
    if (info == nullptr || (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) == 0) return;
    const char* pid = Lookup(info->props, PW_KEY_APP_PROCESS_ID);
    if (pid == nullptr || Id(pid) != static_cast<uint32_t>(::getpid())) return;
    c->watch->ourClients_.insert(c->id);
    c->watch->Check();
  }

  bool Ours(const Stream& s) const { return s.client != 0 && ourClients_.count(s.client) != 0; }

  // Each stream of ours is to stay linked to the node it was first linked to.
  void Check() {
    for (auto& [id, s] : streams_) {
      if (!Ours(s)) continue;
      for (const auto& [lid, link] : links_) {
        // The peer is the other end of the link: the output node for a capture, the input node for
        // a playback. For capture stream 50, a link 40 to 50 sets firstPeer to 40; a later link 41
        // to 50 gives peer 41 and is reported. Going back to 40 after a break is not, as firstPeer
        // outlives the link.
        const uint32_t peer =
            s.capture ? (link.in == id ? link.out : 0) : (link.out == id ? link.in : 0);
        if (peer == 0) continue;
        if (s.firstPeer == 0) s.firstPeer = peer;
        if (peer != s.firstPeer) {
          Report(s.capture, "the sound server moved it from \"" + names_[s.firstPeer] + "\" to \"" +
                                names_[peer] + "\"");
        }
      }
    }
  }

  void Report(bool capture, std::string what) {
    const int d = capture ? 1 : 0;
    // Only the first reason in a direction is kept; later calls leave the text alone, so a reader
    // never sees it change.
    if (moved_[d]) return;
    {
      std::lock_guard lock(mutex_);
      why_[d] = std::move(what) + " (unplugged?), so the stream was stopped rather than " +
                (capture ? "demodulate another input" : "play on another output");
    }
    moved_[d].store(true, std::memory_order_release);
  }

  static constexpr pw_registry_events kRegistryEvents = {PW_VERSION_REGISTRY_EVENTS, OnGlobal,
                                                         OnGlobalRemove};
  static constexpr pw_node_events kNodeEvents = {PW_VERSION_NODE_EVENTS, OnNodeInfo, nullptr};
  static constexpr pw_client_events kClientEvents = {PW_VERSION_CLIENT_EVENTS, OnClientInfo,
                                                     nullptr};

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  spa_hook registryHook_{};
  // Maps: their entries stay put for their listeners.
  std::map<uint32_t, Stream> streams_;
  std::map<uint32_t, Bound> clients_;
  // Ids of the clients whose process id is ours; an id leaves when its client does.
  std::set<uint32_t> ourClients_;
  std::map<uint32_t, Link> links_;
  std::map<uint32_t, std::string> names_;
  mutable std::mutex mutex_;
  std::string why_[2];  // guarded by mutex_; playback, capture
  std::atomic<bool> moved_[2] = {false, false};
};

}  // namespace

// Null when the connection or its thread cannot be started; the half-made watch is then cleaned up
// by its destructor.
std::shared_ptr<PipeWireRouteWatch> PipeWireRouteWatch::Start() {
  auto watch = std::make_shared<RouteWatch>();
  if (!watch->Connect()) return nullptr;
  return watch;
}

}  // namespace quadrion
