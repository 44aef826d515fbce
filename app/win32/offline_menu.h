// SPDX-License-Identifier: GPL-2.0-or-later
// File > Analyse transfer and Demodulate to files in the Windows window: the
// offline library's work (OfflineBackend) on a worker thread of its own, one
// job at a time, its result shown when it is done.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/logic/offline_backend.h"

namespace quadrion {

// The file dialogs' filter for transfers: the containers a transfer comes in
// (as the Qt window's, app/transfer_file_filter.h), then every file.
inline constexpr wchar_t kTransferFilter[] =
    L"Transfers (*.flac;*.wav;*.w64;*.rf64;*.aif;*.aiff)\0*.flac;*.wav;*.w64;*.rf64;*.aif;*.aiff\0"
    L"All files (*.*)\0*.*\0";

class OfflineMenu {
 public:
  // Posted to `owner` when a job is done: the owner calls JobDone.
  static constexpr UINT kWmJobDone = WM_APP + 2;
  // Posted to `owner` when a job's progress has moved: the owner calls ShowProgress.
  static constexpr UINT kWmJobProgress = WM_APP + 3;

  // `chain` gives the window's positions and chain for a demodulation;
  // `apply` sets the positions an analysis suggests; `busy` tells the
  // window whether a job runs (its menu items); `progress` gives the job's
  // progress in words (JobProgressText), empty once it is over.
  OfflineMenu(HWND owner, std::function<WindowChain()> chain,
              std::function<void(const TransferAnalysis&)> apply,
              std::function<void(bool busy)> busy,
              std::function<void(const std::string&)> progress);
  // Cancels a job under way and waits for it.
  ~OfflineMenu();
  OfflineMenu(const OfflineMenu&) = delete;
  OfflineMenu& operator=(const OfflineMenu&) = delete;

  void Analyse();
  void Demodulate();
  void Cancel();
  void JobDone();
  void ShowProgress();

 private:
  // `wholeShare`: the job's progress is the share of all of it (a time left can be told).
  void Run(std::string name, bool wholeShare,
           std::function<std::function<void()>(const ProgressFn&, const CancelledFn&)> job);
  void Report(const std::string& title, const std::string& text, bool error);

  HWND owner_;
  std::function<WindowChain()> chain_;
  std::function<void(const TransferAnalysis&)> apply_;
  std::function<void(bool)> busy_;
  std::function<void(const std::string&)> progress_;
  std::unique_ptr<OfflineBackend> backend_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::function<void()> done_;               // guarded by mutex_: the result, for the UI thread
  std::string step_;                         // guarded by mutex_: the latest progress
  double share_ = 0;                         // guarded by mutex_
  std::atomic<bool> progressPosted_{false};  // a kWmJobProgress is on its way
  std::string name_;                         // the job's, on the UI thread
  ULONGLONG startedMs_ = 0;                  // when it began, on the UI thread
  bool wholeShare_ = false;                  // on the UI thread
};

// What an analysis found, in words.
std::string AnalysisText(const TransferAnalysis& a);

}  // namespace quadrion
