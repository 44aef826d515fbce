// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/dsound_common.h"

#include <audioclient.h>
#include <ks.h>
#include <ksmedia.h>

#include <cstdio>
#include <cstring>

#include "platform/windows/posix_calls.h"

namespace quadrion {

namespace {
// A single string with no lock around it: setting and reading it must stay on one thread, and each
// new failure replaces the one before.
std::string lastFailure;  // the UI thread's
}  // namespace

GUID ToGuid(const DeviceGuid& id) {
  // The ids are copied byte for byte, so a DeviceGuid holds a GUID exactly as it lies in memory; a
  // difference in size would stop the build here.
  static_assert(sizeof(GUID) == sizeof(id.bytes));
  GUID guid;
  std::memcpy(&guid, id.bytes.data(), sizeof guid);
  return guid;
}

DeviceGuid ToDeviceGuid(const GUID& guid) {
  DeviceGuid id;
  std::memcpy(id.bytes.data(), &guid, sizeof guid);
  return id;
}

std::string GuidText(const DeviceGuid& id) {
  const GUID g = ToGuid(id);
  // Two braces, 32 hex digits and four hyphens make 38 characters, which leaves room for the
  // terminator.
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

WAVEFORMATEXTENSIBLE WaveFormat(const SoundFormat& f) {
  // Zeroed first, so the extensible fields stay 0 for a plain format. Callers pass on only the
  // address of the inner Format, whose cbSize says how much follows it.
  WAVEFORMATEXTENSIBLE w{};
  w.Format.wFormatTag = f.formatTag;
  w.Format.nChannels = f.channels;
  w.Format.nSamplesPerSec = f.samplesPerSec;
  w.Format.nAvgBytesPerSec = f.avgBytesPerSec;
  w.Format.nBlockAlign = f.blockAlign;
  w.Format.wBitsPerSample = f.bitsPerSample;
  w.Format.cbSize = f.cbSize;
  if (f.formatTag == kFormatExtensible) {
    w.Samples.wValidBitsPerSample = f.validBitsPerSample;
    w.dwChannelMask = f.channelMask;
    w.SubFormat = f.subFormatPcm ? KSDATAFORMAT_SUBTYPE_PCM : KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  }
  return w;
}

std::string FormatText(const SoundFormat& f) {
  return std::to_string(f.samplesPerSec) + " Hz, " + std::to_string(f.bitsPerSample) + "-bit, " +
         std::to_string(f.channels) + " channels";
}

namespace {

// The words alone.
std::string ErrorWords(HRESULT result) {
  // Stays null for a code the switch does not list, which then gets Windows' own message below.
  const char* text = nullptr;
  switch (result) {
    // DirectSound's codes and the audio endpoint's share a case where they mean the same to the
    // user.
    case DSERR_BADFORMAT:
    case AUDCLNT_E_UNSUPPORTED_FORMAT:
      text = "it does not take this format";
      break;
    case DSERR_ALLOCATED:
    case AUDCLNT_E_DEVICE_IN_USE:
      text = "another program holds it (in exclusive mode)";
      break;
    case DSERR_NODRIVER:
    case AUDCLNT_E_DEVICE_INVALIDATED:
      text =
          "no such device is there (unplugged, disabled in the Sound settings, or none "
          "installed)";
      break;
    case AUDCLNT_E_SERVICE_NOT_RUNNING:
      text = "the Windows Audio service is not running";
      break;
    case E_ACCESSDENIED:
      text =
          "Windows denied access to it (the privacy settings decide which programs may use "
          "the microphone input)";
      break;
    case DSERR_BUFFERLOST:
      text = "its buffer was lost";
      break;
    case DSERR_INVALIDPARAM:
    case DSERR_INVALIDCALL:
      text = "it does not take the buffer asked for";
      break;
    case DSERR_OUTOFMEMORY:
      text = "there is not enough memory";
      break;
    case DSERR_PRIOLEVELNEEDED:
      text = "it needs the priority level";
      break;
    default:
      break;
  }
  std::string words;
  if (text != nullptr) {
    words = text;
  } else {
    wchar_t* message = nullptr;
    // With ALLOCATE_BUFFER Windows makes the buffer and stores its address through the pointer,
    // hence the cast; IGNORE_INSERTS leaves placeholders as they are, since no arguments are
    // given.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (n > 0 && message != nullptr) {
      std::wstring wide(message, n);
      // System messages usually end in a full stop and a line break. They are cut so that WithCode
      // can put the code in brackets right after the words.
      while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' ||
                               wide.back() == L'.' || wide.back() == L' ')) {
        wide.pop_back();
      }
      words = Utf8(wide);
    }
    if (message != nullptr) LocalFree(message);
    // Covers both a code Windows has no text for and a message that was trimmed to nothing.
    if (words.empty()) words = "the call failed";
  }
  return words;
}

std::string WithCode(const std::string& words, HRESULT result) {
  // "0x", eight digits and the terminator need 11 characters.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return words + " (" + code + ")";
}

}  // namespace

std::string DirectSoundErrorText(HRESULT result) {
  return WithCode(ErrorWords(result), result);
}

std::string OpenErrorText(HRESULT result) {
  // Only the words are swapped: the code printed is still the one the call returned.
  return WithCode(ErrorWords(result == DSERR_INVALIDPARAM ? DSERR_NODRIVER : result), result);
}

void SetLastDirectSoundFailure(std::string why) {
  lastFailure = std::move(why);
}

std::string LastDirectSoundFailure() {
  return lastFailure;
}

}  // namespace quadrion
