// SPDX-License-Identifier: GPL-2.0-or-later
// File > Open transfer and File > Demodulate to file on the tool's library:
// what the windows show and write is what quadrion-cli shows and writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/analysis_window.h"
#include "app/carrier_plot.h"
#include "app/demod_dialog.h"
#include "app/transfer_menu.h"
#include "cli/cli_app.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

struct CliRun {
  int code;
  std::string out, err;
};

CliRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = cli::RunCli(args, out, err, false);
  return {code, out.str(), err.str()};
}

// The tool's messages as the window words them: without the tool's name.
std::string WithoutToolName(std::string text) {
  for (const std::string name : {"quadrion-cli analyze: ", "quadrion-cli demod: "}) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.erase(at, name.size());
  }
  return text;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Four channels of pink noise with a 20 ms carrier gap in every second.
void SynthTransfer(const std::string& path, int seconds = 3) {
  ASSERT_EQ(
      Cli({"synth", path, "--seconds", std::to_string(seconds), "--noise", "lf:-25", "--noise",
           "rf:-25", "--noise", "lr:-25", "--noise", "rr:-25", "--dropout", "20", "-q"})
          .code,
      0);
}

// The tool's backend, cancelled from inside the job at the first progress of
// a step whose name contains `at`: as a Cancel that lands while that step runs.
class CancelAt : public OfflineBackend {
 public:
  explicit CancelAt(std::string at, int cores = 0)
      : at_(std::move(at)), inner_(MakeOfflineBackend(cores)) {}
  AnalysisOutcome Analyze(const std::string& path, const ProgressFn& p,
                          const CancelledFn& cancelled) override {
    std::atomic<bool> hit{false};
    return inner_->Analyze(path, Hook(p, hit), Either(cancelled, hit));
  }
  DemodOutcome Demodulate(const DemodRequest& r, const ProgressFn& p,
                          const CancelledFn& cancelled) override {
    std::atomic<bool> hit{false};
    return inner_->Demodulate(r, Hook(p, hit), Either(cancelled, hit));
  }

 private:
  ProgressFn Hook(const ProgressFn& p, std::atomic<bool>& hit) {
    return [this, p, &hit](const std::string& step, double share) {
      p(step, share);
      if (step.find(at_) != std::string::npos) hit = true;
    };
  }
  static CancelledFn Either(const CancelledFn& cancelled, const std::atomic<bool>& hit) {
    return [cancelled, &hit] { return hit || cancelled(); };
  }
  std::string at_;
  std::unique_ptr<OfflineBackend> inner_;
};

class TransferWindowTest : public WindowTest {
 protected:
  DemodOutcome RunDialog(DemodDialog& d) {
    d.startButton()->click();
    EXPECT_TRUE(d.running());
    EXPECT_TRUE(WaitUntil([&] { return !d.running(); }));
    return d.outcome().value_or(DemodOutcome{});
  }
};

TEST_F(TransferWindowTest, AnalysisShowsTheDropOutsAndApplySetsTheBarsToTheToolsSuggestions) {
  TQuadrionform& w = Open();
  const std::string input = dir.File("gaps.wav");
  SynthTransfer(input);
  const QList<AnalysisWindow*> opened =
      w.transferMenu->OpenTransfers({QString::fromStdString(input)});
  ASSERT_EQ(opened.size(), 1);
  AnalysisWindow& a = *opened[0];
  ASSERT_TRUE(WaitUntil([&] { return a.finished(); }));
  EXPECT_TRUE(a.message()->text().isEmpty()) << a.message()->text().toStdString();

  // A drop-out in the middle of every second, on each side.
  const TransferAnalysis& shown = a.plot()->analysis();
  ASSERT_EQ(shown.dropouts.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(shown.dropouts[i].side, static_cast<int>(i % 2));
    EXPECT_NEAR(shown.dropouts[i].start, 0.5 + static_cast<double>(i / 2), 0.01);
    EXPECT_NEAR(shown.dropouts[i].seconds, 0.020, 0.001);
  }
  EXPECT_EQ(shown.carrierDb.size(), 3u);
  EXPECT_NEAR(shown.sides[0].carrierDb, -20, 0.5);

  // The suggestions of `quadrion-cli analyze`, through Apply into the bars.
  const CliRun cli = Cli({"analyze", input});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(cli.out, m,
                                std::regex("suggested   threshold (\\d+), pre-gain (\\d+), "
                                           "separation left (\\d+), right (\\d+)")))
      << cli.out;
  ASSERT_TRUE(a.applyButton()->isEnabled());
  a.applyButton()->click();
  EXPECT_EQ(w.lev30k->value(), std::stoi(m[1]));
  EXPECT_EQ(w.levgain->value(), std::stoi(m[2]));
  EXPECT_EQ(w.levsepL->value(), std::stoi(m[3]));
  EXPECT_EQ(w.levsepR->value(), std::stoi(m[4]));
  EXPECT_EQ(w.positions().sepR, std::stoi(m[4]));
  EXPECT_NE(w.levsepL->value(), 0);
}

TEST_F(TransferWindowTest, AFileTheToolRefusesGivesItsMessageInTheWindow) {
  TQuadrionform& w = Open();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {{"text.wav", "hello"}, {"empty.flac", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    AnalysisWindow& a = *w.transferMenu->OpenTransfers({QString::fromStdString(path)})[0];
    ASSERT_TRUE(WaitUntil([&] { return a.finished(); }));
    const CliRun cli = Cli({"analyze", path});
    ASSERT_EQ(cli.code, 1);
    EXPECT_EQ(a.message()->text().toStdString() + "\n", WithoutToolName(cli.err));
    EXPECT_FALSE(a.applyButton()->isEnabled());
  }
  // A file that is not there at all, and the window still works.
  AnalysisWindow& gone =
      *w.transferMenu->OpenTransfers({QString::fromStdString(dir.File("no.wav"))})[0];
  ASSERT_TRUE(WaitUntil([&] { return gone.finished(); }));
  EXPECT_NE(gone.message()->text().indexOf("no.wav"), -1);
  EXPECT_TRUE(ShownErrors().empty());
}

// A FIFO is refused by all three at once, by the words of one check: opened
// it would wait for a writer for good. (Should one wait all the same, the
// writer the test opens at its end lets it go.)
TEST_F(TransferWindowTest, AFifoIsRefusedByOpenDemodulateAndPlay) {
  TQuadrionform& w = Open();
  const std::string fifo = dir.File("pipe.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Writer {
    std::string path;
    ~Writer() { close(open(path.c_str(), O_RDWR | O_NONBLOCK)); }
  } writer{fifo};
  const std::string says = "cannot read " + fifo + ": it is a FIFO, not a regular file";

  AnalysisWindow& a = *w.transferMenu->OpenTransfers({QString::fromStdString(fifo)})[0];
  ASSERT_TRUE(WaitUntil([&] { return a.finished(); }, std::chrono::seconds(5)));
  EXPECT_NE(a.message()->text().toStdString().find(says), std::string::npos)
      << a.message()->text().toStdString();

  // In a batch it fails as a file that is not a transfer does, and the rest go on.
  const std::string good = dir.File("good.wav");
  SynthTransfer(good, 1);
  DemodDialog& d = *w.transferMenu->OpenDemodDialog();
  d.AddFiles({QString::fromStdString(fifo), QString::fromStdString(good)});
  d.SetFolder(QString::fromStdString(dir.File("out")));
  d.startButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return !d.running(); }, std::chrono::seconds(10)));
  ASSERT_TRUE(d.outcome().has_value());
  EXPECT_FALSE(d.outcome()->ok);
  EXPECT_NE(d.outcome()->messages.find(says), std::string::npos) << d.outcome()->messages;
  EXPECT_EQ(d.outcome()->written, std::vector<std::string>{dir.File("out/good.flac")});

  EXPECT_FALSE(w.PlayTransfer(QString::fromStdString(fifo)));
  ASSERT_NE(w.noticeBox(), nullptr);
  EXPECT_TRUE(w.noticeBox()->text().contains(QString::fromStdString(says)))
      << w.noticeBox()->text().toStdString();
  EXPECT_TRUE(ShownErrors().empty());
}

// The main window closed while its transfer windows wait and work: the
// running job is cancelled, the waiting one dropped, and the close returns.
TEST_F(TransferWindowTest, ClosingTheMainWindowEndsItsJobs) {
  TQuadrionform& w = Open();
  const std::string input = dir.File("long.wav");
  SynthTransfer(input, 30);
  const QList<AnalysisWindow*> opened =
      w.transferMenu->OpenTransfers({QString::fromStdString(input), QString::fromStdString(input)});
  QPointer<AnalysisWindow> first = opened[0];
  ASSERT_TRUE(WaitUntil([&] { return first->progressBar()->value() > 0; }));
  const auto start = std::chrono::steady_clock::now();
  window.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(first.isNull());
  Pump();
  EXPECT_TRUE(ShownErrors().empty());
}

// The Cancel buttons themselves, while the work is under way.
TEST_F(TransferWindowTest, TheCancelButtonsEndTheWork) {
  TQuadrionform& w = Open();
  const std::string input = dir.File("long.wav");
  SynthTransfer(input, 30);
  AnalysisWindow& a = *w.transferMenu->OpenTransfers({QString::fromStdString(input)})[0];
  ASSERT_TRUE(WaitUntil([&] { return a.progressBar()->value() > 0; }));
  a.cancelButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return a.finished(); }));
  EXPECT_EQ(a.message()->text(), "Cancelled.");
  EXPECT_FALSE(a.applyButton()->isEnabled());

  DemodDialog& d = *w.transferMenu->OpenDemodDialog();
  d.AddFiles({QString::fromStdString(input)});
  d.SetFolder(QString::fromStdString(dir.File("out")));
  d.startButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return d.progressBar()->value() > 0; }));
  // While it runs, the list and the folder are the job's.
  for (QPushButton* b : {d.addButton(), d.removeButton(), d.chooseButton(), d.startButton()})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  d.AddFiles({QString::fromStdString(dir.File("other.wav"))});
  d.SetFolder(QString::fromStdString(dir.File("elsewhere")));
  EXPECT_EQ(d.files()->count(), 1);
  EXPECT_EQ(d.Request().folder, dir.File("out"));
  d.cancelButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return d.outcome().has_value(); }));
  EXPECT_TRUE(d.outcome()->cancelled);
  EXPECT_TRUE(d.isVisible());  // it stays to say so
  EXPECT_EQ(d.progressBar()->value(), 0);
  EXPECT_EQ(d.stepLabel()->text(), "Cancelled.");
  for (QPushButton* b : {d.addButton(), d.removeButton(), d.chooseButton(), d.startButton()})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_EQ(Names(dir.File("out")), std::set<std::string>{});
}

// Each format, with the window's positions: the bytes `quadrion-cli demod`
// writes with those positions given.
TEST_F(TransferWindowTest, WithTheWindowsPositionsEachFormatGivesTheToolsBytes) {
  TQuadrionform& w = Open();
  const std::string input = dir.File("side.wav");
  SynthTransfer(input);
  w.lev30k->setValue(60);
  w.levgain->setValue(1);
  w.levsepL->setValue(12);
  w.levsepR->setValue(14);
  const std::pair<int, const char*> formats[] = {{0, "flac"}, {1, "wav"}, {2, "rf64"}};
  for (const auto& [index, ext] : formats) {
    SCOPED_TRACE(ext);
    DemodDialog& d = *w.transferMenu->OpenDemodDialog();
    d.AddFiles({QString::fromStdString(input)});
    d.SetFolder(QString::fromStdString(dir.File("out")));
    d.format()->setCurrentIndex(index);
    d.windowPositions()->setChecked(true);
    const DemodOutcome o = RunDialog(d);
    ASSERT_TRUE(o.ok) << o.messages;
    const std::string written = dir.File(std::string("out/side.") + ext);
    EXPECT_EQ(o.written, std::vector<std::string>{written});
    const CliRun cli =
        Cli({"demod", input, "--output-dir", dir.File("cli"), "--format", ext, "--threshold", "60",
             "--pregain", "1", "--sep-left", "12", "--sep-right", "14", "-q"});
    ASSERT_EQ(cli.code, 0) << cli.err;
    EXPECT_EQ(Bytes(written), Bytes(dir.File(std::string("cli/side.") + ext)));
    d.close();
  }
}

// Measured positions and a CUE sheet beside the side: the tracks and the
// messages of `quadrion-cli demod --cue`; a file it refuses beside them: the
// batch's messages.
TEST_F(TransferWindowTest, MeasuredWithTracksAndARefusedFileAsTheToolRunsThem) {
  TQuadrionform& w = Open();
  const std::string side = dir.File("side.wav"), plain = dir.File("plain.wav"),
                    bad = dir.File("bad.wav");
  SynthTransfer(side);
  SynthTransfer(plain, 2);
  std::ofstream(bad) << "hello";
  std::ofstream(dir.File("side.cue"))
      << "FILE \"side.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n"
         "    INDEX 01 00:01:30\n";
  DemodDialog& d = *w.transferMenu->OpenDemodDialog();
  d.AddFiles(
      {QString::fromStdString(plain), QString::fromStdString(bad), QString::fromStdString(side)});
  d.SetFolder(QString::fromStdString(dir.File("out")));
  ASSERT_TRUE(d.measuredPositions()->isChecked());
  const DemodOutcome o = RunDialog(d);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.written,
            (std::vector<std::string>{dir.File("out/plain.flac"), dir.File("out/01 One.flac"),
                                      dir.File("out/02 Two.flac")}));
  const CliRun batch = Cli({"demod", plain, bad, "--output-dir", dir.File("cli")});
  const CliRun tracks =
      Cli({"demod", side, "--cue", dir.File("side.cue"), "--output-dir", dir.File("cli")});
  ASSERT_EQ(tracks.code, 0) << tracks.err;
  // The batch's lines for each input, then the side's, then the count of failures.
  const std::string failedLine = "quadrion-cli demod: 1 of 2 inputs failed\n";
  ASSERT_NE(batch.err.find(failedLine), std::string::npos) << batch.err;
  std::string expected = batch.err.substr(0, batch.err.find(failedLine)) + tracks.err +
                         "quadrion-cli demod: 1 of 3 inputs failed\n";
  EXPECT_EQ(o.messages, WithoutToolName(expected));
  for (const char* name : {"plain.flac", "01 One.flac", "02 Two.flac"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Bytes(dir.File(std::string("out/") + name)),
              Bytes(dir.File(std::string("cli/") + name)));
  }
  EXPECT_NE(d.messages()->toPlainText().indexOf("bad.wav"), -1);
}

// What the library words for the command line reaches the window in the
// window's own terms: no tool's name, no option.
TEST_F(TransferWindowTest, TheWindowsMessagesNameNoToolAndNoOption) {
  TQuadrionform& w = Open();
  // 8-bit samples, which the reader refuses.
  std::string eightBit = "RIFF";
  const auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) eightBit.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(36 + 200, 4);
  eightBit += "WAVEfmt ";
  for (const auto& [v, n] :
       {std::pair<uint32_t, int>{16, 4}, {1, 2}, {2, 2}, {96000, 4}, {192000, 4}, {2, 2}, {8, 2}})
    put(v, n);
  eightBit += "data";
  put(200, 4);
  eightBit.append(200, '\x80');
  const std::string bits = dir.File("bits.wav");
  std::ofstream(bits, std::ios::binary) << eightBit;
  AnalysisWindow& a = *w.transferMenu->OpenTransfers({QString::fromStdString(bits)})[0];
  ASSERT_TRUE(WaitUntil([&] { return a.finished(); }));
  EXPECT_TRUE(a.message()->text().contains("Quadrion reads PCM"))
      << a.message()->text().toStdString();

  // A side whose output would be the side itself.
  const std::string flac = dir.File("out/side.flac");
  std::filesystem::create_directories(dir.File("out"));
  SynthTransfer(flac, 1);
  DemodDialog& same = *w.transferMenu->OpenDemodDialog();
  same.AddFiles({QString::fromStdString(flac)});
  same.SetFolder(QString::fromStdString(dir.File("out")));
  EXPECT_NE(RunDialog(same).messages.find("is the transfer " + flac), std::string::npos);
  // Measured positions, on a side without drop-outs, whose first run takes the
  // wide band: the bytes of that run, with the window's words around them.
  const std::string wide = dir.File("wide.wav");
  ASSERT_EQ(Cli({"synth", wide, "--seconds", "2", "--noise", "lf:-25", "--noise", "rf:-25",
                 "--noise", "lr:-25", "--noise", "rr:-25", "-q"})
                .code,
            0);
  DemodDialog& d = *w.transferMenu->OpenDemodDialog();
  d.AddFiles({QString::fromStdString(flac), QString::fromStdString(wide)});
  d.SetFolder(QString::fromStdString(dir.File("measured")));
  const DemodOutcome o = RunDialog(d);
  ASSERT_TRUE(o.ok) << o.messages;
  EXPECT_NE(o.summary.find("auto ("), std::string::npos) << o.summary;
  EXPECT_NE(o.summary.find("band         wide, chosen on the input"), std::string::npos)
      << o.summary;
  ASSERT_EQ(Cli({"demod", wide, "--output-dir", dir.File("cli"), "-q"}).code, 0);
  EXPECT_EQ(Bytes(dir.File("measured/wide.flac")), Bytes(dir.File("cli/wide.flac")));
  for (const QString& text :
       {a.message()->text(), same.messages()->toPlainText(), d.messages()->toPlainText()}) {
    EXPECT_FALSE(text.contains("quadrion-cli")) << text.toStdString();
    EXPECT_FALSE(text.contains("--")) << text.toStdString();
    EXPECT_FALSE(text.contains("INPUT")) << text.toStdString();
  }
}

// Each input's notes and errors stand under its name with its summary, in the
// order they came; the bar is empty when the batch failed, full when all is done.
TEST_F(TransferWindowTest, TheReportTiesEachNoteToItsFileAndTheBarShowsTheEnd) {
  TQuadrionform& w = Open();
  const std::string a = dir.File("a.wav"), bad = dir.File("bad.wav"), b = dir.File("b.wav");
  SynthTransfer(a, 1);  // too short for an alignment: a note for each side
  SynthTransfer(b, 1);
  std::ofstream(bad) << "hello";
  DemodDialog& d = *w.transferMenu->OpenDemodDialog();
  d.AddFiles({QString::fromStdString(a), QString::fromStdString(bad), QString::fromStdString(b)});
  d.SetFolder(QString::fromStdString(dir.File("out")));
  const DemodOutcome o = RunDialog(d);
  EXPECT_FALSE(o.ok);
  const QStringList paragraphs = d.messages()->toPlainText().split("\n\n");
  ASSERT_EQ(paragraphs.size(), 5) << d.messages()->toPlainText().toStdString();
  struct Expected {
    const char* first;  // the paragraph's first line
    std::vector<const char*> holds;
  };
  const Expected expected[] = {
      {"a.wav", {"note: the left side gives no alignment", "a.wav -> ", "auto ("}},
      {"bad.wav", {"cannot read "}},
      {"b.wav", {"note: the right side gives no alignment", "b.wav -> "}},
      {"1 of 3 inputs failed", {}},
      {"written: ", {"out/a.flac", "out/b.flac"}},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const QString& p = paragraphs[i];
    EXPECT_TRUE(p.startsWith(expected[i].first)) << p.toStdString();
    for (const char* text : expected[i].holds) EXPECT_TRUE(p.contains(text)) << p.toStdString();
  }
  EXPECT_FALSE(paragraphs[0].contains("b.wav")) << paragraphs[0].toStdString();
  EXPECT_EQ(d.progressBar()->value(), 0);
  EXPECT_EQ(d.stepLabel()->text(), "Failed (see the messages). 2 file(s) written.");

  d.AddFiles({});
  qDeleteAll(d.files()->findItems("bad.wav", Qt::MatchEndsWith));
  EXPECT_TRUE(RunDialog(d).ok);
  EXPECT_EQ(d.progressBar()->value(), d.progressBar()->maximum());
}

// One bar over the whole batch that never goes back, a log in sentences
// (the tool's table under Details), Open folder once files are written.
TEST_F(TransferWindowTest, OneBarForTheBatchALogInSentencesAndTheFolderToOpen) {
  TQuadrionform& w = Open();
  const std::string a = dir.File("a.wav"), b = dir.File("b.wav");
  SynthTransfer(a, 2);
  SynthTransfer(b, 2);
  DemodDialog& d = *w.transferMenu->OpenDemodDialog();
  d.AddFiles({QString::fromStdString(a), QString::fromStdString(b)});
  d.SetFolder(QString::fromStdString(dir.File("out")));
  std::vector<int> values;
  QObject::connect(d.progressBar(), &QProgressBar::valueChanged,
                   [&](int v) { values.push_back(v); });
  EXPECT_FALSE(d.openFolderButton()->isEnabled());
  ASSERT_TRUE(RunDialog(d).ok);
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(values.back(), d.progressBar()->maximum());

  const QString log = d.log()->toPlainText();
  for (const char* said : {"a.wav\n", "Wrote a.flac (2.0 s of sound).", "\n\nb.wav\n",
                           "Wrote b.flac", "Measured from the file: threshold ",
                           "The carrier was there for ", "2 file(s) written to "}) {
    EXPECT_TRUE(log.contains(said)) << said << "\n" << log.toStdString();
  }
  for (const char* tool : {"--", " -> ", "  used ", "note:", "quadrion-cli"})
    EXPECT_FALSE(log.contains(tool)) << tool << "\n" << log.toStdString();
  EXPECT_TRUE(d.log()->isVisibleTo(&d));
  EXPECT_FALSE(d.messages()->isVisibleTo(&d));
  d.detailsButton()->click();
  EXPECT_TRUE(d.messages()->isVisibleTo(&d));
  EXPECT_TRUE(d.messages()->toPlainText().contains("a.wav -> "));
  EXPECT_TRUE(d.openFolderButton()->isEnabled());
  EXPECT_EQ(d.writtenFolder().toStdString(), dir.File("out"));

  // Steps as the label says them.
  EXPECT_EQ(DemodDialog::StepText("a.wav (1 of 2): demod"), "Demodulating a.wav (1 of 2)");
  EXPECT_EQ(DemodDialog::StepText("a.wav (2 of 2): threshold"),
            "Measuring the carrier threshold of a.wav (2 of 2)");
}

// Files dropped on the dialog join its list; a folder or a web address does not.
TEST_F(TransferWindowTest, FilesDroppedOnTheDialogJoinItsList) {
  TQuadrionform& w = Open();
  const std::string a = dir.File("a.wav");
  std::ofstream(a) << "x";
  DemodDialog& d = *w.transferMenu->OpenDemodDialog();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                QUrl::fromLocalFile(QString::fromStdString(dir.path().string())),
                QUrl("https://example.org/b.wav")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&d, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&d, &drop);
  ASSERT_EQ(d.files()->count(), 1);
  EXPECT_EQ(d.files()->item(0)->text().toStdString(), a);

  QMimeData none;
  none.setUrls({QUrl("https://example.org/b.wav")});
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
  refused.ignore();
  QCoreApplication::sendEvent(&d, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

// A folder given without a full path lies beside the first transfer, wherever
// the program was started from; "~" is the home folder.
TEST_F(TransferWindowTest, ARelativeFolderLiesBesideTheFirstTransfer) {
  const std::string in = dir.File("in/a.wav");
  std::filesystem::create_directories(dir.File("in"));
  const QString first = QString::fromStdString(in);
  const ScopedEnv home("HOME", dir.File("home").c_str());
  struct Case {
    const char* typed;
    std::string folder;
  };
  const Case cases[] = {{"quad", dir.File("in/quad")},
                        {"../quad/", dir.File("quad")},
                        {"~", dir.File("home")},
                        {"~/quad", dir.File("home/quad")},
                        {"/abs/quad", "/abs/quad"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DemodDialog::OutputFolder(c.typed, first).toStdString(), c.folder) << c.typed;
  }
  TQuadrionform& w = Open();
  SynthTransfer(in, 1);
  DemodDialog& d = *w.transferMenu->OpenDemodDialog();
  d.AddFiles({first});
  d.SetFolder("quad");
  ASSERT_TRUE(RunDialog(d).ok);
  EXPECT_EQ(Names(dir.File("in/quad")), std::set<std::string>{"a.flac"});
  EXPECT_EQ(d.Request().folder, dir.File("in/quad"));  // as the field now shows it
}

// A job that never hears its Cancel (a read that never returns): the dialog
// does not stay at "cancelling", and the next job runs.
TEST_F(TransferWindowTest, TheDialogsCancelEndsAJobThatDoesNotStop) {
  static std::atomic<bool> release{false}, inside{false};
  class Deaf : public OfflineBackend {
   public:
    AnalysisOutcome Analyze(const std::string&, const ProgressFn&, const CancelledFn&) override {
      return {};
    }
    DemodOutcome Demodulate(const DemodRequest& r, const ProgressFn& p,
                            const CancelledFn&) override {
      p("demod", 0.5);
      inside = true;
      while (r.folder.ends_with("stuck") && !release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      DemodOutcome o;
      o.ok = true;
      return o;
    }
  };
  {
    OfflineJobs jobs(std::make_unique<Deaf>(),
                     {std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
    DemodDialog d(jobs, {});
    d.setAttribute(Qt::WA_DeleteOnClose, false);
    d.AddFiles({QString::fromStdString(dir.File("a.wav"))});
    d.SetFolder(QString::fromStdString(dir.File("stuck")));
    d.startButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
    d.cancelButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !d.running(); }));
    EXPECT_TRUE(d.outcome()->cancelled);
    EXPECT_EQ(d.stepLabel()->text(), "Cancelled.");
    EXPECT_TRUE(d.startButton()->isEnabled());
    d.SetFolder(QString::fromStdString(dir.File("free")));
    EXPECT_TRUE(RunDialog(d).ok);
  }  // the end leaves the stuck job behind
  release = true;
}

// Cancel while a file is being written: no file of it, an existing one as it
// was, no temporary left; in a batch the files done before it stay.
TEST_F(TransferWindowTest, CancelLeavesNoFileAndTheOneThereAsItWas) {
  TQuadrionform& w = Open();
  const std::string a = dir.File("a.wav"), b = dir.File("b.wav");
  SynthTransfer(a, 2);
  SynthTransfer(b, 2);
  std::filesystem::create_directories(dir.File("out"));
  std::ofstream(dir.File("out/b.flac")) << "the old file";
  struct Case {
    std::vector<std::string> inputs;
    const char* cancelAt;
    std::set<std::string> left;
  };
  const Case cases[] = {{{b}, "demod", {"b.flac"}},
                        {{a, b}, "(2 of 2): demod", {"a.flac", "b.flac"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelAt);
    std::filesystem::remove(dir.File("out/a.flac"));
    // One input after another, so that the first is done when the second is cancelled.
    OfflineJobs jobs(std::make_unique<CancelAt>(c.cancelAt, 1));
    DemodDialog d(jobs, [&] { return w.transferMenu->CurrentChain(); });
    d.setAttribute(Qt::WA_DeleteOnClose, false);
    for (const std::string& in : c.inputs) d.AddFiles({QString::fromStdString(in)});
    d.SetFolder(QString::fromStdString(dir.File("out")));
    d.windowPositions()->setChecked(true);
    const DemodOutcome o = RunDialog(d);
    EXPECT_TRUE(o.cancelled) << o.messages;
    EXPECT_EQ(Names(dir.File("out")), c.left);
    EXPECT_EQ(Bytes(dir.File("out/b.flac")), "the old file");
    if (c.inputs.size() > 1) {
      EXPECT_NE(o.messages.find("the batch stopped at " + b), std::string::npos) << o.messages;
    }
  }
}

// Each job's Cancel is its own: two runs at once on one backend (as a job
// given up on and the next one), the cancelled one stops and the other ends.
TEST_F(TransferWindowTest, ACancelStopsOnlyItsOwnJob) {
  const std::string input = dir.File("own.wav");
  SynthTransfer(input, 1);
  const auto backend = MakeOfflineBackend();
  const auto quiet = [](const std::string&, double) {};
  AnalysisOutcome stopped;
  std::thread beside([&] { stopped = backend->Analyze(input, quiet, [] { return true; }); });
  const AnalysisOutcome done = backend->Analyze(input, quiet, [] { return false; });
  beside.join();
  EXPECT_TRUE(stopped.cancelled) << stopped.messages;
  EXPECT_TRUE(done.ok) << done.messages;
  EXPECT_FALSE(done.cancelled);
}

}  // namespace
}  // namespace quadrion::testing
