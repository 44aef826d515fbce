// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/offline_menu.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <cstdio>
#include <vector>

#include "app/logic/batch_progress.h"

namespace quadrion {
namespace {

// Runs the two offline jobs, analysing a transfer and demodulating transfers to files, on a worker
// thread while the window stays usable. Analyse and Demodulate ask for their files on the UI
// thread, then Run starts the thread. The job returns a closure that shows its result; the worker
// stores it in done_ under mutex_ and posts kWmJobDone, and JobDone joins the thread and calls it.
// Progress takes the same path through step_, share_ and kWmJobProgress. A joinable worker_ marks
// a job not yet finished with, so the owner must answer kWmJobDone with JobDone before another can
// start.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The files chosen in an open dialog: one path, or a folder and names.
std::vector<std::string> ChooseTransfers(HWND owner, const wchar_t* title, bool several) {
  std::vector<wchar_t> buffer(32768, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kTransferFilter;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER |
              (several ? OFN_ALLOWMULTISELECT : 0);
  // False for a cancelled dialog as for a failed one; the callers take the empty list as nothing
  // to do.
  if (!GetOpenFileNameW(&ofn)) return {};
  std::vector<std::string> files;
  const std::wstring first(buffer.data());
  const wchar_t* next = buffer.data() + first.size() + 1;
  // In a multiple choice each string ends in a null and an empty string ends the list: D:\a,
  // one.wav, two.wav gives D:\a\one.wav and D:\a\two.wav. Nothing after the first string means it
  // is itself the full path of a single file.
  if (*next == L'\0') return {Utf8(first)};
  for (; *next != L'\0'; next += std::wcslen(next) + 1) {
    files.push_back(Utf8(first + L"\\" + next));
  }
  return files;
}

std::string ChooseFolder(HWND owner) {
  // The common item dialog for folders: a path can be typed as well as chosen.
  IFileOpenDialog* dialog = nullptr;
  // Needs COM initialised on the calling thread, which the program's start does for the UI thread.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return {};
  }
  std::string folder;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the dialog's own options, so its defaults stay; only file system folders can be
  // chosen, as a path is asked for below.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(L"The folder for the four-channel files");
  IShellItem* item = nullptr;
  // Show fails when the user cancels, which leaves the folder empty and makes Demodulate stop
  // without a message.
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
    PWSTR path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      folder = Utf8(path);
      // The shell allocated the string and the caller owns it, so it is freed once converted.
      CoTaskMemFree(path);
    }
    item->Release();
  }
  dialog->Release();
  return folder;
}

}  // namespace

std::string AnalysisText(const TransferAnalysis& a) {
  std::string t = a.input + "\n" + Format("%.1f s", a.seconds) + " at " +
                  std::to_string(a.inputRate) + " Hz\n\n";
  const char* names[] = {"Left", "Right"};
  for (size_t side = 0; side < 2; ++side) {
    const TransferSide& s = a.sides[side];
    // The held share is a fraction: 0.985 is written as 98.50 %.
    t += std::string(names[side]) + ": carrier " + Format("%.1f dBFS", s.carrierDb) +
         ", phase held " + Format("%.2f %%", 100.0 * s.heldShare) + ", peak deviation " +
         Format("%.0f Hz", s.peakDeviationHz) + ", baseband peak " +
         Format("%.1f dBFS", s.basebandPeakDb) + ", " + std::to_string(s.clipped) +
         " samples clipped; sum-path delay ";
    const AlignmentEstimate& e = a.alignment[side];
    // Without a delay, a dash and the reason for the doubt stand in its place.
    t += e.delay ? Format("%.2f samples", *e.delay)
                 : std::string("- (") + AlignmentDoubtText(e.doubt) + ")";
    t += "\n";
  }
  t += std::to_string(a.dropouts.size()) + " drop-outs at threshold " +
       std::to_string(a.threshold) + "\n";
  for (const std::string& w : a.warnings) t += "\n" + w;
  if (a.suggests) {
    t += "\n\nSuggested: 30kHz level " + std::to_string(a.suggestedThreshold) + ", PreGain " +
         std::to_string(a.suggestedPreGain);
    for (size_t side = 0; side < 2; ++side) {
      // A side without a suggested separation is left out of the line.
      if (a.suggestedSeparation[side]) {
        t += std::string(side == 0 ? ", Lch" : ", Rch") + " separation " +
             std::to_string(*a.suggestedSeparation[side]);
      }
    }
  }
  return t;
}

OfflineMenu::OfflineMenu(HWND owner, std::function<WindowChain()> chain,
                         std::function<void(const TransferAnalysis&)> apply,
                         std::function<void(bool busy)> busy,
                         std::function<void(const std::string&)> progress)
    : owner_(owner),
      chain_(std::move(chain)),
      apply_(std::move(apply)),
      busy_(std::move(busy)),
      progress_(std::move(progress)),
      backend_(MakeOfflineBackend()) {}

OfflineMenu::~OfflineMenu() {
  // Set before the join so that a job that polls it can end early. The join must come before the
  // members go, because the worker uses them through `this`, and destroying a joinable thread
  // would end the program.
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

void OfflineMenu::Cancel() {
  // Only asks: the job sees the flag when it next polls it, and its end still arrives through
  // JobDone.
  cancel_ = true;
}

void OfflineMenu::Run(
    std::string name, bool wholeShare,
    std::function<std::function<void()>(const ProgressFn&, const CancelledFn&)> job) {
  if (worker_.joinable()) return;  // one job at a time: the menu items are greyed
  // Cleared before the thread starts, or an earlier Cancel would stop the new job too.
  cancel_ = false;
  {
    std::lock_guard lock(mutex_);
    step_.clear();
    share_ = 0;
  }
  name_ = std::move(name);
  wholeShare_ = wholeShare;
  startedMs_ = GetTickCount64();
  busy_(true);
  progress_(JobProgressText(name_, "", 0, 0));
  worker_ = std::thread([this, job = std::move(job)] {
    // The latest progress is kept; the UI thread is told once until it has read it.
    const ProgressFn progress = [this](const std::string& step, double share) {
      {
        std::lock_guard lock(mutex_);
        step_ = step;
        share_ = share;
      }
      // exchange gives the old value, so only the first report since the last reading posts. If
      // 500 reports come before the window reads, it gets one message and shows the latest, and
      // its queue doesn't fill.
      if (!progressPosted_.exchange(true)) PostMessageW(owner_, kWmJobProgress, 0, 0);
    };
    // The whole work happens in this call. The closure it returns is not called here, because it
    // opens message boxes and calls back into the window, which belongs to the UI thread.
    std::function<void()> done = job(progress, [this] { return cancel_.load(); });
    {
      std::lock_guard lock(mutex_);
      done_ = std::move(done);
    }
    PostMessageW(owner_, kWmJobDone, 0, 0);
  });
}

void OfflineMenu::ShowProgress() {
  // Cleared before the progress is copied: a report that comes after the copy then posts again.
  // Cleared afterwards, such a report would stay unshown until the next one.
  progressPosted_ = false;
  if (!worker_.joinable()) return;  // the job is over: its end is shown
  std::string step;
  double share = 0;
  {
    std::lock_guard lock(mutex_);
    step = step_;
    share = share_;
  }
  // The time left only from a share of the whole job, not of one pass.
  const double elapsed =
      wholeShare_ ? static_cast<double>(GetTickCount64() - startedMs_) / 1000.0 : 0.0;
  progress_(JobProgressText(name_, step, share, elapsed));
}

void OfflineMenu::JobDone() {
  // The post is the worker's last step, so this wait is short; it also makes worker_ free for the
  // next Run.
  if (worker_.joinable()) worker_.join();
  std::function<void()> done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(done_);
  }
  busy_(false);
  progress_("");
  // Called with the mutex released and the window no longer busy, since it may open a message box,
  // which handles other messages until it is answered.
  if (done) done();
}

void OfflineMenu::Report(const std::string& title, const std::string& text, bool error) {
  MessageBoxW(owner_, Wide(text).c_str(), Wide(title).c_str(),
              MB_OK | (error ? MB_ICONWARNING : MB_ICONINFORMATION));
}

void OfflineMenu::Analyse() {
  const std::vector<std::string> files = ChooseTransfers(owner_, L"Analyse transfer", false);
  if (files.empty()) return;
  // The analysis's share is its current pass's.
  Run("Analyse transfer", false,
      [this, path = files.front()](const ProgressFn& progress,
                                   const CancelledFn& cancelled) -> std::function<void()> {
        AnalysisOutcome outcome = backend_->Analyze(path, progress, cancelled);
        return [this, outcome = std::move(outcome)] {
          // A cancelled analysis ends without a word, while a cancelled demodulation says so.
          if (outcome.cancelled) return;
          if (!outcome.ok) return Report("Analyse transfer", outcome.messages, true);
          const std::string text = AnalysisText(outcome.analysis);
          if (!outcome.analysis.suggests) return Report("Analyse transfer", text, false);
          if (MessageBoxW(owner_, Wide(text + "\n\nSet the window's positions to these?").c_str(),
                          L"Analyse transfer", MB_YESNO | MB_ICONQUESTION) == IDYES) {
            apply_(outcome.analysis);
          }
        };
      });
}

void OfflineMenu::Demodulate() {
  const std::vector<std::string> files = ChooseTransfers(owner_, L"Demodulate to files", true);
  if (files.empty()) return;
  const std::string folder = ChooseFolder(owner_);
  if (folder.empty()) return;
  DemodRequest request;
  request.inputs = files;
  request.folder = folder;
  // What is heard is what is written: the window's positions and chain.
  request.positions = chain_();
  // The lambda holds its own copy of the request, so the worker never calls chain_, which reads
  // the window.
  Run("Demodulate to files", true,
      [this, request](const ProgressFn& progress,
                      const CancelledFn& cancelled) -> std::function<void()> {
        DemodOutcome outcome = backend_->Demodulate(request, progress, cancelled);
        return [this, outcome = std::move(outcome)] {
          if (outcome.cancelled) return Report("Demodulate to files", "Cancelled.", false);
          // The messages stand in for an empty report; the warning icon follows `ok` even when
          // there is a report.
          Report("Demodulate to files", outcome.report.empty() ? outcome.messages : outcome.report,
                 !outcome.ok);
        };
      });
}

}  // namespace quadrion
