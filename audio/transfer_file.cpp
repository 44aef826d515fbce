// SPDX-License-Identifier: GPL-2.0-or-later
// The one place where the live side reads sound files: through the offline
// reader and rate converter, so that a transfer plays exactly as it
// demodulates to a file.
#include "audio/transfer_file.h"

#include <filesystem>

#include "io/sound_io.h"
#include "io/stored_file.h"
#include "io/transfer_source.h"

namespace quadrion {
namespace {

class TransferFileSource : public CaptureFrameSource {
 public:
  explicit TransferFileSource(const std::string& path)
      : in_(path), source_(in_), name_(std::filesystem::path(path).filename().string()) {}
  int32_t Read(uint8_t* bytes, int32_t count) override { return source_.ReadCapture(bytes, count); }
  int64_t Frames() const override { return source_.frames(); }
  std::string Name() const override { return name_; }
  bool Seekable() const override { return source_.seekable(); }
  bool Seek(int64_t frame) override {
    if (!source_.seekable()) return false;
    source_.Seek(frame);
    return true;
  }

 private:
  io::InputFile in_;
  io::TransferSource source_;
  std::string name_;
};

}  // namespace

std::unique_ptr<CaptureFrameSource> OpenTransferFile(const std::string& path) {
  // Never "-", which the reader takes for standard input.
  const std::string file = std::filesystem::absolute(path).string();
  // A pipe or a device would hold up the window's thread at the open, and the
  // stream's stop at a read: only a file that is all there.
  io::RequireStoredFile(file);
  return std::make_unique<TransferFileSource>(file);
}

}  // namespace quadrion
