// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Sound files through libsndfile, as the 32-bit words the chain works on: a
// 24-bit sample in bits 8 to 31 and 0 in bits 0 to 7.
#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demod/stream_format.h"
#include "io/announced_length.h"
#include "io/input_findings.h"
#include "io/output_formats.h"
#include "io/run_hooks.h"
#include "io/sound_tags.h"
#include "io/stdin_stream.h"
#include "io/temp_file.h"

namespace quadrion::io {

// The lowest rate whose band holds the 30 kHz carrier and its sidebands.
inline constexpr int32_t kMinInputRate = 88200;

// A stereo transfer at 88200 Hz or more: WAV, W64, RF64, FLAC, AIFF and the other containers
// libsndfile reads, with PCM of 16, 24 or 32 bits or float samples. 16-bit
// samples fill the top 16 bits of the word, 32-bit ones keep their top 24 bits
// and float ones are rounded to 24 bits (clipped at full scale).
//
// The length is the one the header announces; a file that holds less is
// truncated, and a header that announces no sound at all is refused. A FLAC
// stream may leave its length unknown: it is then read to its end.
class InputFile {
 public:
  // Throws a Failure that names the file and says what it has and what is needed.
  // With `allowTruncated` a file that holds less than its header announces is
  // read to where it ends; truncatedFrom() then tells the announced length.
  // "-" is standard input. Opening a FIFO waits for its writer: a signal
  // ends the wait, and then Cancelled() is thrown when `cancelled` says so.
  explicit InputFile(std::string path, bool allowTruncated = false,
                     const std::function<bool()>& cancelled = {});
  // The same over bytes in memory, which must outlive the object; `name` is for messages.
  InputFile(std::string name, std::span<const uint8_t> bytes);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool lengthKnown() const { return frames_ >= 0; }
  // The announced length; -1 while it is unknown.
  int64_t frames() const { return frames_; }
  const std::string& path() const { return path_; }
  int32_t sampleRate() const { return info_.samplerate; }
  SoundTags tags() const { return ReadTags(file_); }
  // The broadcast extension (BWF bext chunk) a WAV or RF64 input carries.
  std::optional<SF_BROADCAST_INFO> broadcastInfo() const {
    SF_BROADCAST_INFO b{};
    if (sf_command(file_, SFC_GET_BROADCAST_INFO, &b, sizeof b) != SF_TRUE) return std::nullopt;
    return b;
  }
  // False for a pipe or terminal: it is read once, from its start.
  bool seekable() const { return seekable_; }
  // The length the header announced when the file held less; -1 when it held all.
  int64_t truncatedFrom() const { return truncatedFrom_; }
  // What the reading since the start was last sought found: float samples
  // not a number (each read as 0), whether every sample was 0, and the bytes
  // after the announced sound that no chunk holds (left unread: more sound
  // than a header written too short announces, or junk).
  InputFindings findings() const { return {nanSamples_, !sound_, strayBytes_}; }

  // Reads the whole file once to learn a length the header left unknown, and
  // goes back to its start.
  int64_t MeasureLength(const RunHooks& hooks = {});

  // Reads up to `count` frames (two words each); returns how many, 0 at the
  // end. Throws a Failure on a read error or when the file ends before its
  // announced length.
  int32_t Read(int32_t* words, int32_t count);
  // The same as 6-byte capture frames (3 bytes a sample, lowest first).
  int32_t ReadCapture(uint8_t* bytes, int32_t count);
  void Seek(int64_t frame);

 private:
  struct Memory {
    std::span<const uint8_t> bytes;
    int64_t position = 0;
  };
  // The checks once libsndfile has opened the file; `fileBytes` is -1 when
  // the size is not known (a pipe).
  void Check(const AnnouncedLength& announced, int64_t fileBytes);
  // Throws, or with allowTruncated_ ends the file where it ended.
  void EndedEarly(int64_t frameReached);

  std::string path_;
  std::unique_ptr<StdinStream> stdin_;  // declared before file_: it outlives it
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  Memory memory_;
  int64_t frames_ = -1;
  bool allowTruncated_ = false;
  bool seekable_ = true;
  bool streamUntilEnd_ = false;  // a stream whose header announces no length
  int64_t truncatedFrom_ = -1;
  int64_t nanSamples_ = 0;
  bool sound_ = false;
  int64_t strayBytes_ = 0;
  bool isFloat_ = false;
  bool raw24_ = false;  // little-endian 24-bit data: its bytes are capture frames
  int64_t position_ = 0;
  std::vector<double> floats_;
  std::vector<int32_t> words_;
};

// By the extension of the path (case ignored), one of OutputFormats() that
// takes `channels` (not .w64 for more than two: it has no place for their layout).
// Throws a usage error naming the extensions that `channels` may take.
OutputKind OutputKindFor(const std::string& path, int channels);

// True when `frames` fit the container (a WAV stops at 4 GiB).
bool OutputFits(OutputKind kind, int64_t frames, int channels);
// Throws a usage error when they do not.
void CheckOutputFits(const std::string& path, OutputKind kind, int64_t frames, int channels);

// A 24-bit file of 2 or 4 channels (96 kHz unless told), written under a temporary name.
// Finish closes and checks it; Commit (or InstallAll with the other outputs
// of the run) renames it onto its path. Four channels are front left, front
// right, rear left, rear right; as WAV that is WAVE_FORMAT_EXTENSIBLE with
// mask 0x33.
class OutputFile {
 public:
  OutputFile(const std::string& path, int channels, int rate = kSampleRate);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Before the first Write.
  void SetTags(const SoundTags& tags) {
    const int type = format_ & SF_FORMAT_TYPEMASK;
    WriteTags(file_, tags,
              type == SF_FORMAT_FLAC ? TagText::kUtf8
              : type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64
                  ? TagText::kCodePage
                  : TagText::kAsIs);
  }
  // Before the first Write: a WAV or RF64 output carries the input's bext
  // chunk (other containers have none).
  void SetBroadcastInfo(const SF_BROADCAST_INFO& info) {
    const int type = format_ & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64) return;
    SF_BROADCAST_INFO copy = info;
    sf_command(file_, SFC_SET_BROADCAST_INFO, &copy, sizeof copy);
  }
  // Writes bits 8 to 31 of each word.
  void Write(const int32_t* words, int32_t frames);
  // Writes frames of 3-byte samples, lowest byte first.
  void WriteBytes(const uint8_t* bytes, int32_t frames);
  // Closes the file, reopens it and checks its format and length against what
  // was written and that its last frames read back (an encoder's failed last
  // write shows only there), then flushes it to the disk. Throws a Failure.
  void Finish();
  void Commit() {
    Finish();
    temp_.Install();
  }
  TempFile& temp() { return temp_; }

 private:
  void Verify();

  TempFile temp_;
  SNDFILE* file_ = nullptr;
  int channels_;
  int rate_;
  int format_ = 0;
  int64_t written_ = 0;
  bool raw24_ = false;  // little-endian 24-bit data: bytes go as they are
  std::vector<int32_t> words_;
};

}  // namespace quadrion::io
