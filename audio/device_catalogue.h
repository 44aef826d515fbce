#pragma once
// CONTRACT SKETCH (to be implemented by the audio work; keep these names and
// signatures, additions are fine).
#include <array>
#include <cstdint>
#include <string>

namespace quadrion {

class SoundSystem;

// A device's 16-byte id; all zero means "none chosen" (opens the default device).
struct DeviceGuid {
  std::array<uint8_t, 16> bytes{};
  bool IsNull() const;
  friend bool operator==(const DeviceGuid&, const DeviceGuid&) = default;
};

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

void EnumerateDevices(SoundSystem& sound, DeviceListView& playList, DeviceListView& recList);
void SelectSavedDevices(int32_t playDevIndex, int32_t recDevIndex, DeviceListView& playList,
                        DeviceListView& recList);
// The logic of the combo boxes' select handlers.
void PlayDevListSelect(int32_t itemIndex, int32_t& playDevIndex);
void RecDevListSelect(int32_t itemIndex, int32_t& recDevIndex);

}  // namespace quadrion
