#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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
// ignored, in a child process): the keys written before the failing one stay
// written and nothing else of the file is lost, not even in part.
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
  EXPECT_EQ(testing::ReadBytes(path), others + "[Setting]\nLev30k=20\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left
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
