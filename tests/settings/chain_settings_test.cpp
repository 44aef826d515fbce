// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/chain_settings.h"

#include <gtest/gtest.h>

#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

TEST(ChainSettings, WithoutTheKeysTheChainIsTheDefault) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  for (const char* text : {"", "[Setting]\nLev30k=20\n", "[Other]\nSumDelay=50.5\nWide=1\n"}) {
    testing::WriteBytes(path, text);
    const StoredChainSettings s = ReadChainSettings(path);
    EXPECT_FALSE(s.sumDelay[0]) << text;
    EXPECT_FALSE(s.sumDelay[1]) << text;
    EXPECT_FALSE(s.wide) << text;
  }
  EXPECT_FALSE(ReadChainSettings(dir.File("missing.ini")).wide);
}

TEST(ChainSettings, DelaysPerSideWinAndAreLimitedOrIgnored) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  struct Row {
    const char* text;
    std::optional<double> left, right;
    bool wide;
  };
  const Row rows[] = {
      {"[setting]\nsumdelay=50.5\nwide=1\n", 50.5, 50.5, true},
      {"[Setting]\nSumDelay=50.5\nSumDelayRight= 50.52 \nWide=0\n", 50.5, 50.52, false},
      {"[Setting]\nSumDelayLeft=44\nWide=0x2\n", 44.0, std::nullopt, true},
      {"[Setting]\nSumDelay=250\nSumDelayLeft=-1\n", 0.0, 200.0, false},
      {"[Setting]\nSumDelay=nan\nSumDelayLeft=inf\nSumDelayRight=5O\nWide=yes\n", std::nullopt,
       std::nullopt, false},
  };
  for (const Row& r : rows) {
    testing::WriteBytes(path, r.text);
    const StoredChainSettings s = ReadChainSettings(path);
    EXPECT_EQ(s.sumDelay[0], r.left) << r.text;
    EXPECT_EQ(s.sumDelay[1], r.right) << r.text;
    EXPECT_EQ(s.wide, r.wide) << r.text;
  }
}

TEST(ChainSettings, TheDifferencePathsModelAndItsLimits) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  struct Row {
    const char* text;
    bool documented;
    std::optional<double> transition, reference;
  };
  const Row rows[] = {
      {"[Setting]\nLev30k=20\n", false, std::nullopt, std::nullopt},
      {"[Setting]\nDiffEq=Documented\nDiffTransition=800\nExpanderRef=2250.5\n", true, 800.0,
       2250.5},
      {"[Setting]\nDiffEq=specified\nDiffTransition=5\nExpanderRef=1e9\n", false, 50.0,
       std::nullopt},
      {"[Setting]\nDiffEq=fm\nDiffTransition=99999\nExpanderRef=1\n", false, 10000.0, 10.0},
  };
  for (const Row& r : rows) {
    testing::WriteBytes(path, r.text);
    const StoredChainSettings s = ReadChainSettings(path);
    EXPECT_EQ(s.documentedDiff, r.documented) << r.text;
    EXPECT_EQ(s.diffTransitionHz, r.transition) << r.text;
    EXPECT_EQ(s.expanderRefHz, r.reference) << r.text;
  }
}

TEST(ChainSettings, WrittenDelaysWinOverSumDelayAndKeepTheOtherKeys) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  testing::WriteBytes(path, "[Setting]\r\nLev30k=20\r\nSumDelay=44\r\nWide=1\r\n");
  WriteSumDelays(path, {50.467, 51.2});
  const StoredChainSettings s = ReadChainSettings(path);
  EXPECT_EQ(s.sumDelay[0], 50.47);
  EXPECT_EQ(s.sumDelay[1], 51.2);
  EXPECT_TRUE(s.wide);
  const std::string bytes = testing::ReadBytes(path);
  EXPECT_NE(bytes.find("Lev30k=20\r\nSumDelay=44\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("SumDelayLeft=50.47"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("SumDelayRight=51.20"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace quadrion
