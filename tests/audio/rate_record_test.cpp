// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/rate_record.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quadrion {
namespace {

namespace fs = std::filesystem;

TEST(RateRecord, ReadsBackWhatItWroteAndDropsWhatIsNotARecord) {
  // The first two records differ in whether the key had a value: an empty first part with "0" must
  // come back as a SettingValue, an unset key as nullopt, and neither as the other.
  const RateRecord records[] = {
      {"96000", SettingValue{"", "0"}, {{12, 345}, {67, 0}}},
      {"96000", std::nullopt, {}},  // the key was unset
      {"96000", SettingValue{"Spa:Int", "44100"}, {{1, 2}}},
  };
  for (const RateRecord& r : records) {
    EXPECT_EQ(ParseRateRecord(FormatRateRecord(r)), r) << FormatRateRecord(r);
  }
  // Each text must be refused as a whole: a set line alone does not say what came before it, and
  // one bad holder line spoils an otherwise complete record.
  for (const char* bad : {"", "set 96000\n", "previous-unset\n", "set 96000\nprevious 0\n",
                          "set 96000\nprevious-unset\nholder x\n", "junk\n"}) {
    EXPECT_FALSE(ParseRateRecord(bad)) << bad;
  }
}

TEST(RateRecord, AHolderIsAliveOnlyWhileItsProcessRuns) {
  EXPECT_TRUE(Alive(ThisProcess()));
  Holder reused = ThisProcess();
  reused.started += 1;  // the same id, another process
  EXPECT_FALSE(Alive(reused));
  const pid_t child = ::fork();
  // _exit leaves without running the exit handlers or flushing the stdio buffers inherited from
  // the test program. The waitpid then reaps the child; until that is done its id would still
  // belong to a zombie.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(Alive({child, 0}));
}

TEST(RateRecord, LivesInTheRuntimeFolderAndIsReplacedWhole) {
  const fs::path dir = fs::temp_directory_path() / ("quadrion-rec-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // A copy, because the setenv below may invalidate the pointer getenv returned.
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  const fs::path path = RecordPath("rate");
  EXPECT_EQ(path, dir / "quadrion" / "rate");
  {
    LockedRecordFile file(path);
    ASSERT_TRUE(file.Usable());
    EXPECT_FALSE(file.Read());
    const RateRecord r{"96000", SettingValue{"", "0"}, {ThisProcess()}};
    file.Write(r);
    EXPECT_EQ(file.Read(), r);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // Read looks.
    std::ofstream(path) << "garbage";
    EXPECT_FALSE(file.Read());
    file.Write(std::nullopt);
    EXPECT_FALSE(fs::exists(path));
  }
  if (saved != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quadrion
