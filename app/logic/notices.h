// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The texts of the messages the window shows of its own accord, the same in
// every toolkit's window.
#include <string>

namespace quadrion::notices {

// A sound that has no 30 kHz carrier in it, and what to do about it.
std::string NoCarrierText();
// How to get the stream's 96 kHz from this system's sound server or card.
std::string ServerRateAdvice();
std::string StartFailed(const std::string& why);
// A start that worked, with the sound system's warning about the devices.
std::string StartWarning(const std::string& what);
// The rate warning's fix: its button, what it did, and its failure.
inline constexpr const char* kRateFixButton = "Ask the sound server for 96 kHz";
std::string RateFixStatus();
std::string RateFixDone(bool restarted);
std::string RateFixDidNotHelp(const std::string& what);
std::string StreamStopped(const std::string& why);
std::string LogNotWritten(const std::string& path, const std::string& reason);
std::string TransferNotPlayable(const std::string& why);
std::string TransferStopped(const std::string& why);

}  // namespace quadrion::notices
