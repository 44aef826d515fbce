// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/QuadrionUnit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/about_text.h"
#include "app/carrier_window.h"
#include "app/device_combo.h"
#include "app/needle_gauge.h"
#include "app/offline_jobs.h"
#include "app/transfer_menu.h"
#include "demod/demod_bank.h"
#include "demod/stream_format.h"
#include "offline/settings_source.h"
#include "settings/chain_settings.h"
#include "settings/live_settings.h"
#include "settings/settings_file.h"

namespace quadrion {

TQuadrionform* Quadrionform = nullptr;

namespace {

constexpr int kClientWidth = 484;
constexpr int kClientHeight = 233;

// Tahoma where installed, else a sans font of about its width (the layout's
// label widths were measured in Tahoma), else the system's sans font. Sizes
// are pixels at 96 dpi; Qt scales them with the screen.
QFont WindowFont(int pixelSize) {
  QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  for (const char* candidate : {"Tahoma", "DejaVu Sans Condensed"}) {
    if (QFontDatabase::hasFamily(QString::fromUtf8(candidate))) {
      family = QString::fromUtf8(candidate);
      break;
    }
  }
  QFont font(family);
  font.setPixelSize(pixelSize);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QRect geometry) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

QScrollBar* MakeScrollBar(QWidget* parent, const char* name, QRect geometry, int maximum) {
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setObjectName(QString::fromUtf8(name));
  bar->setGeometry(geometry);
  bar->setRange(0, maximum);
  bar->setValue(0);
  bar->setSingleStep(1);
  bar->setPageStep(1);
  bar->setFocusPolicy(Qt::StrongFocus);
  return bar;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, QRect geometry) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  return button;
}

NeedleGauge* MakeGauge(QWidget* parent, const char* name, const char* hint, QRect geometry) {
  auto* gauge = new NeedleGauge(parent);
  gauge->setObjectName(QString::fromUtf8(name));
  gauge->setGeometry(geometry);
  gauge->setToolTip(QString::fromUtf8(hint));
  return gauge;
}

// Room beside a name in an opened device list: the item's margins and a scroll bar.
constexpr int kComboListPadding = 16;

QComboBox* MakeCombo(QWidget* parent, const char* name, QRect geometry) {
  auto* combo = new DeviceCombo(parent);
  combo->setObjectName(QString::fromUtf8(name));
  combo->setGeometry(geometry);
  combo->setEditable(true);
  // Typed text never becomes an item: item i must stay the device of table entry i.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setEditText(QString::fromUtf8(name));
  return combo;
}

}  // namespace

QColor ButtonFaceColour() {
  return QApplication::palette().color(QPalette::Button);
}

void LampLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  emit doubleClicked();
}

void ComboListView::AppendItem(const std::string& description) {
  // Adding to an empty box selects the item; the box keeps showing its text
  // until a device is chosen.
  const QString shown = combo_->currentText();
  const int index = combo_->currentIndex();
  const QString item = QString::fromStdString(description);
  combo_->addItem(item);
  // The box has the layout's width; its list opens as wide as the longest
  // name, and each item's tooltip holds the whole of it.
  combo_->setItemData(combo_->count() - 1, item, Qt::ToolTipRole);
  const int wanted = combo_->fontMetrics().horizontalAdvance(item) + 2 * kComboListPadding;
  combo_->view()->setMinimumWidth(std::max(combo_->view()->minimumWidth(), wanted));
  if (index < 0) {
    combo_->setCurrentIndex(-1);
    combo_->setEditText(shown);
  }
}

void ComboListView::SetText(const std::string& text) {
  const QString t = QString::fromStdString(text);
  combo_->setCurrentIndex(combo_->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive));
  combo_->setEditText(t);
}

std::string ComboListView::ItemText(int32_t index) const {
  return combo_->itemText(index).toStdString();
}

TQuadrionform::TQuadrionform(SoundSystem& sound, std::string executablePath, QWidget* parent)
    : QMainWindow(parent),
      executablePath_(std::move(executablePath)),
      playListView_(nullptr),
      recListView_(nullptr) {
  // 1. The window and its controls; reachable process-wide from here on.
  Quadrionform = this;
  try {
    Construct(sound);
  } catch (...) {
    // Nothing may be left pointing at a window that was never finished.
    demodBank.reset();
    Quadrionform = nullptr;
    throw;
  }
}

void TQuadrionform::Construct(SoundSystem& sound) {
  CreateControls();
  CreateReadouts();
  CreateMenu();
  playListView_ = ComboListView(PlayDevList);
  recListView_ = ComboListView(RecDevList);
  ConnectHandlers();

  // 2. The device lists.
  EnumerateDevices(sound, playListView_, recListView_);
  // 3. The settings file.
  ReadSettings();
  // 4. The saved devices: by name where the device is listed, else by index.
  playDevIndex = SavedPlayIndex(playDevName, playDevIndex);
  recDevIndex = SavedRecIndex(recDevName, recDevIndex);
  SelectSavedDevices(playDevIndex, recDevIndex, playListView_, recListView_);
  WatchDeviceLists(sound);
  sound.AskServerForStreamRate(askServerRate);
  // 5. The demodulator with its flags.
  demodBank = std::make_unique<DemodBank>(chain_);
  demodBank->carrierGate = true;
  demodBank->autoSepL = false;
  demodBank->autoSepR = false;
  demodBank->auto30k = false;
  demodBank->logEnabled = false;

  liveSound_ = &sound;
  streamSetup_.sound = &sound;
  streamSetup_.bank = demodBank.get();
  streamSetup_.ports = BlockPorts{&positions_, this, &log_, &carrierSpectrum_};
  streamSetup_.host = this;
  streamSetup_.tap = &calibration_;
  ConfigureStream(streamSetup_);
}

TQuadrionform::~TQuadrionform() {
  Close();
  ConfigureStream(StreamSetup{});
  if (Quadrionform == this) Quadrionform = nullptr;
}

void TQuadrionform::CreateControls() {
  setObjectName(QStringLiteral("Quadrionform"));
  setWindowTitle(QStringLiteral("Quadrion"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/quadrion.svg")));
  setFont(WindowFont(11));

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  client->setFixedSize(kClientWidth, kClientHeight);
  client->setAutoFillBackground(true);
  QPalette face = client->palette();
  face.setColor(QPalette::Window, ButtonFaceColour());
  client->setPalette(face);
  setCentralWidget(client);

  Label1 = MakeLabel(client, "Label1", "30kHz level", {8, 8, 54, 13});
  Label2 = MakeLabel(client, "Label2", "Lch separation", {8, 40, 70, 13});
  Label3 = MakeLabel(client, "Label3", "Rch separation", {6, 72, 72, 13});
  lev30k = MakeScrollBar(client, "lev30k", {84, 8, 289, 17}, 100);
  levsepL = MakeScrollBar(client, "levsepL", {84, 40, 289, 17}, 100);
  levsepR = MakeScrollBar(client, "levsepR", {84, 72, 289, 17}, 100);
  Auto30k = MakeButton(client, "Auto30k", "Auto", {379, 8, 65, 17});
  AutosepLch = MakeButton(client, "AutosepLch", "Auto", {379, 40, 65, 17});
  AutosepRch = MakeButton(client, "AutosepRch", "Auto", {379, 71, 65, 17});
  levCH1 = MakeGauge(client, "levCH1", "LeftFront/CH1", {27, 108, 81, 49});
  levCH2 = MakeGauge(client, "levCH2", "LeftRear/CH2", {27, 163, 81, 49});
  levCH3 = MakeGauge(client, "levCH3", "RightFront/CH3", {184, 108, 81, 49});
  levCH4 = MakeGauge(client, "levCH4", "RightRear/CH4", {184, 163, 81, 49});
  btnStartStop = MakeButton(client, "btnStartStop", "Start", {114, 113, 64, 33});

  CD4rader = new LampLabel(QStringLiteral("CD-4"), client);
  CD4rader->setObjectName(QStringLiteral("CD4rader"));
  CD4rader->setGeometry(126, 152, 36, 19);
  CD4rader->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  CD4rader->setFont(WindowFont(16));
  CD4rader->setAutoFillBackground(true);  // opaque: its own background shows
  ColourLamp(ButtonFaceColour());

  PlayDevList = MakeCombo(client, "PlayDevList", {288, 105, 145, 21});
  RecDevList = MakeCombo(client, "RecDevList", {288, 132, 145, 21});
  Label4 = MakeLabel(client, "Label4", "PreGain", {323, 176, 37, 13});
  levgain = MakeScrollBar(client, "levgain", {288, 195, 113, 17}, 8);

  // Labels size themselves to their text, as the layout's did in Tahoma: a
  // wider fallback font must not cut the text off.
  for (QLabel* label : {Label1, Label2, Label3, Label4}) {
    label->ensurePolished();
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
  }

  SaveEn = new QCheckBox(QStringLiteral("SaveEn"), client);
  SaveEn->setObjectName(QStringLiteral("SaveEn"));
  SaveEn->setGeometry(408, 172, 97, 17);
  SaveEn->setChecked(false);
  SaveEn->setVisible(false);

  // Tab order: the layout's tab indexes 0 to 10.
  QWidget* order[] = {PlayDevList, RecDevList, lev30k,       levsepL, levsepR, Auto30k,
                      AutosepLch,  AutosepRch, btnStartStop, levgain, SaveEn};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  PlayDevList->setFocus();  // tab index 0 has the focus when the window opens

  // Single fixed border: the client area stays 484 x 233 below the menu bar.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TQuadrionform::CreateMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  File1 = MainMenu1->addMenu(QStringLiteral("&File"));  // Alt+F opens it
  File1->setObjectName(QStringLiteral("File1"));
  auto item = [this](const char* name, const char* caption) {
    QAction* a = File1->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromUtf8(name));
    return a;
  };
  auto separator = [this](const char* name) {
    QAction* a = File1->addSeparator();
    a->setObjectName(QString::fromUtf8(name));
    return a;
  };
  menuStart = item("menuStart", "Start");
  menuStop = item("menuStop", "Stop");
  N1 = separator("N1");
  menuStoreConfig = item("menuStoreConfig", "Store config");
  Close1 = separator("Close1");
  menuClose = item("menuClose", "Close");
  N2 = separator("N2");
  Debug1 = item("Debug1", "Debug");
  menuCarrier = item("menuCarrier", "Carrier");
  menuCalibrate = item("menuCalibrate", "Calibrate alignment");
  transferMenu = new TransferMenu(*this, MakeOfflineBackend());
  CreateTransferMenu();

  Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
  Help1->setObjectName(QStringLiteral("Help1"));
  menuAbout = Help1->addAction(QStringLiteral("&About Quadrion"));
  menuAbout->setObjectName(QStringLiteral("menuAbout"));
  quitShortcut = new QAction(this);
  quitShortcut->setObjectName(QStringLiteral("quitShortcut"));
  // The platform's quit keys; Ctrl+Q where it names none (as headless ones do).
  QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (quitKeys.isEmpty()) quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quitShortcut->setShortcuts(quitKeys);
  addAction(quitShortcut);
  ShowRunning(false);
}

void TQuadrionform::ConnectHandlers() {
  // Queued: each handler runs from its own event, so that an exception it
  // raises unwinds only through the dispatch that shows it.
  constexpr auto queued = Qt::QueuedConnection;
  connect(btnStartStop, &QPushButton::clicked, this, &TQuadrionform::btnStartStopClick, queued);
  connect(menuStart, &QAction::triggered, this, &TQuadrionform::menuStartClick, queued);
  connect(menuStop, &QAction::triggered, this, &TQuadrionform::menuStopClick, queued);
  connect(menuStoreConfig, &QAction::triggered, this, &TQuadrionform::menuStoreConfigClick, queued);
  connect(menuClose, &QAction::triggered, this, &TQuadrionform::menuCloseClick, queued);
  connect(Debug1, &QAction::triggered, this, &TQuadrionform::Debug1Click, queued);
  connect(menuAbout, &QAction::triggered, this, &TQuadrionform::menuAboutClick, queued);
  connect(quitShortcut, &QAction::triggered, this, &TQuadrionform::menuCloseClick, queued);
  connect(menuCarrier, &QAction::triggered, this, &TQuadrionform::menuCarrierClick, queued);
  connect(menuCalibrate, &QAction::triggered, this, &TQuadrionform::menuCalibrateClick, queued);
  connect(SaveEn, &QCheckBox::clicked, this, &TQuadrionform::SaveEnClick, queued);
  connect(Auto30k, &QPushButton::clicked, this, &TQuadrionform::Auto30kClick, queued);
  connect(AutosepLch, &QPushButton::clicked, this, &TQuadrionform::AutosepLchClick, queued);
  connect(AutosepRch, &QPushButton::clicked, this, &TQuadrionform::AutosepRchClick, queued);
  connect(CD4rader, &LampLabel::doubleClicked, this, &TQuadrionform::CD4raderDblClick, queued);
  connect(PlayDevList, &QComboBox::activated, this, &TQuadrionform::PlayDevListSelect, queued);
  connect(RecDevList, &QComboBox::activated, this, &TQuadrionform::RecDevListSelect, queued);

  // The worker reads the positions from these, never from the controls.
  connect(lev30k, &QScrollBar::valueChanged, this, [this](int v) { positions_.threshold = v; });
  connect(levgain, &QScrollBar::valueChanged, this, [this](int v) { positions_.preGain = v; });
  connect(levsepL, &QScrollBar::valueChanged, this, [this](int v) { positions_.sepL = v; });
  connect(levsepR, &QScrollBar::valueChanged, this, [this](int v) { positions_.sepR = v; });
}

std::string TQuadrionform::settingsFileName() const {
  return SettingsFilePath(executablePath_);
}

void TQuadrionform::ReadSettings() {
  const StoredSettings s = ReadStoredSettings(settingsFileName());
  // The scroll bars limit a value outside their range to the nearer end.
  lev30k->setValue(s.lev30k);
  levsepL->setValue(s.sepLight);
  levsepR->setValue(s.sepRight);
  levgain->setValue(s.pregain);
  recDevIndex = s.recDevNum;
  playDevIndex = s.playDevNum;
  const LiveSettings live = ReadLiveSettings(settingsFileName());
  recDevName = live.recDevName;
  playDevName = live.playDevName;
  askServerRate = live.askServerRate;
  resumeAfterServerLoss = live.resumeAfterServerLoss;
  // The extra keys for the chain's variants; without them, the default chain.
  const StoredChainSettings c = ReadChainSettings(settingsFileName());
  for (int side = 0; side < 2; ++side) {
    if (c.sumDelay[side]) chain_.sumDelay[side] = *c.sumDelay[side];
  }
  chain_.wide = c.wide;
  offline::ApplyStoredDiffPath(c, chain_.diffPath);
}

void TQuadrionform::SetStopPause(std::chrono::milliseconds pause) {
  streamSetup_.stopPause = pause;
  if (!running) ConfigureStream(streamSetup_);
}

void TQuadrionform::ShowRunning(bool isRunning) {
  // A new run watches for a missing carrier afresh.
  if (isRunning && !shownRunning_) carrierWatch_.Reset();
  shownRunning_ = isRunning;
  // Stopped, the gauges fall back to 0 rather than freeze on the last block.
  if (!isRunning) {
    for (NeedleGauge* gauge : {levCH1, levCH2, levCH3, levCH4}) gauge->setValue(0);
    if (carrierWindow_) carrierWindow_->ShowStopped();
  }
  btnStartStop->setText(isRunning ? QStringLiteral("Stop") : QStringLiteral("Start"));
  menuStart->setEnabled(!isRunning);
  menuStop->setEnabled(isRunning);
  if (!isRunning && calibrating()) {
    // The worker has left: a recording that is not full is dropped, and
    // delays that were being handed over reach the chain at once.
    if (calibration_.StreamStopped(demodBank.get())) {
      CalibrationApplied();
    } else if (calibrationPhase_ == CalibrationPhase::kRecording && calibration_.Recording()) {
      PollCalibration();  // a recording filled by the last half is measured all the same
    } else if (calibrationPhase_ == CalibrationPhase::kRecording) {
      calibrationPhase_ = CalibrationPhase::kIdle;
      ShowCalibrationResult(QStringLiteral("The calibration was cancelled: the stream stopped "
                                           "before %1 s of it were recorded.")
                                .arg(kCalibrationSeconds));
    }
  }
  menuCalibrate->setEnabled(isRunning && !calibrating());
  TransferRunning(isRunning);
  ShowCalibrationProgress();
}

void TQuadrionform::SetCarrierLamp(bool seen) {
  if (QThread::currentThread() != thread()) {
    if (updates_.Push(LampUpdate{seen})) {
      QMetaObject::invokeMethod(this, "ApplyWindowUpdates", Qt::QueuedConnection);
    }
    return;
  }
  ColourLamp(seen ? QColor::fromRgb(kLampRed) : ButtonFaceColour());
}

uintptr_t TQuadrionform::WindowHandle() const {
  return static_cast<uintptr_t>(winId());
}

void TQuadrionform::BlockFinished(const BlockResult& result) {
  if (updates_.Push(result)) {
    QMetaObject::invokeMethod(this, "ApplyWindowUpdates", Qt::QueuedConnection);
  }
}

void TQuadrionform::StreamFailed(const std::string& why) {
  if (updates_.Push(DeviceLost{why})) {
    QMetaObject::invokeMethod(this, "ApplyWindowUpdates", Qt::QueuedConnection);
  }
}

void TQuadrionform::StartFailed(const std::string& why) {
  if (resuming_) return;  // the server is still away: the title says it is waited for
  ShowNotice(QStringLiteral("The stream did not start.\n\n%1.\n\nChoose another device, or "
                            "check that this one is connected and its sound server runs.")
                 .arg(QString::fromStdString(why)));
}

void TQuadrionform::StartWarning(const std::string& what) {
  ShowNotice(QString::fromStdString(what) + QStringLiteral(".\n\n") + ServerRateAdvice());
}

void TQuadrionform::ApplyWindowUpdates() {
  for (const WindowUpdate& update : updates_.TakeAll()) {
    if (const auto* block = std::get_if<BlockResult>(&update)) {
      ApplyBlockResult(*block);
    } else if (const auto* lamp = std::get_if<LampUpdate>(&update)) {
      SetCarrierLamp(lamp->seen);
    } else if (const auto* gap = std::get_if<StreamGapNote>(&update)) {
      ApplyStreamGap(*gap);
    } else {
      ApplyDeviceLost(std::get<DeviceLost>(update));
    }
  }
}

void TQuadrionform::ApplyBlockResult(const BlockResult& r) {
  // A block that reaches the window after Stop moves neither the gauges nor
  // the Carrier window's levels again.
  if (shownRunning_) {
    levCH1->setValue(r.gaugeLevels[0]);
    levCH2->setValue(r.gaugeLevels[1]);
    levCH3->setValue(r.gaugeLevels[2]);
    levCH4->setValue(r.gaugeLevels[3]);
  }
  if (r.sepLPosition) levsepL->setValue(*r.sepLPosition);
  if (r.sepRPosition) levsepR->setValue(*r.sepRPosition);
  if (r.thresholdPosition) lev30k->setValue(*r.thresholdPosition);
  if (r.lampState) SetCarrierLamp(*r.lampState);
  if (shownRunning_ && carrierWindow_ && carrierWindow_->isVisible()) carrierWindow_->ShowBlock(r);
  if (calibrating()) PollCalibration();

  // Beyond the lamp: a carrier that is missing while there is sound is said
  // once per run in a message, and in the lamp's tooltip while it lasts.
  if (carrierWatch_.Observe(r.audioWithoutCarrier)) ShowNotice(NoCarrierText());
  CD4rader->setToolTip(carrierWatch_.Missing() ? QStringLiteral("No carrier in the sound: see the "
                                                                "message for the likely cause")
                                               : QString());
}

void TQuadrionform::ApplyDeviceLost(const DeviceLost& lost) {
  const bool serverLost = running && StreamFailureIsServerLoss();
  // Stopped as Stop stops it: "Start", lamp off, gauges at 0.
  StopFailedStream();
  for (NeedleGauge* gauge : {levCH1, levCH2, levCH3, levCH4}) gauge->setValue(0);
  if (serverLost && resumeAfterServerLoss) return WaitForServer();
  ShowNotice(QStringLiteral("The stream has stopped.\n\n%1.\n\nCheck that the device is "
                            "connected and its sound server runs, then press Start.")
                 .arg(QString::fromStdString(lost.why)));
}

void TQuadrionform::ShowNotice(const QString& text) {
  // One box, not modal, that does not hold up the stream or the window; a
  // newer message replaces an older one that is still up.
  if (notice_ == nullptr) {
    notice_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quadrion"), QString(),
                              QMessageBox::Ok, this);
    notice_->setObjectName(QStringLiteral("noticeBox"));
    notice_->setWindowModality(Qt::NonModal);
  }
  notice_->setText(text);
  notice_->show();
  notice_->raise();
}

QString TQuadrionform::NoCarrierText() {
  return QStringLiteral(
             "There is sound, but no 30 kHz carrier in it: the four outputs are not CD-4 "
             "(front and rear are not separated).\n\n"
             "Likely causes: a sound server or a sound card running at 48 kHz, which drops "
             "everything above 24 kHz; or a cartridge, a record or a transfer without the "
             "carrier.\n\n") +
         ServerRateAdvice();
}

QString TQuadrionform::ServerRateAdvice() {
  return QStringLiteral(
      "PipeWire: run\n    pw-metadata -n settings 0 clock.force-rate 96000\n"
      "or, for good, put into ~/.config/pipewire/pipewire.conf.d/96k.conf\n"
      "    context.properties = { default.clock.allowed-rates = [ 48000 96000 ] }\n"
      "and restart PipeWire.\n\n"
      "PulseAudio: put into ~/.config/pulse/daemon.conf\n"
      "    default-sample-rate = 96000\n    avoid-resampling = yes\n"
      "and restart PulseAudio.\n\n"
      "A sound card: choose its own device (hw: or plughw:) in the lists, one that "
      "runs at 96 kHz.");
}

void TQuadrionform::ColourLamp(const QColor& colour) {
  QPalette pal = CD4rader->palette();
  pal.setColor(QPalette::Window, colour);
  CD4rader->setPalette(pal);
  ShowLampState(colour);
}

void TQuadrionform::btnStartStopClick() {
  UserStartsOrStops();
  SetRunning(!running);
}
void TQuadrionform::menuStartClick() {
  UserStartsOrStops();
  SetRunning(true);
}
void TQuadrionform::menuStopClick() {
  UserStartsOrStops();
  SetRunning(false);
}

void TQuadrionform::menuStoreConfigClick() {
  WriteStoredSettings(settingsFileName(), {lev30k->value(), levsepL->value(), levsepR->value(),
                                           levgain->value(), recDevIndex, playDevIndex});
  WriteLiveSettings(settingsFileName(),
                    {recDevName, playDevName, askServerRate, resumeAfterServerLoss});
  if (calibrated_) WriteSumDelays(settingsFileName(), chain_.sumDelay);
}

void TQuadrionform::menuCloseClick() {
  close();
}

void TQuadrionform::Debug1Click() {
  SaveEn->setVisible(true);
}

void TQuadrionform::menuAboutClick() {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Quadrion"),
                              AboutText(executablePath_), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setIconPixmap(windowIcon().pixmap(64, 64));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

void TQuadrionform::menuCarrierClick() {
  if (!carrierWindow_) {
    carrierWindow_ = new CarrierWindow(carrierSpectrum_, this);
    if (!running) carrierWindow_->ShowStopped();
  }
  carrierWindow_->show();
  carrierWindow_->raise();
}

void TQuadrionform::SaveEnClick() {
  if (!demodBank) return;
  if (SaveEn->isChecked()) {
    if (!log_.Open(kLogFileName, demodBank->logEnabled)) {
      const int error = errno;  // the open's, which Open returns straight after
      // The box shows whether a log is being written.
      SaveEn->setChecked(false);
      ShowNotice(QStringLiteral("The diagnostic log cannot be written to %1: %2.\n\n"
                                "It is written in the folder the program was started from.")
                     .arg(QDir::current().absoluteFilePath(QString::fromUtf8(kLogFileName)),
                          QString::fromLocal8Bit(std::strerror(error))));
    }
  } else {
    log_.Close(demodBank->logEnabled);
  }
}

void TQuadrionform::Auto30kClick() {
  if (demodBank) demodBank->auto30k = true;
}
void TQuadrionform::AutosepLchClick() {
  if (demodBank) demodBank->autoSepL = true;
}
void TQuadrionform::AutosepRchClick() {
  if (demodBank) demodBank->autoSepR = true;
}

void TQuadrionform::CD4raderDblClick() {
  if (!demodBank) return;
  const bool gate = !demodBank->carrierGate;
  demodBank->carrierGate = gate;
  ColourLamp(gate ? ButtonFaceColour() : QColor::fromRgb(kLampGreen));
}

void TQuadrionform::PlayDevListSelect(int index) {
  ::quadrion::PlayDevListSelect(index, playDevIndex);
  if (index >= 0 && index < playDevCount) playDevName = playDevNames[static_cast<size_t>(index)];
}

void TQuadrionform::RecDevListSelect(int index) {
  ::quadrion::RecDevListSelect(index, recDevIndex);
  if (index >= 0 && index < recDevCount) recDevName = recDevNames[static_cast<size_t>(index)];
}

void TQuadrionform::Close() {
  if (closed_) return;
  closed_ = true;
  // Once this returns the worker has left and no block runs any more.
  SetRunning(false);
  // The Carrier window goes first: it refers to the spectrum port, a member.
  delete carrierWindow_;
  carrierWindow_ = nullptr;
  if (demodBank) log_.Close(demodBank->logEnabled);
  calibration_.StopMeasurement();
  // A start that might still be asked for finds no demodulator and fails.
  streamSetup_.bank = nullptr;
  ConfigureStream(streamSetup_);
  demodBank.reset();
}

void TQuadrionform::closeEvent(QCloseEvent* event) {
  Close();
  event->accept();
}

void TQuadrionform::menuCalibrateClick() {
  if (!running || calibrating() || !demodBank) return;
  if (!calibration_.Record(int64_t{kCalibrationSeconds} * kSampleRate)) return;
  calibrationPhase_ = CalibrationPhase::kRecording;
  menuCalibrate->setEnabled(false);
  ShowCalibrationProgress();
}

void TQuadrionform::PollCalibration() {
  if (calibrationPhase_ == CalibrationPhase::kRecording && demodBank) {
    const BlockSettings settings{lev30k->value(), levgain->value(), 0, 0};
    // From the measuring thread: the result waits in calibration_.
    auto done = [this] {
      QMetaObject::invokeMethod(this, "CalibrationMeasured", Qt::QueuedConnection);
    };
    if (calibration_.MeasureWhenRecorded(settings, chain_, demodBank->carrierGate, done)) {
      calibrationPhase_ = CalibrationPhase::kMeasuring;
    }
  } else if (calibrationPhase_ == CalibrationPhase::kHandingOver && calibration_.TakeOver()) {
    CalibrationApplied();
  }
  ShowCalibrationProgress();
}

void TQuadrionform::CalibrationMeasured() {
  const auto measured = calibration_.TakeMeasurement();
  if (!measured || calibrationPhase_ != CalibrationPhase::kMeasuring || !demodBank) return;
  const std::array<AlignmentEstimate, 2>& found = *measured;
  calibratedChain_ = chain_;
  QString text;
  for (int side = 0; side < 2; ++side) {
    const AlignmentEstimate& e = found[static_cast<size_t>(side)];
    text += side == 0 ? QStringLiteral("left ") : QStringLiteral("right ");
    if (e.delay) {
      calibratedChain_.sumDelay[static_cast<size_t>(side)] = *e.delay;
      text += QString::number(*e.delay, 'f', 2) + QStringLiteral(" samples\n");
    } else {
      // A side the signal cannot tell keeps the delay it has.
      text += QStringLiteral("- (%1): keeps %2\n")
                  .arg(QString::fromUtf8(AlignmentDoubtText(e.doubt)))
                  .arg(chain_.sumDelay[static_cast<size_t>(side)]);
    }
  }
  calibrationFound_ = text;
  if (calibratedChain_ == chain_) {
    calibrationPhase_ = CalibrationPhase::kIdle;
    ShowCalibrationProgress();
    ShowCalibrationResult(QStringLiteral("Alignment of the sum path:\n") + calibrationFound_ +
                          QStringLiteral("\nThe chain is left as it was."));
    return;
  }
  // Built here, on the running bank's tables; the worker warms it and swaps
  // its channels in between two halves.
  // A side whose delay stays keeps its channel undisturbed.
  auto next = std::make_unique<DemodBank>(calibratedChain_, *demodBank);
  const std::array<bool, 2> sides{calibratedChain_.sumDelay[0] != chain_.sumDelay[0],
                                  calibratedChain_.sumDelay[1] != chain_.sumDelay[1]};
  if (running) {
    calibration_.HandOver(std::move(next), sides);
    calibrationPhase_ = CalibrationPhase::kHandingOver;
    ShowCalibrationProgress();
  } else {
    for (int side = 0; side < 2; ++side) {
      if (sides[side]) demodBank->SwapChannel(side, *next);
    }
    CalibrationApplied();
  }
}

void TQuadrionform::CalibrationApplied() {
  chain_ = calibratedChain_;
  calibrated_ = true;
  calibrationPhase_ = CalibrationPhase::kIdle;
  menuCalibrate->setEnabled(running);
  ShowCalibrationProgress();
  if (closed_) return;
  ShowCalibrationResult(QStringLiteral("Alignment of the sum path:\n") + calibrationFound_ +
                        QStringLiteral("\nApplied to the chain; File > Store config keeps it."));
}

void TQuadrionform::ShowCalibrationProgress() {
  QString status;
  switch (calibrationPhase_) {
    case CalibrationPhase::kIdle:
      break;
    case CalibrationPhase::kRecording:
      status = QStringLiteral("Calibrating… %1 s of %2")
                   .arg(calibration_.RecordedFrames() / kSampleRate)
                   .arg(kCalibrationSeconds);
      break;
    case CalibrationPhase::kMeasuring:
      status = QStringLiteral("Calibrating… measuring");
      break;
    case CalibrationPhase::kHandingOver:
      status = QStringLiteral("Calibrating… applying");
      break;
  }
  calibrationTitle_ = status;
  ShowTitle();
}

void TQuadrionform::ShowTitle() {
  QString title = QStringLiteral("Quadrion");
  for (const QString& part : {calibrationTitle_, TransferTitle(), streamTitle_}) {
    if (!part.isEmpty()) title += QStringLiteral(" – ") + part;
  }
  setWindowTitle(title);
}

void TQuadrionform::ShowCalibrationResult(const QString& text) {
  if (calibrationBox_ == nullptr) {
    calibrationBox_ = new QMessageBox(QMessageBox::Information, QStringLiteral("Quadrion"),
                                      QString(), QMessageBox::Ok, this);
    calibrationBox_->setObjectName(QStringLiteral("calibrationBox"));
    calibrationBox_->setWindowModality(Qt::NonModal);
  }
  calibrationBox_->setText(text);
  calibrationBox_->show();
  calibrationBox_->raise();
}

}  // namespace quadrion
