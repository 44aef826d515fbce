// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window's behaviour, whatever draws it: the construction's steps,
// what each handler does, what a block's result changes, the stream's falters
// and the title. A window (FormView) draws; it calls the handlers here from
// its controls' events and forwards the stream engine's host calls.
// Calibration (CalibrationFlow), transfer playback (TransferPlayback), the
// settings file (WindowSettings) and the notices' texts are classes of their own.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "app/logic/calibration_flow.h"
#include "app/logic/form_view.h"
#include "app/logic/transfer_playback.h"
#include "app/logic/window_settings.h"
#include "app/logic/window_updates.h"
#include "audio/device_catalogue.h"
#include "audio/stream_engine.h"
#include "demod/block_processor.h"
#include "demod/carrier_watch.h"
#include "settings/diagnostic_log.h"

namespace quadrion {

class FormLogic {
 public:
  static constexpr int kCalibrationSeconds = CalibrationFlow::kCalibrationSeconds;
  // How often a lost server is tried again.
  static constexpr int kServerRetryMs = 2000;

  // The window's constructor makes it, then calls Construct.
  FormLogic(FormView& view, std::string executablePath);
  ~FormLogic();

  // Construction steps 2 to 5: lists the devices of `sound` into the two
  // lists, reads the settings file, selects the saved devices, builds the
  // demodulator and sets up the stream with `host` and `sink`, the window,
  // which forwards their calls here. `sound` must outlive the window.
  void Construct(SoundSystem& sound, DeviceListView& playList, DeviceListView& recList,
                 StreamHost& host, BlockResultSink& sink);

  // --- the handlers ---
  void StartStop();
  void Start();
  void Stop();
  void StoreConfig();  // throws IniWriteError, which the window shows
  void Debug();
  // The box's state after the click (the toolkit has changed it).
  void SaveEn(bool ticked);
  void Auto30k();
  void AutoSepL();
  void AutoSepR();
  void LampDoubleClick();
  void PlayDevSelect(int index);
  void RecDevSelect(int index);
  void Calibrate();
  bool PlayTransfer(const std::string& path);
  void StopTransfer();
  // The difference path's model (the specified playback curve, or the
  // documented transition and expander): the chain is rebuilt with it, the
  // stream restarted on it when it runs; Store config keeps it.
  void SetDiffModel(DiffEq eq);
  // The notice's fix button: the stream's rate asked of the sound server
  // (the session's own fix for a graph at 48 kHz), the stream started again.
  void ApplyNoticeFix();
  // What closing does with settings changed since they were read or stored:
  // keep them, drop them, or ask (KeepAtExit in the settings file, 1 or 0;
  // missing: ask once and remember the answer).
  enum class ExitSettings { kAsk, kKeep, kDiscard };
  ExitSettings exitSettings() const;
  // Whether the window's settings differ from the file's.
  bool SettingsChanged() const;
  // The answer to the question, remembered in the file; with `keep` the
  // settings are stored. Throws IniWriteError as StoreConfig does.
  void AnswerExitSettings(bool keep);
  // At the close, for kKeep: the settings stored when they changed.
  void KeepSettingsAtExit();
  // Stops the stream and releases the demodulator; false when already closed.
  bool Close();
  // A scroll bar's position changed (by the user or SetPosition).
  void PositionChanged(Bar bar, int value);

  // --- the stream engine's host calls, forwarded by the window ---
  void ShowRunning(bool isRunning);
  void SetCarrierLamp(bool seen);                 // any thread
  void BlockFinished(const BlockResult& result);  // the worker
  void StreamFailed(const std::string& why);      // the worker
  void StartFailed(const std::string& why);
  void StartWarning(const std::string& what);
  void StreamGap(int64_t millis);  // the worker

  // --- the window's thread hand-over and timers ---
  void RunUiCall(UiCall call);
  void OnTimer(UiTimer timer);

  // --- state for the window and its tests ---
  int32_t playDevIndex = 0;
  int32_t recDevIndex = 0;
  // The chosen devices' names in the sound system, kept beside the indexes.
  std::string playDevName;
  std::string recDevName;
  bool askServerRate = true;
  bool resumeAfterServerLoss = false;
  bool waitingForServer() const { return waitingForServer_; }
  bool closed() const { return closed_; }
  bool shownRunning() const { return shownRunning_; }
  const ChainOptions& chainOptions() const { return chain_; }
  const ControlPositions& positions() const { return positions_; }
  CarrierSpectrum& carrierSpectrum() { return carrierSpectrum_; }
  bool carrierMissing() const { return carrierWatch_.Missing(); }
  const CalibrationFlow& calibration() const { return calibration_; }
  const TransferPlayback& transfer() const { return transfer_; }
  TransferPlayback& transferPlayback() { return transfer_; }
  const WindowSettings& settings() const { return settings_; }
  void SetStopPause(std::chrono::milliseconds pause);
  // Shows the title of its parts: the calibration, the transfer, the stream,
  // a transfer job's progress.
  void ShowTitle();
  // The transfer job's part of the title (JobProgressText), empty when none runs.
  void SetJobTitle(std::string text);

 private:
  void ReadSettings();
  void ApplyUpdates();
  void ApplyBlockResult(const BlockResult& result);
  void ApplyDeviceLost(const DeviceLost& lost);
  void ApplyStreamGap(const StreamGapNote& gap);
  void Push(const WindowUpdate& update);
  void ZeroGauges();
  // Stopped for a lost server: waits for it, trying to start every few seconds.
  void WaitForServer();
  void TryResume();
  // The user takes over (Start, Stop): no more waiting, no old note.
  void UserStartsOrStops();
  BlockSettings CurrentSettings() const;
  StoredSettings CurrentStored() const;
  void RebuildBank();
  std::string DiffModelText() const;
  // The settings Store config writes, as one text, to tell a change by.
  std::string SettingsKey() const;

  FormView& view_;
  std::thread::id uiThread_;
  WindowSettings settings_;
  ControlPositions positions_;
  DiagnosticLog log_;
  StreamSetup streamSetup_;
  WindowUpdateQueue updates_;
  CarrierWatch carrierWatch_;
  CarrierSpectrum carrierSpectrum_;
  ChainOptions chain_;
  CalibrationFlow calibration_;
  TransferPlayback transfer_;
  bool shownRunning_ = false;
  bool closed_ = false;
  // What the title says of the stream itself (a gap ridden out, a server
  // waited for), and the waiting.
  std::string streamTitle_;
  std::string jobTitle_;
  bool waitingForServer_ = false;
  std::chrono::steady_clock::time_point serverLostAt_;
  bool resuming_ = false;  // a start of the waiting: its failure is not told
  SoundSystem* liveSound_ = nullptr;
  // The sound server's rate warning of this run (the generic missing-carrier
  // notice does not replace it), and whether its fix has been tried.
  bool rateWarned_ = false;
  bool rateFixTried_ = false;
  bool diffModelChosen_ = false;  // Store config writes the model
  std::string storedKey_;         // SettingsKey() as read or last stored
};

}  // namespace quadrion
