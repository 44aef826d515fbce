// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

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

// Root can write into any folder, /usr/bin among them: the file beside the
// executable is used only when it is already there, for root as for anyone.
TEST(SettingsFilePath, BesideTheExecutableOnlyWhereThatFileExists) {
  testing::TempDir dir;
  const std::string home = dir.File("home");
  const std::string xdg = dir.File("xdg");
  struct Case {
    const char* name;
    const char* folder;  // of the executable, under dir
    mode_t mode;         // of that folder; 0: no such folder
    bool fileBeside;
    const char* xdgConfigHome;  // "<xdg>" stands for an absolute folder
    bool hasHome;
    std::string expected;
  };
  const Case cases[] = {
      {"writable folder", "free1", 0777, false, "<xdg>", true, xdg + "/quadrion/quadrion.ini"},
      {"writable folder with the file", "free2", 0777, true, "<xdg>", true,
       dir.File("free2/quadrion.ini")},
      {"locked folder", "locked1", 0555, false, "<xdg>", true, xdg + "/quadrion/quadrion.ini"},
      {"locked folder with the file", "locked2", 0555, true, "<xdg>", true,
       dir.File("locked2/quadrion.ini")},
      {"relative XDG_CONFIG_HOME", "free3", 0777, false, "cfg", true,
       home + "/.config/quadrion/quadrion.ini"},
      {"no XDG_CONFIG_HOME", "free4", 0777, false, nullptr, true,
       home + "/.config/quadrion/quadrion.ini"},
      {"no folder of the user's", "free5", 0777, false, nullptr, false, ""},
      {"no folder of the user's, the file beside", "free6", 0777, true, nullptr, false,
       dir.File("free6/quadrion.ini")},
      {"executable's folder missing", "gone", 0, false, "<xdg>", true,
       xdg + "/quadrion/quadrion.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.File(c.folder);
    if (c.mode != 0) {
      std::filesystem::create_directory(folder);
      if (c.fileBeside) testing::WriteBytes(folder + "/quadrion.ini", "[Setting]\n");
      chmod(folder.c_str(), c.mode);
    }
    const char* xdgValue =
        c.xdgConfigHome && std::string(c.xdgConfigHome) == "<xdg>" ? xdg.c_str() : c.xdgConfigHome;
    const testing::ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdgValue);
    const testing::ScopedEnv homeEnv("HOME", c.hasHome ? home.c_str() : nullptr);
    EXPECT_EQ(SettingsFilePath(folder + "/quadrion"), c.expected);
    if (c.mode != 0) chmod(folder.c_str(), 0755);  // so that the folder can be removed
  }
}

TEST(SettingsFilePath, StoringMakesTheUsersFoldersButNoOthers) {
  testing::TempDir dir;
  const testing::ScopedEnv xdgEnv("XDG_CONFIG_HOME", dir.File("new/config").c_str());
  const std::string user = UserSettingsFile();
  ASSERT_EQ(user, dir.File("new/config/quadrion/quadrion.ini"));
  WriteStoredSettings(user, {20, 33, 34, 8, -1, 12});
  EXPECT_EQ(ReadStoredSettings(user).sepRight, 34);
  struct stat st {};
  ASSERT_EQ(stat(dir.File("new/config/quadrion").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Beside an executable whose folder has gone, the store fails and makes nothing.
  EXPECT_THROW(WriteStoredSettings(dir.File("gone/quadrion.ini"), {}), IniWriteError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));

  // Without a folder of the user's there is nowhere to store: said, not guessed.
  try {
    WriteStoredSettings("", {});
    ADD_FAILURE() << "stored without a path";
  } catch (const IniWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("HOME"), std::string::npos) << e.what();
  }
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

// "Store config" on a full disk (here a file size limit, with SIGXFSZ
// ignored, in a child process): the six keys go in one replacement, so the
// file stays as it was, not even in part lost.
TEST(StoredSettings, AWriteThatFailsLeavesTheFileWhole) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  const std::string others = "[Window]\nLeft=10\n; " + std::string(4000, 'x') + "\n";
  testing::WriteBytes(path, others + "[Setting]\nLev30k=1\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // Room for Lev30k=20 (one byte more) but not for the line SepLight=33.
  const auto limit = static_cast<rlim_t>(std::filesystem::file_size(path) + 2);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    signal(SIGXFSZ, SIG_IGN);
    try {
      WriteStoredSettings(path, {20, 33, 34, 8, -1, 12});
    } catch (const IniWriteError&) {
      _exit(1);
    }
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(testing::ReadBytes(path), others + "[Setting]\nLev30k=1\n");  // all six or none
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // No temporary file left; the writers' lock file stays.
  EXPECT_EQ(names, (std::vector<std::string>{".quadrion.ini.lock", "quadrion.ini"}));
}

// A link to the settings file stays a link; the file it names is written.
TEST(StoredSettings, WritingThroughALinkKeepsTheLink) {
  testing::TempDir dir;
  testing::WriteBytes(dir.File("real.ini"), "[Setting]\nLev30k=1\n");
  ASSERT_EQ(symlink("real.ini", dir.File("quadrion.ini").c_str()), 0);
  WriteStoredSettings(dir.File("quadrion.ini"), {20, 0, 0, 0, 0, 0});
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("quadrion.ini")));
  EXPECT_EQ(ReadStoredSettings(dir.File("real.ini")).lev30k, 20);
}

}  // namespace
}  // namespace quadrion
