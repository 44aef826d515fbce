// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/chain_settings.h"

#include <gtest/gtest.h>

#include "settings/number_text.h"
#include "tests/settings/test_files.h"
#include "tests/support/decimal_comma_locale.h"

namespace quadrion {
namespace {

// Checks how the chain's settings pass through an ini file in both directions. Most tests put
// bytes in a temporary file and compare what ReadChainSettings makes of them. The write tests call
// WriteSumDelays first, then look at the raw bytes as well as at the values read back. An empty
// optional stands for a setting the file did not give, so a missing file, a missing key and a key
// in another section all end alike. The last test covers the number formatting on its own, under a
// decimal comma locale.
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

// SumDelay fills both sides, and a per-side key replaces it on its own side only: 50.5 with
// SumDelayRight=50.52 gives 50.5 left and 50.52 right.
TEST(ChainSettings, DelaysPerSideWinAndAreLimitedOrIgnored) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  struct Row {
    const char* text;
    std::optional<double> left, right;
    bool wide;
  };
  // Finite delays outside the range move to its nearer end, so 250 becomes 200 and -1 becomes 0.
  // Text that is no finite number, such as nan, inf or 5 followed by a letter O, leaves the side
  // empty. Wide is an integer flag where hex counts too: 0x2 is on, while "yes" is no integer and
  // stays off.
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
  // The two frequencies treat their limits differently. A transition of 5 rises to 50 and 99999
  // drops to 10000, but a reference of 1e9 is ignored while 1 rises to 10. Of the DiffEq words
  // here only Documented sets the flag.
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
  // The file holds two decimals, so 50.467 comes back as 50.47, and the older SumDelay=44 no
  // longer shows on either side.
  EXPECT_EQ(s.sumDelay[0], 50.47);
  EXPECT_EQ(s.sumDelay[1], 51.2);
  EXPECT_TRUE(s.wide);
  const std::string bytes = testing::ReadBytes(path);
  EXPECT_NE(bytes.find("Lev30k=20\r\nSumDelay=44\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("SumDelayLeft=50.47"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("SumDelayRight=51.20"), std::string::npos) << bytes;
}

// The window runs in the desktop's locale: a decimal comma there must not
// reach the file, where the reader would take "50,49" for no value at all.
TEST(ChainSettings, DelaysKeepTheirPointInADecimalCommaLocale) {
  testing::TempDir dir;
  const std::string path = dir.File("quadrion.ini");
  // Must stay in scope for the write and the read, as both have to work under the comma locale.
  const testing::DecimalCommaLocale locale;
  ASSERT_TRUE(locale.active()) << "no de_DE.UTF-8 locale (scripts/setup.sh makes it)";
  WriteSumDelays(path, {50.49, 53.8});
  EXPECT_EQ(testing::ReadBytes(path), "[Setting]\nSumDelayLeft=50.49\nSumDelayRight=53.80\n");
  const StoredChainSettings s = ReadChainSettings(path);
  EXPECT_EQ(s.sumDelay[0], 50.49);
  EXPECT_EQ(s.sumDelay[1], 53.8);
}

TEST(NumberText, PointInEveryLocaleAndNoMinusZero) {
  const testing::DecimalCommaLocale locale;
  ASSERT_TRUE(locale.active());
  EXPECT_EQ(FixedText(50.467, 2), "50.47");
  // Rounding gives a negative zero here, whose sign must go; -0.5 below still has a nonzero digit
  // and keeps its sign.
  EXPECT_EQ(FixedText(-0.004, 2), "0.00");
  EXPECT_EQ(FixedText(-0.5, 1), "-0.5");
  EXPECT_EQ(ShortText(-0.0), "0");
  EXPECT_EQ(ShortText(53.8), "53.8");
  EXPECT_EQ(ShortText(-1e-300), "-1e-300");
  // 12.25 is exact in binary, so this is a true tie and goes to the even digit, 12.2.
  EXPECT_EQ(CFormat("%.1f%% of %d", 12.25, 3), "12.2% of 3");
}

}  // namespace
}  // namespace quadrion
