// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Several transfers into one folder, each to <folder>/<input name>.<format>
// (or, with a CUE sheet beside it, one file per track): every output checked
// before any work, then one run per input; a failed input is reported and the
// rest go on, a cancelled one ends the batch.
#include <functional>
#include <string>
#include <vector>

#include "offline/demodulate_file.h"

namespace quadrion::offline {

// The input's name without folder and extension; standard input ("-") is "stdin".
std::string InputStem(const std::string& input);

// The output of `input` in `dir`, with `extension` ("flac", "wav" or "rf64").
std::string BatchOutputPath(const std::string& dir, const std::string& input,
                            const std::string& extension);

// The CUE sheet beside `input`: its name with .cue for its extension.
std::string CueBeside(const std::string& input);

// Makes `dir` when missing; throws io::Error (kFailure) when it cannot.
void MakeFolder(const std::string& dir);

struct BatchRequest {
  DemodOptions base;  // input, output and tracks are the batch's
  std::vector<std::string> inputs;
  std::string dir;
  std::string extension;
  bool cueTracks = false;  // an input with a CUE sheet beside it is cut into its tracks
};

// How one input's run ended; the run reports its own errors.
enum class InputEnd { kDone, kFailed, kCancelled };
using RunInput = std::function<InputEnd(const DemodOptions& options)>;

struct BatchResult {
  int failed = 0;
  bool cancelled = false;
  std::vector<std::string> written;  // the files installed, in order
  bool Ok() const { return failed == 0 && !cancelled; }
};

// Throws io::Error when the batch is refused before any work (kUsage for
// outputs that collide or would overwrite an input, kFailure for a folder
// that cannot be made). `message` gets the batch's own lines, without prefix.
BatchResult DemodulateBatch(const BatchRequest& request, const RunInput& run,
                            const std::function<void(const std::string&)>& message);

}  // namespace quadrion::offline
