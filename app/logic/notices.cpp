// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/notices.h"

namespace quadrion::notices {

// Builds message texts as plain strings, keeping no state. Fixed wording is wrapped around
// fragments from the caller, which go in unchanged; a full stop is added after the reason, so it
// should arrive without one. The messages about a missing carrier or a wrong rate end with the
// advice from ServerRateAdvice.
std::string NoCarrierText() {
  return "There is sound, but no 30 kHz carrier in it: the four outputs are not CD-4 "
         "(front and rear are not separated).\n\n"
         "Likely causes: a sound server or a sound card running at 48 kHz, which drops "
         "everything above 24 kHz; or a cartridge, a record or a transfer without the "
         "carrier.\n\n" +
         ServerRateAdvice();
}

// The platform is chosen at compile time. The text ends without a line break, and its callers
// append it last.
std::string ServerRateAdvice() {
#ifdef _WIN32
  return "Windows mixes every device at the format set for it: open the Sound control "
         "panel (mmsys.cpl), and in the device's Properties, Advanced, choose the Default "
         "Format \"2 channel, 24 bit, 96000 Hz (Studio Quality)\" for the input and "
         "\"24 bit, 96000 Hz\" for the output, with Quadraphonic under Configure; untick "
         "the enhancements (Enhancements or Advanced, Signal Enhancements). A card whose "
         "driver cannot do 96 kHz cannot carry the carrier.";
#else
  // The pw-metadata setting is lost when PipeWire restarts, hence the configuration file as the
  // lasting choice.
  return "PipeWire: run\n    pw-metadata -n settings 0 clock.force-rate 96000\n"
         "or, for good, put into ~/.config/pipewire/pipewire.conf.d/96k.conf\n"
         "    context.properties = { default.clock.allowed-rates = [ 48000 96000 ] }\n"
         "and restart PipeWire.\n\n"
         "PulseAudio: put into ~/.config/pulse/daemon.conf\n"
         "    default-sample-rate = 96000\n    avoid-resampling = yes\n"
         "and restart PulseAudio.\n\n"
         "A sound card: choose its own device (hw: or plughw:) in the lists, one that "
         "runs at 96 kHz.";
#endif
}

// With `why` as "device busy", the middle paragraph reads "device busy."
std::string StartFailed(const std::string& why) {
  return "The stream did not start.\n\n" + why +
         ".\n\nChoose another device, or check that this one is connected and its sound "
         "server runs.";
}

// Here `what` opens the message, so it has to read as the start of a sentence.
std::string StartWarning(const std::string& what) {
  return what + ".\n\n" + ServerRateAdvice();
}

std::string RateFixStatus() {
  return "Quadrion asks the sound server for 96000 Hz (AskServerFor96k=1 for this session; "
         "Store config keeps it)";
}

std::string RateFixDone(bool restarted) {
  // The explicit std::string is needed: the conditional yields a plain character pointer, and two
  // of those cannot be added.
  return std::string(
             "Quadrion now asks the sound server for 96000 Hz, as AskServerFor96k=1 in "
             "the settings file does; Store config keeps it for the next start.\n\n") +
         (restarted ? "The stream was started again and runs at 96 kHz."
                    : "The next Start asks for it.");
}

// `what` continues the sentence after "but", so it must be a clause, such as "the stream runs at
// 48000 Hz".
std::string RateFixDidNotHelp(const std::string& what) {
  return "Quadrion asked the sound server for 96000 Hz, but " + what +
         ".\n\nThe server must be set to allow 96 kHz:\n\n" + ServerRateAdvice();
}

std::string StreamStopped(const std::string& why) {
  return "The stream has stopped.\n\n" + why +
         ".\n\nCheck that the device is connected and its sound server runs, then press "
         "Start.";
}

// The reason follows the path after a colon: "x.log" and "access denied" give "cannot be written
// to x.log: access denied."
std::string LogNotWritten(const std::string& path, const std::string& reason) {
  return "The diagnostic log cannot be written to " + path + ": " + reason +
         ".\n\nIt is written in the folder the program was started from.";
}

// No advice follows, so `why` alone has to tell the user what is wrong.
std::string TransferNotPlayable(const std::string& why) {
  return "The transfer cannot be played.\n\n" + why + ".";
}

std::string TransferStopped(const std::string& why) {
  return "The transfer stopped.\n\n" + why + ".";
}

}  // namespace quadrion::notices
