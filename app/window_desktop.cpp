// SPDX-License-Identifier: GPL-2.0-or-later
// Beside the layout's controls: the status line in the menu bar's free
// right-hand part, the File menu's choice of the difference path's model, the
// notice's fix button, and what closing does with changed settings.
#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include "app/QuadrionUnit.h"
#include "app/application.h"
#include "app/transfer_menu.h"
#include "settings/ini_file.h"

namespace quadrion {

void TQuadrionform::CreateDesktopExtras() {
  // In the menu bar's corner: the client area below keeps its size.
  statusLine = new QLabel(MainMenu1);
  statusLine->setObjectName(QStringLiteral("statusLine"));
  statusLine->setAccessibleName(QStringLiteral("Status"));
  statusLine->setTextFormat(Qt::PlainText);
  statusLine->setContentsMargins(0, 0, 6, 0);
  statusLine->setMaximumWidth(360);
  MainMenu1->setCornerWidget(statusLine, Qt::TopRightCorner);

  // After the layout's items and the transfers': the recent ones, the model.
  transferMenu->AddRecentMenu();
  menuDiffPath = File1->addMenu(QStringLiteral("Difference path"));
  menuDiffPath->setObjectName(QStringLiteral("menuDiffPath"));
  auto* group = new QActionGroup(menuDiffPath);
  menuDiffSpecified =
      menuDiffPath->addAction(QStringLiteral("Playback curve (the specified chain)"));
  menuDiffSpecified->setObjectName(QStringLiteral("menuDiffSpecified"));
  menuDiffDocumented = menuDiffPath->addAction(
      QStringLiteral("FM/PM transition and expander (records cut as documented)"));
  menuDiffDocumented->setObjectName(QStringLiteral("menuDiffDocumented"));
  for (QAction* a : {menuDiffSpecified, menuDiffDocumented}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  connect(
      menuDiffSpecified, &QAction::triggered, this,
      [this] { logic_.SetDiffModel(DiffEq::kSpecified); }, Qt::QueuedConnection);
  connect(
      menuDiffDocumented, &QAction::triggered, this,
      [this] { logic_.SetDiffModel(DiffEq::kDocumented); }, Qt::QueuedConnection);
  // After every change of the chain (a choice, a refusal, the settings read).
  connect(menuDiffPath, &QMenu::aboutToShow, this, &TQuadrionform::ShowDiffModel);
}

void TQuadrionform::ShowDiffModel() {
  const bool documented = logic_.chainOptions().diffPath.eq == DiffEq::kDocumented;
  menuDiffDocumented->setChecked(documented);
  menuDiffSpecified->setChecked(!documented);
}

void TQuadrionform::ShowStatus(const std::string& text) {
  const QString line = QString::fromStdString(text);
  statusLine->setToolTip(line);
  statusLine->setText(
      statusLine->fontMetrics().elidedText(line, Qt::ElideMiddle, statusLine->maximumWidth() - 8));
  ShowDiffModel();
}

void TQuadrionform::ShowNoticeWithFix(const std::string& text, const std::string& fix) {
  ShowNotice(text);
  if (noticeFix_ == nullptr) {
    noticeFix_ = notice_->addButton(QString(), QMessageBox::ActionRole);
    noticeFix_->setObjectName(QStringLiteral("noticeFix"));
    // The box closes with the click; the fix's own notice follows.
    connect(
        noticeFix_, &QAbstractButton::clicked, this, [this] { logic_.ApplyNoticeFix(); },
        Qt::QueuedConnection);
  }
  noticeFix_->setText(QString::fromStdString(fix));
  noticeFix_->show();
}

bool TQuadrionform::SettingsSettledForClose() {
  if (logic_.closed() || exitAnswered_ || !logic_.SettingsChanged()) return true;
  switch (logic_.exitSettings()) {
    case FormLogic::ExitSettings::kKeep:
      try {
        logic_.KeepSettingsAtExit();
      } catch (const IniWriteError& e) {
        // Told, and the window goes as asked: the file is as it was.
        Application::ShowException(QString::fromLocal8Bit(e.what()));
      }
      return true;
    case FormLogic::ExitSettings::kDiscard:
      return true;
    case FormLogic::ExitSettings::kAsk:
      break;
  }
  // Asked once: the answer is kept in the settings file (KeepAtExit).
  if (exitQuestion_ == nullptr) {
    exitQuestion_ = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Quadrion"),
        QStringLiteral("Keep the settings changed since they were last stored (positions, "
                       "devices, calibration) for the next start?\n\nQuadrion remembers the "
                       "answer and does the same at every close (KeepAtExit in the settings "
                       "file); Store config stores them at any time."),
        QMessageBox::NoButton, this);
    exitQuestion_->setObjectName(QStringLiteral("exitQuestion"));
    exitQuestion_->addButton(QStringLiteral("Keep"), QMessageBox::AcceptRole)
        ->setObjectName(QStringLiteral("exitKeep"));
    exitQuestion_->addButton(QStringLiteral("Don't keep"), QMessageBox::DestructiveRole)
        ->setObjectName(QStringLiteral("exitDiscard"));
    exitQuestion_->addButton(QMessageBox::Cancel)->setObjectName(QStringLiteral("exitCancel"));
    exitQuestion_->setWindowModality(Qt::WindowModal);
    connect(exitQuestion_, &QMessageBox::buttonClicked, this, [this](QAbstractButton* b) {
      const QMessageBox::ButtonRole role = exitQuestion_->buttonRole(b);
      if (role == QMessageBox::RejectRole) return;  // Cancel: the window stays
      try {
        logic_.AnswerExitSettings(role == QMessageBox::AcceptRole);
      } catch (const IniWriteError& e) {
        Application::ShowException(QString::fromLocal8Bit(e.what()));
        return;  // nothing kept: the window stays, and Store config can try again
      }
      exitAnswered_ = true;
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
  }
  exitQuestion_->open();
  return false;
}

}  // namespace quadrion
