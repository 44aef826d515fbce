// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/device_catalogue.h"

#include <algorithm>

namespace quadrion {

// Keeps the playback and capture devices found by enumeration in tables of ids and names, along
// with the id chosen in each direction. Row i of a list view belongs to entry i of its tables,
// which holds as long as the lists are empty when EnumerateDevices runs. It must run first: the
// saved-index lookups and the selections check against the counts it fills. The tables are plain
// globals without a lock.
std::array<DeviceGuid, MaxDevices> playDevGuids{};
int32_t playDevCount = 0;
std::array<DeviceGuid, MaxDevices> recDevGuids{};
int32_t recDevCount = 0;
// Enumerating again does not reset the chosen ids; they change only when a valid row is selected.
DeviceGuid playDevGuid{};
DeviceGuid recDevGuid{};
std::array<std::string, MaxDevices> playDevNames;
std::array<std::string, MaxDevices> recDevNames;

bool DeviceGuid::IsNull() const {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

namespace {

bool DeviceFound(const DeviceGuid* guid, const char* description, const char* module, void* context,
                 std::array<DeviceGuid, MaxDevices>& guids,
                 std::array<std::string, MaxDevices>& names, int32_t& count) {
  // False ends the enumeration once the tables are full; true asks for the next device, also after
  // a skipped entry.
  if (count >= MaxDevices) return false;
  // The primary entry comes without an id and is never listed.
  if (guid == nullptr || description == nullptr || context == nullptr) return true;
  guids[static_cast<size_t>(count)] = *guid;
  names[static_cast<size_t>(count)] = module != nullptr ? module : "";
  // `context` must have been passed as a DeviceListView pointer, since the cast from void* cannot
  // check it.
  static_cast<DeviceListView*>(context)->AppendItem(description);
  ++count;
  return true;
}

// The name outranks the index, because positions shift as devices come and go: saved as index 3
// but now found at 1, it gives 1. Without a match the old index is returned unchecked, and
// SelectSaved does the range check.
int32_t SavedIndex(const std::string& name, int32_t index, int32_t count,
                   const std::array<std::string, MaxDevices>& names) {
  if (name.empty()) return index;
  for (int32_t i = 0; i < count; ++i) {
    if (names[static_cast<size_t>(i)] == name) return i;
  }
  return index;
}

// An index out of range, such as -1 or one from a longer list, leaves both the shown text and the
// chosen id alone.
void SelectSaved(int32_t index, int32_t count, const std::array<DeviceGuid, MaxDevices>& guids,
                 DeviceListView& list, DeviceGuid& chosen) {
  if (index < 0 || index >= count) return;
  list.SetText(list.ItemText(index));
  chosen = guids[static_cast<size_t>(index)];
}

void ListSelect(int32_t itemIndex, int32_t count, const std::array<DeviceGuid, MaxDevices>& guids,
                int32_t& devIndex, DeviceGuid& chosen) {
  // The combo box only offers listed items; anything else is ignored.
  if (itemIndex < 0 || itemIndex >= count) return;
  devIndex = itemIndex;
  chosen = guids[static_cast<size_t>(itemIndex)];
}

}  // namespace

bool PlayDeviceFound(const DeviceGuid* guid, const char* description, const char* module,
                     void* context) {
  return DeviceFound(guid, description, module, context, playDevGuids, playDevNames, playDevCount);
}

bool CaptureDeviceFound(const DeviceGuid* guid, const char* description, const char* module,
                        void* context) {
  return DeviceFound(guid, description, module, context, recDevGuids, recDevNames, recDevCount);
}

int32_t SavedPlayIndex(const std::string& name, int32_t index) {
  return SavedIndex(name, index, playDevCount, playDevNames);
}

int32_t SavedRecIndex(const std::string& name, int32_t index) {
  return SavedIndex(name, index, recDevCount, recDevNames);
}

void EnumerateDevices(SoundSystem& sound, DeviceListView& playList, DeviceListView& recList) {
  // The callbacks append at the count, so both start from 0. Older entries beyond the new count
  // stay in the arrays, but no lookup reaches them.
  playDevCount = 0;
  recDevCount = 0;
  sound.EnumeratePlayback(PlayDeviceFound, &playList);
  sound.EnumerateCapture(CaptureDeviceFound, &recList);
}

void SelectSavedDevices(int32_t playDevIndex, int32_t recDevIndex, DeviceListView& playList,
                        DeviceListView& recList) {
  SelectSaved(playDevIndex, playDevCount, playDevGuids, playList, playDevGuid);
  SelectSaved(recDevIndex, recDevCount, recDevGuids, recList, recDevGuid);
}

void PlayDevListSelect(int32_t itemIndex, int32_t& playDevIndex) {
  ListSelect(itemIndex, playDevCount, playDevGuids, playDevIndex, playDevGuid);
}

void RecDevListSelect(int32_t itemIndex, int32_t& recDevIndex) {
  ListSelect(itemIndex, recDevCount, recDevGuids, recDevIndex, recDevGuid);
}

}  // namespace quadrion
