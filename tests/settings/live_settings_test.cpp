// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/live_settings.h"

#include <gtest/gtest.h>

#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

// Checks what ReadLiveSettings and WriteLiveSettings do with an ini file, from the defaults of a
// missing file through a write to a second read. Whole file contents are compared as bytes, so key
// order, spelling and the keys of others are pinned along with the values. Each test works in its
// own temporary folder, and later steps build on the file that earlier ones left.
TEST(LiveSettings, DefaultsThenWrittenBesideTheSixKeysAndReadBack) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  const LiveSettings none = ReadLiveSettings(path);
  EXPECT_EQ(none.recDevName, "");
  EXPECT_EQ(none.playDevName, "");
  EXPECT_TRUE(none.askServerRate);  // on unless the file says 0

  testing::WriteBytes(path, "[Setting]\nLev30k=20\n");
  WriteLiveSettings(path, {"hw:CARD=USB,DEV=0", "pipewire", false});
  EXPECT_EQ(testing::ReadBytes(path),
            "[Setting]\nLev30k=20\nRecDevName=hw:CARD=USB,DEV=0\nPlayDevName=pipewire\n"
            "AskServerFor96k=0\n");
  const LiveSettings back = ReadLiveSettings(path);
  EXPECT_EQ(back.recDevName, "hw:CARD=USB,DEV=0");
  EXPECT_EQ(back.playDevName, "pipewire");
  EXPECT_FALSE(back.askServerRate);

  // A name that cannot stand in a line is left out; the rest is written.
  WriteLiveSettings(path, {"bad\nname", "", true});
  // RecDevName still has its value from the earlier write, while the empty PlayDevName is stored
  // as an empty value.
  EXPECT_EQ(testing::ReadBytes(path),
            "[Setting]\nLev30k=20\nRecDevName=hw:CARD=USB,DEV=0\nPlayDevName=\n"
            "AskServerFor96k=1\n");
}

TEST(LiveSettings, ResumingAfterAServerLossIsOptInAndWrittenOnlyOnceAskedFor) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  EXPECT_FALSE(ReadLiveSettings(path).resumeAfterServerLoss);
  WriteLiveSettings(path, {"a", "b", true});
  EXPECT_EQ(testing::ReadBytes(path),
            "[Setting]\nRecDevName=a\nPlayDevName=b\nAskServerFor96k=1\n");
  // WriteBytes truncates, so the three keys written above are gone and this one stands alone.
  testing::WriteBytes(path, "[Setting]\nResumeAfterServerLoss=1\n");
  LiveSettings s = ReadLiveSettings(path);
  EXPECT_TRUE(s.resumeAfterServerLoss);
  s.resumeAfterServerLoss = false;  // turned off again: said so in the file
  WriteLiveSettings(path, s);
  EXPECT_FALSE(ReadLiveSettings(path).resumeAfterServerLoss);
  EXPECT_NE(testing::ReadBytes(path).find("ResumeAfterServerLoss=0"), std::string::npos);
}

}  // namespace
}  // namespace quadrion
