// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the DirectSound layer's files share (and the Windows headers they
// need, in the order they need them): device ids as Windows GUIDs and
// as text, the wave format a SoundFormat stands for, the user's sentence for
// a failed call, and a holder that releases a COM interface.
#include <windows.h>
// After windows.h, which they need (the build leaves them out of it).
#include <mmsystem.h>
#include <objbase.h>
// After mmsystem.h.
#include <dsound.h>
#include <mmreg.h>

#include <memory>
#include <string>

#include "audio/sound_system.h"

namespace quadrion {

GUID ToGuid(const DeviceGuid& id);
DeviceGuid ToDeviceGuid(const GUID& guid);
// "{01234567-89AB-CDEF-0123-456789ABCDEF}", as Windows writes a GUID.
std::string GuidText(const DeviceGuid& id);

// The wave format header a SoundFormat describes (the extensible part only
// for kFormatExtensible; integer PCM or, where subFormatPcm is false, float).
WAVEFORMATEXTENSIBLE WaveFormat(const SoundFormat& format);
// "96000 Hz, 24-bit, 2 channels".
std::string FormatText(const SoundFormat& format);

// Why a DirectSound or audio-endpoint call failed, in words for the user,
// with the code for a maintainer: "another program holds it (0x88780019)".
std::string DirectSoundErrorText(HRESULT result);
// The same for a device that could not be opened, where an invalid argument
// (Wine's answer) means, as no driver does, that no such device is there.
std::string OpenErrorText(HRESULT result);

// Why the last create call, or the last buffer creation on a device it made,
// failed: the UI thread's, as the calls.
void SetLastDirectSoundFailure(std::string why);
std::string LastDirectSoundFailure();

struct ComRelease {
  void operator()(IUnknown* object) const {
    if (object != nullptr) object->Release();
  }
};
template <typename T>
using ComRef = std::unique_ptr<T, ComRelease>;

}  // namespace quadrion
