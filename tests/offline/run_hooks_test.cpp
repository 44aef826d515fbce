// SPDX-License-Identifier: GPL-2.0-or-later
// A library run reports its stages and progress through the caller's hooks
// and stops when they ask it to, with the error that says so.
#include "io/run_hooks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "io/error.h"
#include "io/sound_io.h"
#include "offline/demodulate_file.h"
#include "offline/synth.h"
#include "offline/transfer_analysis.h"

namespace quadrion::offline {
namespace {

// The tests share one synthesised input, written in SetUp through the library's own output file,
// and watch real runs over it through hooks that capture local variables.
class RunHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quadrion-offline-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Two and a half seconds of a tone on the front left: several halves.
    SynthSpec spec;
    spec.seconds = 2.5;
    spec.components = {{kLf, 1000, 1000, -10.0}};
    Synthesiser synth(spec);
    io::OutputFile out(Path(), 2);
    std::vector<int32_t> words(static_cast<size_t>(kHalfFrames) * 2);
    // Generate returns 0 at the end of the signal, which ends the loop; the last block may be
    // shorter than a half, so the count made is written and not the buffer's size.
    while (const int32_t made = synth.Generate(words.data(), kHalfFrames)) {
      out.Write(words.data(), made);
    }
    out.Commit();
    // The expected length comes from the synthesiser and not from reading the file back, so the
    // reports are checked against an independent count.
    frames_ = synth.frames();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path() const { return dir_ + "/transfer.wav"; }

  std::string dir_;
  int64_t frames_ = 0;
};

// What the hooks saw between one begin and its end; done holds the running frame counts in the
// order reported.
struct Stage {
  std::string name;
  int64_t total = 0;
  std::vector<int64_t> done;
  bool ended = false;
};

TEST_F(RunHooksTest, AnalysisReportsEachStageToItsEnd) {
  std::vector<Stage> stages;
  io::RunHooks hooks;
  hooks.begin = [&](std::string_view name, int64_t total) {
    stages.push_back({std::string(name), total, {}, false});
  };
  hooks.progress = [&](int64_t done) { stages.back().done.push_back(done); };
  hooks.end = [&] { stages.back().ended = true; };
  const TransferReport r = AnalyzeTransfer(Path(), AnalyzeOptions{}, hooks);
  EXPECT_EQ(r.frames, frames_);
  ASSERT_EQ(stages.size(), 4u);
  const char* names[] = {"threshold", "model", "alignment", "analysis"};
  for (size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE(stages[i].name);
    EXPECT_EQ(stages[i].name, names[i]);
    EXPECT_EQ(stages[i].total, frames_);
    ASSERT_EQ(stages[i].done.size(),
              static_cast<size_t>((frames_ + kHalfFrames - 1) / kHalfFrames));
    EXPECT_TRUE(std::is_sorted(stages[i].done.begin(), stages[i].done.end()));
    EXPECT_EQ(stages[i].done.back(), frames_);
    EXPECT_TRUE(stages[i].ended);
  }
}

TEST_F(RunHooksTest, ACancelledRunStopsAtTheNextHalfWithItsOwnError) {
  int halves = 0;
  io::RunHooks hooks;
  hooks.progress = [&](int64_t) { ++halves; };
  // Turns true with the second progress report. The count of exactly 2 at the end shows that no
  // further half was reported after that.
  hooks.cancelled = [&] { return halves >= 2; };
  try {
    AnalyzeTransfer(Path(), AnalyzeOptions{}, hooks);
    ADD_FAILURE() << "the run should stop";
  } catch (const io::Error& e) {
    EXPECT_EQ(e.kind(), io::ErrorKind::kCancelled);
    EXPECT_STREQ(e.what(), "no output written");
  }
  EXPECT_EQ(halves, 2);
}

// The demodulation asked to stop during its own pass installs nothing and
// leaves no temporary file; its messages came with their kinds before.
TEST_F(RunHooksTest, ACancelledDemodulationLeavesNoOutput) {
  DemodOptions o;
  o.input = Path();
  o.output = dir_ + "/quad.flac";
  o.autoMeasure = true;
  bool demodulating = false;
  int halves = 0;
  io::RunHooks hooks;
  hooks.begin = [&](std::string_view stage, int64_t) { demodulating = stage == "demod"; };
  hooks.progress = [&](int64_t) { halves += demodulating; };
  hooks.cancelled = [&] { return halves >= 1; };
  std::vector<std::pair<DemodMessage, std::string>> messages;
  try {
    DemodulateFile(o, hooks, [&](DemodMessage kind, const std::string& line) {
      messages.emplace_back(kind, line);
    });
    ADD_FAILURE() << "the run should stop";
  } catch (const io::Error& e) {
    EXPECT_EQ(e.kind(), io::ErrorKind::kCancelled);
  }
  EXPECT_EQ(halves, 1);
  // The model the transfer leaves to the chain, then (the right side carries no
  // sum signal) a note and the measured settings.
  const std::vector<std::pair<DemodMessage, std::string>> expected = {
      {DemodMessage::kResult, "difference path specified: the chain's own"},
      {DemodMessage::kNote,
       "note: the right side gives no separation (no sum signal between 300 and 800 Hz); it "
       "takes the left side's "},
      {DemodMessage::kResult, "auto (2.5 s, whole file): threshold "}};
  ASSERT_GE(messages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(messages[i].first, expected[i].first) << i;
    EXPECT_EQ(messages[i].second.rfind(expected[i].second, 0), 0u) << messages[i].second;
  }
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename(), "transfer.wav");
  }
}

}  // namespace
}  // namespace quadrion::offline
