// SPDX-License-Identifier: GPL-2.0-or-later
// The transfer workflow in a real window on an X server (run under xvfb-run):
// a synthesised transfer dropped on the main window, analysed, its suggestions
// applied, then demodulated from File > Demodulate to file with the window's
// positions, giving the bytes quadrion-cli gives with those positions.
//   transfer_xvfb_test QUADRION_CLI
// With QUADRION_SCREENSHOTS=DIR it saves the two windows there for the README.
#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/analysis_window.h"
#include "app/demod_dialog.h"
#include "app/transfer_menu.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

// Drives one end-to-end test in which the command-line tool both makes the input and writes the
// reference, and the window does the work in between. main stores the tool's path here before the
// tests run. The test sends a drop, applies the analysis, and copies the slider values it finds;
// those values then parameterise the reference run, so the comparison holds for whatever the
// analysis suggested. Each step needs the state left by the one before, so their order matters.
std::string cliPath;

// Returns the raw status from std::system, which on POSIX is a wait status rather than an exit
// code, so compare it only with 0.
int Shell(const std::string& command) {
  return std::system(command.c_str());
}

// Single quotes keep spaces and dollar signs literal for the shell; s must not contain a single
// quote, which would end the quoting.
std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

// A file that cannot be opened reads as an empty string, so two missing files would compare equal.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Save(QWidget& w, const char* name) {
  const char* dir = std::getenv("QUADRION_SCREENSHOTS");
  if (!dir) return;
  const QString path = QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name);
  EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

TEST_F(WindowTest, ATransferDroppedAnalysedAppliedAndDemodulatedAsTheToolDoes) {
  ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "run it under xvfb-run";
  const std::string input = dir.File("side-a.wav");
  ASSERT_EQ(Shell(Quoted(cliPath) + " synth " + Quoted(input) +
                  " --seconds 20 --noise lf:-22 --noise rf:-24 --noise lr:-30 --noise rr:-28"
                  " --tone lf:1000:-30 --dropout 5 -q"),
            0);
  TQuadrionform& w = Open();

  // Dropped on the main window, as from a file manager.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(input))});
  ASSERT_TRUE(w.acceptDrops());
  // The event keeps only a pointer to mime, which must outlive both events. sendEvent delivers
  // synchronously, so acceptance can be read straight after it.
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
  ASSERT_TRUE(drop.isAccepted());
  // No event loop turn comes between the drop and this lookup: the drop handler must already have
  // created the window as a descendant of w.
  AnalysisWindow* a = w.findChild<AnalysisWindow*>();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(a));
  ASSERT_TRUE(WaitUntil([&] { return a->finished(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(a->applyButton()->isEnabled()) << a->message()->text().toStdString();
  QTest::mouseClick(a->applyButton(), Qt::LeftButton);
  Pump();
  const int threshold = w.lev30k->value(), preGain = w.levgain->value(),
            sepLeft = w.levsepL->value(), sepRight = w.levsepR->value();
  EXPECT_GT(threshold, 0);
  EXPECT_GT(sepLeft, 0);
  EXPECT_GT(sepRight, 0);
  Save(*a, "transfer-analysis.png");

  // File > Demodulate to file, with the window's positions.
  w.transferMenu->menuDemodToFile->trigger();
  Pump();
  DemodDialog* d = w.findChild<DemodDialog*>();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  d->AddFiles({QString::fromStdString(input)});
  d->SetFolder(QString::fromStdString(dir.File("quad")));
  QTest::mouseClick(d->windowPositions(), Qt::LeftButton);
  ASSERT_TRUE(d->windowPositions()->isChecked());
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(d->startButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return d->outcome().has_value(); }, std::chrono::seconds(60)));
  // The time is only printed; the 60 s wait is the sole limit. For the 20 s input, 2.00 s would
  // mean ten times real time.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const DemodOutcome& o = *d->outcome();
  ASSERT_TRUE(o.ok) << o.messages;
  std::printf("20 s of transfer demodulated from the window in %.2f s\n%s", seconds,
              o.summary.c_str());
  Save(*d, "transfer-demod.png");

  const std::string reference = dir.File("cli.flac");
  ASSERT_EQ(Shell(Quoted(cliPath) + " demod " + Quoted(input) + " " + Quoted(reference) +
                  " --threshold " + std::to_string(threshold) + " --pregain " +
                  std::to_string(preGain) + " --sep-left " + std::to_string(sepLeft) +
                  " --sep-right " + std::to_string(sepRight) + " -q"),
            0);
  const std::string written = Bytes(dir.File("quad/side-a.flac"));
  // Rules out an empty or missing output before the comparison.
  EXPECT_GT(written.size(), 1000u);
  // Compared inside EXPECT_TRUE, so a mismatch does not print both binary files.
  EXPECT_TRUE(written == Bytes(reference));
}

}  // namespace
}  // namespace quadrion::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags: with --gtest_filter=X and a tool path, argc
  // drops from 3 to 2 here.
  if (argc != 2) {
    std::fprintf(stderr, "usage: transfer_xvfb_test QUADRION_CLI\n");
    return 2;
  }
  quadrion::testing::cliPath = argv[1];
  ::testing::AddGlobalTestEnvironment(new quadrion::testing::ApplicationEnvironment);
  return RUN_ALL_TESTS();
}
