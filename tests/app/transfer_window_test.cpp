// SPDX-License-Identifier: GPL-2.0-or-later
// File > Open transfer and File > Demodulate to file on the tool's library:
// what the windows show and write is what quadrion-cli shows and writes.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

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
  AnalysisOutcome Analyze(const std::string& path, const ProgressFn& p) override {
    return inner_->Analyze(path, Hook(p));
  }
  DemodOutcome Demodulate(const DemodRequest& r, const ProgressFn& p) override {
    return inner_->Demodulate(r, Hook(p));
  }
  void Arm() override { inner_->Arm(); }
  void Cancel() override { inner_->Cancel(); }

 private:
  ProgressFn Hook(const ProgressFn& p) {
    return [this, p](const std::string& step, double share) {
      p(step, share);
      if (step.find(at_) != std::string::npos) inner_->Cancel();
    };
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
    EXPECT_EQ(a.message()->text().toStdString() + "\n", cli.err);
    EXPECT_FALSE(a.applyButton()->isEnabled());
  }
  // A file that is not there at all, and the window still works.
  AnalysisWindow& gone =
      *w.transferMenu->OpenTransfers({QString::fromStdString(dir.File("no.wav"))})[0];
  ASSERT_TRUE(WaitUntil([&] { return gone.finished(); }));
  EXPECT_NE(gone.message()->text().indexOf("no.wav"), -1);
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
  d.cancelButton()->click();
  ASSERT_TRUE(WaitUntil([&] { return d.outcome().has_value(); }));
  EXPECT_TRUE(d.outcome()->cancelled);
  EXPECT_TRUE(d.isVisible());  // it stays to say so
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
  EXPECT_EQ(o.messages, expected);
  for (const char* name : {"plain.flac", "01 One.flac", "02 Two.flac"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Bytes(dir.File(std::string("out/") + name)),
              Bytes(dir.File(std::string("cli/") + name)));
  }
  EXPECT_NE(d.messages()->toPlainText().indexOf("bad.wav"), -1);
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

// Each backend's Cancel is its own: one cancelled backend stops its own run
// and leaves another's alone, so no Cancel reaches a job it was not meant for.
TEST_F(TransferWindowTest, ACancelStopsOnlyItsOwnBackend) {
  const std::string input = dir.File("own.wav");
  SynthTransfer(input, 1);
  const auto cancelled = MakeOfflineBackend(), other = MakeOfflineBackend();
  cancelled->Arm();
  other->Arm();
  cancelled->Cancel();
  const auto quiet = [](const std::string&, double) {};
  const AnalysisOutcome stopped = cancelled->Analyze(input, quiet);
  const AnalysisOutcome done = other->Analyze(input, quiet);
  EXPECT_TRUE(stopped.cancelled) << stopped.messages;
  EXPECT_TRUE(done.ok) << done.messages;
  EXPECT_FALSE(done.cancelled);
}

}  // namespace
}  // namespace quadrion::testing
