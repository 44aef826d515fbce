#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

TEST(SettingsFileName, ReplacesTheExtensionOfTheFileNameOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/q/quadrion", "/opt/q/quadrion.ini"},
      {"/opt/q.d/quadrion", "/opt/q.d/quadrion.ini"},
      {"/opt/q/quadrion.exe", "/opt/q/quadrion.ini"},
      {"/opt/q/quadrion.tar.gz", "/opt/q/quadrion.tar.ini"},
      {"quadrion", "quadrion.ini"},
      {"./quadrion", "./quadrion.ini"},
  };
  for (const auto& [exe, ini] : cases) EXPECT_EQ(SettingsFileName(exe), ini) << exe;
}

TEST(StoredSettings, MissingFileGivesZerosAndWritingGivesTheSixKeys) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  const StoredSettings none = ReadStoredSettings(path);
  EXPECT_EQ(none.lev30k, 0);
  EXPECT_EQ(none.playDevNum, 0);

  testing::WriteBytes(path, "[Window]\nleft=0\n");
  WriteStoredSettings(path, {20, 33, 34, 8, -1, 12});
  EXPECT_EQ(testing::ReadBytes(path),
            "[Window]\nleft=0\n[Setting]\nLev30k=20\nSepLight=33\nSepRight=34\nPregain=8\n"
            "RecDevNum=-1\nPlayDevNum=12\n");
  const StoredSettings back = ReadStoredSettings(path);
  EXPECT_EQ(back.lev30k, 20);
  EXPECT_EQ(back.sepLight, 33);
  EXPECT_EQ(back.sepRight, 34);
  EXPECT_EQ(back.pregain, 8);
  EXPECT_EQ(back.recDevNum, -1);
  EXPECT_EQ(back.playDevNum, 12);
}

TEST(StoredSettings, ValuesAreReadAsStoredWithoutARange) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  testing::WriteBytes(path, "[SETTING]\nplaydevnum=99\nPregain=12\nlev30k=0x1E\nSepLight=-3\n");
  const StoredSettings s = ReadStoredSettings(path);
  EXPECT_EQ(s.lev30k, 30);
  EXPECT_EQ(s.sepLight, -3);  // the scroll bar limits it, not the file
  EXPECT_EQ(s.pregain, 12);
  EXPECT_EQ(s.playDevNum, 99);
  EXPECT_EQ(s.recDevNum, 0);
}

}  // namespace
}  // namespace quadrion
