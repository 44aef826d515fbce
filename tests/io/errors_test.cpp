// SPDX-License-Identifier: GPL-2.0-or-later
// What the library throws carries its kind and the whole message, with no
// front end's terms in it: a front end decides what each kind means.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "io/error.h"
#include "io/output_transaction.h"
#include "io/sound_io.h"
#include "tests/support/scratch_folder.h"

namespace quadrion::io::testing {
namespace {

using LibraryErrorTest = test_support::ScratchFolderTest;

TEST_F(LibraryErrorTest, EachRefusalHasItsKindAndMessage) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  std::ofstream(Path("in.wav")) << "not a sound file";
  struct Case {
    const char* what;
    std::function<void()> call;
    ErrorKind kind;
    std::string message;  // a part of it
  };
  const Case cases[] = {
      {"missing input", [&] { InputFile f(Path("none.wav")); }, ErrorKind::kFailure,
       "cannot read " + Path("none.wav") + ": No such file or directory"},
      {"folder as input", [&] { InputFile f(Path("folder")); }, ErrorKind::kFailure,
       "cannot read " + Path("folder") + ": it is a folder"},
      {"not a sound file", [&] { InputFile f(Path("in.wav")); }, ErrorKind::kFailure,
       "cannot read " + Path("in.wav")},
      {"unknown output extension", [&] { OutputKindFor(Path("out.mp3"), 4); }, ErrorKind::kUsage,
       "cannot tell the output format of " + Path("out.mp3")},
      {"output is the input",
       [&] {
         CheckOutputPaths({{"OUTPUT", Path("in.wav")}}, {{"INPUT", Path("in.wav")}});
       },
       ErrorKind::kUsage, "OUTPUT " + Path("in.wav") + " is the INPUT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace quadrion::io::testing
