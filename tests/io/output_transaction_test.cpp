// SPDX-License-Identifier: GPL-2.0-or-later
// The output transaction on its own: several finished files replace theirs
// all together or not at all.
#include "io/output_transaction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "io/error.h"
#include "io/temp_file.h"
#include "tests/support/scratch_folder.h"

namespace quadrion::io::testing {
namespace {

using OutputTransactionTest = test_support::ScratchFolderTest;
using test_support::FileText;

// When one rename of several fails (here the last, whose finished file has
// gone), those done before it are taken back: a replaced file is itself again
// (mode included) and a new one is gone.
TEST_F(OutputTransactionTest, SeveralOutputsReplaceTheirFilesAllOrNone) {
  std::ofstream(Path("a.txt")) << "old a";
  ASSERT_EQ(chmod(Path("a.txt").c_str(), 0640), 0);
  std::ofstream(Path("c.txt")) << "old c";
  std::vector<std::unique_ptr<TempFile>> temps;
  for (const std::string n : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
    temps.push_back(std::make_unique<TempFile>(Path(n)));
    temps.back()->Write("new " + n);
    temps.back()->Finish();
  }
  ASSERT_EQ(unlink(temps.back()->tempPath().c_str()), 0);
  std::vector<TempFile*> all;
  for (auto& t : temps) all.push_back(t.get());
  all.insert(all.begin() + 1, nullptr);  // an output not asked for
  try {
    InstallAll(all);
    ADD_FAILURE() << "the last rename should fail";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFailure);
    EXPECT_NE(
        std::string(e.what()).find("d.txt: No such file or directory; every file is as it was"),
        std::string::npos)
        << e.what();
  }
  temps.clear();
  EXPECT_EQ(FileText(Path("a.txt")), "old a");
  EXPECT_EQ(FileText(Path("c.txt")), "old c");
  struct stat st {};
  ASSERT_EQ(stat(Path("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(), (std::set<std::string>{"a.txt", "c.txt"}));
}

}  // namespace
}  // namespace quadrion::io::testing
