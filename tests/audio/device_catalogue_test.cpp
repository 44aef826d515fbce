// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/device_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/sim_sound_system.h"

namespace quadrion {
namespace {

// Checks how sound devices are listed, how a choice in a list takes effect and how a saved choice
// is found again, all against a simulated sound system. A test adds devices to `sim`, then calls
// EnumerateDevices, which fills the two lists and the shared tables of counts, GUIDs and names.
// Selection and lookup work from those tables, so enumeration has to come first. FakeList keeps
// its items and shown text in plain members for the tests to compare.
class FakeList : public DeviceListView {
 public:
  explicit FakeList(std::string name) : text(std::move(name)) {}
  void AppendItem(const std::string& description) override { items.push_back(description); }
  void SetText(const std::string& t) override { text = t; }
  std::string ItemText(int32_t index) const override {
    return items.at(static_cast<size_t>(index));
  }
  std::vector<std::string> items;
  std::string text;
};

// Distinct tags give distinct GUIDs; byte 15 is set as well, so a copy that stopped short of it
// would show up as a mismatch.
DeviceGuid Guid(uint8_t tag) {
  DeviceGuid g;
  g.bytes[0] = tag;
  g.bytes[15] = 0xA5;
  return g;
}

class CatalogueTest : public ::testing::Test {
 protected:
  // The chosen GUIDs are globals that outlive a test, so a choice left by an earlier one is
  // cleared here. The counts and tables are renewed by EnumerateDevices instead.
  void SetUp() override {
    playDevGuid = {};
    recDevGuid = {};
  }
  SimSoundSystem sim;
  // The starting text doubles as a marker: a list that still shows it has had no SetText call.
  FakeList playList{"PlayDevList"};
  FakeList recList{"RecDevList"};
};

TEST_F(CatalogueTest, ListsTheFirstTenDevicesWithIdsInOrderAndSkipsThePrimary) {
  for (uint8_t i = 1; i <= 12; ++i) sim.AddPlaybackDevice(Guid(i), "Out " + std::to_string(i));
  sim.AddCaptureDevice(Guid(100), "");  // an empty but present description is listed
  sim.AddCaptureDevice(Guid(101), "Line In");
  EnumerateDevices(sim, playList, recList);

  // Twelve were added, so "Out 11" and "Out 12" must be left out.
  ASSERT_EQ(playDevCount, 10);
  ASSERT_EQ(playList.items.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(playList.items[static_cast<size_t>(i)], "Out " + std::to_string(i + 1));
    EXPECT_EQ(playDevGuids[static_cast<size_t>(i)], Guid(static_cast<uint8_t>(i + 1)));
  }
  EXPECT_EQ(recDevCount, 2);
  EXPECT_EQ(recList.items, (std::vector<std::string>{"", "Line In"}));
  EXPECT_EQ(recDevGuids[1], Guid(101));

  // A second enumeration starts the tables afresh.
  FakeList play2{"PlayDevList"}, rec2{"RecDevList"};
  // With no devices, the counts must drop from 10 and 2 to 0. New lists are used because FakeList
  // only appends.
  SimSoundSystem empty;
  EnumerateDevices(empty, play2, rec2);
  EXPECT_EQ(playDevCount, 0);
  EXPECT_EQ(recDevCount, 0);
  EXPECT_TRUE(play2.items.empty());
}

TEST_F(CatalogueTest, SelectsSavedIndexesOnlyInsideTheLists) {
  for (uint8_t i = 1; i <= 3; ++i) sim.AddPlaybackDevice(Guid(i), "Out " + std::to_string(i));
  // Capture tags start at 11, so a GUID taken from the playback table cannot pass for one of
  // these.
  for (uint8_t i = 1; i <= 2; ++i) sim.AddCaptureDevice(Guid(10 + i), "In " + std::to_string(i));
  EnumerateDevices(sim, playList, recList);

  struct Case {
    int32_t play, rec;
    const char* playText;
    const char* recText;
    DeviceGuid playGuid, recGuid;
  };
  const Case cases[] = {
      {0, 0, "Out 1", "In 1", Guid(1), Guid(11)},    // keys missing read as 0
      {2, 1, "Out 3", "In 2", Guid(3), Guid(12)},    // last items
      {3, 2, "PlayDevList", "RecDevList", {}, {}},   // index == count
      {-1, 7, "PlayDevList", "RecDevList", {}, {}},  // negative, far beyond
      {1, -5, "Out 2", "RecDevList", Guid(2), {}},   // one list only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.play << "," << c.rec);
    // Without this reset, the case {3, 2} would still see "Out 3" and Guid(3) from the case before
    // it.
    playList.text = "PlayDevList";
    recList.text = "RecDevList";
    playDevGuid = {};
    recDevGuid = {};
    SelectSavedDevices(c.play, c.rec, playList, recList);
    EXPECT_EQ(playList.text, c.playText);
    EXPECT_EQ(recList.text, c.recText);
    EXPECT_EQ(playDevGuid, c.playGuid);
    EXPECT_EQ(recDevGuid, c.recGuid);
  }
}

TEST_F(CatalogueTest, ASavedNameFindsItsDeviceWhereverItIsListed) {
  sim.AddPlaybackDevice(Guid(1), "Out", "default");
  // All three share the description "Out", so only the third argument can tell them apart.
  sim.AddPlaybackDevice(Guid(2), "Out", "hw:CARD=USB,DEV=0");
  sim.AddPlaybackDevice(Guid(3), "Out", "hw:CARD=USB,DEV=0");
  sim.AddCaptureDevice(Guid(11), "In", "default");
  EnumerateDevices(sim, playList, recList);
  EXPECT_EQ(playDevNames[1], "hw:CARD=USB,DEV=0");
  const std::tuple<std::string, int32_t, int32_t> cases[] = {
      {"hw:CARD=USB,DEV=0", 0, 1},  // moved: the first device of that name
      {"default", 2, 0},
      {"hw:CARD=Gone,DEV=0", 2, 2},  // no longer there: the index as saved
      {"", 7, 7},                    // none saved
  };
  for (const auto& [name, index, expected] : cases) {
    // Index 7 comes back as 7 with only three devices listed: the lookup does no range check, and
    // SelectSavedDevices is what ignores an index outside the list.
    EXPECT_EQ(SavedPlayIndex(name, index), expected) << name;
  }
  EXPECT_EQ(SavedRecIndex("hw:CARD=USB,DEV=0", 4), 4);  // each list by its own names
}

TEST_F(CatalogueTest, ChoosingInOneListChangesOnlyThatChoice) {
  for (uint8_t i = 1; i <= 3; ++i) sim.AddPlaybackDevice(Guid(i), "Out");
  for (uint8_t i = 1; i <= 3; ++i) sim.AddCaptureDevice(Guid(10 + i), "In");
  EnumerateDevices(sim, playList, recList);
  int32_t playDevIndex = 0;
  int32_t recDevIndex = 0;
  PlayDevListSelect(1, playDevIndex);
  RecDevListSelect(2, recDevIndex);
  EXPECT_EQ(playDevIndex, 1);
  EXPECT_EQ(playDevGuid, Guid(2));
  EXPECT_EQ(recDevIndex, 2);
  EXPECT_EQ(recDevGuid, Guid(13));

  RecDevListSelect(0, recDevIndex);
  EXPECT_EQ(recDevGuid, Guid(11));
  EXPECT_EQ(playDevIndex, 1);
  EXPECT_EQ(playDevGuid, Guid(2));

  // An index no list item has is ignored rather than read past the table.
  RecDevListSelect(3, recDevIndex);
  // Three capture devices give indexes 0 to 2, so 3 is the first one outside and the earlier
  // choice of 0 stands.
  EXPECT_EQ(recDevIndex, 0);
  EXPECT_EQ(recDevGuid, Guid(11));
}

}  // namespace
}  // namespace quadrion
