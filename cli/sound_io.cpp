/*
 * Moves sound between libsndfile and the chain's words or 3-byte samples. An input is checked
 * completely in its constructor, so the reads can rely on two channels at 96000 Hz; both reads and
 * Seek share one frame position. Where the container already stores little-endian 24-bit data,
 * bytes pass through unconverted, otherwise they go by way of words. Output goes to a temporary
 * file's descriptor and takes its final name only through Commit, which has to come last.
 */
#include "cli/sound_io.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "cli/cli_error.h"

namespace quadrion::cli {
namespace {

std::string SubtypeName(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return "8-bit PCM";
    case SF_FORMAT_PCM_16:
      return "16-bit PCM";
    case SF_FORMAT_PCM_24:
      return "24-bit PCM";
    case SF_FORMAT_PCM_32:
      return "32-bit PCM";
    case SF_FORMAT_FLOAT:
      return "32-bit float";
    case SF_FORMAT_DOUBLE:
      return "64-bit float";
    default:
      return "a compressed or unusual sample format";
  }
}

// libsndfile opens a file whose data chunk is cut short and quietly reads what
// is there; its header log tells: "data : 6000 (should be 3000)".
bool LooksTruncated(SNDFILE* file) {
  // The buffer starts zeroed, so the log ends in a NUL even if nothing is written to it. Log text
  // beyond 16 KiB is not examined.
  std::vector<char> log(1 << 14);
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  std::istringstream lines(std::string(log.data()));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 4, "data") != 0) continue;
    const size_t colon = line.find(':', start);
    const size_t should = line.find("should be", start);
    if (colon == std::string::npos || should == std::string::npos) continue;
    // Base 0 accepts decimal and 0x numbers, and parsing stops at the first character that doesn't
    // fit. The 9 skips the length of "should be". In the example above, announced is 6000 and
    // present 3000, so the file counts as truncated.
    const long long announced = std::strtoll(line.c_str() + colon + 1, nullptr, 0);
    const long long present = std::strtoll(line.c_str() + should + 9, nullptr, 0);
    // An announced size of 0xFFFFFFFF is let through, however little data is present.
    if (announced > present && announced != 0xFFFFFFFFLL) return true;
  }
  return false;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a plain char above 127 may be;
  // hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int FormatFor(OutputKind kind, int channels) {
  switch (kind) {
    case OutputKind::kW64:
      return SF_FORMAT_W64 | SF_FORMAT_PCM_24;
    case OutputKind::kRf64:
      return SF_FORMAT_RF64 | SF_FORMAT_PCM_24;
    case OutputKind::kFlac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case OutputKind::kWav:
      break;
  }
  // WAVE_FORMAT_EXTENSIBLE carries the channel mask that four channels need.
  return (channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | SF_FORMAT_PCM_24;
}

// Containers whose 24-bit data are the samples' bytes, lowest first.
bool LittleEndian24(int format) {
  // The subtype alone is not enough: FLAC can be 24-bit too but its data are compressed, and a WAV
  // may be flagged big-endian. Such files take the path through words.
  const int type = format & SF_FORMAT_TYPEMASK;
  const int endian = format & SF_FORMAT_ENDMASK;
  return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 &&
         (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_W64 ||
          type == SF_FORMAT_RF64) &&
         (endian == SF_ENDIAN_FILE || endian == SF_ENDIAN_LITTLE);
}

// Here count is in samples, not frames. The low 8 bits of each word are dropped: 0x12345600
// becomes the bytes 56 34 12.
void PackWords(const int32_t* words, int32_t count, uint8_t* bytes) {
  for (int32_t i = 0; i < count; ++i) {
    const auto w = static_cast<uint32_t>(words[i]);
    bytes[3 * i] = static_cast<uint8_t>(w >> 8);
    bytes[3 * i + 1] = static_cast<uint8_t>(w >> 16);
    bytes[3 * i + 2] = static_cast<uint8_t>(w >> 24);
  }
}

}  // namespace

InputFile::InputFile(std::string path) : path_(std::move(path)) {
  file_ = sf_open(path_.c_str(), SFM_READ, &info_);
  if (!file_) throw Failure("cannot read " + path_ + ": " + sf_strerror(nullptr));
  const int subtype = info_.format & SF_FORMAT_SUBMASK;
  // The checks run in order and the first that fails supplies the message. The truncation check
  // stands last, as it has to fetch and scan the library's log.
  const bool known = subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 ||
                     subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_FLOAT ||
                     subtype == SF_FORMAT_DOUBLE;
  std::string problem;
  if (!known) {
    problem = path_ + " holds " + SubtypeName(info_.format) +
              "; quadrion-cli reads PCM of 16, 24 or 32 bits or float samples";
  } else if (info_.channels != 2) {
    problem = path_ + " has " + std::to_string(info_.channels) + " channel" +
              (info_.channels == 1 ? "" : "s") +
              "; the demodulator needs the 2 channels (left and right groove wall) of a "
              "stereo pick-up transfer";
  } else if (info_.samplerate != kSampleRate) {
    problem = path_ + " is sampled at " + std::to_string(info_.samplerate) +
              " Hz; the demodulator needs 96000 Hz (the 30 kHz carrier and its sidebands must "
              "fit): resample the transfer to 96000 Hz first";
  } else if (LooksTruncated(file_)) {
    problem = path_ + " is truncated: its header announces more sound than the file holds";
  }
  // A constructor that throws never gets its destructor run, so the handle must be closed here.
  if (!problem.empty()) {
    sf_close(file_);
    file_ = nullptr;
    throw Failure(problem);
  }
  isFloat_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  raw24_ = LittleEndian24(info_.format);
}

InputFile::~InputFile() {
  if (file_) sf_close(file_);
}

// Asks for no more than the frames left after position_, so reaching the end gives 0, while a
// shorter result from the library is an error. The caller's buffer needs room for two words a
// frame.
int32_t InputFile::Read(int32_t* words, int32_t count) {
  const int64_t wanted = std::min<int64_t>(count, info_.frames - position_);
  if (wanted <= 0) return 0;
  sf_count_t got = 0;
  if (isFloat_) {
    floats_.resize(static_cast<size_t>(wanted) * 2);
    got = sf_readf_double(file_, floats_.data(), wanted);
    for (sf_count_t i = 0; i < got * 2; ++i) {
      // 8388608 is 2^23, the 24-bit full scale: 0.5 becomes 4194304 and then the word 0x40000000.
      // A sample of 1.0 would give 8388608, one too many, and is clamped to 8388607.
      const double v = std::nearbyint(floats_[i] * 8388608.0);
      // NaN becomes silence and infinities become full scale. This must precede the cast, since
      // converting a double outside the integer's range is undefined.
      const double s = std::clamp(std::isnan(v) ? 0.0 : v, -8388608.0, 8388607.0);
      words[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(s)) << 8);
    }
  } else {
    // libsndfile scales integer samples to the full 32 bits, so a 16-bit 0x1234 arrives as
    // 0x12340000.
    got = sf_readf_int(file_, words, wanted);
    // Only the top 24 bits reach the chain, as from a 24-bit capture.
    for (sf_count_t i = 0; i < got * 2; ++i) {
      // Masking cuts off rather than rounds, always downwards: -1 becomes -256.
      words[i] = static_cast<int32_t>(static_cast<uint32_t>(words[i]) & 0xFFFFFF00u);
    }
  }
  if (got != wanted) {
    const int error = sf_error(file_);
    throw Failure("cannot read " + path_ + ": " +
                  (error ? std::string(sf_strerror(file_)) : "the file ends early"));
  }
  position_ += got;
  return static_cast<int32_t>(got);
}

int32_t InputFile::ReadCapture(uint8_t* bytes, int32_t count) {
  // Room is made for the full count even near the end of the file; just the frames obtained are
  // packed and reported.
  if (!raw24_) {
    words_.resize(static_cast<size_t>(count) * 2);
    const int32_t got = Read(words_.data(), count);
    PackWords(words_.data(), got * 2, bytes);
    return got;
  }
  const int64_t wanted = std::min<int64_t>(count, info_.frames - position_);
  if (wanted <= 0) return 0;
  // sf_read_raw counts bytes: 2 channels of 3 bytes make 6 a frame. position_ stays in frames, so
  // the two ways of reading can be mixed.
  const sf_count_t got = sf_read_raw(file_, bytes, wanted * 6);
  if (got != wanted * 6) {
    const int error = sf_error(file_);
    throw Failure("cannot read " + path_ + ": " +
                  (error ? std::string(sf_strerror(file_)) : "the file ends early"));
  }
  position_ += wanted;
  return static_cast<int32_t>(wanted);
}

void InputFile::Seek(int64_t frame) {
  if (sf_seek(file_, frame, SEEK_SET) < 0) {
    throw Failure("cannot seek in " + path_ + ": " + sf_strerror(file_));
  }
  // Both reads work out the frames left from position_, so it has to follow the library's own
  // position. After a failed seek it keeps its old value.
  position_ = frame;
}

OutputKind OutputKindFor(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.wav/out" has no extension and is refused,
  // while "take.1.WAV" gives ".wav".
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? std::string()
                              : Lower(path.substr(dot));
  if (ext == ".wav") return OutputKind::kWav;
  if (ext == ".w64") return OutputKind::kW64;
  if (ext == ".rf64") return OutputKind::kRf64;
  if (ext == ".flac") return OutputKind::kFlac;
  throw UsageError("cannot tell the output format of " + path +
                   ": give it the extension .wav, .flac, .w64 or .rf64");
}

void CheckOutputFits(const std::string& path, OutputKind kind, int64_t frames, int channels) {
  // Sample data must stay 4096 bytes below the largest 32-bit size. At 6 bytes a frame that allows
  // 715827199 stereo frames, about 2 hours 4 minutes at 96000 Hz; four channels get half of that.
  constexpr int64_t kWavLimit = 0xFFFFFFFFLL - 4096;
  if (kind == OutputKind::kWav && frames * channels * 3 > kWavLimit) {
    throw UsageError(path + " would exceed the 4 GiB limit of a WAV file: name it .rf64 or .w64");
  }
}

// temp_ is constructed first, so when a later step throws, for instance over an unknown extension,
// its destructor still removes the temporary file.
OutputFile::OutputFile(const std::string& path, int channels) : temp_(path), channels_(channels) {
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = channels;
  info.format = FormatFor(OutputKindFor(path), channels);
  // SF_FALSE leaves the descriptor open when libsndfile closes the file: temp_ owns it and still
  // needs it after sf_close.
  file_ = sf_open_fd(temp_.fd(), SFM_WRITE, &info, SF_FALSE);
  if (!file_) throw Failure("cannot write " + path + ": " + sf_strerror(nullptr));
  raw24_ = LittleEndian24(info.format);
  if (channels == 4) {
    int map[4] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                  SF_CHANNEL_MAP_REAR_RIGHT};
    // Containers without a channel mask refuse it; their order is the same.
    sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map);
  }
}

// Without a Commit, the library's handle is closed here while the descriptor is still open; temp_
// is destroyed after this body and discards the file.
OutputFile::~OutputFile() {
  if (file_) sf_close(file_);
}

void OutputFile::Write(const int32_t* words, int32_t frames) {
  if (sf_writef_int(file_, words, frames) != frames) {
    throw Failure("cannot write " + temp_.finalPath() + ": " + sf_strerror(file_));
  }
}

void OutputFile::WriteBytes(const uint8_t* bytes, int32_t frames) {
  if (!raw24_) {
    words_.resize(static_cast<size_t>(frames) * channels_);
    // The reverse of PackWords: bytes 56 34 12 become 0x12345600. The shifts are done unsigned, so
    // that a high byte of 0x80 or more doesn't overflow a signed int.
    for (size_t i = 0; i < words_.size(); ++i) {
      words_[i] =
          static_cast<int32_t>((uint32_t{bytes[3 * i]} << 8) | (uint32_t{bytes[3 * i + 1]} << 16) |
                               (uint32_t{bytes[3 * i + 2]} << 24));
    }
    Write(words_.data(), frames);
    return;
  }
  const sf_count_t size = static_cast<sf_count_t>(frames) * channels_ * 3;
  if (sf_write_raw(file_, bytes, size) != size) {
    throw Failure("cannot write " + temp_.finalPath() + ": " + sf_strerror(file_));
  }
}

void OutputFile::Commit() {
  SNDFILE* f = file_;
  // Cleared before closing, so that the destructor does not close the handle a second time if the
  // failure below is thrown.
  file_ = nullptr;
  // sf_close writes what is still pending and completes the header, so it must succeed before the
  // temporary file takes the final name.
  if (sf_close(f) != 0)
    throw Failure("cannot write " + temp_.finalPath() + ": " + sf_strerror(nullptr));
  temp_.Commit();
}

}  // namespace quadrion::cli
