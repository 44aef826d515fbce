// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/form_logic.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/logic/notices.h"
#include "demod/demod_bank.h"
#include "settings/chain_settings.h"
#include "settings/ini_file.h"
#include "settings/live_settings.h"
#include "settings/number_text.h"

namespace quadrion {
namespace {

// The local time of day, "HH:MM:SS".
std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The two functions take their arguments in opposite order; both fill the caller's struct
  // instead of a shared static one.
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

}  // namespace

// Must run on the UI thread, because the thread recorded here is what SetCarrierLamp later
// compares with. The two callbacks lead to ShowTitle, which reads both calibration_ and transfer_,
// so neither may be called before both members are constructed.
FormLogic::FormLogic(FormView& view, std::string executablePath)
    : view_(view),
      uiThread_(std::this_thread::get_id()),
      settings_(std::move(executablePath)),
      calibration_(view, positions_, chain_, [this] { ShowTitle(); }),
      transfer_(view, streamSetup_, [this] { ShowTitle(); }) {}

// Close does its work only if it has not run before, and it calls the view, which must then still
// exist. The empty setup afterwards takes the place of one that points at members about to be
// destroyed.
FormLogic::~FormLogic() {
  Close();
  ConfigureStream(StreamSetup{});
}

void FormLogic::Construct(SoundSystem& sound, DeviceListView& playList, DeviceListView& recList,
                          StreamHost& host, BlockResultSink& sink) {
  // 2. The device lists.
  EnumerateDevices(sound, playList, recList);
  // 3. The settings file.
  ReadSettings();
  // 4. The saved devices: by name where the device is listed, else by index.
  playDevIndex = SavedPlayIndex(playDevName, playDevIndex);
  recDevIndex = SavedRecIndex(recDevName, recDevIndex);
  // Runs after the name lookup, so that the lists show the devices found by name and not a stale
  // index from the file.
  SelectSavedDevices(playDevIndex, recDevIndex, playList, recList);
  sound.AskServerForStreamRate(askServerRate);
  // 5. The demodulator with its flags.
  demodBank = std::make_unique<DemodBank>(chain_);
  demodBank->carrierGate = true;
  demodBank->autoSepL = false;
  demodBank->autoSepR = false;
  demodBank->auto30k = false;
  demodBank->logEnabled = false;

  transfer_.SetLiveSound(&sound);
  liveSound_ = &sound;
  streamSetup_.sound = &sound;
  // The setup holds a plain pointer while demodBank owns the object, so whoever replaces or frees
  // the bank must update this field and call ConfigureStream again.
  streamSetup_.bank = demodBank.get();
  streamSetup_.ports = BlockPorts{&positions_, &sink, &log_, &carrierSpectrum_};
  streamSetup_.host = &host;
  streamSetup_.tap = calibration_.tap();
  ConfigureStream(streamSetup_);
  // Taken last, once the bars have limited the positions and the saved devices have been looked
  // up: corrections made while loading do not count as changes by the user.
  storedKey_ = SettingsKey();
}

// Must come before the bank is built, which takes chain_ from here. The positions go through the
// view, whose bars report changes to PositionChanged, and so the limited values reach positions_.
void FormLogic::ReadSettings() {
  const WindowSettingsValues s = settings_.Read();
  // The scroll bars limit a value outside their range to the nearer end.
  view_.SetPosition(Bar::kLev30k, s.stored.lev30k);
  view_.SetPosition(Bar::kLevsepL, s.stored.sepLight);
  view_.SetPosition(Bar::kLevsepR, s.stored.sepRight);
  view_.SetPosition(Bar::kLevgain, s.stored.pregain);
  recDevIndex = s.stored.recDevNum;
  playDevIndex = s.stored.playDevNum;
  recDevName = s.live.recDevName;
  playDevName = s.live.playDevName;
  askServerRate = s.live.askServerRate;
  resumeAfterServerLoss = s.live.resumeAfterServerLoss;
  chain_ = s.chain;
}

void FormLogic::PositionChanged(Bar bar, int value) {
  // The worker reads the positions from these, never from the controls.
  switch (bar) {
    case Bar::kLev30k:
      positions_.threshold = value;
      break;
    case Bar::kLevgain:
      positions_.preGain = value;
      break;
    case Bar::kLevsepL:
      positions_.sepL = value;
      break;
    case Bar::kLevsepR:
      positions_.sepR = value;
      break;
  }
}

// While a stream runs the pause is only kept in streamSetup_; it is handed on with the next
// ConfigureStream, for instance in RebuildBank.
void FormLogic::SetStopPause(std::chrono::milliseconds pause) {
  streamSetup_.stopPause = pause;
  if (!running) ConfigureStream(streamSetup_);
}

// Carries only the threshold and pre-gain positions; the last two fields are fixed at 0, so the
// separations must be read elsewhere.
BlockSettings FormLogic::CurrentSettings() const {
  return BlockSettings{view_.Position(Bar::kLev30k), view_.Position(Bar::kLevgain), 0, 0};
}

void FormLogic::ZeroGauges() {
  for (int channel = 0; channel < 4; ++channel) view_.SetGauge(channel, 0);
}

void FormLogic::ShowRunning(bool isRunning) {
  // A new run watches for a missing carrier afresh.
  if (isRunning && !shownRunning_) carrierWatch_.Reset();
  // Updated only after the comparison above, which needs the old value: a repeated call with true
  // must not reset the carrier watch in the middle of a run.
  shownRunning_ = isRunning;
  // Stopped, the gauges fall back to 0 rather than freeze on the last block.
  if (!isRunning) ZeroGauges();
  view_.ShowRunningDisplay(isRunning);
  calibration_.StreamShown(isRunning, demodBank.get(), CurrentSettings());
  transfer_.StreamShown(isRunning);
  ShowTitle();
}

// Called off the UI thread, it queues a LampUpdate and draws nothing; ApplyUpdates then calls it
// again on the UI thread, where it reaches the view.
void FormLogic::SetCarrierLamp(bool seen) {
  if (std::this_thread::get_id() != uiThread_) return Push(LampUpdate{seen});
  view_.ShowLamp(seen ? LampColour::kRed : LampColour::kButtonFace);
}

// The UI call is posted only when the queue's Push returns true. ApplyUpdates takes all waiting
// updates in one go, so one call can serve several of them.
void FormLogic::Push(const WindowUpdate& update) {
  if (updates_.Push(update)) view_.PostToUiThread(UiCall::kWindowUpdates);
}

void FormLogic::BlockFinished(const BlockResult& result) {
  Push(result);
}

void FormLogic::StreamFailed(const std::string& why) {
  Push(DeviceLost{why});
}

void FormLogic::StreamGap(int64_t millis) {
  Push(StreamGapNote{millis});
}

void FormLogic::StartFailed(const std::string& why) {
  if (resuming_) return;  // the server is still away: the title says it is waited for
  view_.ShowNotice(notices::StartFailed(why));
}

// Tells one of three things: that the fix did not help if it was tried already, the warning with a
// fix button if the server was not asked for the rate, else the warning alone. The flag is set
// before any return because ApplyNoticeFix reads it after its restart.
void FormLogic::StartWarning(const std::string& what) {
  // The generic missing-carrier notice would only repeat this, less precisely.
  rateWarned_ = true;
  if (rateFixTried_) return view_.ShowNotice(notices::RateFixDidNotHelp(what));
  // Where Quadrion was told not to ask the server, asking is the fix.
  if (!askServerRate && liveSound_ != nullptr) {
    return view_.ShowNoticeWithFix(notices::StartWarning(what), notices::kRateFixButton);
  }
  view_.ShowNotice(notices::StartWarning(what));
}

void FormLogic::ApplyNoticeFix() {
  if (closed_ || askServerRate || liveSound_ == nullptr) return;
  // This also alters SettingsKey, so the fix counts as an unsaved change until the settings are
  // stored.
  askServerRate = true;
  liveSound_->AskServerForStreamRate(true);
  // Set before the restart, so that a warning raised during the new start is reported by
  // StartWarning as the fix not having helped.
  rateFixTried_ = true;
  const bool wasRunning = running;
  if (wasRunning) {
    StopWithoutPause();
    // Cleared between stop and start, so that the test at the end sees a warning of the new start
    // and not the one that led here.
    rateWarned_ = false;
    SetRunning(true);
  }
  view_.ShowStatus(notices::RateFixStatus());
  // A warning of the new start has said that it did not help.
  if (!rateWarned_) view_.ShowNotice(notices::RateFixDone(wasRunning && running));
}

// Reads the file afresh at each call. A missing key or text that is no integer means ask; any
// number but 0 means keep, so "2" keeps as "1" does.
FormLogic::ExitSettings FormLogic::exitSettings() const {
  const IniFile ini(settings_.FileName());
  const std::optional<std::string> v = ini.ReadString(kSettingsSection, kKeepAtExitKey);
  if (!v) return ExitSettings::kAsk;
  const std::optional<int32_t> n = ParseIniInteger(*v);
  if (!n) return ExitSettings::kAsk;
  return *n != 0 ? ExitSettings::kKeep : ExitSettings::kDiscard;
}

std::string FormLogic::SettingsKey() const {
  const StoredSettings s = CurrentStored();
  std::string key;
  // The comma after each number keeps neighbours apart: 1 and 23 give "1,23,", 12 and 3 give
  // "12,3,". Without it both would read "123" and a change could go unnoticed.
  for (int32_t v : {s.lev30k, s.sepLight, s.sepRight, s.pregain, s.recDevNum, s.playDevNum})
    key += std::to_string(v) + ',';
  key += recDevName + '\n' + playDevName + '\n' + (askServerRate ? '1' : '0');
  // A calibration or a model chosen is a change until stored.
  key += (calibration_.calibrated()
              ? FixedText(chain_.sumDelay[0], 2) + ',' + FixedText(chain_.sumDelay[1], 2)
              : std::string()) +
         (diffModelChosen_ || calibration_.calibrated() ? DiffModelText() : std::string());
  return key;
}

bool FormLogic::SettingsChanged() const {
  return !closed_ && SettingsKey() != storedKey_;
}

// The answer is written before the settings are, and with `keep` false it is the one key set here.
// The folder is made first so that the file has a place to go.
void FormLogic::AnswerExitSettings(bool keep) {
  MakeUserSettingsFolder(settings_.FileName());
  UpdateIniFile(settings_.FileName(), [&](IniDocument& doc) {
    doc.Set(kSettingsSection, kKeepAtExitKey, keep ? "1" : "0");
  });
  if (keep) StoreConfig();
}

void FormLogic::KeepSettingsAtExit() {
  if (SettingsChanged()) StoreConfig();
}

// Serves the status line and SettingsKey alike; for the documented model both frequencies are in
// the text, rounded to whole Hz, so a change of either shows up as a changed setting.
std::string FormLogic::DiffModelText() const {
  const DiffPathModel& m = chain_.diffPath;
  if (m.eq == DiffEq::kSpecified) return "the playback curve (as specified)";
  return "transition " + FixedText(m.transitionHz, 0) + " Hz and expander, reference " +
         FixedText(m.referenceHz, 0) + " Hz (documented)";
}

void FormLogic::SetDiffModel(DiffEq eq) {
  if (closed_ || eq == chain_.diffPath.eq) return;
  // A rebuild stops the stream and replaces the demodulator, so the model stays as it is while a
  // calibration or a transfer is under way.
  if (calibration_.calibrating() || transfer_.transfer() != nullptr) {
    return view_.ShowStatus("The difference path changes once the " +
                            std::string(calibration_.calibrating() ? "calibration" : "transfer") +
                            " is over");
  }
  chain_.diffPath.eq = eq;
  diffModelChosen_ = true;
  RebuildBank();
  view_.ShowStatus("Difference path: " + DiffModelText());
  ShowTitle();
}

void FormLogic::RebuildBank() {
  if (!demodBank) return;
  // Remembered because stopping changes `running`. The stop must come before the bank is replaced,
  // since the stream setup still points at the old one.
  const bool wasRunning = running;
  if (wasRunning) StopWithoutPause();
  // The gate and logging states carry over to the new bank; automatic settings still asked for on
  // the old one are dropped.
  const bool gate = demodBank->carrierGate, logging = demodBank->logEnabled;
  demodBank = std::make_unique<DemodBank>(chain_);
  demodBank->carrierGate = gate;
  demodBank->autoSepL = false;
  demodBank->autoSepR = false;
  demodBank->auto30k = false;
  demodBank->logEnabled = logging;
  streamSetup_.bank = demodBank.get();
  // The new pointer has to be handed over before the restart, or the stream would start on the
  // bank just destroyed.
  ConfigureStream(streamSetup_);
  if (wasRunning) SetRunning(true);
}

void FormLogic::RunUiCall(UiCall call) {
  switch (call) {
    case UiCall::kWindowUpdates:
      return ApplyUpdates();
    case UiCall::kCalibrationMeasured:
      return calibration_.Measured(demodBank.get());
    case UiCall::kTransferEnded:
      return transfer_.Ended();
  }
}

void FormLogic::OnTimer(UiTimer timer) {
  switch (timer) {
    case UiTimer::kServerRetry:
      return TryResume();
    case UiTimer::kTransferPosition:
      return ShowTitle();
  }
}

void FormLogic::ApplyUpdates() {
  for (const WindowUpdate& update : updates_.TakeAll()) {
    if (const auto* block = std::get_if<BlockResult>(&update)) {
      ApplyBlockResult(*block);
    } else if (const auto* lamp = std::get_if<LampUpdate>(&update)) {
      SetCarrierLamp(lamp->seen);
    } else if (const auto* gap = std::get_if<StreamGapNote>(&update)) {
      ApplyStreamGap(*gap);
    } else {
      // The last alternative is taken without a test: a further type added to WindowUpdate needs
      // its own branch above, or std::get throws here.
      ApplyDeviceLost(std::get<DeviceLost>(update));
    }
  }
}

void FormLogic::ApplyBlockResult(const BlockResult& r) {
  // A block that reaches the window after Stop moves neither the gauges nor
  // the extra views again.
  if (shownRunning_) {
    for (int channel = 0; channel < 4; ++channel) {
      view_.SetGauge(channel, r.gaugeLevels[static_cast<size_t>(channel)]);
    }
  }
  // Unlike the gauges, these positions are applied even after Stop. The bar reports its change to
  // PositionChanged, which is how the value gets into positions_.
  if (r.sepLPosition) view_.SetPosition(Bar::kLevsepL, *r.sepLPosition);
  if (r.sepRPosition) view_.SetPosition(Bar::kLevsepR, *r.sepRPosition);
  if (r.thresholdPosition) view_.SetPosition(Bar::kLev30k, *r.thresholdPosition);
  if (r.lampState) SetCarrierLamp(*r.lampState);
  if (shownRunning_) view_.BlockShown(r);
  // Polled after the positions above are set, so that CurrentSettings already reads a threshold
  // that came with this block.
  if (calibration_.calibrating()) calibration_.Poll(CurrentSettings(), demodBank.get());

  // Beyond the lamp: a carrier that is missing while there is sound is said
  // once per run in a message, and in the lamp's hint while it lasts.
  if (carrierWatch_.Observe(r.audioWithoutCarrier) && !rateWarned_) {
    // Observe stands first in the condition so that the watch sees each block, even when an
    // earlier rate warning keeps this notice back.
    view_.ShowNotice(notices::NoCarrierText());
  }
  view_.SetLampHint(carrierWatch_.Missing()
                        ? "No carrier in the sound: see the message for the likely cause"
                        : "");
}

void FormLogic::ApplyDeviceLost(const DeviceLost& lost) {
  // Must be read before StopFailedStream, since stopping changes the state it depends on.
  const bool serverLost = running && StreamFailureIsServerLoss();
  // Stopped as Stop stops it: "Start", lamp off, gauges at 0.
  StopFailedStream();
  ZeroGauges();
  if (serverLost && resumeAfterServerLoss) return WaitForServer();
  view_.ShowNotice(notices::StreamStopped(lost.why));
}

void FormLogic::ApplyStreamGap(const StreamGapNote& gap) {
  if (!ResynchroniseStream()) return;  // stopped: the start failure has been told
  // The gap comes in milliseconds and is shown in seconds with one decimal: 1500 gives "1.5 s".
  streamTitle_ = "a gap of " + Seconds(static_cast<double>(gap.millis) / 1000.0) +
                 " in the sound at " + Now() + " (the sound server stalled)";
  ShowTitle();
}

void FormLogic::WaitForServer() {
  // A steady clock measures the wait, so setting the system time meanwhile does not falsify it;
  // the title uses the time of day.
  serverLostAt_ = std::chrono::steady_clock::now();
  waitingForServer_ = true;
  view_.StartTimer(UiTimer::kServerRetry, kServerRetryMs);
  streamTitle_ = "waiting for the sound server since " + Now();
  ShowTitle();
}

void FormLogic::TryResume() {
  // Raised only around the start, which makes StartFailed stay silent for this attempt. If the
  // start fails, the waiting flag and the repeating timer remain, and the next tick tries again.
  resuming_ = true;
  const bool started = SetRunning(true);
  resuming_ = false;
  if (!started) return;
  waitingForServer_ = false;
  view_.StopTimer(UiTimer::kServerRetry);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - serverLostAt_).count();
  streamTitle_ = "resumed at " + Now() + " after " + Seconds(waited) + " without the sound server";
  ShowTitle();
}

// Runs before SetRunning in the three handlers, so that a rate warning raised by the new start is
// not cleared again.
void FormLogic::UserStartsOrStops() {
  rateWarned_ = false;
  if (waitingForServer_) {
    waitingForServer_ = false;
    view_.StopTimer(UiTimer::kServerRetry);
  }
  if (!streamTitle_.empty()) {
    streamTitle_.clear();
    ShowTitle();
  }
}

void FormLogic::ShowTitle() {
  std::string title = "Quadrion";
  // The difference path is named where it is not the specified one.
  const std::string model =
      chain_.diffPath.eq == DiffEq::kDocumented ? "documented difference path" : std::string();
  // Empty parts are skipped together with their dash, so the title is plain "Quadrion" when there
  // is nothing to tell. The order here is the order in the title.
  for (const std::string& part :
       {calibration_.progress(), transfer_.Title(), streamTitle_, jobTitle_, model}) {
    if (!part.empty()) title += " \u2013 " + part;
  }
  view_.SetTitle(title);
}

void FormLogic::SetJobTitle(std::string text) {
  if (text == jobTitle_) return;
  jobTitle_ = std::move(text);
  ShowTitle();
}

void FormLogic::StartStop() {
  UserStartsOrStops();
  SetRunning(!running);
}

void FormLogic::Start() {
  UserStartsOrStops();
  SetRunning(true);
}

void FormLogic::Stop() {
  UserStartsOrStops();
  SetRunning(false);
}

void FormLogic::StoreConfig() {
  const StoredSettings stored = CurrentStored();
  const LiveSettings live{recDevName, playDevName, askServerRate, resumeAfterServerLoss};
  // Stays empty without a calibration, so that Store is given no delays rather than the ones
  // chain_ was loaded with.
  std::optional<std::array<double, 2>> delays;
  if (calibration_.calibrated()) delays = chain_.sumDelay;
  settings_.Store(stored, live, delays);
  // Chosen in the menu, or found by a calibration.
  if (diffModelChosen_ || calibration_.calibrated()) {
    const DiffPathModel& m = chain_.diffPath;
    WriteDiffPath(settings_.FileName(), m.eq == DiffEq::kDocumented, m.transitionHz, m.referenceHz);
  }
  // Renewed only after the writes: if one throws, the old key stays and the settings still count
  // as changed.
  storedKey_ = SettingsKey();
  view_.ShowStatus("Settings stored in " + settings_.FileName() + " at " + Now());
}

// The values are matched to the fields by position, and the pre-gain comes after the separations
// here, whereas CurrentSettings puts it second.
StoredSettings FormLogic::CurrentStored() const {
  return StoredSettings{view_.Position(Bar::kLev30k),
                        view_.Position(Bar::kLevsepL),
                        view_.Position(Bar::kLevsepR),
                        view_.Position(Bar::kLevgain),
                        recDevIndex,
                        playDevIndex};
}

void FormLogic::Debug() {
  view_.ShowSaveEn();
}

void FormLogic::SaveEn(bool ticked) {
  if (!demodBank) return;
  if (!ticked) return log_.Close(demodBank->logEnabled);
  if (log_.Open(kLogFileName, demodBank->logEnabled)) return;
  const int error = errno;  // the open's, which Open returns straight after
  // The box shows whether a log is being written.
  view_.SetSaveEnChecked(false);
  // With an error code the path lookup does not throw; if it fails, the notice names the bare file
  // name.
  std::error_code ec;
  const std::filesystem::path where = std::filesystem::absolute(kLogFileName, ec);
  view_.ShowNotice(notices::LogNotWritten(ec ? std::string(kLogFileName) : where.string(),
                                          std::strerror(error)));
}

// Only raises a flag on the current bank, which RebuildBank does not carry over. A threshold
// position that arrives with a block moves the bar in ApplyBlockResult.
void FormLogic::Auto30k() {
  if (demodBank) demodBank->auto30k = true;
}

void FormLogic::AutoSepL() {
  if (demodBank) demodBank->autoSepL = true;
}

void FormLogic::AutoSepR() {
  if (demodBank) demodBank->autoSepR = true;
}

void FormLogic::LampDoubleClick() {
  if (!demodBank) return;
  const bool gate = !demodBank->carrierGate;
  demodBank->carrierGate = gate;
  // Green marks the gate switched off. Switched on again, the lamp goes neutral until the next
  // lamp update colours it.
  view_.ShowLamp(gate ? LampColour::kButtonFace : LampColour::kGreen);
}

void FormLogic::PlayDevSelect(int index) {
  ::quadrion::PlayDevListSelect(index, playDevIndex);
  // An index outside the list leaves the old name in place; the test for negatives matters because
  // the cast would turn -1 into a huge subscript.
  if (index >= 0 && index < playDevCount) playDevName = playDevNames[static_cast<size_t>(index)];
}

void FormLogic::RecDevSelect(int index) {
  ::quadrion::RecDevListSelect(index, recDevIndex);
  if (index >= 0 && index < recDevCount) recDevName = recDevNames[static_cast<size_t>(index)];
}

void FormLogic::Calibrate() {
  calibration_.Begin(demodBank.get());
}

bool FormLogic::PlayTransfer(const std::string& path) {
  return transfer_.Play(path);
}

void FormLogic::StopTransfer() {
  transfer_.Stop();
}

bool FormLogic::Close() {
  if (closed_) return false;
  // Set before the work, so that a second call, also one made from within the steps below, returns
  // false at once.
  closed_ = true;
  calibration_.Closing();
  // Once this returns the worker has left and no block runs any more. The
  // program is going: the last half need not loop on (the quit is faster).
  StopWithoutPause();
  // The views go first: they may refer to the spectrum port, a member.
  view_.ClosingViews();
  if (demodBank) log_.Close(demodBank->logEnabled);
  calibration_.Close();
  // A start that might still be asked for finds no demodulator and fails.
  streamSetup_.bank = nullptr;
  // The engine must let go of the bank before reset() frees it, or its setup would point at a
  // destroyed object.
  ConfigureStream(streamSetup_);
  demodBank.reset();
  return true;
}

}  // namespace quadrion
