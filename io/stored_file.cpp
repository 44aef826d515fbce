// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/stored_file.h"

#include <filesystem>
#include <system_error>

#include "io/error.h"

namespace quadrion::io {

// The type comes from one status call, which follows symbolic links, so a link to a FIFO is
// refused like the FIFO itself. Nothing is opened here, since opening a FIFO could already block.
void RequireStoredFile(const std::string& path) {
  using std::filesystem::file_type;
  std::error_code error;  // a path that cannot be looked at is the reader's to report
  const char* what = "it is not a regular file";
  // With an error_code the call does not throw: a failed lookup comes back as type none or
  // not_found, and both pass.
  switch (std::filesystem::status(path, error).type()) {
    case file_type::regular:
    case file_type::directory:
    case file_type::not_found:
    case file_type::none:
      return;
    case file_type::fifo:
      what = "it is a FIFO, not a regular file";
      break;
    case file_type::socket:
      what = "it is a socket, not a regular file";
      break;
    case file_type::character:
    case file_type::block:
      what = "it is a device, not a regular file";
      break;
    // A type the library cannot name keeps the general wording set above.
    default:
      break;
  }
  throw Failure("cannot read " + path + ": " + what);
}

}  // namespace quadrion::io
