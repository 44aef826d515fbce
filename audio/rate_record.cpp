// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/rate_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quadrion {
namespace fs = std::filesystem;
namespace {

// Field 22 of /proc/PID/stat: the start time in clock ticks since boot; 0 when unknown.
unsigned long long StartTime(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t end = stat.rfind(')');  // the name may hold spaces and parentheses
  if (end == std::string::npos) return 0;
  // Skipping the parenthesis and the space after it makes the state letter, field 3, the first one
  // read.
  std::istringstream rest(stat.substr(end + 2));
  std::string field;
  // Consumes fields 3 to 21, so the next extraction yields field 22. If the file was missing or
  // cut short, the result stays 0.
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  unsigned long long started = 0;
  rest >> started;
  return started;
}

}  // namespace

Holder ThisProcess() {
  return {::getpid(), StartTime(::getpid())};
}

bool Alive(const Holder& h) {
  // To kill(), zero and negative ids mean process groups, not one process.
  if (h.pid <= 0) return false;
  // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
  // belongs to someone else.
  if (::kill(h.pid, 0) != 0 && errno != EPERM) return false;
  // A holder recorded without a start time is matched by its id alone.
  return h.started == 0 || StartTime(h.pid) == h.started;
}

// One item per line, for example "set 48000", "previous TYPE<tab>44100", "holder 1234 5678".
// ParseRateRecord reads this back, so the two must change together.
std::string FormatRateRecord(const RateRecord& r) {
  std::string out = "set " + r.setTo + "\n";
  if (r.previous) {
    out += "previous " + r.previous->type + "\t" + r.previous->text + "\n";
  } else {
    out += "previous-unset\n";
  }
  for (const Holder& h : r.holders) {
    out += "holder " + std::to_string(h.pid) + " " + std::to_string(h.started) + "\n";
  }
  return out;
}

std::optional<RateRecord> ParseRateRecord(const std::string& text) {
  RateRecord r;
  bool set = false;
  bool previous = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("set ", 0) == 0) {
      r.setTo = line.substr(4);
      set = true;
    } else if (line == "previous-unset") {
      previous = true;
    } else if (line.rfind("previous ", 0) == 0) {
      // The tab divides type from text: in "previous " + tab + "44100" it sits at index 9, giving
      // an empty type and the text "44100".
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) return std::nullopt;
      r.previous = SettingValue{line.substr(9, tab - 9), line.substr(tab + 1)};
      previous = true;
    } else if (line.rfind("holder ", 0) == 0) {
      std::istringstream h(line.substr(7));
      Holder holder;
      if (!(h >> holder.pid >> holder.started)) return std::nullopt;
      r.holders.push_back(holder);
    } else if (!line.empty()) {
      return std::nullopt;
    }
  }
  // The set and previous lines are both required, in any order; a record without holders is still
  // valid.
  if (!set || !previous || r.setTo.empty()) return std::nullopt;
  return r;
}

// Relative or unset variables are passed over. With none usable the path is empty, which leaves
// LockedRecordFile unusable.
fs::path RecordPath(const std::string& name) {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/') {
    return fs::path(run) / "quadrion" / name;
  }
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    return fs::path(state) / "quadrion" / name;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return fs::path(home) / ".local/state/quadrion" / name;
  }
  return {};
}

LockedRecordFile::LockedRecordFile(const fs::path& path) : path_(path) {
  if (path_.empty()) return;
  std::error_code ec;
  fs::create_directories(path_.parent_path(), ec);
  // The lock has its own file because Write renames a new file over the record, and a lock on the
  // replaced file would no longer exclude others.
  fd_ = ::open((path_.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Waits while another process holds the lock.
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

LockedRecordFile::~LockedRecordFile() {
  if (fd_ >= 0) ::close(fd_);  // and the lock with it
}

std::optional<RateRecord> LockedRecordFile::Read() const {
  if (!Usable()) return std::nullopt;
  std::ifstream f(path_);
  if (!f) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return ParseRateRecord(text);
}

void LockedRecordFile::Write(const std::optional<RateRecord>& r) {
  if (!Usable()) return;
  std::error_code ec;
  if (!r) {
    fs::remove(path_, ec);
    return;
  }
  // Written beside it and renamed over it: a reader finds the old record or the new.
  const fs::path fresh = path_.string() + ".new";
  {
    std::ofstream f(fresh, std::ios::trunc);
    f << FormatRateRecord(*r);
    // Flushed before the rename so that a failed write, such as on a full disk, leaves the old
    // record in place.
    if (!f.flush()) {
      fs::remove(fresh, ec);
      return;
    }
  }
  fs::rename(fresh, path_, ec);
}

}  // namespace quadrion
