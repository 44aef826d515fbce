// SPDX-License-Identifier: GPL-2.0-or-later
// The demod batch around runs of known end: which inputs run, what it keeps
// and says, and what it refuses before any run.
#include "offline/demod_batch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quadrion::offline {
namespace {

// Each test hands the batch a callback in place of the real demodulation, so the inputs need only
// exist and one byte of content is enough.
class DemodBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quadrion-batch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  // Makes missing parent folders too, so a name such as "in/b.wav" works. The temporary stream
  // closes at the end of its statement, so the file is complete before its path is returned.
  std::string File(const std::string& name) {
    const std::string path = root + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
    return path;
  }
  BatchRequest Request(std::vector<std::string> inputs) {
    BatchRequest r;
    r.inputs = std::move(inputs);
    r.dir = root + "/out";
    r.extension = "flac";
    return r;
  }
  std::string root;
};

TEST_F(DemodBatchTest, RunsEachInputUntilOneIsCancelled) {
  using E = InputEnd;
  struct Case {
    std::vector<InputEnd> ends;
    // Counts the calls to the callback, including the one that reports kCancelled: done,
    // cancelled, done gives 2.
    size_t runs;
    std::vector<std::string> written;  // names in out/
    std::string message;
  };
  const Case cases[] = {
      {{E::kDone, E::kDone, E::kDone}, 3, {"a.flac", "b.flac", "c.flac"}, ""},
      {{E::kDone, E::kFailed, E::kDone}, 3, {"a.flac", "c.flac"}, "1 of 3 inputs failed"},
      {{E::kDone, E::kCancelled, E::kDone},
       2,
       {"a.flac"},
       "the batch stopped at B; the outputs of the inputs before it were kept: OUT/a.flac"},
      {{E::kCancelled, E::kDone, E::kDone}, 1, {}, ""},
  };
  // The second input lies in a subfolder, yet its output is expected as out/b.flac: only the stem
  // of an input's name is carried over.
  const std::vector<std::string> inputs = {File("a.wav"), File("in/b.wav"), File("c.wav")};
  for (const Case& c : cases) {
    std::vector<std::string> ran;
    std::string said;
    const BatchResult r = DemodulateBatch(
        Request(inputs),
        [&](const DemodOptions& o) {
          ran.push_back(o.output);
          EXPECT_EQ(o.input, inputs[ran.size() - 1]);
          // The output was pushed just above, so size() - 1 is the index of the current call, for
          // the input as well as for its end.
          return c.ends[ran.size() - 1];
        },
        [&](const std::string& line) { said += line; });
    EXPECT_EQ(ran.size(), c.runs);
    std::vector<std::string> written;
    for (const std::string& w : c.written) written.push_back(root + "/out/" + w);
    EXPECT_EQ(r.written, written);
    std::string message = c.message;
    // B and OUT in the table mark paths that exist only once SetUp has made the folder; they are
    // filled in here.
    if (auto at = message.find('B'); at != std::string::npos) message.replace(at, 1, inputs[1]);
    if (auto at = message.find("OUT"); at != std::string::npos)
      message.replace(at, 3, root + "/out");
    // Lines are joined without a separator, so an empty message also means that no text was
    // reported.
    EXPECT_EQ(said, message);
    // Both conditions are needed: a failed input still lets all 3 run but leaves a message, while
    // a cancel at the first input leaves no message but stops after 1 run.
    EXPECT_EQ(r.Ok(), c.message.empty() && c.runs == 3);
    EXPECT_EQ(r.cancelled, c.runs < 3);
  }
}

TEST_F(DemodBatchTest, RefusesBeforeAnyRun) {
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::string dir;
    io::ErrorKind kind;
    std::string says;
  };
  const std::string out = root + "/out";
  // The inputs are created while this table is built. In the second row the input is out/a.flac,
  // which is also the output its stem and the extension flac lead to. In the third, "file" is a
  // regular file, so no folder can be made beneath it.
  const Case cases[] = {
      {"same name from two folders",
       {File("x/a.wav"), File("y/a.wav")},
       out,
       io::ErrorKind::kUsage,
       "two inputs would both be written to " + out + "/a.flac"},
      {"an output that is an input", {File("out/a.flac")}, out, io::ErrorKind::kUsage, "INPUT"},
      {"a folder under a file",
       {File("b.wav")},
       File("file") + "/out",
       io::ErrorKind::kFailure,
       "cannot create the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchRequest request = Request(c.inputs);
    request.dir = c.dir;
    bool ran = false;
    try {
      DemodulateBatch(
          request,
          [&](const DemodOptions&) {
            ran = true;
            return InputEnd::kDone;
          },
          [](const std::string&) {});
      ADD_FAILURE() << "not refused";
    } catch (const io::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // Checked outside the try block, so it holds for whichever way the call ended.
    EXPECT_FALSE(ran);
  }
}

}  // namespace
}  // namespace quadrion::offline
