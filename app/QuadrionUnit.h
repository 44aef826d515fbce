// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window: every operating control, the File menu and their handlers.
#include <QLabel>
#include <QMainWindow>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "app/logic/form_logic.h"
#include "app/logic/form_view.h"
#include "audio/device_catalogue.h"
#include "audio/file_capture.h"
#include "audio/stream_engine.h"
#include "demod/block_processor.h"

class QAction;
class QMessageBox;
class QCheckBox;
class QComboBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollBar;
class QTimer;

namespace quadrion {

class CarrierWindow;
class TransferPlayer;
class TransferMenu;
class NeedleGauge;
class SoundSystem;

// The carrier indicator: an opaque label that reports double clicks.
class LampLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A combo box as the device catalogue sees it.
class ComboListView : public DeviceListView {
 public:
  explicit ComboListView(QComboBox* combo) : combo_(combo) {}
  void AppendItem(const std::string& description) override;
  void SetText(const std::string& text) override;
  std::string ItemText(int32_t index) const override;

 private:
  QComboBox* combo_;
};

// The Qt window over the toolkit-free logic (app/logic/form_logic.h): its
// controls, its menu, and the drawing the logic asks for.
class TQuadrionform : public QMainWindow,
                      public StreamHost,
                      public BlockResultSink,
                      private FormView {
  Q_OBJECT
  // First, so that the references to its fields below bind to a built object.
  FormLogic logic_;

 public:
  // Builds the whole system state: lists the devices of `sound`, reads the
  // settings file beside `executablePath`, selects the saved devices and builds
  // the demodulator. `sound` must outlive the window.
  TQuadrionform(SoundSystem& sound, std::string executablePath, QWidget* parent = nullptr);
  // Runs the close sequence if the window was not closed.
  ~TQuadrionform() override;

  // Controls, named as in the layout.
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QScrollBar* lev30k;
  QScrollBar* levsepL;
  QScrollBar* levsepR;
  QPushButton* Auto30k;
  QPushButton* AutosepLch;
  QPushButton* AutosepRch;
  NeedleGauge* levCH1;
  NeedleGauge* levCH2;
  NeedleGauge* levCH3;
  NeedleGauge* levCH4;
  QPushButton* btnStartStop;
  LampLabel* CD4rader;
  QComboBox* PlayDevList;
  QComboBox* RecDevList;
  QLabel* Label4;
  QScrollBar* levgain;
  QCheckBox* SaveEn;

  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* menuStart;
  QAction* menuStop;
  QAction* N1;
  QAction* menuStoreConfig;
  QAction* Close1;
  QAction* menuClose;
  QAction* N2;
  QAction* Debug1;
  // Beyond the File menu: Help with About, and the desktop's quit shortcut on
  // the window itself (the File menu's items keep no shortcut).
  QMenu* Help1;
  QAction* menuAbout;
  QAction* quitShortcut;
  QAction* menuCarrier;  // opens the Carrier window
  // Measures each side's alignment over the next kCalibrationSeconds of the
  // running stream and applies it; enabled while running and not calibrating.
  QAction* menuCalibrate;
  static constexpr int kCalibrationSeconds = CalibrationFlow::kCalibrationSeconds;
  // File > Open transfer and Demodulate to file, and files dropped on the window.
  TransferMenu* transferMenu = nullptr;

  // Playing a transfer through the chain to the chosen playback device, as
  // if it came from the pick-up (app/transfer_play.cpp).
  QAction* menuPlayTransfer;
  QAction* menuStopTransfer;
  // Stops whatever plays and plays the transfer at `path`; false, with the
  // reason in a message, when the file or the stream will not play.
  bool PlayTransfer(const QString& path);
  // The transfer playing, null while the stream is live or stopped.
  const FileCaptureSystem* transfer() const { return logic_.transfer().transfer(); }
  void menuPlayTransferClick();
  void menuStopTransferClick();
  // The playing transfer's window (position, Pause, Stop), once one has played.
  TransferPlayer* transferPlayer() const { return player_; }

  // The logic's fields, under the names the layout's window has for them.
  int32_t& playDevIndex;
  int32_t& recDevIndex;
  // The chosen devices' names in the sound system, kept beside the indexes.
  std::string& playDevName;
  std::string& recDevName;
  // Whether a sound server is asked for the stream's rate (settings file).
  bool& askServerRate;
  // ResumeAfterServerLoss in the settings file: a stream whose sound server
  // went away waits for it (trying every few seconds) and resumes.
  bool& resumeAfterServerLoss;
  // Whether the window is waiting for a lost sound server to come back.
  bool waitingForServer() const { return logic_.waitingForServer(); }

  // The message the window shows of its own accord (a missing carrier, a
  // device gone), null until the first; it stays open until dismissed.
  QMessageBox* noticeBox() const { return notice_; }
  // Texts of the missing-carrier warning.
  static QString NoCarrierText();
  static QString ServerRateAdvice();

  // The Carrier window, once File > Carrier has opened it.
  CarrierWindow* carrierWindow() const { return carrierWindow_; }
  // The chain's options from the settings file's extra keys, read at start-up,
  // with the sum delays of a calibration once it has been applied.
  const ChainOptions& chainOptions() const { return logic_.chainOptions(); }
  // The pre-gain as the window shows it beside its scroll bar ("+18 dB").
  static QString PreGainText(int shift);
  // The box that tells a calibration's result, null until the first.
  QMessageBox* calibrationBox() const { return calibrationBox_; }
  // Whether a calibration is under way (recording, measuring or applying).
  bool calibrating() const { return logic_.calibration().calibrating(); }

  // The four scroll-bar positions as the worker reads them.
  const ControlPositions& positions() const { return logic_.positions(); }
  // The settings file, worked out afresh for every read and write.
  std::string settingsFileName() const { return logic_.settings().FileName(); }
  // How long a stop lets playback loop on (tests shorten it); only while stopped.
  void SetStopPause(std::chrono::milliseconds pause) { logic_.SetStopPause(pause); }

  // StreamHost.
  void ShowRunning(bool running) override;
  // Any thread: from the worker it is handed to the UI thread.
  void SetCarrierLamp(bool seen) override;
  uintptr_t WindowHandle() const override;
  // From the worker: handed to the UI thread, which stops the stream and says why.
  void StreamFailed(const std::string& why) override;
  void StartFailed(const std::string& why) override;
  void StartWarning(const std::string& what) override;
  // From the worker: handed to the UI thread, which puts the halves back in
  // step and notes the gap in the title.
  void StreamGap(int64_t millis) override;

  // BlockResultSink, on the worker: the result is copied and applied on the UI thread.
  void BlockFinished(const BlockResult& result) override;

  // Handlers. They run from the event queue, so that an exception leaves
  // through the application's event dispatch, which shows it.
  void btnStartStopClick();
  void menuStartClick();
  void menuStopClick();
  void menuStoreConfigClick();
  void menuCloseClick();
  void Debug1Click();
  void menuAboutClick();
  void menuCarrierClick();
  void menuCalibrateClick();
  void SaveEnClick();
  void Auto30kClick();
  void AutosepLchClick();
  void AutosepRchClick();
  void CD4raderDblClick();
  void PlayDevListSelect(int index);
  void RecDevListSelect(int index);
  // The window's close: stops the stream, then releases the demodulator.
  void Close();

  // Beside the layout: a status line in the menu bar's free right-hand part
  // (settings stored, the model chosen, what a fix did), and the chain's
  // difference-path model, a choice of two in the File menu.
  QLabel* statusLine = nullptr;
  QMenu* menuDiffPath = nullptr;
  QAction* menuDiffSpecified = nullptr;
  QAction* menuDiffDocumented = nullptr;
  // The notice's button for the fix the window can apply itself, while shown.
  QPushButton* noticeFixButton() const { return noticeFix_; }
  // Closing with changed settings and no answer kept: the question, until answered.
  QMessageBox* exitQuestion() const { return exitQuestion_; }
  FormLogic& logic() { return logic_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // FormView.
  void SetGauge(int channel, int value) override;
  void SetPosition(Bar bar, int value) override;
  int Position(Bar bar) const override;
  void ShowLamp(LampColour colour) override;
  void SetLampHint(const std::string& hint) override;
  void ShowRunningDisplay(bool running) override;
  void SetCalibrateEnabled(bool enabled) override;
  void SetStopTransferEnabled(bool enabled) override;
  void SetTitle(const std::string& title) override;
  void ShowNotice(const std::string& text) override;
  void ShowNoticeWithFix(const std::string& text, const std::string& fix) override;
  void ShowStatus(const std::string& text) override;
  void ShowCalibrationResult(const std::string& text) override;
  void ShowSaveEn() override;
  void SetSaveEnChecked(bool checked) override;
  void BlockShown(const BlockResult& result) override;
  void ClosingViews() override;
  void PostToUiThread(UiCall call) override;
  void StartTimer(UiTimer timer, int intervalMs) override;
  void StopTimer(UiTimer timer) override;
  uintptr_t NativeHandle() const override;

  Q_INVOKABLE void RunWindowUpdates();
  Q_INVOKABLE void RunCalibrationMeasured();
  Q_INVOKABLE void RunTransferEnded();
  void Construct(SoundSystem& sound);
  void CreateControls();
  void CreateMenu();
  void ConnectHandlers();
  QScrollBar* BarControl(Bar bar) const;
  // The device lists, read afresh from `sound` whenever a device box opens.
  void WatchDeviceLists(SoundSystem& sound);
  void RefreshDevices();
  // Beside the layout's controls: values, channel names, the lamp in words.
  void CreateReadouts();
  void ShowLampState(LampColour colour);
  void ColourLamp(const QColor& colour);
  void CreateTransferMenu();
  // app/window_desktop.cpp: the status line, the model menu, the exit question.
  void CreateDesktopExtras();
  void ShowDiffModel();
  // True when the close may go on now (false: the question is up).
  bool SettingsSettledForClose();

  ComboListView playListView_;
  ComboListView recListView_;
  QMessageBox* notice_ = nullptr;
  CarrierWindow* carrierWindow_ = nullptr;
  QMessageBox* calibrationBox_ = nullptr;
  QTimer* transferTimer_ = nullptr;
  QTimer* serverWaitTimer_ = nullptr;
  SoundSystem* deviceSound_ = nullptr;  // what the device lists come from
  QLabel* lampState_ = nullptr;         // the lamp's state in words
  QPushButton* noticeFix_ = nullptr;
  TransferPlayer* player_ = nullptr;
  QMessageBox* exitQuestion_ = nullptr;
  bool exitAnswered_ = false;  // the close after the question goes on
};

// The one main window, set from the start of its construction to its end.
extern TQuadrionform* Quadrionform;

// Colours of the carrier indicator.
QColor ButtonFaceColour();
inline constexpr QRgb kLampRed = 0xFF000000 | kLampRedRgb;
inline constexpr QRgb kLampGreen = 0xFF000000 | kLampGreenRgb;

}  // namespace quadrion
