// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/QuadrionUnit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "app/about_text.h"
#include "app/carrier_window.h"
#include "app/device_combo.h"
#include "app/logic/notices.h"
#include "app/needle_gauge.h"
#include "app/offline_jobs.h"
#include "app/transfer_menu.h"
#include "demod/demod_bank.h"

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
      logic_(*this, std::move(executablePath)),
      playDevIndex(logic_.playDevIndex),
      recDevIndex(logic_.recDevIndex),
      playDevName(logic_.playDevName),
      recDevName(logic_.recDevName),
      askServerRate(logic_.askServerRate),
      resumeAfterServerLoss(logic_.resumeAfterServerLoss),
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
  // 2 to 5: the device lists, the settings file, the saved devices, the demodulator.
  logic_.Construct(sound, playListView_, recListView_, *this, *this);
  ShowDiffModel();  // as the settings file chose it
  WatchDeviceLists(sound);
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
  CreateDesktopExtras();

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

  // The worker reads the positions from the logic's copy, never from the controls.
  for (Bar bar : {Bar::kLev30k, Bar::kLevgain, Bar::kLevsepL, Bar::kLevsepR}) {
    connect(BarControl(bar), &QScrollBar::valueChanged, this,
            [this, bar](int v) { logic_.PositionChanged(bar, v); });
  }
}

QScrollBar* TQuadrionform::BarControl(Bar bar) const {
  switch (bar) {
    case Bar::kLev30k:
      return lev30k;
    case Bar::kLevsepL:
      return levsepL;
    case Bar::kLevsepR:
      return levsepR;
    case Bar::kLevgain:
      break;
  }
  return levgain;
}

// --- the stream engine's host calls, to the logic ---

void TQuadrionform::ShowRunning(bool isRunning) {
  logic_.ShowRunning(isRunning);
}
void TQuadrionform::SetCarrierLamp(bool seen) {
  logic_.SetCarrierLamp(seen);
}
uintptr_t TQuadrionform::WindowHandle() const {
  return NativeHandle();
}
void TQuadrionform::BlockFinished(const BlockResult& result) {
  logic_.BlockFinished(result);
}
void TQuadrionform::StreamFailed(const std::string& why) {
  logic_.StreamFailed(why);
}
void TQuadrionform::StartFailed(const std::string& why) {
  logic_.StartFailed(why);
}
void TQuadrionform::StartWarning(const std::string& what) {
  logic_.StartWarning(what);
}
void TQuadrionform::StreamGap(int64_t millis) {
  logic_.StreamGap(millis);
}

// --- FormView: what the logic draws ---

void TQuadrionform::SetGauge(int channel, int value) {
  NeedleGauge* gauges[] = {levCH1, levCH2, levCH3, levCH4};
  gauges[channel]->setValue(value);
}

void TQuadrionform::SetPosition(Bar bar, int value) {
  BarControl(bar)->setValue(value);
}

int TQuadrionform::Position(Bar bar) const {
  return BarControl(bar)->value();
}

void TQuadrionform::ShowLamp(LampColour colour) {
  switch (colour) {
    case LampColour::kRed:
      return ColourLamp(QColor::fromRgb(kLampRed));
    case LampColour::kGreen:
      return ColourLamp(QColor::fromRgb(kLampGreen));
    case LampColour::kButtonFace:
      break;
  }
  ColourLamp(ButtonFaceColour());
}

void TQuadrionform::SetLampHint(const std::string& hint) {
  CD4rader->setToolTip(QString::fromStdString(hint));
}

void TQuadrionform::ShowRunningDisplay(bool isRunning) {
  if (!isRunning && carrierWindow_) carrierWindow_->ShowStopped();
  btnStartStop->setText(isRunning ? QStringLiteral("Stop") : QStringLiteral("Start"));
  menuStart->setEnabled(!isRunning);
  menuStop->setEnabled(isRunning);
}

void TQuadrionform::SetCalibrateEnabled(bool enabled) {
  menuCalibrate->setEnabled(enabled);
}

void TQuadrionform::SetStopTransferEnabled(bool enabled) {
  menuStopTransfer->setEnabled(enabled);
}

void TQuadrionform::SetTitle(const std::string& title) {
  setWindowTitle(QString::fromStdString(title));
}

void TQuadrionform::ShowNotice(const std::string& text) {
  // One box, not modal, that does not hold up the stream or the window; a
  // newer message replaces an older one that is still up.
  if (notice_ == nullptr) {
    notice_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quadrion"), QString(),
                              QMessageBox::Ok, this);
    notice_->setObjectName(QStringLiteral("noticeBox"));
    notice_->setWindowModality(Qt::NonModal);
  }
  if (noticeFix_ != nullptr) noticeFix_->hide();  // only with the text it was made for
  notice_->setText(QString::fromStdString(text));
  notice_->show();
  notice_->raise();
}

void TQuadrionform::ShowCalibrationResult(const std::string& text) {
  if (calibrationBox_ == nullptr) {
    calibrationBox_ = new QMessageBox(QMessageBox::Information, QStringLiteral("Quadrion"),
                                      QString(), QMessageBox::Ok, this);
    calibrationBox_->setObjectName(QStringLiteral("calibrationBox"));
    calibrationBox_->setWindowModality(Qt::NonModal);
  }
  calibrationBox_->setText(QString::fromStdString(text));
  calibrationBox_->show();
  calibrationBox_->raise();
}

void TQuadrionform::ShowSaveEn() {
  SaveEn->setVisible(true);
}

void TQuadrionform::SetSaveEnChecked(bool checked) {
  SaveEn->setChecked(checked);
}

void TQuadrionform::BlockShown(const BlockResult& result) {
  // Its levels on the input, as its spectrum is: the block's power was taken
  // after the pre-gain.
  if (carrierWindow_ && carrierWindow_->isVisible())
    carrierWindow_->ShowBlock(result, kHalfFrames, levgain->value());
}

void TQuadrionform::ClosingViews() {
  // The Carrier window refers to the logic's spectrum port.
  delete carrierWindow_;
  carrierWindow_ = nullptr;
}

void TQuadrionform::PostToUiThread(UiCall call) {
  // By name, with no arguments: what is handed over goes through the logic's
  // own locked queues, which a race detector sees (Qt's event queue it does not).
  const char* method = call == UiCall::kWindowUpdates         ? "RunWindowUpdates"
                       : call == UiCall::kCalibrationMeasured ? "RunCalibrationMeasured"
                                                              : "RunTransferEnded";
  QMetaObject::invokeMethod(this, method, Qt::QueuedConnection);
}

void TQuadrionform::RunWindowUpdates() {
  logic_.RunUiCall(UiCall::kWindowUpdates);
}
void TQuadrionform::RunCalibrationMeasured() {
  logic_.RunUiCall(UiCall::kCalibrationMeasured);
}
void TQuadrionform::RunTransferEnded() {
  logic_.RunUiCall(UiCall::kTransferEnded);
}

void TQuadrionform::StartTimer(UiTimer timer, int intervalMs) {
  QTimer*& t = timer == UiTimer::kServerRetry ? serverWaitTimer_ : transferTimer_;
  if (t == nullptr) {
    t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this, timer] { logic_.OnTimer(timer); });
  }
  t->setInterval(intervalMs);
  t->start();
}

void TQuadrionform::StopTimer(UiTimer timer) {
  QTimer* t = timer == UiTimer::kServerRetry ? serverWaitTimer_ : transferTimer_;
  if (t != nullptr) t->stop();
}

uintptr_t TQuadrionform::NativeHandle() const {
  return static_cast<uintptr_t>(winId());
}

QString TQuadrionform::NoCarrierText() {
  return QString::fromStdString(notices::NoCarrierText());
}

QString TQuadrionform::ServerRateAdvice() {
  return QString::fromStdString(notices::ServerRateAdvice());
}

void TQuadrionform::ColourLamp(const QColor& colour) {
  QPalette pal = CD4rader->palette();
  pal.setColor(QPalette::Window, colour);
  CD4rader->setPalette(pal);
  ShowLampState(colour == QColor::fromRgb(kLampRed)     ? LampColour::kRed
                : colour == QColor::fromRgb(kLampGreen) ? LampColour::kGreen
                                                        : LampColour::kButtonFace);
}

// --- the handlers, to the logic ---

void TQuadrionform::btnStartStopClick() {
  logic_.StartStop();
}
void TQuadrionform::menuStartClick() {
  logic_.Start();
}
void TQuadrionform::menuStopClick() {
  logic_.Stop();
}

void TQuadrionform::menuStoreConfigClick() {
  logic_.StoreConfig();
}

void TQuadrionform::menuCloseClick() {
  close();
}

void TQuadrionform::Debug1Click() {
  logic_.Debug();
}

void TQuadrionform::menuAboutClick() {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Quadrion"),
                              AboutText(logic_.settings().executablePath()), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setIconPixmap(windowIcon().pixmap(64, 64));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

void TQuadrionform::menuCarrierClick() {
  if (!carrierWindow_) {
    carrierWindow_ = new CarrierWindow(logic_.carrierSpectrum(), this);
    if (!running) carrierWindow_->ShowStopped();
  }
  carrierWindow_->show();
  carrierWindow_->raise();
}

void TQuadrionform::SaveEnClick() {
  logic_.SaveEn(SaveEn->isChecked());
}

void TQuadrionform::Auto30kClick() {
  logic_.Auto30k();
}
void TQuadrionform::AutosepLchClick() {
  logic_.AutoSepL();
}
void TQuadrionform::AutosepRchClick() {
  logic_.AutoSepR();
}

void TQuadrionform::CD4raderDblClick() {
  logic_.LampDoubleClick();
}

void TQuadrionform::PlayDevListSelect(int index) {
  logic_.PlayDevSelect(index);
}

void TQuadrionform::RecDevListSelect(int index) {
  logic_.RecDevSelect(index);
}

void TQuadrionform::menuCalibrateClick() {
  logic_.Calibrate();
}

void TQuadrionform::Close() {
  logic_.Close();
}

void TQuadrionform::closeEvent(QCloseEvent* event) {
  // Changed settings are kept, dropped or asked about first (the question
  // closes the window again once answered).
  if (!SettingsSettledForClose()) return event->ignore();
  Close();
  event->accept();
}

}  // namespace quadrion
