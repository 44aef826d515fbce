// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/sound_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "demod/sample24.h"
#include "io/error.h"
#include "io/flac_metadata.h"
#include "settings/file_replacement.h"

namespace quadrion::io {
namespace {

// Reads stereo transfers and writes results through libsndfile, handing samples on as 24-bit
// values in the upper bits of 32-bit words or as packed three-byte samples. An InputFile opens a
// path, standard input or bytes in memory, and Check then weighs the length its header announces
// against libsndfile's count before anything is read. Read and ReadCapture share one position, one
// length and the findings about the signal, which Seek(0) starts afresh. An OutputFile collects
// its data in a temporary file, and Finish must follow the last write: it closes the sound file,
// completes a FLAC file's metadata, reads the result back and only then finishes the temporary
// file.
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

// ALAC in a CAF file: lossless, and libsndfile decodes it to the words it holds.
bool IsAlac(int subtype) {
  return subtype == SF_FORMAT_ALAC_16 || subtype == SF_FORMAT_ALAC_20 ||
         subtype == SF_FORMAT_ALAC_24 || subtype == SF_FORMAT_ALAC_32;
}

// The formats collectors' files come in that libsndfile does not read, by
// their first 12 bytes; "" for any other.
std::string UnreadFormat(const uint8_t* head) {
  if (std::memcmp(head, "wvpk", 4) == 0) return "WavPack";
  // An MPEG-4 file (.m4a: ALAC or AAC) starts with its ftyp box.
  if (std::memcmp(head + 4, "ftyp", 4) == 0) return "an MPEG-4 file (ALAC or AAC)";
  return "";
}

// Reads at an explicit offset, so on POSIX systems the descriptor's own position does not move and
// libsndfile still finds it where it was. The count returned falls short both at the end of the
// file and on a read error.
int64_t ReadFd(int fd, int64_t offset, uint8_t* to, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, to + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Cuts the request to what the bytes hold and returns 0 for an offset outside them. `count` must
// not be negative, since it becomes the length of the copy.
int64_t ReadSpan(std::span<const uint8_t> bytes, int64_t offset, uint8_t* to, int64_t count) {
  const auto size = static_cast<int64_t>(bytes.size());
  if (offset < 0 || offset >= size) return 0;
  const int64_t n = std::min(count, size - offset);
  std::memcpy(to, bytes.data() + offset, static_cast<size_t>(n));
  return n;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed: tolower is undefined for the negative values a plain char
  // can take outside ASCII.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int FormatFor(OutputKind kind, int channels) {
  const OutputFormat& f = FormatOf(kind);
  // W64 has 0 as its layout format. It is not picked here for more than two channels, because
  // OutputKindFor refuses that pairing first.
  return channels > 2 ? f.layoutFileFormat : f.fileFormat;
}

// Containers whose 24-bit data are the samples' bytes, lowest first.
bool LittleEndian24(int format) {
  const int type = format & SF_FORMAT_TYPEMASK;
  const int endian = format & SF_FORMAT_ENDMASK;
  // Files that pass can exchange their sample bytes directly with the caller's packed buffers; a
  // big-endian WAV does not pass and goes through 32-bit words.
  return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 &&
         (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_W64 ||
          type == SF_FORMAT_RF64) &&
         (endian == SF_ENDIAN_FILE || endian == SF_ENDIAN_LITTLE);
}

void PackWords(const int32_t* words, int32_t count, uint8_t* bytes) {
  // `count` is in samples, not frames: two stereo frames are 4 samples and fill 12 bytes.
  for (int32_t i = 0; i < count; ++i) WriteSample24(words[i], bytes + 3 * i);
}

// libsndfile keeps the error of an open that gave no file in one variable of
// the process: with runs side by side an open and the reading of its error
// take this lock, unless the open may wait on a pipe.
template <typename Open>
SNDFILE* OpenSound(const Open& open, std::string& error, bool mayWait = false) {
  static std::mutex lock;
  std::unique_lock<std::mutex> held(lock, std::defer_lock);
  if (!mayWait) held.lock();
  SNDFILE* f = open();
  if (!f) error = sf_strerror(nullptr);
  return f;
}

// Why libsndfile opened nothing (`text`, its error), in the words a person
// looks for: an empty file is no unknown format, and its check of the
// header's numbers speaks of its own structure.
std::string NotOpenedText(bool empty, const std::string& text) {
  if (empty) return "it is empty (0 bytes)";
  if (text.find("SF_INFO struct incomplete") != std::string::npos) {
    return "its header gives a sample rate of 0 Hz (or no length)";
  }
  return text;
}

}  // namespace

InputFile::InputFile(std::string path, bool allowTruncated, const std::function<bool()>& cancelled)
    : path_(std::move(path)), allowTruncated_(allowTruncated) {
  const auto throwIfCancelled = [&] {
    if (cancelled && cancelled()) throw Cancelled();
  };
  int fd;
  if (path_ == "-") {
    // libsndfile closes what it is given; standard input itself stays open.
    fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    path_ = "standard input";
  } else {
    // Opening a FIFO waits for its writer; a signal ends the wait.
    while ((fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
      // A signal may or may not mean that the run should stop: if it does, this throws; if not,
      // the loop opens the file again.
      throwIfCancelled();
    }
  }
  if (fd < 0) throw Failure("cannot read " + path_ + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // `st` starts zeroed, so when fstat fails S_ISDIR is false and errno gives the reason. It is
    // read before close, which may change errno.
    const std::string why = S_ISDIR(st.st_mode) ? "it is a folder" : std::strerror(errno);
    close(fd);
    throw Failure("cannot read " + path_ + ": " + why);
  }
  AnnouncedLength announced;
  int64_t fileBytes = -1;
  std::string openError;
  seekable_ = S_ISREG(st.st_mode);
  std::string unread;  // a format libsndfile does not read, named by its first bytes
  if (S_ISREG(st.st_mode)) {
    fileBytes = st.st_size;
    uint8_t head[12] = {};
    // A file shorter than 12 bytes gets no name here, and libsndfile's own error stands.
    if (ReadFd(fd, 0, head, sizeof head) == sizeof head) unread = UnreadFormat(head);
    announced = ReadAnnouncedLength(
        [fd](int64_t offset, uint8_t* to, int64_t count) { return ReadFd(fd, offset, to, count); });
  }
  if (path_ == "standard input" && !S_ISREG(st.st_mode)) {
    // A pipe: through a reader that keeps its first bytes for a look back.
    close(fd);
    // The stream reads standard input itself, so the duplicate made above is closed first.
    stdin_ = std::make_unique<StdinStream>(STDIN_FILENO);
    file_ = OpenSound([&] { return sf_open_virtual(stdin_->io(), SFM_READ, &info_, stdin_.get()); },
                      openError, true);
    // The header as read so far. A stream's length is the one it announces;
    // libsndfile's count would take "until the end" (a WAV data size of
    // 0xFFFFFFFF, as recorders that stream write it) at its word.
    announced = ReadAnnouncedLength([this](int64_t offset, uint8_t* to, int64_t count) {
      return stdin_->ReadKept(offset, to, count);
    });
    // Without an announced length the stream runs until it ends; Check then leaves frames_ at -1
    // whatever count libsndfile gives.
    streamUntilEnd_ = !announced.known;
  } else {
#ifdef _WIN32
    // libsndfile would close the descriptor's handle but not the descriptor:
    // a named file is opened again by its UTF-16 name.
    if (path_ != "standard input") {
      close(fd);
      file_ = OpenSound([&] { return sf_wchar_open(Wide(path_).c_str(), SFM_READ, &info_); },
                        openError, !seekable_);
    } else {
      file_ = OpenSound([&] { return sf_open_fd(fd, SFM_READ, &info_, SF_FALSE); }, openError,
                        !seekable_);
    }
#else
    // libsndfile takes the descriptor over and closes it with the file.
    file_ =
        OpenSound([&] { return sf_open_fd(fd, SFM_READ, &info_, SF_TRUE); }, openError, !seekable_);
#endif
  }
  if (!file_) {
    // A wait ended by a stop request can look like a failed open, so cancellation is checked first
    // and the caller gets Cancelled() instead of a misleading read error.
    throwIfCancelled();
    uint8_t first = 0;
    // A pipe has no size to ask for; it was empty if not even its first byte was kept.
    const bool empty = fileBytes == 0 || (stdin_ && stdin_->ReadKept(0, &first, 1) == 0);
    std::string why = NotOpenedText(empty, openError);
    if (!unread.empty()) {
      why = "it is " + unread +
            ", which libsndfile does not read: convert it to FLAC or WAV first (for "
            "example: ffmpeg -i INPUT -c:a flac OUTPUT.flac)";
    }
    throw Failure("cannot read " + path_ + ": " + why);
  }
  Check(announced, fileBytes);
}

InputFile::InputFile(std::string name, std::span<const uint8_t> bytes) : path_(std::move(name)) {
  memory_.bytes = bytes;
  // The callbacks hold no state: each gets this object's memory_ through its last argument, so one
  // static table serves all the inputs. libsndfile keeps that pointer until the file is closed.
  static SF_VIRTUAL_IO io = {
      [](void* m) -> sf_count_t {
        return static_cast<sf_count_t>(static_cast<Memory*>(m)->bytes.size());
      },
      [](sf_count_t offset, int whence, void* m) -> sf_count_t {
        auto* memory = static_cast<Memory*>(m);
        const auto size = static_cast<sf_count_t>(memory->bytes.size());
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? memory->position
                                                     : size;
        // Offsets beyond the size in either direction are refused before the sum, so it cannot
        // overflow. With 100 bytes and position 40, a relative -50 gives -10 and is refused, while
        // +90 gives 130 and is accepted; a read there returns 0 bytes.
        if (offset > size || offset < -size) return -1;
        const sf_count_t to = base + offset;
        if (to < 0) return -1;
        memory->position = to;
        return to;
      },
      [](void* to, sf_count_t count, void* m) -> sf_count_t {
        auto* memory = static_cast<Memory*>(m);
        // A negative count would turn into a huge copy length in ReadSpan.
        if (count <= 0) return 0;
        const int64_t n =
            ReadSpan(memory->bytes, memory->position, static_cast<uint8_t*>(to), count);
        memory->position += n;
        return n;
      },
      [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
      [](void* m) -> sf_count_t { return static_cast<Memory*>(m)->position; },
  };
  const AnnouncedLength announced =
      ReadAnnouncedLength([bytes](int64_t offset, uint8_t* to, int64_t count) {
        return ReadSpan(bytes, offset, to, count);
      });
  std::string openError;
  file_ = OpenSound([&] { return sf_open_virtual(&io, SFM_READ, &info_, &memory_); }, openError);
  if (!file_) {
    throw Failure("cannot read " + path_ + ": " + NotOpenedText(bytes.empty(), openError));
  }
  Check(announced, static_cast<int64_t>(bytes.size()));
}

// Settles the length, then tests for the first problem in turn: sample format, channels, rate,
// truncation, no frames. The facts the readers rely on, such as two channels, hold only after this
// has returned.
void InputFile::Check(const AnnouncedLength& announced, int64_t fileBytes) {
  const int subtype = info_.format & SF_FORMAT_SUBMASK;
  const bool known = subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 ||
                     subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_FLOAT ||
                     subtype == SF_FORMAT_DOUBLE || IsAlac(subtype);
  // libsndfile gives the largest count for a FLAC stream of unknown length.
  const bool sndfileKnows = info_.frames >= 0 && info_.frames != SF_COUNT_MAX;
  if (announced.known) {
    // The smaller count wins, so reads stay within both the announced sound and what the file
    // holds: 1000 frames announced and 900 found give 900.
    frames_ = sndfileKnows ? std::min(announced.frames, static_cast<int64_t>(info_.frames))
                           : announced.frames;
  } else {
    frames_ = sndfileKnows && !streamUntilEnd_ ? info_.frames : -1;
  }
  std::string problem;
  if (!known) {
    problem = path_ + " holds " + SubtypeName(info_.format) +
              "; quadrion-cli reads PCM of 16, 24 or 32 bits or float samples";
  } else if (info_.channels != 2) {
    problem = path_ + " has " + std::to_string(info_.channels) + " channel" +
              (info_.channels == 1 ? "" : "s") +
              "; the demodulator needs the 2 channels (left and right groove wall) of a "
              "stereo pick-up transfer";
  } else if (info_.samplerate < kMinInputRate) {
    problem = path_ + " is sampled at " + std::to_string(info_.samplerate) +
              " Hz; below 88200 Hz a transfer cannot carry the 30 kHz carrier and its "
              "sidebands: capture the record at 96000 or 192000 Hz";
  } else if (announced.known && sndfileKnows && announced.frames > info_.frames &&
             allowTruncated_ && info_.frames > 0) {
    // This is the test of the next branch with leave to go on, so it has to come first. With 1000
    // frames announced and 900 held, truncatedFrom_ becomes 1000 while frames_ is already 900. A
    // file that holds no frame at all still fails below.
    truncatedFrom_ = announced.frames;
  } else if (announced.known && sndfileKnows && announced.frames > info_.frames) {
    problem = path_ + " is truncated: its header announces " + std::to_string(announced.frames) +
              " frames, the file holds " + std::to_string(info_.frames);
  } else if (frames_ == 0) {
    problem = path_ + " holds nothing to demodulate: its header announces 0 frames";
    if (fileBytes >= 0 && announced.dataOffset >= 0) {
      problem += ", and " + std::to_string(std::max<int64_t>(0, fileBytes - announced.dataOffset)) +
                 " bytes follow the header";
    } else if (fileBytes >= 0) {
      problem += ", in a file of " + std::to_string(fileBytes) + " bytes";
    }
  }
  if (!problem.empty()) {
    // Check runs inside the constructors, and a constructor that throws does not run ~InputFile,
    // so the file has to be closed here.
    sf_close(file_);
    file_ = nullptr;
    throw Failure(problem);
  }
  // For a pipe fileBytes is -1, which is never above an offset of 0 or more, so no stray bytes are
  // counted.
  if (announced.strayFrom >= 0 && fileBytes > announced.strayFrom) {
    strayBytes_ = fileBytes - announced.strayFrom;
  }
  isFloat_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  // Raw reading also needs a known length, because ReadCapture bounds its raw reads by frames_; at
  // -1 it would read nothing.
  raw24_ = LittleEndian24(info_.format) && lengthKnown();
}

InputFile::~InputFile() {
  if (file_) sf_close(file_);
}

// Called when the data stop before the known length. With truncated files allowed, the input
// simply becomes shorter: if 1000 frames were expected and 900 came, frames_ turns to 900 and
// later reads end there. Otherwise, or when not even one frame was reached, it throws.
void InputFile::EndedEarly(int64_t frameReached) {
  if (allowTruncated_ && frameReached > 0) {
    // A number set by Check is kept, since it is what the header announced; frames_ may already be
    // smaller.
    if (truncatedFrom_ < 0) truncatedFrom_ = frames_;
    frames_ = frameReached;
    return;
  }
  const int error = sf_error(file_);
  throw Failure(path_ + " is truncated: its header announces " + std::to_string(frames_) +
                " frames, the file ends after " + std::to_string(frameReached) +
                (error ? std::string(" (") + sf_strerror(file_) + ")" : std::string()));
}

// Counts the frames of an input of unknown length by reading it to its end. The count starts at
// the current position, so this must run before any other read.
int64_t InputFile::MeasureLength(const RunHooks& hooks) {
  if (lengthKnown()) return frames_;
  constexpr int32_t kChunk = 1 << 14;
  std::vector<int32_t> words(static_cast<size_t>(kChunk) * 2);
  int64_t total = 0;
  while (const int32_t got = Read(words.data(), kChunk)) {
    total += got;
    hooks.ThrowIfCancelled();
  }
  // Going back to the start also clears the NaN count and the silence finding, so the pass that
  // follows does not add to those of this one.
  Seek(0);
  frames_ = total;
  return frames_;
}

int32_t InputFile::Read(int32_t* words, int32_t count) {
  // Never asks for more than the known length, so data after the announced sound are not taken for
  // samples.
  const int64_t wanted = lengthKnown() ? std::min<int64_t>(count, frames_ - position_) : count;
  if (wanted <= 0) return 0;
  sf_count_t got = 0;
  if (isFloat_) {
    floats_.resize(static_cast<size_t>(wanted) * 2);
    got = sf_readf_double(file_, floats_.data(), wanted);
    for (sf_count_t i = 0; i < got * 2; ++i) {
      // Full scale is 2^23 = 8388608. A sample of 0.5 becomes 4194304, while 1.0 becomes 8388608,
      // one more than 24 bits can hold, and is clamped to 8388607 below.
      const double v = std::nearbyint(floats_[i] * 8388608.0);
      nanSamples_ += std::isnan(v);
      // NaN has to be replaced before the clamp, which would let it through to an integer
      // conversion that is undefined for it. Infinities are clamped to full scale.
      const double s = std::clamp(std::isnan(v) ? 0.0 : v, -8388608.0, 8388607.0);
      // Moves the value to bits 8 to 31: 4194304, or 0x400000, becomes 0x40000000.
      words[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(s)) << 8);
      sound_ = sound_ || words[i] != 0;
    }
  } else {
    got = sf_readf_int(file_, words, wanted);
    // Only the top 24 bits reach the chain, as from a 24-bit capture.
    for (sf_count_t i = 0; i < got * 2; ++i) {
      words[i] = static_cast<int32_t>(static_cast<uint32_t>(words[i]) & 0xFFFFFF00u);
      sound_ = sound_ || words[i] != 0;
    }
  }
  if (got != wanted) {
    if (lengthKnown()) {
      // position_ has not been advanced yet, so the sum is the frame really reached: at 1000 with
      // 24 frames read it is 1024. If EndedEarly returns, frames_ equals that number and the next
      // call gives 0.
      EndedEarly(position_ + std::max<sf_count_t>(got, 0));
      got = std::max<sf_count_t>(got, 0);
    } else if (sf_error(file_) || got < 0) {
      throw Failure("cannot read " + path_ + ": " + sf_strerror(file_));
    }
  }
  position_ += got;
  return static_cast<int32_t>(got);
}

// Delivers frames as packed 24-bit samples, so `bytes` needs room for 6 * count bytes. Other
// formats than raw ones go through Read, which does the conversion, the length check and the
// findings for them.
int32_t InputFile::ReadCapture(uint8_t* bytes, int32_t count) {
  if (!raw24_) {
    words_.resize(static_cast<size_t>(count) * 2);
    const int32_t got = Read(words_.data(), count);
    PackWords(words_.data(), got * 2, bytes);
    return got;
  }
  const int64_t wanted = std::min<int64_t>(count, frames_ - position_);
  if (wanted <= 0) return 0;
  const sf_count_t got = sf_read_raw(file_, bytes, wanted * 6);
  // A frame is 6 bytes, two channels of three. An incomplete frame at the end is dropped: 6003
  // bytes give 1000 frames.
  const int64_t frames = got == wanted * 6 ? wanted : std::max<sf_count_t>(got, 0) / 6;
  if (frames != wanted) EndedEarly(position_ + frames);
  // One byte other than 0 proves that there is sound; once that is known, later blocks are not
  // scanned.
  sound_ = sound_ || std::any_of(bytes, bytes + frames * 6, [](uint8_t b) { return b != 0; });
  position_ += frames;
  return static_cast<int32_t>(frames);
}

void InputFile::Seek(int64_t frame) {
  // Back to the start the last pass begins, which reads the whole file.
  if (frame == 0) {
    // This comes before the early return below, so Seek(0) clears the findings even when the
    // position is already 0.
    nanSamples_ = 0;
    sound_ = false;
  }
  if (frame == position_) return;  // also where a pipe cannot seek
  if (sf_seek(file_, frame, SEEK_SET) < 0) {
    throw Failure("cannot seek in " + path_ + ": " + sf_strerror(file_));
  }
  position_ = frame;
}

OutputKind OutputKindFor(const std::string& path, int channels) {
  const size_t slash = path.find_last_of(kPathSeparators);
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder: "out.d/side" has no extension, while
  // "out.d/side.WAV" gives ".wav".
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? std::string()
                              : Lower(path.substr(dot));
  for (const OutputFormat& f : OutputFormats()) {
    if (ext != std::string(".") + f.extension) continue;
    if (channels <= f.maxChannels) return f.kind;
    // The extension is known but its container holds too few channels, so the message says that
    // instead of calling the format unknown.
    throw UsageError(path + ": a " + f.label +
                     " file cannot carry the layout of four channels (front left, front "
                     "right, rear left, rear right); name it .rf64");
  }
  throw UsageError("cannot tell the output format of " + path + ": give it the extension " +
                   ExtensionsFor(channels));
}

bool OutputFits(OutputKind kind, int64_t frames, int channels) {
  // Leaves 4096 bytes of the 32-bit size for everything but samples. Stereo frames take 6 bytes,
  // so 4294963199 / 6 allows 715827199 frames, a little over two hours at 96000 Hz. Dividing the
  // limit rather than multiplying `frames` avoids an overflow.
  constexpr int64_t kWavLimit = 0xFFFFFFFFLL - 4096;
  return !FormatOf(kind).sizes32Bit || frames <= kWavLimit / (int64_t{channels} * 3);
}

void CheckOutputFits(const std::string& path, OutputKind kind, int64_t frames, int channels) {
  if (!OutputFits(kind, frames, channels)) {
    throw UsageError(path + " would exceed the 4 GiB limit of a WAV file: name it " +
                     (channels > 2 ? ".rf64" : ".rf64 or .w64"));
  }
}

OutputFile::OutputFile(const std::string& path, int channels, int rate)
    : temp_(path), channels_(channels), rate_(rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = FormatFor(OutputKindFor(path, channels), channels);
  format_ = info.format;
  std::string openError;
  // SF_FALSE leaves the descriptor with temp_: Finish still needs it after sf_close, to add the
  // FLAC metadata and to finish the temporary file.
  file_ = OpenSound([&] { return sf_open_fd(temp_.fd(), SFM_WRITE, &info, SF_FALSE); }, openError);
  if (!file_) throw Failure("cannot write " + path + ": " + openError);
  raw24_ = LittleEndian24(info.format);
  if (channels == 4) {
    int map[4] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
                  SF_CHANNEL_MAP_REAR_RIGHT};
    // Containers without a channel mask refuse it; their order is the same.
    sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map);
  }
}

OutputFile::~OutputFile() {
  // Reached with an open file when Finish was not called. This body runs before the members are
  // destroyed, so libsndfile is done with the descriptor before temp_ goes.
  if (file_) sf_close(file_);
}

void OutputFile::Write(const int32_t* words, int32_t frames) {
  if (sf_writef_int(file_, words, frames) != frames) {
    throw Failure("cannot write " + temp_.finalPath() + ": " + sf_strerror(file_));
  }
  // Both write paths add to this count, and Verify compares it with the length read back.
  written_ += frames;
}

void OutputFile::WriteBytes(const uint8_t* bytes, int32_t frames) {
  // FLAC, for one, takes no raw sample bytes here, so they are widened to words and go through
  // Write, which also does the counting.
  if (!raw24_) {
    words_.resize(static_cast<size_t>(frames) * channels_);
    for (size_t i = 0; i < words_.size(); ++i) words_[i] = ReadSample24(bytes + 3 * i);
    Write(words_.data(), frames);
    return;
  }
  // Widened before the multiplication, so the product is not computed in 32 bits.
  const sf_count_t size = static_cast<sf_count_t>(frames) * channels_ * 3;
  if (sf_write_raw(file_, bytes, size) != size) {
    throw Failure("cannot write " + temp_.finalPath() + ": " + sf_strerror(file_));
  }
  written_ += frames;
}

// Opens the temporary file anew by its path and compares format, channels, rate and length with
// what was written. It must run after sf_close, since the header is complete only then.
void OutputFile::Verify() {
  // The last frames: enough to cross the final block of any encoder.
  constexpr int64_t kTail = 1 << 16;
  SF_INFO info{};
  std::string openError;
#ifdef _WIN32
  SNDFILE* f = OpenSound(
      [&] { return sf_wchar_open(Wide(temp_.tempPath()).c_str(), SFM_READ, &info); }, openError);
#else
  SNDFILE* f =
      OpenSound([&] { return sf_open(temp_.tempPath().c_str(), SFM_READ, &info); }, openError);
#endif
  if (!f) {
    throw Failure("cannot write " + temp_.finalPath() +
                  ": the file written cannot be read back: " + openError);
  }
  std::string problem;
  if (info.format != format_ || info.channels != channels_ || info.samplerate != rate_) {
    problem = "the file written does not read back in the format written";
  } else if (info.frames == SF_COUNT_MAX) {
    problem = "the file written does not give its length (its last write failed)";
  } else if (info.frames != written_) {
    problem = "the file written holds " + std::to_string(info.frames) + " of the " +
              std::to_string(written_) + " frames written";
  } else if (written_ > 0) {
    // With 100000 frames written, the check reads from frame 34464 to the end; a shorter file is
    // read whole.
    const int64_t from = std::max<int64_t>(0, written_ - kTail);
    std::vector<int32_t> tail(static_cast<size_t>(written_ - from) * channels_);
    if (sf_seek(f, from, SEEK_SET) != from ||
        sf_readf_int(f, tail.data(), written_ - from) != written_ - from) {
      problem = "the last frames of the file written cannot be read back";
    }
  }
  // The problem is only noted until here, so that the handle is closed before the throw.
  sf_close(f);
  if (!problem.empty()) throw Failure("cannot write " + temp_.finalPath() + ": " + problem);
}

void OutputFile::Finish() {
  SNDFILE* f = file_;
  // Cleared before the close, so that the destructor does not close the file a second time if this
  // throws.
  file_ = nullptr;
  if (sf_close(f) != 0) {
    throw Failure("cannot write " + temp_.finalPath() + ": " + sf_strerror(nullptr));
  }
  // libsndfile's FLAC writer adds no seek table or padding: they are added
  // here (a file they cannot be added to stays as it was, unless damaged).
  if ((format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
    const std::string why = AddFlacSeekTableAndPadding(temp_.fd());
    // A test for the prefix: other texts mean that the file was left unchanged, and it is still a
    // valid result without the table.
    if (why.rfind("damaged", 0) == 0)
      throw Failure("cannot write " + temp_.finalPath() + ": " + why);
  }
  // Comes after the metadata step, so that the file checked is the one with its frames moved;
  // temp_ is finished only once this has passed.
  Verify();
  temp_.Finish();
  std::vector<int32_t>().swap(words_);  // a finished track of a long side keeps no buffer
}

}  // namespace quadrion::io
