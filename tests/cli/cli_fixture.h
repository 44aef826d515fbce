// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A scratch folder per test, sound files in and out, and the tool run in process.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/libraries.h"
#include "tests/support/scratch_folder.h"

namespace quadrion::cli::testing {

struct ToolRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline ToolRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolRun r;
  r.code = RunCli(args, out, err, false);
  r.out = out.str();
  r.err = err.str();
  return r;
}

struct Sound {
  SF_INFO info{};
  std::vector<int32_t> words;  // as sf_readf_int gives them
};

inline Sound ReadSound(const std::string& path) {
  Sound s;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &s.info);
  if (!f) {
    ADD_FAILURE() << "cannot open " << path << ": " << sf_strerror(nullptr);
    return s;
  }
  s.words.resize(static_cast<size_t>(s.info.frames * s.info.channels));
  EXPECT_EQ(sf_readf_int(f, s.words.data(), s.info.frames), s.info.frames);
  sf_close(f);
  return s;
}

// Opens `path` for writing with libsndfile, hands it to `fill` (tags,
// chunks, the frames) and closes it.
inline void WriteSoundWith(const std::string& path, int format, int channels, int rate,
                           const std::function<void(SNDFILE*)>& fill) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  fill(f);
  sf_close(f);
}

// A stereo transfer at 96 kHz.
inline void WriteTransferWith(const std::string& path, int format,
                              const std::function<void(SNDFILE*)>& fill) {
  WriteSoundWith(path, format, 2, 96000, fill);
}

// Writes interleaved words (sample in the top bits) with libsndfile.
inline void WriteSound(const std::string& path, int format, int channels, int rate,
                       const std::vector<int32_t>& words) {
  WriteSoundWith(path, format, channels, rate, [&](SNDFILE* f) {
    const auto frames = static_cast<sf_count_t>(words.size() / channels);
    ASSERT_EQ(sf_writef_int(f, words.data(), frames), frames);
  });
}

using ScratchTest = test_support::ScratchFolderTest;
using test_support::FileText;

// Overwrites bytes of a file in place.
inline void PatchFile(const std::string& path, long offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

// Runs `child` in a forked process (for limits and signals that must not touch
// the test process) and returns its exit status, or 128 + the signal that
// killed it.
inline int RunInChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `child` in a child process whose standard input is a pipe that another
// process fills with `bytes` (a write that fails once the reader is gone ends
// the writer); its exit status as RunInChild gives it.
inline int RunWithStdin(const std::string& bytes, const std::function<int()>& child) {
  return RunInChild([&] {
    int p[2];
    if (pipe(p) != 0) return 99;
    if (fork() == 0) {
      close(p[0]);
      (void)!write(p[1], bytes.data(), bytes.size());
      _exit(0);
    }
    close(p[1]);
    dup2(p[0], STDIN_FILENO);
    return child();
  });
}

}  // namespace quadrion::cli::testing
