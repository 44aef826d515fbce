// SPDX-License-Identifier: GPL-2.0-or-later
// Generated and mutated INI texts: the reader never fails on any input, and a
// write changes exactly the key it writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

// Builds random ini texts from these word lists and checks reading and writing on them. Generator
// joins lines into documents and damages them, and CheckWrite compares a document before and after
// one Set. The first test works on IniDocument in memory, the second sends the bytes through a
// real file and IniFile. Seeds are fixed, so a failing round comes back with the same build, but
// only by running the rounds before it, as all draws share one random engine.
constexpr const char* kSections[] = {"Setting", "setting", "SETTING", "Other", "", "Set ting"};
// Two spellings of one key, and Lev30 as a prefix of it, catch a lookup that minds case or
// compares too little.
constexpr const char* kKeys[] = {"Lev30k",     "lev30K",    "SepLight", "Pregain",
                                 "PlayDevNum", "RecDevNum", "x",        "Lev30"};
constexpr const char* kValues[] = {"0",  "20",   "-3",         "0x1E",  "0XfFfFfFfF",
                                   "0x", "",     "2147483648", "12abc", " 7 ",
                                   "+5", "\t-0", "0x100000000"};
// The empty end glues a line to the next one, or leaves the last line of a document open.
constexpr const char* kEnds[] = {"\n", "\r\n", "\r", ""};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(N)];
  }
  // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest size_t.
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  std::string Line() {
    std::string s;
    // Values 4 to 7 fall to the default, so about half of the lines are key lines. One header in
    // five lacks its closing bracket.
    switch (Below(8)) {
      case 0:
        s = std::string(Below(2) ? " [" : "[") + Pick(kSections) + (Below(5) ? "]" : "");
        break;
      case 1:
        s = ";" + std::string(Pick(kKeys)) + "=1";
        break;
      case 2:
        s = "";
        break;
      case 3:
        s = Garbage();
        break;
      default:
        s = std::string(Below(3) ? "" : "  ") + Pick(kKeys) + (Below(2) ? "=" : " = ") +
            Pick(kValues);
    }
    return s + Pick(kEnds);
  }

  std::string Garbage() {
    std::string s;
    const size_t n = Below(12);
    // Any byte may come up, NUL and line breaks included, so one garbage line can turn into
    // several.
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(Below(256));
    return s;
  }

  std::string Document() {
    std::string s;
    const size_t n = Below(14);
    for (size_t i = 0; i < n; ++i) s += Line();
    return s;
  }

  // Byte flips, insertions, deletions and repeated pieces of a document.
  std::string Mutate(std::string s) {
    const size_t edits = 1 + Below(4);
    for (size_t e = 0; e < edits; ++e) {
      // May equal the size, which lets insertions land at the end; the byte flip has to skip that
      // position.
      const size_t at = s.empty() ? 0 : Below(s.size() + 1);
      switch (Below(4)) {
        case 0:
          if (at < s.size()) s[at] = static_cast<char>(Below(256));
          break;
        case 1:
          // The literal holds nine characters, one of them a NUL, and Below(9) never reaches its
          // terminator.
          s.insert(at, 1, "[]=\r\n\0;x0"[Below(9)]);
          break;
        case 2:
          s.erase(at, Below(6));
          break;
        default:
          // Copies up to 19 bytes and puts them in front of themselves, which yields doubled keys
          // and headers.
          s.insert(at, s.substr(at, Below(20)));
          break;
      }
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

// The lines of a text with trailing blanks dropped: what must survive a write.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    // LF, CR LF or CR.
    size_t nl = bytes.find_first_of("\r\n", pos);
    if (nl == std::string::npos) nl = bytes.size();
    std::string line = bytes.substr(pos, nl - pos);
    while (!line.empty() && std::string(" \t\r\v\f").find(line.back()) != std::string::npos)
      line.pop_back();
    lines.push_back(line);
    // At the end of the text this steps past it and ends the loop. A final line end adds no empty
    // line, so "a" and "a\n" both give one line, and a write that closes an open last line shows
    // no difference here.
    pos = nl + (bytes.compare(nl, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// Returns void because the ASSERT macros need it. They leave only this function, so the caller has
// to look for a fatal failure itself.
void CheckWrite(const std::string& before, const char* section, const char* key, int32_t value) {
  IniDocument doc(before);
  // Everything the reader sees before the write, for keys other than the one written.
  std::vector<std::optional<std::string>> seen;
  for (const char* s : kSections)
    for (const char* k : kKeys) seen.push_back(doc.Find(s, k));

  const std::string text = std::to_string(value);
  doc.Set(section, key, text);
  const std::string after = doc.Bytes();
  ASSERT_EQ(IniDocument(after).Find(section, key), text);
  ASSERT_EQ(ParseIniInteger(*IniDocument(after).Find(section, key)), value);

  IniDocument reread(after);
  size_t i = 0;
  for (const char* s : kSections) {
    for (const char* k : kKeys) {
      // Asks the reader itself whether s and k name the written entry, using a document with just
      // that key. Writing Setting/Lev30k thus also marks SETTING/lev30K as written, without
      // repeating the case rule here.
      const bool written =
          IniDocument(std::string("[").append(section).append("]\n").append(key).append("=1\n"))
              .Find(s, k)
              .has_value();
      if (!written) {
        ASSERT_EQ(reread.Find(s, k), seen[i]) << s << "/" << k;
      }
      // Steps for written keys too, or the index would no longer match the order in which seen was
      // filled.
      ++i;
    }
  }

  // Every other line stays: removing the written line (and an added section
  // line) from the new text gives back the old one.
  std::vector<std::string> oldLines = Lines(before);
  std::vector<std::string> newLines = Lines(after);
  const std::string keyLine = std::string(key) + "=" + text;
  if (newLines.size() == oldLines.size()) {
    size_t diffs = 0;
    for (size_t j = 0; j < oldLines.size(); ++j) {
      if (oldLines[j] != newLines[j]) {
        ++diffs;
        // An added line, or the key's own line with its value replaced and
        // all before '=' as it was.
        const size_t eq = oldLines[j].find('=');
        if (eq == std::string::npos) {
          ASSERT_EQ(newLines[j], keyLine);
          continue;
        }
        // For "lev30K = 20" the '=' is at 7, so the first 8 characters must be unchanged. The rest
        // goes through the parser, since blanks or a comment may surround the new value.
        ASSERT_EQ(newLines[j].substr(0, eq + 1), oldLines[j].substr(0, eq + 1));
        ASSERT_EQ(IniDocument("[" + std::string(section) + "]\n" + newLines[j]).Find(section, key),
                  text);
      }
    }
    ASSERT_LE(diffs, 1u);
  } else {
    std::vector<std::string> kept;
    // Lines equal to the key line or header are dropped from both texts, because the old one may
    // already have held such lines. A write may add two lines at most, the header and the key.
    for (const std::string& l : newLines)
      if (l != keyLine && l != "[" + std::string(section) + "]") kept.push_back(l);
    std::vector<std::string> oldKept;
    for (const std::string& l : oldLines)
      if (l != keyLine && l != "[" + std::string(section) + "]") oldKept.push_back(l);
    ASSERT_EQ(kept, oldKept);
    ASSERT_LE(newLines.size(), oldLines.size() + 2);
  }

  // Writing the same value again changes nothing.
  doc.Set(section, key, text);
  ASSERT_EQ(doc.Bytes(), after);
}

TEST(IniFuzz, GeneratedAndMutatedTextsReadAndWriteSoundly) {
  Generator gen(20261215);
  std::string previous = gen.Document();
  for (int round = 0; round < 4000; ++round) {
    // Odd rounds damage the document that the even round before them generated.
    const std::string text = (round % 2) ? gen.Mutate(previous) : gen.Document();
    previous = text;
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // The reader takes anything.
    IniDocument doc(text);
    // Parsing must lose nothing: an untouched document gives back its exact bytes, broken lines
    // included.
    ASSERT_EQ(doc.Bytes(), text);
    for (const char* k : kKeys) {
      if (auto v = doc.Find("Setting", k)) (void)ParseIniInteger(*v);
    }
    // Spans -2^30 to 2^30 - 1; the draw stays below 2^31, so neither the cast nor the subtraction
    // overflows.
    const int32_t value = static_cast<int32_t>(gen.Below(1u << 31)) - (1 << 30);
    CheckWrite(text, round % 3 ? "Setting" : "Other", gen.Pick(kKeys), value);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(IniFuzz, FilesOfArbitraryBytesReadAsDefaultsOrValues) {
  Generator gen(7);
  testing::TempDir dir;
  const std::string path = dir.File("fuzz.ini");
  for (int round = 0; round < 300; ++round) {
    const std::string text = gen.Mutate(gen.Document());
    testing::WriteBytes(path, text);
    IniFile ini(path);
    // Bytes that are no text (binary, UTF-16) read as defaults and are never rewritten.
    const bool isText = NotIniText(text).empty();
    // -9 is the default for a missing key, a value that is no integer, and a file that is not
    // text.
    const int32_t expected = [&] {
      auto v = IniDocument(text).Find("Setting", "Lev30k");
      return v && isText ? ParseIniInteger(*v).value_or(-9) : -9;
    }();
    ASSERT_EQ(ini.ReadInteger("Setting", "Lev30k", -9), expected);
    if (!isText) {
      // The refusal must also leave the file's bytes alone, which the next check confirms.
      EXPECT_THROW(ini.WriteInteger("Setting", "Pregain", round), IniWriteError);
      ASSERT_EQ(testing::ReadBytes(path), text);
      continue;
    }
    ini.WriteInteger("Setting", "Pregain", round);
    ASSERT_EQ(ini.ReadInteger("Setting", "Pregain", -9), round);
  }
}

}  // namespace
}  // namespace quadrion
