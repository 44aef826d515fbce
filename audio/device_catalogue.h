// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The lists of playback and capture devices: descriptions into the window's two
// combo boxes, ids into the tables below, and the chosen device of each list.
#include <array>
#include <cstdint>
#include <string>

#include "audio/sound_system.h"

namespace quadrion {

inline constexpr int32_t MaxDevices = 10;

// The narrow view of a combo box the catalogue fills (the window supplies it).
class DeviceListView {
 public:
  virtual ~DeviceListView() = default;
  virtual void AppendItem(const std::string& description) = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual std::string ItemText(int32_t index) const = 0;
};

extern std::array<DeviceGuid, MaxDevices> playDevGuids;
extern int32_t playDevCount;
extern std::array<DeviceGuid, MaxDevices> recDevGuids;
extern int32_t recDevCount;
extern DeviceGuid playDevGuid;
extern DeviceGuid recDevGuid;
// The names the sound system knows the listed devices by (entry i belongs to
// item i), which stay put when other devices come and go.
extern std::array<std::string, MaxDevices> playDevNames;
extern std::array<std::string, MaxDevices> recDevNames;

// Empties the tables and lists the devices that have an id, ten at most of each.
void EnumerateDevices(SoundSystem& sound, DeviceListView& playList, DeviceListView& recList);
// The list index of the device saved by `name`, where a listed device has that
// name; else `index`, the saved index, as it was.
int32_t SavedPlayIndex(const std::string& name, int32_t index);
int32_t SavedRecIndex(const std::string& name, int32_t index);
// Selects the saved indexes where they fall inside the lists.
void SelectSavedDevices(int32_t playDevIndex, int32_t recDevIndex, DeviceListView& playList,
                        DeviceListView& recList);
// The logic of the combo boxes' select handlers.
void PlayDevListSelect(int32_t itemIndex, int32_t& playDevIndex);
void RecDevListSelect(int32_t itemIndex, int32_t& recDevIndex);

// The enumeration callbacks; the context is the DeviceListView to append to.
bool PlayDeviceFound(const DeviceGuid* guid, const char* description, const char* module,
                     void* context);
bool CaptureDeviceFound(const DeviceGuid* guid, const char* description, const char* module,
                        void* context);

}  // namespace quadrion
