// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_batch.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "io/output_transaction.h"
#include "io/track_list.h"
#include "offline/ordered_runs.h"
#include "settings/file_replacement.h"

namespace quadrion::offline {
namespace {

// Runs a list of inputs through the caller's `run`, each to its own output in one folder, and sums
// up how they ended. DemodulateBatch first finds the CUE sheets, then checks the output paths, and
// only then makes the folder and starts work, so a refusal leaves nothing behind. RunInOrder hands
// each input a place and a slot; the run records its end, outputs and lines in its own InputRun,
// and the results are added up in input order after RunInOrder returns. The path helpers are
// shared by the checks and the runs, so both see the same names.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// How one input went.
struct InputRun {
  bool started = false;
  // Failed until a run says otherwise: an input whose CUE sheet cannot be used never reaches
  // calls.run and is counted by this value.
  InputEnd end = InputEnd::kFailed;
  std::vector<std::string> made;   // its outputs
  std::vector<std::string> lines;  // the batch's lines about it
};

}  // namespace

int AvailableCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can hold fewer cores than the machine has; when the call fails, the count
  // below is taken instead.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int InputsAtOnce(int cores, size_t inputs) {
  // 8 cores and 3 inputs give 3, 2 cores and 5 inputs give 2; no inputs or no cores still give 1.
  return static_cast<int>(std::clamp<size_t>(inputs, 1, static_cast<size_t>(std::max(cores, 1))));
}

std::string InputStem(const std::string& input) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
  // kept.
  std::string name = input == "-" ? "stdin" : input.substr(input.find_last_of(kPathSeparators) + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes ("side.1.raw" gives "side.1"), and a name whose only dot comes
  // first stays whole instead of becoming empty.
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
  // A dot before the last separator belongs to a folder: "rips.d/side1" gives "rips.d/side1.cue",
  // not "rips.cue".
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
          ? input.substr(0, dot)
          : input;
  return stem + ".cue";
}

void MakeFolder(const std::string& dir) {
  // mkdir makes one level only, so a missing parent folder is a failure; a name that already
  // exists is accepted.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw io::Failure("cannot create the folder " + dir + ": " + std::strerror(errno));
}

BatchResult DemodulateBatch(const BatchRequest& request, const BatchCalls& calls) {
  const std::vector<std::string>& inputs = request.inputs;
  std::vector<std::string> sheets;
  for (const std::string& input : inputs) {
    // One entry per input, at the same index; an empty one means a single output file instead of
    // tracks.
    sheets.push_back(request.cueTracks && input != "-" && FileExists(CueBeside(input))
                         ? CueBeside(input)
                         : std::string());
  }
  // Two inputs that would write one file are refused before any work.
  std::set<std::string> outputs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!sheets[i].empty()) continue;
    const std::string path = BatchOutputPath(request.dir, inputs[i], request.extension);
    // "a/side1.raw" and "b/side1.raw" meet here, as the output name drops the input's folder.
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
  MakeFolder(request.dir);

  const int atOnce = request.cores > 0 ? InputsAtOnce(request.cores, inputs.size()) : 1;
  std::vector<InputRun> runs(inputs.size());
  bool stopAsked = false;
  // May run on several threads at once: each call writes only runs[i], and `runs` has its full
  // size beforehand, so no element moves.
  const auto run = [&](size_t i, int slot) {
    InputRun& r = runs[i];
    r.started = true;
    DemodOptions o = request.base;
    o.input = inputs[i];
    // The cores left over give the first slots a second side thread.
    if (request.cores > 0) {
      // With 6 cores and 4 inputs, 2 cores are left over: slots 0 and 1 get two side threads,
      // slots 2 and 3 one, 6 in all.
      o.sideThreads = slot < request.cores - atOnce ? SideThreads::kTwo : SideThreads::kOne;
      o.sideBySide = atOnce > 1;
    }
    if (sheets[i].empty()) {
      o.output = BatchOutputPath(request.dir, o.input, request.extension);
      r.made.push_back(o.output);
      r.end = calls.run(i, o);
    } else {
      try {
        o.tracks = io::CueTracks(sheets[i], o.input, request.dir, request.extension);
        o.output = o.tracks.front().path;
        for (const io::TrackFile& t : o.tracks) r.made.push_back(t.path);
      } catch (const io::Error& e) {
        r.lines.push_back(e.what());
        // After a throw o.tracks still holds what base had; emptying it makes the test below skip
        // the run.
        o.tracks.clear();
      }
      if (!o.tracks.empty()) r.end = calls.run(i, o);
    }
    return r.end != InputEnd::kCancelled;
  };
  RunInOrder({inputs.size(), atOnce, run,
              [&](size_t i) {
                for (const std::string& line : runs[i].lines) calls.message(line);
                if (calls.over) calls.over(i);
              },
              [&] {
                // Once set, stopAsked stays set, even if a later call answers false; the summing
                // up below reads it too.
                if (calls.cancelled && calls.cancelled()) stopAsked = true;
                return stopAsked;
              }});

  BatchResult result;
  size_t stoppedAt = inputs.size();  // the first input cancelled or left unstarted
  for (size_t i = 0; i < inputs.size(); ++i) {
    const InputRun& r = runs[i];
    // An input never started counts as cancelled after a stop or an earlier cancelled input. If
    // the second of three is cancelled and the third never starts, stoppedAt stays 1.
    if (r.started ? r.end == InputEnd::kCancelled : stopAsked || result.cancelled) {
      result.cancelled = true;
      stoppedAt = std::min(stoppedAt, i);
    } else if (r.end == InputEnd::kFailed) {
      ++result.failed;
    } else if (r.end == InputEnd::kDone) {
      // `made` is filled before the run, so its paths count as written only when the run ended as
      // done.
      result.written.insert(result.written.end(), r.made.begin(), r.made.end());
    }
  }
  if (result.cancelled) {
    if (!result.written.empty()) {
      // Runs side by side may have finished inputs after the one that stopped.
      bool after = false;
      for (size_t i = stoppedAt + 1; i < inputs.size(); ++i)
        after = after || (runs[i].started && runs[i].end == InputEnd::kDone);
      std::string line = "the batch stopped at " + inputs[stoppedAt] +
                         "; the outputs of the inputs " + (after ? "that finished" : "before it") +
                         " were kept:";
      for (const std::string& w : result.written) line += ' ' + w;
      calls.message(line);
    }
    return result;
  }
  if (result.failed > 0) {
    calls.message(std::to_string(result.failed) + " of " + std::to_string(inputs.size()) +
                  " inputs failed");
  }
  return result;
}

BatchResult DemodulateBatch(const BatchRequest& request, const RunInput& run,
                            const std::function<void(const std::string&)>& message) {
  // `over` and `cancelled` are null here; the other overload tests both before calling them.
  return DemodulateBatch(
      request, {[&](size_t, const DemodOptions& o) { return run(o); }, nullptr, nullptr, message});
}

}  // namespace quadrion::offline
