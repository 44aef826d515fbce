// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Pins down the ini layer at three levels: the integer parser alone, IniFile reading and writing
// real files, and IniDocument refusing names and values it could not read back. File tests write
// exact bytes to a temporary folder, act through IniFile, and compare either the value read or the
// whole file byte for byte. Reading is lenient and falls back to the caller's default, while a
// write that cannot be done throws. A change to trimming, comments or line ends has to keep the
// reading and the writing tests in step.
TEST(ParseIniInteger, DecimalHexAndRejects) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // Decimal numbers beyond 32 bits stop at the nearer end, but hex is a bit pattern: 0xFFFFFFFF is
  // -1, and a ninth significant digit is refused. Leading zeros do not mean octal, and hex takes
  // no sign. One stray character rejects the whole text, even a comment, because comments are cut
  // off before the value gets here.
  const Case cases[] = {
      {"20", 20},
      {"-3", -3},
      {"+7", 7},
      {"  42\t", 42},
      {"007", 7},
      {"0x1E", 30},
      {"0X1e", 30},
      {"0x0000001E", 30},
      {"0xFFFFFFFF", -1},
      {"0x80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MAX},  // beyond 32 bits: the nearer end
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999", INT32_MAX},
      {"4294967296", INT32_MAX},
      {"0x100000000", std::nullopt},
      {"0x", std::nullopt},
      {"0x1G", std::nullopt},
      {"-0x10", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"--1", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"20 ; comment", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(IniFile, ReadFindsKeysAnywhereInTheSectionWithoutRegardToCase) {
  TempDir dir;
  const std::string path = dir.File("q.ini");
  // Both section headers name the same section once blanks and case are ignored. Lev30k stands in
  // each of them, and the first one, 20, must win over 55.
  WriteBytes(path,
             "Lev30k=99\r\n"  // before any section: belongs to none
             "[Other]\r\nLev30k=77\r\n"
             "[ setting ]\r\n"
             "; a comment\r\n"
             "pregain = 0x8\r\n"
             "Colour=blue\r\n"
             "LEV30K=20\r\n"
             "SepLight=\r\n"
             "SepRight=abc\r\n"
             "[Setting]\r\nRecDevNum=4\r\nLev30k=55\r\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("Setting", "Lev30k", 0), 20);
  EXPECT_EQ(ini.ReadInteger("Setting", "Pregain", 0), 8);
  EXPECT_EQ(ini.ReadInteger("Setting", "SepLight", -1), -1);    // empty value
  EXPECT_EQ(ini.ReadInteger("Setting", "SepRight", -1), -1);    // not an integer
  EXPECT_EQ(ini.ReadInteger("Setting", "RecDevNum", 0), 4);     // second section of that name
  EXPECT_EQ(ini.ReadInteger("Setting", "PlayDevNum", -1), -1);  // missing key
  EXPECT_EQ(ini.ReadInteger("Missing", "Lev30k", -1), -1);
  WriteBytes(dir.File("bom.ini"), "\xEF\xBB\xBF[Setting]\r\nLev30k=7\r\n");
  EXPECT_EQ(IniFile(dir.File("bom.ini")).ReadInteger("Setting", "Lev30k", 0), 7);
  // A file that does not exist, like the folder below, is no error for the reader: the default
  // comes back.
  EXPECT_EQ(IniFile(dir.File("absent.ini")).ReadInteger("Setting", "Lev30k", 0), 0);
  EXPECT_EQ(IniFile(dir.path().string()).ReadInteger("Setting", "Lev30k", 0), 0);  // a folder
  // A comment after a value: a ';' at its start or after a blank. Lines may
  // also end at a CR alone.
  WriteBytes(dir.File("notes.ini"),
             "[Setting]\rLev30k=20   ; the threshold\rSepLight=33\t;\rSepRight=;none\r"
             "RecDevName=hw:CARD=USB;DEV=0 ;card\rPregain=3;x\r");
  const IniFile notes(dir.File("notes.ini"));
  EXPECT_EQ(notes.ReadInteger("Setting", "Lev30k", 0), 20);
  EXPECT_EQ(notes.ReadInteger("Setting", "SepLight", 0), 33);
  EXPECT_EQ(notes.ReadString("Setting", "SepRight"), "");
  // The first ';' follows a letter and stays in the device name, as does the second '='; only the
  // ';' after a blank starts the comment.
  EXPECT_EQ(notes.ReadString("Setting", "RecDevName"), "hw:CARD=USB;DEV=0");
  EXPECT_EQ(notes.ReadString("Setting", "Pregain"), "3;x");  // no blank: part of the value
}

TEST(IniFile, WriteChangesOnlyItsOwnLine) {
  struct Case {
    const char* name;
    const char* before;
    const char* key;
    int32_t value;
    const char* after;
  };
  // A new line takes the line end the file already uses, and LF if there is none to copy. In the
  // case "Lev30k=;0" the write has to put a blank before the ';', since "7;0" would read back as
  // one value.
  const Case cases[] = {
      {"missing file", nullptr, "Lev30k", 20, "[Setting]\nLev30k=20\n"},
      {"empty file", "", "Lev30k", -3, "[Setting]\nLev30k=-3\n"},
      {"replace, keeps others and CRLF", "[A]\r\nx=1\r\n[setting]\r\nlev30k = 5 \r\nB=2\r\n",
       "Lev30k", 30, "[A]\r\nx=1\r\n[setting]\r\nlev30k = 30 \r\nB=2\r\n"},
      {"indentation, case and a comment kept", "[Setting]\n  LEV30K=20 ; threshold\n", "Lev30k", 7,
       "[Setting]\n  LEV30K=7 ; threshold\n"},
      {"an empty value before a comment", "[Setting]\nLev30k= ; none yet\n", "Lev30k", 7,
       "[Setting]\nLev30k=7 ; none yet\n"},
      {"a comment right after '='", "[Setting]\nLev30k=;0\n", "Lev30k", 7,
       "[Setting]\nLev30k=7 ;0\n"},
      {"add key at the end of its section, before blank lines", "[Setting]\nB=2\n\n[Z]\nq=0\n",
       "Pregain", 8, "[Setting]\nB=2\nPregain=8\n\n[Z]\nq=0\n"},
      {"add section after a last line without its end", "[A]\nx=1", "RecDevNum", 3,
       "[A]\nx=1\n[Setting]\nRecDevNum=3\n"},
      {"add key after a last line without its end", "[Setting]\nx=1", "RecDevNum", 3,
       "[Setting]\nx=1\nRecDevNum=3\n"},
      {"same key in another section untouched", "[Other]\nLev30k=1\n", "Lev30k", 2,
       "[Other]\nLev30k=1\n[Setting]\nLev30k=2\n"},
      {"CR line ends kept", "[Setting]\rLev30k=5 ; old\rB=2", "Lev30k", 6,
       "[Setting]\rLev30k=6 ; old\rB=2"},
      {"CR line ends for a new key", "[Setting]\rB=2\r", "Pregain", 1,
       "[Setting]\rB=2\rPregain=1\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("q.ini");
    // A null text leaves the file missing, which is a different case from an empty file that
    // exists.
    if (c.before) WriteBytes(path, c.before);
    IniFile ini(path);
    ini.WriteInteger("Setting", c.key, c.value);
    EXPECT_EQ(ReadBytes(path), c.after);
    // Read through the object that did the write, so it must know its own change.
    EXPECT_EQ(ini.ReadInteger("Setting", c.key, 0), c.value);
    ini.WriteInteger("Setting", c.key, c.value);  // a second write changes nothing
    EXPECT_EQ(ReadBytes(path), c.after);
  }
}

TEST(IniFile, WriteFailureNamesTheFile) {
  TempDir dir;
  // One path lies in a folder that does not exist, the other is itself a folder. Reading such a
  // path gives defaults, but a lost write must be reported.
  for (const std::string& path : {dir.File("no/such/folder/q.ini"), dir.path().string()}) {
    IniFile ini(path);
    try {
      ini.WriteInteger("Setting", "Lev30k", 1);
      // Reached only if the write returned normally, which would hide the failure from the user.
      ADD_FAILURE() << "no error for " << path;
    } catch (const IniWriteError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(IniFile, NamesThatCannotReadBackAreRefused) {
  IniDocument doc;
  // Each name would be parsed as something else: a leading blank is trimmed, '=' ends the key
  // early, '[' opens a section, ';' starts a comment and a newline splits the line.
  for (const char* bad : {"", " Lev", "a=b", "[x", ";c", "a\nb"}) {
    EXPECT_THROW(doc.Set("Setting", bad, "1"), std::invalid_argument) << bad;
  }
  EXPECT_THROW(doc.Set("Set]ting", "Lev30k", "1"), std::invalid_argument);
  // Values that would read back cut short at a comment.
  for (const char* bad : {"hw:0 ;x", ";x", "a\t;"}) {
    EXPECT_THROW(doc.Set("Setting", "RecDevName", bad), std::invalid_argument) << bad;
  }
  // Every refusal came before any change, so the document is still empty.
  EXPECT_EQ(doc.Bytes(), "");
}

}  // namespace
}  // namespace quadrion
