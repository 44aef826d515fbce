// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the window reads must be a file that is all there: a FIFO, a device or
// a socket may hold up its open or a read for good, where nothing on the
// window's side can end the wait. The command line reads them; the window
// refuses them before it opens anything.
#include <string>

namespace quadrion::io {

// Throws a Failure naming `path` when it is a FIFO, a device, a socket or any
// other thing that is not a regular file. A path that is missing or a folder
// passes: the reader's own message says what is wrong with it.
void RequireStoredFile(const std::string& path);

}  // namespace quadrion::io
