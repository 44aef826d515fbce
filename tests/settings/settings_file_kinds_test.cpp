// SPDX-License-Identifier: GPL-2.0-or-later
// What is no settings file is refused at once, by the window's reader and
// writer and the tool's alike: a FIFO (opening one waits for a writer), a
// device, a folder, a file too large to be one, binary bytes; a file that its
// owner made read-only is not replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <vector>

#include "settings/chain_settings.h"
#include "settings/ini_file.h"
#include "settings/live_settings.h"
#include "settings/settings_file.h"
#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

// Runs `body` in a child that SIGALRM ends after 20 s: a reader that waits
// for good fails the test instead of hanging it. Returns the child's status.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SettingsFileKinds, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  testing::TempDir dir;
  const std::string fifo = dir.File("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.ini"));
  const std::pair<std::string, const char*> cases[] = {
      {fifo, "it is a FIFO, not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {dir.File("folder.ini"), "it is a folder"},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    const int status = InChild([&path = path, why = why] {
      IniFileState state;
      std::string text;
      LoadIniDocument(path, &state, &text);
      if (state != IniFileState::kUnreadable || text != why) return 1;
      // The window's start-up reads all of these.
      const StoredSettings s = ReadStoredSettings(path);
      (void)ReadLiveSettings(path);
      (void)ReadChainSettings(path);
      if (s.lev30k != 0) return 2;
      try {
        WriteStoredSettings(path, {1, 2, 3, 4, 5, 6});
        return 3;
      } catch (const IniWriteError& e) {
        return std::string(e.what()) == "Unable to write to " + path + ": " + why ? 0 : 4;
      }
    });
    EXPECT_EQ(status, 0);
  }
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // not replaced by a file
}

TEST(SettingsFileKinds, ATooLargeOrBinaryFileIsReadAsNoneAndNotRewritten) {
  testing::TempDir dir;
  const std::string large = dir.File("large.ini");
  testing::WriteBytes(large, "[Setting]\nLev30k=20\n");
  ASSERT_EQ(truncate(large.c_str(), kMaxIniBytes + 1), 0);  // sparse: costs no disk
  const std::string binary = dir.File("binary.ini");
  const std::string bytes = "RIFF\x24\x01\x01\x01WAVEfmt [Setting]\nLev30k=20\n";
  testing::WriteBytes(binary, bytes);
  const std::pair<std::string, std::string> cases[] = {
      {large, "it holds 1048577 bytes, more than a settings file (1048576 at most)"},
      {binary, "it is not a text file"},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    IniFileState state;
    std::string text;
    EXPECT_TRUE(LoadIniDocument(path, &state, &text).Bytes().empty());
    EXPECT_EQ(state, IniFileState::kUnreadable);
    EXPECT_EQ(text, why);
    EXPECT_EQ(ReadStoredSettings(path).lev30k, 0);
    try {
      WriteStoredSettings(path, {1, 2, 3, 4, 5, 6});
      ADD_FAILURE() << "written";
    } catch (const IniWriteError& e) {
      EXPECT_EQ(e.what(), "Unable to write to " + path + ": " + why);
    }
  }
  EXPECT_EQ(std::filesystem::file_size(large), static_cast<uintmax_t>(kMaxIniBytes + 1));
  EXPECT_EQ(testing::ReadBytes(binary), bytes);
}

// As its owner sees it: run as a user other than root when the test runs as
// root, who may write anything.
TEST(SettingsFileKinds, AReadOnlyFileIsNotReplaced) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  const std::string text = "[Setting]\nLev30k=20\n";
  testing::WriteBytes(path, text);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  constexpr uid_t kNobody = 65534;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  }
  const int status = InChild([&] {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 9;
    try {
      WriteStoredSettings(path, {1, 2, 3, 4, 5, 6});
      return 1;
    } catch (const IniWriteError& e) {
      return std::string(e.what()) == "Unable to write to " + path + ": it is read-only" ? 0 : 2;
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::ReadBytes(path), text);
}

// Writers in several processes at once (the window's Store config, calibrate)
// each keep the others' keys: every one re-reads the file under the lock.
TEST(SettingsFileKinds, WritersAtOnceKeepEachOthersKeys) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  testing::WriteBytes(path, "; shared\n[Setting]\nLev30k=20\n");
  constexpr int kWriters = 4, kWrites = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(60);
      IniFile ini(path);
      try {
        for (int i = 1; i <= kWrites; ++i)
          ini.WriteInteger("Setting", "Key" + std::to_string(w), i);
      } catch (const IniWriteError&) {
        _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("Setting", "Lev30k", 0), 20);
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(ini.ReadInteger("Setting", "Key" + std::to_string(w), 0), kWrites) << w;
  }
}

}  // namespace
}  // namespace quadrion
