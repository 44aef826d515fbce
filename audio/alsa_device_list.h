// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which ALSA PCMs the device lists offer, and in what order, from the name
// hints ALSA gives: "default" first, then the sound servers running, then one
// entry for each device of each sound card, then PCMs of the user's own
// configuration. Rate converters, channel mappers and the other plugin PCMs
// that cannot carry the stream as it is are left out.
#include <string>
#include <vector>

namespace quadrion {

struct PcmHint {
  std::string name;
  std::string description;  // may hold several lines
  std::string ioid;         // "Input", "Output" or empty for both
};

struct ListedPcm {
  std::string name;
  std::string description;  // one line
};

// `servers`: the sound servers running ("pipewire", "pulse", "jack"); the PCMs
// of the others are left out.
std::vector<ListedPcm> ListedPcms(const std::vector<PcmHint>& hints, bool playback,
                                  const std::vector<std::string>& servers);

// Whether the PCM is one of a card's own entries (plughw:, hw:, sysdefault:).
bool IsCardPcm(const std::string& name);

// The hints ALSA reports for PCMs.
std::vector<PcmHint> AlsaPcmHints();

// The sound servers whose sockets are there for this user: PipeWire's and
// PulseAudio's (PipeWire's own or a real one) in the runtime folder, JACK's in
// /dev/shm.
std::vector<std::string> RunningSoundServers();

}  // namespace quadrion
