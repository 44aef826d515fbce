// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file as the window reads and stores it, and errors shown by the
// application's event dispatch.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>

#include "settings/settings_file.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

TEST_F(WindowTest, StartUpReadsTheSettingsAndSelectsTheSavedDevices) {
  struct Case {
    const char* name;
    const char* file;  // null: no settings file
    int lev30k, sepL, sepR, gain;
    int32_t playIndex, recIndex;
    const char* playText;
    const char* recText;
    DeviceGuid playGuid, recGuid;
    bool askServerRate = true;
  };
  const Case cases[] = {
      {"no file", nullptr, 0, 0, 0, 0, 0, 0, "Speakers A", "Line In", Guid(1), Guid(3)},
      {"hex, out of range, index beyond the list",
       "[Window]\nleft=0\n[setting]\nPlayDevNum=2\nlev30k=0x1E\nPregain=12\nSepLight=-3\n"
       "SepRight=150\nRecDevNum=1\n",
       30, 0, 100, 8, 2, 1, "PlayDevList", "Mic", DeviceGuid{}, Guid(4)},
      {"negative index, bad values", "[Setting]\nRecDevNum=-1\nLev30k=abc\nSepLight=\n", 0, 0, 0, 0,
       0, -1, "Speakers A", "RecDevList", Guid(1), DeviceGuid{}},
      // The device lists shift when a device comes or goes: the name decides.
      {"saved names at new places",
       "[Setting]\nPlayDevNum=0\nPlayDevName=hw:B\nRecDevNum=0\n"
       "RecDevName=hw:mic\nAskServerFor96k=0\n",
       0, 0, 0, 0, 1, 1, "Speakers B", "Mic", Guid(2), Guid(4), false},
      {"a name no longer listed falls back to the index",
       "[Setting]\nPlayDevNum=1\nPlayDevName=usb:gone\nRecDevName=\n", 0, 0, 0, 0, 1, 0,
       "Speakers B", "Line In", Guid(2), Guid(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(SettingsPath());
    if (c.file) WriteBytes(SettingsPath(), c.file);
    playDevGuid = {};
    recDevGuid = {};
    TQuadrionform& w = Open();
    EXPECT_EQ(w.settingsFileName(), c.file ? SettingsPath() : UserSettingsPath());
    EXPECT_EQ(w.lev30k->value(), c.lev30k);
    EXPECT_EQ(w.levsepL->value(), c.sepL);
    EXPECT_EQ(w.levsepR->value(), c.sepR);
    EXPECT_EQ(w.levgain->value(), c.gain);
    EXPECT_EQ(w.positions().threshold, c.lev30k);
    EXPECT_EQ(w.positions().preGain, c.gain);
    EXPECT_EQ(w.playDevIndex, c.playIndex);
    EXPECT_EQ(w.recDevIndex, c.recIndex);
    EXPECT_EQ(w.PlayDevList->currentText(), c.playText);
    EXPECT_EQ(w.RecDevList->currentText(), c.recText);
    EXPECT_EQ(w.PlayDevList->count(), 2);
    EXPECT_EQ(playDevGuid, c.playGuid);
    EXPECT_EQ(recDevGuid, c.recGuid);
    EXPECT_EQ(sim.ServerRateAsked(), c.askServerRate);
  }
}

TEST_F(WindowTest, StoreConfigWritesTheSixKeysAndKeepsTheRest) {
  WriteBytes(SettingsPath(), "[Window]\nleft=0\n[Setting]\nPlayDevNum=7\nPregain=12\nColour=1\n");
  TQuadrionform& w = Open();
  EXPECT_EQ(w.levgain->value(), 8);
  w.lev30k->setValue(20);
  w.levsepR->setValue(150);         // the bar takes 100
  emit w.RecDevList->activated(1);  // the user picks "Mic"
  Pump();
  EXPECT_EQ(w.recDevIndex, 1);
  EXPECT_EQ(recDevGuid, Guid(4));
  EXPECT_EQ(playDevGuid, DeviceGuid{});  // the playback choice is untouched

  w.menuStoreConfig->trigger();
  Pump();
  EXPECT_TRUE(ShownErrors().empty());
  EXPECT_EQ(ReadBytes(SettingsPath()),
            "[Window]\nleft=0\n[Setting]\nPlayDevNum=7\nPregain=8\nColour=1\nLev30k=20\n"
            "SepLight=0\nSepRight=100\nRecDevNum=1\nRecDevName=hw:mic\nPlayDevName=\n"
            "AskServerFor96k=1\n");
}

// As root the executable's folder takes new files, but a file made there would
// be every user's: without a file beside it, Store config writes the user's.
TEST_F(WindowTest, StoreConfigWithoutAFileBesideWritesTheUsersFileOnly) {
  TQuadrionform& w = Open();
  w.lev30k->setValue(20);
  w.menuStoreConfig->trigger();
  Pump();
  EXPECT_TRUE(ShownErrors().empty());
  EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
  EXPECT_EQ(ReadStoredSettings(UserSettingsPath()).lev30k, 20);
  EXPECT_EQ(Open().lev30k->value(), 20);  // and the next start reads it
}

// The message names the file and says why it could not be written.
TEST_F(WindowTest, StoreConfigThatCannotWriteSaysWhyAndTheWindowGoesOn) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<std::string()> file;
    const char* why;
  };
  const Case cases[] = {
      // The configuration folder's place is taken by a file: no one can make it.
      {"no folder", [&] { WriteBytes(dir.File("config"), ""); }, [&] { return UserSettingsPath(); },
       ": Not a directory"},
      // The file beside the executable is a folder.
      {"a folder", [&] { std::filesystem::create_directories(SettingsPath()); },
       [&] { return SettingsPath(); }, ": it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.File("config"));
    std::filesystem::remove_all(SettingsPath());
    ShownErrors().clear();
    c.make();
    TQuadrionform& w = Open();
    w.menuStoreConfig->trigger();
    Pump();
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_EQ(ShownErrors()[0].toStdString(), "Unable to write to " + c.file() + c.why);
    // Still usable.
    QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
    Pump();
    EXPECT_EQ(w.btnStartStop->text(), "Stop");
    w.menuStop->trigger();
    Pump();
    EXPECT_EQ(w.btnStartStop->text(), "Start");
  }
  EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
}

// The devices the indexes chose, with no name saved: Store config leaves the
// names empty, and the next start chooses the same devices by the indexes.
TEST_F(WindowTest, StoreConfigWithTheDevicesOfTheIndexesReadsBackTheSame) {
  WriteBytes(SettingsPath(), "[Setting]\nPlayDevNum=1\nRecDevNum=0\n");
  Open().menuStoreConfig->trigger();
  Pump();
  EXPECT_EQ(ReadBytes(SettingsPath()),
            "[Setting]\nPlayDevNum=1\nRecDevNum=0\nLev30k=0\nSepLight=0\nSepRight=0\n"
            "Pregain=0\nRecDevName=\nPlayDevName=\nAskServerFor96k=1\n");
  TQuadrionform& again = Open();
  EXPECT_EQ(again.PlayDevList->currentText(), "Speakers B");
  EXPECT_EQ(again.RecDevList->currentText(), "Line In");
  EXPECT_EQ(playDevGuid, Guid(2));
  EXPECT_EQ(recDevGuid, Guid(3));
}

// A sound system that fails while the window is being built.
class BrokenSoundSystem : public SimSoundSystem {
 public:
  bool EnumerateCapture(DeviceFoundCallback, void*) override {
    throw std::runtime_error("no sound system");
  }
};

TEST(StartUp, AnExceptionDuringConstructionIsShownAndEndsTheProgram) {
  ShownErrors().clear();
  BrokenSoundSystem broken;
  auto* app = static_cast<Application*>(QCoreApplication::instance());
  EXPECT_EQ(RunQuadrion(*app, broken, "/tmp/quadrion"), 1);
  ASSERT_EQ(ShownErrors().size(), 1u);
  EXPECT_EQ(ShownErrors()[0], "no sound system");
  EXPECT_EQ(Quadrionform, nullptr);
  EXPECT_EQ(demodBank, nullptr);
}

}  // namespace
}  // namespace quadrion::testing
