// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's offline work on transfers: analysing a file and demodulating
// files into a folder, on a worker thread, with progress and Cancel. The work
// itself is behind OfflineBackend (app/offline_bridge.cpp); the window sees
// only the plain values below.
#include <QObject>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demod/alignment.h"
#include "demod/demod_bank.h"
#include "io/output_formats.h"

namespace quadrion {

// A drop-out: frames whose phase the chain held for 1 ms or more.
struct TransferDropout {
  int side = 0;        // 0 left, 1 right
  double start = 0;    // seconds
  double seconds = 0;  // length
};

struct TransferSide {
  double carrierDb = 0;        // dBFS, relative to a full-scale carrier
  double heldShare = 0;        // share of frames whose phase was held
  double peakDeviationHz = 0;  // largest phase step between two measured frames
  double basebandPeakDb = 0;   // the input low-passed at 15 kHz, dBFS
  int64_t clipped = 0;         // samples at the 24-bit limits
};

struct TransferAnalysis {
  std::string input;
  int32_t inputRate = 0;
  double seconds = 0;     // at 96 kHz
  int32_t threshold = 0;  // in force for the held frames and drop-outs
  double intervalSeconds = 0;
  std::vector<std::array<double, 2>> carrierDb;  // per interval, left and right
  std::array<TransferSide, 2> sides;
  std::vector<TransferDropout> dropouts;
  std::array<AlignmentEstimate, 2> alignment;
  std::vector<std::string> warnings;  // no carrier, samples that wrap
  bool suggests = false;              // none without a carrier
  int32_t suggestedThreshold = 0;
  int32_t suggestedPreGain = 0;
  std::array<std::optional<int32_t>, 2> suggestedSeparation;
};

// The positions and chain the window runs with.
struct WindowChain {
  int32_t threshold = 0;
  int32_t preGain = 0;
  int32_t sepLeft = 0;
  int32_t sepRight = 0;
  bool gate = true;
  ChainOptions chain;
};

struct DemodRequest {
  std::vector<std::string> inputs;
  std::string folder;
  io::OutputKind format = io::kDefaultFolderKind;
  // An input with a CUE sheet beside it (its name with .cue) is cut into the
  // sheet's tracks.
  bool cueTracks = true;
  // Empty: positions and alignment measured from each input, as a first
  // command-line run measures them.
  std::optional<WindowChain> positions;
};

struct JobEnd {
  bool ok = false;
  bool cancelled = false;
  std::string messages;  // notes, warnings and errors as the command line prints them
};

struct AnalysisOutcome : JobEnd {
  TransferAnalysis analysis;
};

struct DemodOutcome : JobEnd {
  std::vector<std::string> written;  // files in place
  std::string summary;               // what the command line prints on standard output
  // What the dialog shows: for each input a paragraph under its name with its
  // notes, errors and summary in the order they came, then the batch's lines.
  std::string report;
  // The same in plain sentences, as the dialog's log shows it.
  std::string log;
};

// Where a job stands: the step ("threshold", "demod", ...) and the share done (0 to 1).
using ProgressFn = std::function<void(const std::string& step, double share)>;
// Whether the job's window has asked it to stop; any thread.
using CancelledFn = std::function<bool()>;

class OfflineBackend {
 public:
  virtual ~OfflineBackend() = default;
  // On a worker; never throw. A job ends at the first check of `cancelled`
  // that finds it true. A job that was given up on may still run while the
  // next one starts: the two share nothing but the backend.
  virtual AnalysisOutcome Analyze(const std::string& path, const ProgressFn& progress,
                                  const CancelledFn& cancelled) = 0;
  virtual DemodOutcome Demodulate(const DemodRequest& request, const ProgressFn& progress,
                                  const CancelledFn& cancelled) = 0;
};

// The offline library's work (app/offline_bridge.cpp), on up to `cores`
// cores (0: those the process may run on; 1: one input after another).
std::unique_ptr<OfflineBackend> MakeOfflineBackend(int cores = 0);

// The worker's calls for the UI thread: kept under a lock and run from the
// UI thread's event queue by a call by name, so that a race detector sees
// each handed over (Qt's own queue is invisible to it).
class JobRelay : public QObject {
  Q_OBJECT
 public:
  // Any thread.
  void Push(std::function<void()> call);
  Q_INVOKABLE void Drain();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

// How long the jobs wait for a job that should stop.
struct JobWaits {
  // From a Cancel of the running job until it is given up on.
  std::chrono::milliseconds cancelGrace{2000};
  // How long the end waits for the running job before it leaves it behind.
  std::chrono::milliseconds endWait{2000};
};

// One worker thread that runs the jobs in the order they come; their progress
// and results reach `context` through its event queue, so they run on the UI
// thread, and never after `context` is gone.
//
// A job that does not stop when cancelled (a read that never returns) is
// given up on after a grace: its window hears that it was cancelled, it is
// left to its thread, and a new worker takes the jobs after it. Whatever it
// reports later reaches no one.
class OfflineJobs {
 public:
  explicit OfflineJobs(std::unique_ptr<OfflineBackend> backend, JobWaits waits = {});
  // Cancels the running job, drops the waiting ones and waits for the worker,
  // but no longer than `endWait`: a stuck job must not keep the program.
  ~OfflineJobs();
  OfflineJobs(const OfflineJobs&) = delete;
  OfflineJobs& operator=(const OfflineJobs&) = delete;

  using Id = uint64_t;
  Id Analyze(const std::string& path, QObject* context, ProgressFn progress,
             std::function<void(const AnalysisOutcome&)> done);
  Id Demodulate(const DemodRequest& request, QObject* context, ProgressFn progress,
                std::function<void(const DemodOutcome&)> done);
  // A waiting job is dropped (its `done` gets a cancelled outcome); the
  // running one ends at its next check, or is given up on. A finished job is
  // left alone.
  void Cancel(Id id);

 private:
  struct Job;
  struct Queue;
  class Mailbox;
  template <typename Outcome, typename Body>
  Id Add(QObject* context, ProgressFn progress, std::function<void(const Outcome&)> done,
         Body work);
  void GiveUp(Id id);
  static void Serve(const std::shared_ptr<Queue>& queue, uint64_t generation);

  JobWaits waits_;
  // Shared with the workers, which may outlive this object when one is stuck.
  std::shared_ptr<Queue> queue_;
  std::shared_ptr<Mailbox> mailbox_;
  // On the UI thread; the worker's results go through its event queue.
  std::unique_ptr<JobRelay> relay_;
  std::thread worker_;
};

}  // namespace quadrion
