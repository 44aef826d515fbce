// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Several transfers into one folder, each to <folder>/<input name>.<format>
// (or, with a CUE sheet beside it, one file per track): every output checked
// before any work, then one run per input, several at once on a machine of
// several cores; a failed input is reported and the rest go on, a cancelled
// one ends the batch.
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
  // The cores the batch may keep busy: as many inputs at once, each on two
  // side threads while cores are left over, else on one. 0: one input at a
  // time on the caller's thread, on base's side threads.
  int cores = 0;
};

// The cores this process may run on (its CPU affinity), at least 1.
int AvailableCores();

// How many inputs of `inputs` run at once on `cores` (as BatchRequest::cores).
int InputsAtOnce(int cores, size_t inputs);

// How one input's run ended; the run reports its own errors.
enum class InputEnd { kDone, kFailed, kCancelled };
using RunInput = std::function<InputEnd(const DemodOptions& options)>;

// A batch whose runs go on side by side. `run` gets the input's place in
// request.inputs; when InputsAtOnce is more than 1 it is called on threads of
// the batch's own, for several inputs at a time. The others are called on the
// caller's thread.
struct BatchCalls {
  std::function<InputEnd(size_t input, const DemodOptions& options)> run;
  // In input order, once the input's run and every run before it are over
  // (inputs never started are passed over): what it said may be shown now.
  std::function<void(size_t input)> over;
  // Asked every few milliseconds while runs go on, after a true too: true (a
  // signal, a Cancel) starts no further input; the runs going on learn it
  // through their hooks.
  std::function<bool()> cancelled;
  // The batch's own lines, without prefix.
  std::function<void(const std::string&)> message;
};

struct BatchResult {
  int failed = 0;
  bool cancelled = false;
  std::vector<std::string> written;  // the files installed, in order
  bool Ok() const { return failed == 0 && !cancelled; }
};

// Throws io::Error when the batch is refused before any work (kUsage for
// outputs that collide or would overwrite an input, kFailure for a folder
// that cannot be made). `message` gets the batch's own lines, without prefix.
BatchResult DemodulateBatch(const BatchRequest& request, const BatchCalls& calls);
// The same with a run that needs no input number and no order of texts
// (request.cores 0: one input after another on the caller's thread).
BatchResult DemodulateBatch(const BatchRequest& request, const RunInput& run,
                            const std::function<void(const std::string&)>& message);

}  // namespace quadrion::offline
