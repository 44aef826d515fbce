// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/endpoint_format.h"

#include <windows.h>
// The property keys below are defined here, once.
#include <initguid.h>
// After initguid.h, which makes their keys definitions.
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <propvarutil.h>

#include "platform/windows/dsound_common.h"

namespace quadrion {
namespace {

// COM for this thread while the check runs; a thread that already has it
// (in either apartment) keeps it as it was.
class ComScope {
 public:
  // The result is kept because it decides both whether COM can be used and whether it must be
  // given up again.
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    // A thread that already had COM in the same mode also reports success, and that call needs its
    // own CoUninitialize. RPC_E_CHANGED_MODE is a failure that took nothing, so nothing is given
    // back.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// The endpoint whose DirectSound id is `id`, among the active ones.
ComRef<IMMDevice> EndpointById(IMMDeviceEnumerator& devices, EDataFlow flow, const GUID& id) {
  IMMDeviceCollection* raw = nullptr;
  if (FAILED(devices.EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &raw))) return nullptr;
  ComRef<IMMDeviceCollection> all(raw);
  UINT count = 0;
  // Should this fail, count stays 0 and the loop finds nothing.
  all->GetCount(&count);
  for (UINT i = 0; i < count; ++i) {
    IMMDevice* device = nullptr;
    // An endpoint that cannot be read is passed over, so it does not end the search for the
    // others.
    if (FAILED(all->Item(i, &device))) continue;
    ComRef<IMMDevice> held(device);
    IPropertyStore* props = nullptr;
    if (FAILED(device->OpenPropertyStore(STGM_READ, &props))) continue;
    ComRef<IPropertyStore> store(props);
    PROPVARIANT value;
    PropVariantInit(&value);
    bool same = false;
    // The property holds the id as text, so it is parsed and compared as a GUID, not as a string.
    // The type is checked before pwszVal is read.
    if (SUCCEEDED(store->GetValue(PKEY_AudioEndpoint_GUID, &value)) && value.vt == VT_LPWSTR) {
      GUID guid;
      same = SUCCEEDED(CLSIDFromString(value.pwszVal, &guid)) && IsEqualGUID(guid, id);
    }
    // Runs whether or not the id matched, before the return, to free the string GetValue
    // allocated; a value still empty is cleared without effect.
    PropVariantClear(&value);
    if (same) return held;
  }
  return nullptr;
}

}  // namespace

bool SharedModeFormat(const DeviceGuid* guid, bool capture, EndpointFormat& format) {
  // Declared before the interface holders, so it is destroyed after them: they must be released
  // while COM is still up.
  ComScope com;
  if (!com.Usable()) return false;
  IMMDeviceEnumerator* raw = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&raw)))) {
    return false;
  }
  ComRef<IMMDeviceEnumerator> devices(raw);
  const EDataFlow flow = capture ? eCapture : eRender;
  ComRef<IMMDevice> endpoint;
  if (guid == nullptr || guid->IsNull()) {
    IMMDevice* device = nullptr;
    if (SUCCEEDED(devices->GetDefaultAudioEndpoint(flow, eConsole, &device)))
      endpoint.reset(device);
  } else {
    endpoint = EndpointById(*devices, flow, ToGuid(*guid));
  }
  if (!endpoint) return false;
  IAudioClient* client = nullptr;
  // The client is activated only to be asked for its mix format; it is not initialised, so no
  // stream is opened.
  if (FAILED(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void**>(&client)))) {
    return false;
  }
  ComRef<IAudioClient> audio(client);
  WAVEFORMATEX* mix = nullptr;
  if (FAILED(audio->GetMixFormat(&mix)) || mix == nullptr) return false;
  // The caller's format is written only here, so it is unchanged whenever the result is false.
  format.samplesPerSec = mix->nSamplesPerSec;
  format.channels = mix->nChannels;
  // GetMixFormat allocates the structure and leaves freeing it to the caller.
  CoTaskMemFree(mix);
  return true;
}

std::string MixWarning(bool capture, const std::string& device, const EndpointFormat& mix,
                       uint32_t rate, uint16_t channels) {
  const std::string who = std::string(capture ? "Capture" : "Playback") + " device \"" + device +
                          "\": Windows mixes it at ";
  // The outputs are audio: played at another rate they lose nothing that
  // matters. The input carries the carrier up to 45 kHz.
  if (capture && mix.samplesPerSec != rate) {
    // For a 96000 Hz stream, a mix at 48000 Hz carries nothing above 24 kHz and gives the warning
    // about the lost carrier; one at 192000 Hz gives only "on its way in".
    return who + std::to_string(mix.samplesPerSec) + " Hz, so the " + std::to_string(rate) +
           " Hz stream is resampled" +
           (mix.samplesPerSec < rate
                ? " and loses its 30 kHz carrier: the four outputs will not be separated"
                : " on its way in") +
           " (set its default format to 2 channels, 24 bit, " + std::to_string(rate) +
           " Hz: Sound control panel, Recording, Properties, Advanced)";
  }
  // Four outputs on an endpoint of 2 channels give the warning; an endpoint with as many channels
  // or more gives none.
  if (!capture && mix.channels < channels) {
    return who + std::to_string(mix.channels) + " channels, so the " + std::to_string(channels) +
           " outputs are mixed down to them (set its speakers to Quadraphonic: Sound control "
           "panel, Playback, Configure)";
  }
  return {};
}

}  // namespace quadrion
