// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The record of a graph setting that Quadrion changed: the value it set, the
// value it found, and the processes holding it. A setting outlives a process
// that is killed while it holds it; the record lets the next start give the
// found value back (and never take the leftover for the user's own). One
// small file in the user's runtime folder (the session's, as the sound
// server is), else in the state folder, locked while it is read and written.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quadrion {

struct SettingValue {
  std::string type;  // the metadata's type, often empty
  std::string text;
  friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

// A process, by id and start time (so that a reused id is not taken for it).
struct Holder {
  pid_t pid = 0;
  unsigned long long started = 0;
  friend bool operator==(const Holder&, const Holder&) = default;
};
Holder ThisProcess();
bool Alive(const Holder& h);

struct RateRecord {
  std::string setTo;                     // the value Quadrion set
  std::optional<SettingValue> previous;  // what it found; none: the key was unset
  std::vector<Holder> holders;
  friend bool operator==(const RateRecord&, const RateRecord&) = default;
};

std::string FormatRateRecord(const RateRecord& r);
// Null for a file that is not a record (it is then dropped).
std::optional<RateRecord> ParseRateRecord(const std::string& text);

// $XDG_RUNTIME_DIR/quadrion/NAME, else $XDG_STATE_HOME (or ~/.local/state)/quadrion/NAME.
std::filesystem::path RecordPath(const std::string& name);

// The record file, locked (flock) from construction to destruction; without
// a folder to keep it in, Usable() is false and the rest does nothing.
class LockedRecordFile {
 public:
  explicit LockedRecordFile(const std::filesystem::path& path);
  ~LockedRecordFile();
  LockedRecordFile(const LockedRecordFile&) = delete;
  LockedRecordFile& operator=(const LockedRecordFile&) = delete;

  bool Usable() const { return fd_ >= 0; }
  std::optional<RateRecord> Read() const;
  // Replaces the file whole; none removes it.
  void Write(const std::optional<RateRecord>& r);

 private:
  std::filesystem::path path_;
  int fd_ = -1;  // the lock, on PATH.lock
};

}  // namespace quadrion
