// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A seek table and padding for a FLAC file as libsndfile writes it (its
// encoder takes a VORBIS_COMMENT block and no other): the file's frames are
// moved up in place and the blocks inserted after STREAMINFO, a seek point
// every kSeekPointSeconds at the frame that holds it, and kPaddingBytes of
// padding last, so that a tagger can add tags without rewriting the file.
#include <cstdint>
#include <string>

namespace quadrion::io {

inline constexpr double kSeekPointSeconds = 10.0;
inline constexpr uint32_t kPaddingBytes = 8192;

// `fd`: the whole file, open for reading and writing. Returns "" when done,
// else why it left the file as it was (a stream of variable block size, a
// frame not found where the table needs one, an I/O failure part way through
// is reported as such: the file is then damaged and must not be installed).
std::string AddFlacSeekTableAndPadding(int fd);

}  // namespace quadrion::io
