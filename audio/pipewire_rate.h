// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keeps a PipeWire graph at the stream's rate while the stream runs through
// it. A stock graph runs at 48 kHz and resamples a 96 kHz client, which takes
// away the whole carrier band; the "settings" metadata's clock.force-rate makes
// the graph run at the rate asked for. The previous value is given back when
// the last hold ends, or at the next start when the holder was killed.
#include <cstdint>
#include <memory>
#include <string>

namespace quadrion {

class PipeWireRateHold {
 public:
  PipeWireRateHold() = default;
  PipeWireRateHold(const PipeWireRateHold&) = delete;
  PipeWireRateHold& operator=(const PipeWireRateHold&) = delete;
  ~PipeWireRateHold();
};

// A hold on the graph rate; null when no PipeWire server answers or it has no
// settings metadata. Holds nest, also across processes (windows on devices of
// their own): the first sets the rate, the last gives the value found first
// back. What was set is kept in a record file (rate_record.h) while held.
std::shared_ptr<PipeWireRateHold> HoldPipeWireRate(uint32_t rate);

// At start-up: gives back a rate that a window killed while it held it left
// set (from the record file); true when it repaired one. Cheap without a
// record: it asks the server nothing.
bool RepairPipeWireRate();

// The value of the settings metadata's clock.force-rate: "" when it is not
// set, "?" when no server answers (for reports and tests).
std::string PipeWireForceRate();

// The rate a PipeWire graph runs a stream of rate `wanted` at, from its
// settings metadata: the forced rate, else `wanted` where the allowed rates
// hold it, else the graph's own rate; 0 when it cannot tell.
uint32_t GraphRateFromSettings(const std::string& forceRate, const std::string& rate,
                               const std::string& allowedRates, uint32_t wanted);
// The same, asked of the server; 0 when no server answers.
uint32_t PipeWireGraphRate(uint32_t wanted);

// "pipewire" or "pulse" when an ALSA PCM of that name is a sound server's
// (its type in the ALSA configuration): one that PipeWire may be behind;
// empty otherwise.
std::string AlsaPcmServerType(const std::string& pcmName);

// A PipeWire stream opened through ALSA's pipewire plug-in asks for its graph
// rate with a property of its own node (node.force-rate, passed in the
// PIPEWIRE_ALSA variable the plug-in reads at open): the request ends with the
// node, even when the program is killed. RequestStreamRate(rate) sets it for
// the PCMs opened next (0 takes it away), keeping the user's own properties.
// Every such node also asks not to be moved when its device goes
// (node.dont-reconnect): the session manager ends it instead.
// PrepareStreamRateRequests sets the variable once; a program calls it before
// it starts threads, so that later requests never grow the environment.
// Each node also carries the program's name and `streamName` ("Quadrion
// capture"), which the desktop's volume mixer shows for it; a PulseAudio
// client's application name is the program's too (PULSE_PROP_application.name,
// unless the user set one).
void PrepareStreamRateRequests();
void RequestStreamRate(uint32_t rate, const std::string& streamName = {});
// `properties` ("{ a = 1 }" or empty) with node.dont-reconnect, node.force-rate
// = `rate` (none for 0) and, for a `streamName`, the application's and the
// stream's names added (the user's own win: PipeWire takes the last of a key).
std::string StreamNodeProperties(const std::string& properties, uint32_t rate,
                                 const std::string& streamName = {});
// The names the window's streams carry in a mixer.
inline constexpr const char* kApplicationName = "Quadrion";
inline constexpr const char* kCaptureStreamName = "Quadrion capture";
inline constexpr const char* kPlaybackStreamName = "Quadrion playback";

}  // namespace quadrion
