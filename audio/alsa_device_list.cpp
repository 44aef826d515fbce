// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/alsa_device_list.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quadrion {
namespace {

constexpr std::array<std::string_view, 3> kServers = {"pipewire", "pulse", "jack"};

// The card PCMs that reach a device as it is, best first: plughw converts only
// what the device lacks (a 24-bit sample container, a channel count), hw
// reaches it untouched, sysdefault is the card's own default.
constexpr std::array<std::string_view, 3> kCardPrefixes = {"plughw:", "hw:", "sysdefault:"};

// Plugin PCMs that convert the rate, map channels, encode or mix, and the
// card PCMs that do so (front, surround, dmix, ...): none carries a 2-in/4-out
// 96 kHz 24-bit stream unchanged.
constexpr std::array<std::string_view, 19> kLeftOut = {
    "null", "lavrate", "lavcrate", "samplerate", "speexrate", "upmix", "vdownmix",
    "oss",  "speex",   "a52",      "vdpau",      "usbstream", "front", "surround",
    "dmix", "dsnoop",  "iec958",   "hdmi",       "sysdefault"};

std::string_view Stem(std::string_view name) {
  const size_t end = name.find_first_of(":_");
  return name.substr(0, end);
}

bool LeftOut(std::string_view name) {
  const std::string_view stem = Stem(name);
  return std::any_of(kLeftOut.begin(), kLeftOut.end(), [&](std::string_view s) {
    return stem == s || (s == "surround" && stem.starts_with("surround"));
  });
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The value of `key` ("CARD" or "DEV") in "prefix:CARD=x,DEV=n"; empty when absent.
std::string Argument(std::string_view name, std::string_view key) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view args = name.substr(colon + 1);
  while (!args.empty()) {
    const size_t comma = args.find(',');
    const std::string_view arg = args.substr(0, comma);
    if (arg.size() > key.size() && arg.starts_with(key) && arg[key.size()] == '=') {
      return std::string(arg.substr(key.size() + 1));
    }
    if (comma == std::string_view::npos) break;
    args.remove_prefix(comma + 1);
  }
  return {};
}

std::optional<size_t> CardPrefix(std::string_view name) {
  for (size_t i = 0; i < kCardPrefixes.size(); ++i) {
    if (name.starts_with(kCardPrefixes[i])) return i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<ListedPcm> ListedPcms(const std::vector<PcmHint>& hints, bool playback,
                                  const std::vector<std::string>& servers) {
  const std::string_view direction = playback ? "Output" : "Input";
  std::vector<const PcmHint*> usable;
  for (const PcmHint& h : hints) {
    if (h.name.empty() || (!h.ioid.empty() && h.ioid != direction)) continue;
    usable.push_back(&h);
  }

  std::vector<ListedPcm> listed;
  auto add = [&](const PcmHint& h) {
    const bool present = std::any_of(listed.begin(), listed.end(),
                                     [&](const ListedPcm& l) { return l.name == h.name; });
    if (!present) {
      listed.push_back({h.name, FirstLine(h.description.empty() ? h.name : h.description)});
    }
  };

  // "default" is always there, named for the direction: its own hint speaks
  // of an output in both.
  listed.push_back({"default", playback ? "Default output" : "Default input"});
  for (std::string_view server : kServers) {
    if (std::find(servers.begin(), servers.end(), server) == servers.end()) continue;
    for (const PcmHint* h : usable) {
      if (h->name == server) add(*h);
    }
  }

  // One entry per card device, by the best prefix it has, in ALSA's order.
  struct CardDevice {
    std::string card, dev;
    const PcmHint* hint;
    size_t rank;
  };
  std::vector<CardDevice> devices;
  for (const PcmHint* h : usable) {
    const std::optional<size_t> rank = CardPrefix(h->name);
    if (!rank) continue;
    const std::string card = Argument(h->name, "CARD");
    if (card.empty()) continue;
    // sysdefault names the card only: its first device.
    const std::string devArg = Argument(h->name, "DEV");
    const std::string dev = devArg.empty() ? std::string("0") : devArg;
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const CardDevice& d) { return d.card == card && d.dev == dev; });
    if (it == devices.end()) {
      devices.push_back({card, dev, h, *rank});
    } else if (*rank < it->rank) {
      it->hint = h;
      it->rank = *rank;
    }
  }
  for (const CardDevice& d : devices) {
    add(*d.hint);
  }

  // PCMs of the user's own configuration.
  for (const PcmHint* h : usable) {
    if (h->name == "default" || CardPrefix(h->name) || LeftOut(h->name) ||
        std::find(kServers.begin(), kServers.end(), h->name) != kServers.end()) {
      continue;
    }
    add(*h);
  }
  return listed;
}

bool IsCardPcm(const std::string& name) {
  return CardPrefix(name).has_value();
}

std::vector<std::string> RunningSoundServers() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v != nullptr ? v : "");
  };
  auto exists = [](const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
  };
  std::vector<std::string> running;
  const std::string runtime = env("XDG_RUNTIME_DIR");
  const std::string pwDir =
      env("PIPEWIRE_RUNTIME_DIR").empty() ? runtime : env("PIPEWIRE_RUNTIME_DIR");
  const std::string pwName = env("PIPEWIRE_REMOTE").empty() ? "pipewire-0" : env("PIPEWIRE_REMOTE");
  if (!pwDir.empty() && exists(pwDir + "/" + pwName)) running.push_back("pipewire");
  if (!env("PULSE_SERVER").empty() || (!runtime.empty() && exists(runtime + "/pulse/native"))) {
    running.push_back("pulse");
  }
  const std::string jackName =
      env("JACK_DEFAULT_SERVER").empty() ? "default" : env("JACK_DEFAULT_SERVER");
  if (exists("/dev/shm/jack_" + jackName + "_" + std::to_string(::getuid()) + "_0")) {
    running.push_back("jack");
  }
  return running;
}

std::vector<PcmHint> AlsaPcmHints() {
  std::vector<PcmHint> hints;
  void** list = nullptr;
  if (snd_device_name_hint(-1, "pcm", &list) < 0) return hints;
  auto take = [](void* hint, const char* id) {
    char* value = snd_device_name_get_hint(hint, id);
    std::string s = value != nullptr ? value : "";
    std::free(value);
    return s;
  };
  for (void** h = list; *h != nullptr; ++h) {
    hints.push_back({take(*h, "NAME"), take(*h, "DESC"), take(*h, "IOID")});
  }
  snd_device_name_free_hint(list);
  return hints;
}

}  // namespace quadrion
