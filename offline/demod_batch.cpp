// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_batch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "io/output_transaction.h"
#include "io/track_list.h"
#include "settings/file_replacement.h"

namespace quadrion::offline {
namespace {

// Demodulates several inputs into one folder, with the clashes it can foresee refused before the
// first run. DemodulateBatch looks for a CUE sheet beside each input, builds and checks the output
// paths, makes the folder, then hands `run` a copy of the base options for each input in turn. The
// list of sheets runs parallel to the inputs, and an empty entry means a single output for that
// input, in the checks and in the main loop alike. A failed input is counted and passed over; a
// cancelled one returns at once with the files written before it.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string InputStem(const std::string& input) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare name is taken
  // whole.
  std::string name = input == "-" ? "stdin" : input.substr(input.find_last_of(kPathSeparators) + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes: "side.a.wav" gives "side.a". A name whose only dot comes first,
  // such as ".wav", is kept.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string BatchOutputPath(const std::string& dir, const std::string& input,
                            const std::string& extension) {
  return dir + "/" + InputStem(input) + "." + extension;
}

std::string CueBeside(const std::string& input) {
  const size_t slash = input.find_last_of(kPathSeparators);
  const size_t dot = input.find_last_of('.');
  // A dot in a folder's name must not count: "takes.old/side1" gives "takes.old/side1.cue", not
  // "takes.cue".
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
          ? input.substr(0, dot)
          : input;
  return stem + ".cue";
}

void MakeFolder(const std::string& dir) {
  // One level only: a missing parent folder makes mkdir fail and ends in the exception.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw io::Failure("cannot create the folder " + dir + ": " + std::strerror(errno));
}

BatchResult DemodulateBatch(const BatchRequest& request, const RunInput& run,
                            const std::function<void(const std::string&)>& message) {
  const std::vector<std::string>& inputs = request.inputs;
  std::vector<std::string> sheets;
  for (const std::string& input : inputs) {
    sheets.push_back(request.cueTracks && input != "-" && FileExists(CueBeside(input))
                         ? CueBeside(input)
                         : std::string());
  }
  // Two inputs that would write one file are refused before any work.
  std::set<std::string> outputs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // An input with a sheet gets its paths from the sheet, which is read just before its run.
    if (!sheets[i].empty()) continue;
    const std::string path = BatchOutputPath(request.dir, inputs[i], request.extension);
    // Inputs "a/side1.wav" and "b/side1.wav" collide here, as the stem drops the folder.
    if (!outputs.insert(io::PathKey(path)).second) {
      throw io::UsageError("two inputs would both be written to " + path +
                           ": demodulate them in separate runs or folders");
    }
  }
  // Nor may an output be any input, through links of any kind: a later input
  // would be overwritten before it is read.
  std::vector<io::NamedPath> outputPaths, inputPaths;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (sheets[i].empty()) {
      outputPaths.push_back({"the output of " + inputs[i],
                             BatchOutputPath(request.dir, inputs[i], request.extension)});
    }
    if (inputs[i] != "-") inputPaths.push_back({"INPUT " + inputs[i], inputs[i]});
  }
  if (!request.base.settingsPath.empty())
    inputPaths.push_back({"settings", request.base.settingsPath});
  io::CheckOutputPaths(outputPaths, inputPaths, /*foldersExist=*/false);
  // Made only after the checks, so a refused batch leaves no new folder behind; hence foldersExist
  // is false above.
  MakeFolder(request.dir);

  BatchResult result;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // A fresh copy each time, so one input's tracks and output do not carry over to the next.
    DemodOptions o = request.base;
    o.input = inputs[i];
    std::vector<std::string> made;
    // Stays kFailed when the sheet cannot be used and `run` is skipped, so that input is counted
    // as failed.
    InputEnd end = InputEnd::kFailed;
    if (sheets[i].empty()) {
      o.output = BatchOutputPath(request.dir, o.input, request.extension);
      made.push_back(o.output);
      end = run(o);
    } else {
      try {
        o.tracks = io::CueTracks(sheets[i], o.input, request.dir, request.extension);
        o.output = o.tracks.front().path;
        for (const io::TrackFile& t : o.tracks) made.push_back(t.path);
      } catch (const io::Error& e) {
        message(e.what());
        o.tracks.clear();
      }
      if (!o.tracks.empty()) end = run(o);
    }
    // Tested before `made` is added to the result, so the cancelled input's own files are not
    // listed as kept.
    if (end == InputEnd::kCancelled) {
      if (!result.written.empty()) {
        std::string line =
            "the batch stopped at " + o.input + "; the outputs of the inputs before it were kept:";
        for (const std::string& w : result.written) line += ' ' + w;
        message(line);
      }
      result.cancelled = true;
      return result;
    }
    if (end == InputEnd::kFailed) {
      ++result.failed;
    } else {
      // `made` was filled before the run, so its paths count as written only once the run has
      // ended well.
      result.written.insert(result.written.end(), made.begin(), made.end());
    }
  }
  if (result.failed > 0) {
    message(std::to_string(result.failed) + " of " + std::to_string(inputs.size()) +
            " inputs failed");
  }
  return result;
}

}  // namespace quadrion::offline
