// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/device_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace quadrion {
namespace {

namespace fs = std::filesystem;

// What a second process gets when it asks for `device`: 0 when it got the
// lock, else the holder it was told of (-1 for none).
int SecondProcessTakes(const std::string& device) {
  int pipe[2];
  // -2 is neither a pid nor one of the two other answers, so a failed pipe shows up as a mismatch
  // in the caller's expectation.
  if (::pipe(pipe) != 0) return -2;
  const pid_t child = ::fork();
  if (child == 0) {
    pid_t holder = 0;
    const bool got = DeviceLock::Take(device, holder) != nullptr;
    const int said = got ? 0 : (holder > 0 ? static_cast<int>(holder) : -1);
    // The child's memory is a separate copy, so the answer has to travel through the pipe. _exit
    // then ends the child without running the destructors and exit handlers it inherited from the
    // test process.
    [[maybe_unused]] const ssize_t n = ::write(pipe[1], &said, sizeof said);
    ::_exit(0);
  }
  int said = -2;
  [[maybe_unused]] const ssize_t n = ::read(pipe[0], &said, sizeof said);
  ::waitpid(child, nullptr, 0);
  ::close(pipe[0]);
  ::close(pipe[1]);
  return said;
}

TEST(DeviceLock, OneProcessAtATimeOnADeviceAndTheSecondIsToldWhichHasIt) {
  const fs::path dir = fs::temp_directory_path() / ("quadrion-lock-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv below may invalidate the pointer from getenv; afterwards `saved` is
  // only compared with null, which tells an unset variable from an empty one.
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  {
    pid_t holder = 0;
    std::unique_ptr<DeviceLock> capture = DeviceLock::Take("capture:default", holder);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(SecondProcessTakes("capture:default"), ::getpid());
    EXPECT_EQ(SecondProcessTakes("playback:default"), 0);  // another device
    capture.reset();
    EXPECT_EQ(SecondProcessTakes("capture:default"), 0);  // let go
  }
  // A holder that dies lets go however it ends.
  int taken[2];
  ASSERT_EQ(::pipe(taken), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    pid_t holder = 0;
    // The lock needs a name: a discarded temporary would be destroyed at once, before the pause.
    [[maybe_unused]] auto lock = DeviceLock::Take("capture:hw:1,0", holder);
    const char got = lock != nullptr ? 1 : 0;
    [[maybe_unused]] const ssize_t n = ::write(taken[1], &got, 1);
    ::pause();
  }
  char got = 0;
  // Blocks until the child has tried for the lock, so the next check cannot run too early.
  ASSERT_EQ(::read(taken[0], &got, 1), 1);
  ASSERT_EQ(got, 1);
  EXPECT_EQ(SecondProcessTakes("capture:hw:1,0"), child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL runs no destructor in the child, and waitpid has seen it end before this asks again.
  EXPECT_EQ(SecondProcessTakes("capture:hw:1,0"), 0);
  ::close(taken[0]);
  ::close(taken[1]);
  if (saved != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  fs::remove_all(dir);
}

TEST(DeviceLock, NamesItsFileSafely) {
  EXPECT_EQ(DeviceLockName("playback:plug:hw:CARD=USB,DEV=0"),
            "device-playback%3Aplug%3Ahw%3ACARD%3DUSB%2CDEV%3D0.lock");
  // The slash becomes %2F, so the name stays a single path component although the dots are kept.
  EXPECT_EQ(DeviceLockName("capture:../x"), "device-capture%3A..%2Fx.lock");
}

}  // namespace
}  // namespace quadrion
