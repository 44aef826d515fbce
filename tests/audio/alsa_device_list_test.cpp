// SPDX-License-Identifier: GPL-2.0-or-later
// Which ALSA PCMs the lists offer, in what order, over the hints of a desktop
// with PipeWire, an on-board card with HDMI and a USB interface.
#include "audio/alsa_device_list.h"

#include <gtest/gtest.h>

namespace quadrion {
namespace {

// Tests the list builder as a pure function: a fixed table of hints, a direction and the names of
// the running servers go in, and the ordered entries come out, with no sound hardware touched.
// Each row holds a PCM name, a description whose second line tells the access method, and a
// direction, where an empty one counts for both. The rows are deliberately not in the expected
// order: "default" stands twelfth here yet must come out first. The tests compare whole name lists
// or fixed indexes, so a row added or moved here can change what they expect.
const std::vector<PcmHint> kDesktop = {
    {"null", "Discard all samples (playback) or generate zero samples (capture)", ""},
    {"lavrate", "Rate Converter Plugin Using Libav/FFmpeg Library", ""},
    {"samplerate", "Rate Converter Plugin Using Samplerate Library", ""},
    {"speexrate", "Rate Converter Plugin Using Speex Resampler", ""},
    {"jack", "JACK Audio Connection Kit", ""},
    {"oss", "Open Sound System", ""},
    {"pipewire", "PipeWire Sound Server", ""},
    {"pulse", "PulseAudio Sound Server", ""},
    {"speex", "Plugin using Speex DSP (noise reduce, echo cancel)", ""},
    {"upmix", "Plugin for channel upmix (4,6,8)", ""},
    {"vdownmix", "Plugin for channel downmix (stereo) with a simple spacialization", ""},
    {"default", "Default ALSA Output (currently PipeWire Media Server)", ""},
    {"hw:CARD=PCH,DEV=0",
     "HDA Intel PCH, ALC892 Analog\nDirect hardware device without any conversions", ""},
    {"plughw:CARD=PCH,DEV=0",
     "HDA Intel PCH, ALC892 Analog\nHardware device with all software conversions", ""},
    {"sysdefault:CARD=PCH", "HDA Intel PCH, ALC892 Analog\nDefault Audio Device", ""},
    {"front:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nFront output / input", ""},
    {"surround40:CARD=PCH,DEV=0",
     "HDA Intel PCH, ALC892 Analog\n4.0 Surround output to Front and Rear speakers", "Output"},
    {"dmix:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect sample mixing device", "Output"},
    {"dsnoop:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog\nDirect sample snooping device",
     "Input"},
    {"hdmi:CARD=PCH,DEV=0", "HDA Intel PCH, HDMI 0\nHDMI Audio Output", "Output"},
    {"hw:CARD=PCH,DEV=3", "HDA Intel PCH, HDMI 0\nDirect hardware device without any conversions",
     "Output"},
    {"plughw:CARD=PCH,DEV=3",
     "HDA Intel PCH, HDMI 0\nHardware device with all software conversions", "Output"},
    {"usbstream:CARD=PCH", "HDA Intel PCH\nUSB Stream Output", ""},
    {"hw:CARD=USB,DEV=0",
     "Scarlett 2i4 USB, USB Audio\nDirect hardware device without any conversions", ""},
    {"sysdefault:CARD=USB", "Scarlett 2i4 USB, USB Audio\nDefault Audio Device", ""},
    {"iec958:CARD=USB,DEV=0", "Scarlett 2i4 USB, USB Audio\nIEC958 (S/PDIF) Digital Audio Output",
     "Output"},
    {"t_cap", "Test capture", "Input"},
};

// Keeps the order and any duplicates, so comparing the result with an expected list catches a
// missing, extra or misplaced entry alike.
std::vector<std::string> Names(const std::vector<ListedPcm>& listed) {
  std::vector<std::string> names;
  for (const ListedPcm& l : listed) names.push_back(l.name);
  return names;
}

// Neither this order nor that of the hints is the expected one: the servers must come out as
// pipewire, pulse, jack.
const std::vector<std::string> kAllServers = {"jack", "pulse", "pipewire"};

// One entry stands for each card device. PCH device 0 has hw, plughw, front and more, and plughw
// wins; USB has no plughw, so its hw is taken. PCH device 3 is "Output" only and so missing from
// capture, while t_cap is "Input" only and closes the capture list alone. Converter plug-ins,
// "null" and "oss" never appear.
TEST(AlsaDeviceList, DefaultThenServersThenEachCardDeviceThenTheUsersOwn) {
  struct Case {
    bool playback;
    std::vector<std::string> servers;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {true,
       kAllServers,
       {"default", "pipewire", "pulse", "jack", "plughw:CARD=PCH,DEV=0", "plughw:CARD=PCH,DEV=3",
        "hw:CARD=USB,DEV=0"}},
      {false,
       kAllServers,
       {"default", "pipewire", "pulse", "jack", "plughw:CARD=PCH,DEV=0", "hw:CARD=USB,DEV=0",
        "t_cap"}},
      // Only the servers that run.
      {true,
       {"pulse"},
       {"default", "pulse", "plughw:CARD=PCH,DEV=0", "plughw:CARD=PCH,DEV=3", "hw:CARD=USB,DEV=0"}},
  };
  for (const Case& c : cases) {
    // Two cases trace as "playback"; the expected names in the failure text tell them apart.
    SCOPED_TRACE(c.playback ? "playback" : "capture");
    EXPECT_EQ(Names(ListedPcms(kDesktop, c.playback, c.servers)), c.names);
  }
}

TEST(AlsaDeviceList, EntriesAreNamedForTheirDirectionAndTheirCard) {
  // The indexes below rest on the order checked in the test above. Capture lacks PCH device 3, so
  // the USB card is entry 5 there but entry 6 for playback.
  const std::vector<ListedPcm> play = ListedPcms(kDesktop, true, kAllServers);
  const std::vector<ListedPcm> rec = ListedPcms(kDesktop, false, kAllServers);
  // The hint's own text for "default" is replaced by one that fits the direction; a server keeps
  // its hint's description.
  EXPECT_EQ(play[0].description, "Default output");
  EXPECT_EQ(rec[0].description, "Default input");
  EXPECT_EQ(play[1].description, "PipeWire Sound Server");
  EXPECT_EQ(play[4].description, "HDA Intel PCH, ALC892 Analog");  // the first line only
  EXPECT_EQ(rec[5].description, "Scarlett 2i4 USB, USB Audio");
}

TEST(AlsaDeviceList, WithNoHintsOnlyDefault) {
  // "default" needs no hint, whereas a running server without one gets no entry.
  const std::vector<ListedPcm> listed = ListedPcms({}, false, kAllServers);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "default");
  // A card known only by its sysdefault still gets its entry.
  EXPECT_EQ(Names(ListedPcms({{"sysdefault:CARD=X", "X card\nDefault Audio Device", ""}}, true,
                             kAllServers)),
            (std::vector<std::string>{"default", "sysdefault:CARD=X"}));
}

}  // namespace
}  // namespace quadrion
