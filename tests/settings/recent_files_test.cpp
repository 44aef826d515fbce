// SPDX-License-Identifier: GPL-2.0-or-later
// The recent transfers' section: newest first, once each, the other sections
// and keys left as they were, names a line cannot hold left out.
#include "settings/recent_files.h"

#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

TEST(RecentFiles, NewestFirstOnceEachAndTheRestOfTheFileKept) {
  testing::TempDir dir;
  const std::string ini = dir.File("quadrion.ini");
  testing::WriteBytes(ini,
                      "[Setting]\nLev30k=20\n[Recent]\nFile1=/a.flac\nFile2=/a.flac\nFile3=\n");
  EXPECT_EQ(ReadRecentFiles(ini), std::vector<std::string>{"/a.flac"});
  RememberRecentFile(ini, "/b.flac");
  RememberRecentFile(ini, "/a.flac");
  EXPECT_EQ(ReadRecentFiles(ini), (std::vector<std::string>{"/a.flac", "/b.flac"}));
  EXPECT_EQ(IniFile(ini).ReadInteger("Setting", "Lev30k", 0), 20);
  // A name a line cannot hold (a line break, blanks at an end, " ;") is left out.
  for (const char* odd : {"/c\n.flac", " /d.flac", "/e ;f.flac"}) RememberRecentFile(ini, odd);
  EXPECT_EQ(ReadRecentFiles(ini), (std::vector<std::string>{"/a.flac", "/b.flac"}));
  EXPECT_THROW(RememberRecentFile("", "/a.flac"), IniWriteError);
  EXPECT_TRUE(ReadRecentFiles(dir.File("missing.ini")).empty());
}

}  // namespace
}  // namespace quadrion
