#pragma once
// Sound files through libsndfile, as the 32-bit words the chain works on: a
// 24-bit sample in bits 8 to 31 and 0 in bits 0 to 7.
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/temp_file.h"

namespace quadrion::cli {

inline constexpr int32_t kSampleRate = 96000;

// A stereo 96 kHz transfer: WAV, W64, RF64, FLAC, AIFF and the other containers
// libsndfile reads, with PCM of 16, 24 or 32 bits or float samples. 16-bit
// samples fill the top 16 bits of the word, 32-bit ones keep their top 24 bits
// and float ones are rounded to 24 bits (clipped at full scale).
class InputFile {
 public:
  // Throws a Failure that names the file and says what it has and what is needed.
  explicit InputFile(std::string path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int64_t frames() const { return info_.frames; }
  const std::string& path() const { return path_; }

  // Reads up to `count` frames (two words each); returns how many. Throws a
  // Failure on a read error or when the file ends before its announced length.
  int32_t Read(int32_t* words, int32_t count);
  // The same as 6-byte capture frames (3 bytes a sample, lowest first).
  int32_t ReadCapture(uint8_t* bytes, int32_t count);
  void Seek(int64_t frame);

 private:
  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  bool isFloat_ = false;
  bool raw24_ = false;  // little-endian 24-bit data: its bytes are capture frames
  int64_t position_ = 0;
  std::vector<double> floats_;
  std::vector<int32_t> words_;
};

enum class OutputKind { kWav, kW64, kRf64, kFlac };

// By the extension of the path (case ignored): .wav, .w64, .rf64, .flac.
// Throws a usage error for any other.
OutputKind OutputKindFor(const std::string& path);

// Throws a usage error when `frames` will not fit the container (a WAV stops at 4 GiB).
void CheckOutputFits(const std::string& path, OutputKind kind, int64_t frames, int channels);

// A 96 kHz 24-bit file of 2 or 4 channels, written under a temporary name and
// renamed onto its path by Commit. Four channels are front left, front right,
// rear left, rear right; as WAV that is WAVE_FORMAT_EXTENSIBLE with mask 0x33.
class OutputFile {
 public:
  OutputFile(const std::string& path, int channels);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes bits 8 to 31 of each word.
  void Write(const int32_t* words, int32_t frames);
  // Writes frames of 3-byte samples, lowest byte first.
  void WriteBytes(const uint8_t* bytes, int32_t frames);
  void Commit();

 private:
  TempFile temp_;
  SNDFILE* file_ = nullptr;
  int channels_;
  bool raw24_ = false;  // little-endian 24-bit data: bytes go as they are
  std::vector<int32_t> words_;
};

}  // namespace quadrion::cli
