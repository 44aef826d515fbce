// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/alsa_device_ids.h"

#include <map>
#include <mutex>

namespace quadrion {
namespace {

// Hashes ALSA PCM names into 16-byte ids and finds the name again through a map shared by the
// whole process. A hash cannot be turned back, so AlsaPcmName knows only names that AlsaDeviceGuid
// has registered earlier in the same run. One mutex guards the map.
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
  // A second starting value gives the other eight bytes. Both halves are stored low byte first by
  // shifting, whatever the machine's byte order.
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

}  // namespace

DeviceGuid AlsaDeviceGuid(const std::string& pcmName) {
  const DeviceGuid g = GuidFromName(pcmName);
  std::lock_guard lock(NamesMutex());
  // Registering a name again just rewrites its entry.
  Names()[g.bytes] = pcmName;
  return g;
}

bool AlsaPcmName(const DeviceGuid* guid, std::string& name) {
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

}  // namespace quadrion
