// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/commands.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "cli/analyze_command.h"
#include "cli/calibrate_command.h"
#include "cli/chain_flags.h"
#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/demod_batch.h"
#include "cli/demod_command.h"
#include "cli/file_name_check.h"
#include "cli/finite_number.h"
#include "cli/help_footers.h"
#include "cli/libraries.h"
#include "cli/measure_command.h"
#include "cli/null_stream.h"
#include "cli/synth_command.h"
#include "io/output_formats.h"
#include "io/sound_io.h"

namespace quadrion::cli {
namespace {

// Defines the program's five subcommands, each a class that ties command-line options to an
// options struct and hands that struct to the function doing the work. Add registers the options
// with CLI11, which keeps references to the object's members, so the object has to stay alive and
// in place until its Run is over. Values needing more than a plain conversion are held as text or
// flags and moved into the struct after parsing, in Parsed or Run. The order is therefore Add, the
// parse, Parsed, then Run.
constexpr const char* kWideHelp =
    "Wide difference band: the difference signal to 15 kHz instead of 8";

// The walls an --invert value names (left, right, both or none): {left, right}.
std::array<bool, 2> InvertedWalls(const std::string& name) {
  // Compares words without checking them: "both" gives {true, true}, while "none", an empty string
  // or an unknown word gives {false, false}. Synth relies on the empty case, because its --invert
  // text starts empty and it offers no "none".
  return {name == "left" || name == "both", name == "right" || name == "both"};
}

// --invert of a command that reads a transfer: the walls wired in opposite
// polarity, and whether they were given.
class InvertOption {
 public:
  // CLI11 keeps a reference to walls_, so this object must neither move nor die between Add and
  // the end of the parse.
  void Add(CLI::App* command, const std::string& help) {
    option_ = command->add_option("--invert", walls_, help)
                  ->check(CLI::IsMember({"left", "right", "both", "none"}));
  }
  std::array<bool, 2> walls() const { return InvertedWalls(walls_); }
  // Needs Add to have run, since option_ is null before. An explicit "none" counts as given
  // although walls() then equals the default, so a caller can tell a deliberate choice from
  // silence.
  bool given() const { return option_->count() > 0; }

 private:
  std::string walls_ = "none";
  CLI::Option* option_ = nullptr;
};

// --format's values: the formats offered for a folder of results.
std::vector<std::string> FolderExtensions() {
  std::vector<std::string> extensions;
  for (const io::OutputFormat& f : io::FolderFormats()) extensions.push_back(f.extension);
  return extensions;
}

// A comma-separated list of numbers from `low` to `high`, split here rather
// than by CLI11, which drops an empty item (",1000").
std::vector<double> CommaNumbers(const std::string& text, const std::string& option, double low,
                                 double high) {
  // A CLI11 validator returns an empty string for a good value and the text of the problem
  // otherwise. It may also rewrite the string it is handed, which is why each item below is a
  // non-const copy and the number is read from that copy after the check.
  const CLI::Validator number = FiniteRange(low, high);
  std::vector<double> values;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // For "100,1000" the first pass finds the comma at 3, takes three characters and restarts at
    // 4. There find returns npos, and npos - 4 is still more than what is left, so substr takes
    // the rest, "1000". After a trailing comma start equals the text's size, for which substr
    // gives an empty item instead of throwing, and that item goes to the validator too.
    std::string item = text.substr(start, comma - start);
    const std::string problem = number(item);
    if (!problem.empty()) throw UsageError(option + ": " + problem);
    double v = 0;
    // from_chars expects a decimal point whatever the locale. Its result code is not looked at: v
    // would stay 0 if no number were found, so this step depends on the validator having accepted
    // the item first.
    std::from_chars(item.data(), item.data() + item.size(), v);
    values.push_back(v);
    // Tested after the push, so the last item is kept and the list holds one value more than the
    // text has commas, hence at least one.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

// Takes presence from the parser and not from the value, so that an option set to its own initial
// value still counts. For Synth, --noise-db 0 gives an optional holding 0, while leaving the
// option out gives nullopt, although noiseDb is 0 in both cases.
template <typename T>
std::optional<T> Given(const CLI::Option* option, T value) {
  return option->count() ? std::optional<T>(value) : std::nullopt;
}

// Gathers the settings of a demod run and picks one of three routes for it: one input cut into
// tracks, a batch of inputs written to a folder, or one input to one output. Add records which
// options exist; Run then works out which were given, since several defaults are measured or found
// on the input only when the user has not chosen.
class Demod : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* demod =
        app.add_subcommand("demod",
                           "Demodulate a flat stereo transfer of a CD-4 record into a four-channel "
                           "file (front left, front right, rear left, rear right)");
    // Inputs and the output share one vector because the meaning of the last name depends on
    // --output-dir, which may come later on the command line. The parser only requires at least
    // one name; Run checks the count once the route is known.
    demod
        ->add_option("INPUT OUTPUT", files,
                     "The transfer (2 channels, 88200 Hz or more, PCM 16/24/32 or float; - reads "
                     "standard input) and the result (" +
                         io::ExtensionsFor(4) +
                         ", 24-bit, 96000 Hz); with --output-dir, one or more transfers")
        ->required()
        ->check(FileName());
    // Registered before --cue, --split-at, --format and --log because their needs and excludes
    // calls take this option's pointer.
    CLI::Option* outputDirOption =
        demod
            ->add_option("--output-dir", outputDir,
                         "Write each INPUT to DIR/<its name>.<format>; a failed one "
                         "is reported and the others go on")
            ->option_text("DIR")
            ->check(FileName());
    cueOption =
        demod
            ->add_option("--cue", cuePath,
                         "Cut the result into the tracks of this CUE sheet (with --output-dir): "
                         "'NN Title.<format>', tagged with title, performer and number")
            ->needs(outputDirOption)
            ->check(FileName());
    // Excluding --cue here works in both directions in CLI11, so Run may choose between
    // SplitTracks and CueTracks by looking at --split-at alone.
    splitAtOption =
        demod
            ->add_option("--split-at", splitAt,
                         "Cut the result at these times (with --output-dir), seconds or mm:ss.ff "
                         "(ff in 1/75 s), comma-separated: 'NN <input name>.<format>'")
            ->needs(outputDirOption)
            ->excludes(cueOption);
    demod->add_option("--format", format, "Format in --output-dir: " + io::FolderFormatWords())
        ->check(CLI::IsMember(FolderExtensions()))
        ->needs(outputDirOption);
    // ChainFlags is built on the subcommand, which exists only from here on, hence the optional.
    // Each later use of chain, in this method and in Run, assumes that this line has run.
    chain.emplace(demod);
    chain->AddThreshold("Carrier threshold, 0 to 100 (default: measured)");
    chain->AddPreGain();
    // Index 0 is the left side and 1 the right; Run reads the positions back with the same
    // indices.
    chain->AddSeparation(0, "Left separation, 0 to 100 (default: measured)");
    chain->AddSeparation(1, "Right separation, 0 to 100 (default: measured)");
    chain->AddGate();
    demod
        ->add_option("--settings", d.settingsPath,
                     "Positions from the window's settings file (explicit options win)")
        ->check(FileName());
    // There is one log path but possibly many inputs with --output-dir, so the two options shut
    // each other out.
    demod
        ->add_option("--log", d.logPath,
                     "Diagnostic log of the left channel, one line per frame, as the window's")
        ->excludes(outputDirOption)
        ->check(FileName());
    CLI::Option* autoFlag = demod->add_flag(
        "--auto", d.autoMeasure,
        "Measure threshold, separations and, unless a sum delay is given, each side's alignment "
        "first (the default when no position and no --settings is given)");
    CLI::Option* noAutoFlag = demod->add_flag(
        "--no-auto", noAuto,
        "Measure nothing: positions not given stay 0 and the sum delay 44, as in a script; "
        "the chain's own 16-bit steps and wrapping words (otherwise the carrier, sum and "
        "difference paths keep 8 more bits and saturate)");
    // With this and the exclusion on --auto-seconds below, --no-auto cannot meet either of those
    // requests to measure, so Run needs no rule for which of them wins.
    noAutoFlag->excludes(autoFlag);
    // The ranges are attached with transform where CLI11 may store the validator's rewritten text
    // as the value; check, used for names and word lists, can only accept or refuse.
    demod
        ->add_option("--auto-seconds", d.autoSeconds,
                     "Measure over this many seconds from the middle of the file (default: all)")
        ->transform(FiniteRange(0.25, 1e6))
        ->excludes(noAutoFlag);
    chain->AddSumDelay();
    chain->AddAlign(d.align,
                    "Measure each side's sum delay from the input (the --auto-seconds stretch, "
                    "or 60 s from the middle) and use it");
    chain->AddWide(d.chain.wide, std::string(kWideHelp) +
                                     " (a first run with nothing given takes it where the "
                                     "carrier band's noise allows it)");
    // The other option is looked up by name among those already registered, so AddWide has to come
    // before this; CLI11 throws while the options are being set up if the name is not found.
    demod
        ->add_flag("--narrow", narrow,
                   "The chain's own difference band, 8 kHz, even where the wide one would be taken")
        ->excludes("--wide");
    eqOption =
        demod
            ->add_option("--input-eq", inputEq,
                         "flat (default) or riaa: the transfer was made through an RIAA "
                         "phono preamp; its playback curve is undone before the chain "
                         "(without it a carrier band that tilts as the curve's is warned of)")
            ->check(CLI::IsMember({"flat", "riaa"}));
    CLI::Option* halfSpeed = demod->add_flag(
        "--half-speed", halfSpeedFlag,
        "The record was played at half speed: the input is read at twice its rate (found on "
        "the input and applied when its carrier lies at 15 kHz)");
    // Excludes --half-speed because both set the same value: Run turns --half-speed into a speed
    // of 0.5 and would otherwise drop the number given here.
    speedOption = demod
                      ->add_option("--speed", speed,
                                   "The record was played this many times its speed (0.5: half "
                                   "speed); 1 reads the input as it is")
                      ->transform(FiniteRange(0.25, 4.0))
                      ->excludes(halfSpeed);
    pickupOption =
        demod
            ->add_option("--pickup", pickup,
                         "velocity (magnetic, default) or displacement (strain-gauge, optical): "
                         "a displacement pick-up's -6 dB/octave is undone before the chain")
            ->check(CLI::IsMember({"velocity", "displacement"}));
    invert.Add(demod,
               "left, right, both or none: flip the polarity of these walls (an inverted wall "
               "swaps its front and rear; opposite bass on the two walls is warned of)");
    demod->add_flag("--conceal-dropouts", d.concealDropouts,
                    "Fade the difference signal to zero across each carrier drop-out and back, "
                    "so that none pops (front and rear carry the side's sum meanwhile)");
    // Run treats a count below 1, which this range refuses, as no choice and asks AvailableCores()
    // instead. With --jobs 1 it also puts the two sides of an input on one thread; with --jobs 2
    // it leaves sideThreads alone.
    demod
        ->add_option("--jobs", d.jobs,
                     "Cores to use (default: those this process may run on): with --output-dir "
                     "as many INPUTs at once, each on one thread when they outnumber the cores, "
                     "their summaries whole and in order; 1 demodulates one after another on "
                     "one thread. The results are the same")
        ->option_text("N")
        ->transform(WholeRange(1, 4096));
    chain->AddDiffPath(d.chain.diffPath, true);
    demod->add_flag("--allow-truncated", d.allowTruncated,
                    "Demodulate the frames a truncated input holds, with a warning");
    demod->add_flag("-q,--quiet", quiet,
                    "No progress bar, notes or summary: only warnings and errors");

    demod->footer(std::string(kDemodExamples) + kExitStatuses);
    return demod;
  }
  int Run(std::ostream& out, std::ostream& err, bool stderrIsTerminal) override {
    const bool progress = stderrIsTerminal && !quiet;
    // The chain positions can be read only now that parsing is done. Those tested below for
    // automatic measuring convert to false when they were not given, so a position explicitly set
    // to 0 still counts as a choice.
    d.threshold = chain->threshold();
    d.preGain = chain->preGain();
    d.sepLeft = chain->separation(0);
    d.sepRight = chain->separation(1);
    d.gate = chain->gate();
    chain->SetSumDelay(d.chain);
    chain->SetDiffPath();
    d.sumDelayGiven = chain->sumDelayGiven();
    d.diffPathGiven = chain->diffPathGiven();
    d.noAuto = noAuto;
    d.conditioning.speed = halfSpeedFlag ? 0.5 : speed;
    // Tells an explicit --speed 1 from the default of 1.0: the value is the same, but the first is
    // the user's order to read the input as it is. The equaliser, pick-up and invert settings
    // carry such a flag for the same reason.
    d.speedGiven = halfSpeedFlag || speedOption->count() > 0;
    d.conditioning.eq = inputEq == "riaa" ? InputEq::kRiaa : InputEq::kFlat;
    d.eqGiven = eqOption->count() > 0;
    d.conditioning.pickup = pickup == "displacement" ? Pickup::kDisplacement : Pickup::kVelocity;
    d.pickupGiven = pickupOption->count() > 0;
    d.conditioning.invert = invert.walls();
    d.invertGiven = invert.given();
    // --narrow does not touch d.chain.wide; it only makes the band count as chosen, so that the
    // wide one is not taken on the strength of the input's noise.
    d.bandGiven = d.chain.wide || narrow;
    d.progress = progress;
    d.quiet = quiet;
    // Without any position the chain would run at separation 0 (front equals
    // rear): measure them unless told not to.
    if (!noAuto && !d.threshold && !d.sepLeft && !d.sepRight && d.settingsPath.empty() &&
        !d.autoMeasure) {
      // Only a threshold, a separation, a settings file or --no-auto prevents this. A pre-gain,
      // gate or sum delay alone does not: "demod in.wav out.wav --sep-left 40" measures nothing by
      // default, while the same line with just a gate does. autoByDefault records that the user
      // did not ask for it.
      d.autoMeasure = true;
      d.autoByDefault = true;
    }
    // One input's two sides on two threads while two cores are there.
    if ((d.jobs > 0 ? d.jobs : AvailableCores()) < 2) d.sideThreads = SideThreads::kOne;
    // Quiet swaps only the summary's stream; err is passed on as it is, so warnings and errors
    // still come through.
    std::ostream& summary = quiet ? NullStream() : out;
    // Has to come before the --output-dir test below: both options need that folder, so the batch
    // route would otherwise take the run and leave the side uncut.
    if (cueOption->count() || splitAtOption->count()) {
      // One side, cut into tracks after demodulation.
      if (files.size() != 1) {
        err << "quadrion-cli demod: --cue and --split-at take one INPUT (a whole side)\n";
        return kExitUsage;
      }
      d.input = files[0];
      // A bad list of times or CUE sheet is reported here, before RunDemodTracks is called, with
      // the prefix and the mapping from error to exit status that RunCommand uses.
      try {
        d.tracks = splitAtOption->count()
                       ? SplitTracks(ParseSplitAt(splitAt), outputDir, InputStem(d.input), format)
                       : CueTracks(cuePath, d.input, outputDir, format);
      } catch (const Error& e) {
        err << "quadrion-cli demod: " << ErrorText(e) << '\n';
        return ExitCode(e);
      }
      // Relies on the list holding at least one track, since front() on an empty vector is
      // undefined.
      d.output = d.tracks.front().path;
      return RunDemodTracks(d, outputDir, summary, err);
    }
    if (!outputDir.empty()) return RunDemodBatch(d, files, outputDir, format, summary, err);
    // Without a folder the names must be exactly one input and one output, so one name or three
    // end in a usage error and nothing is demodulated.
    if (files.size() != 2) {
      err << "quadrion-cli demod: give INPUT and OUTPUT, or one or more INPUTs with "
             "--output-dir DIR\nRun with --help for more information.\n";
      return kExitUsage;
    }
    d.input = files[0];
    d.output = files[1];
    return RunDemod(d, summary, err);
  }

 private:
  // Options bound straight to this struct are complete after the parse; its remaining fields are
  // filled by Run from the members below.
  DemodCommandOptions d;
  bool quiet = false, noAuto = false, halfSpeedFlag = false, narrow = false;
  double speed = 1.0;
  std::string inputEq = "flat", pickup = "velocity";
  InvertOption invert;
  CLI::Option* eqOption = nullptr;
  CLI::Option* speedOption = nullptr;
  CLI::Option* pickupOption = nullptr;
  std::vector<std::string> files;
  // Starts as the default folder kind's extension because Run passes format on whether or not
  // --format was given.
  std::string outputDir, format = io::FormatOf(io::kDefaultFolderKind).extension, cuePath, splitAt;
  CLI::Option* cueOption = nullptr;
  CLI::Option* splitAtOption = nullptr;
  std::optional<ChainFlags> chain;
};

// Builds the description of a synthetic signal. The repeatable options are collected as plain
// text, Parsed turns them into entries of the spec, and Run adds the settings that rest on a word
// or on an option's presence before it calls RunSynth.
class Synth : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* synth = app.add_subcommand(
        "synth", "Synthesise the flat pick-up signal of a CD-4 record (96 kHz stereo 24-bit)");
    synth->add_option("OUTPUT", s.output, "The signal: " + io::ExtensionsFor(2))
        ->required()
        ->check(FileName());
    synth->add_option("--seconds", s.spec.seconds, "Duration (default 10)")
        ->transform(FiniteRange(0.01, 36000.0));
    // One value each time an option is given, so that a positional OUTPUT after it stays OUTPUT.
    synth
        ->add_option("--tone", tones, "CHANNEL:HZ:DBFS, CHANNEL one of lf, lr, rf, rr (repeatable)")
        ->allow_extra_args(false);
    synth
        ->add_option(
            "--sweep", sweeps,
            "CHANNEL:HZ1:HZ2:DBFS, a logarithmic sweep over the whole duration (repeatable)")
        ->allow_extra_args(false);
    synth
        ->add_option("--noise", pinks,
                     "CHANNEL:DBFS[:LOW_HZ:HIGH_HZ], pink noise on one channel, RMS relative to a "
                     "full-scale sine, optionally limited to a band (repeatable)")
        ->allow_extra_args(false);
    synth
        ->add_option("--pan", pans,
                     "SIDE:DBFS:PAN or SIDE:DBFS:FROM:TO:HZ, SIDE left or right: one pink source "
                     "on both channels of a side, panned with constant power between front (0) "
                     "and rear (1), held at PAN or moving between FROM and TO as a cosine at HZ "
                     "(repeatable)")
        ->allow_extra_args(false);
    synth
        ->add_option("--carrier-db", s.spec.carrierDb,
                     "Carrier peak relative to full scale (default -20)")
        ->transform(FiniteRange(-120.0, 0.0));
    // Bound to a member outside the spec because 0 is a valid level as well as the member's
    // initial value. Run uses the option's count to decide whether there is any noise.
    noiseOption =
        synth->add_option("--noise-db", noiseDb, "White noise RMS relative to a full-scale sine")
            ->transform(FiniteRange(-150.0, 0.0));
    synth
        ->add_option("--dropout", s.spec.dropoutMs,
                     "A carrier gap of this many ms at the middle of every second")
        ->transform(FiniteRange(0.0, 500.0));
    synth->add_option("--seed", s.spec.seed, "Seed of the noise (default 1)")
        ->transform(WholeRange(0, UINT32_MAX));
    synth
        ->add_option("--rate", s.rate,
                     "Sample rate in Hz, 88200 or more (default 96000; others are converted)")
        ->transform(WholeRange(kMinInputRate, 768000));
    // Kept as text because each band starts where the one before it ends, so the bands can only be
    // placed one after another in Parsed.
    CLI::Option* bandOption =
        synth
            ->add_option("--band", bands,
                         "CHANNEL:SECONDS[:DBFS], a test record's band after the previous one: "
                         "tones at 1, 1.3, 1.7, 2.3, 3.1 and 4.1 kHz on one channel alone, each "
                         "at DBFS (default -20); CHANNEL gap for the carrier alone. The bands "
                         "make the duration (repeatable)")
            ->allow_extra_args(false);
    // --seconds was registered before --band existed, so the exclusion is added from here. Parsed
    // sets the duration from the bands and would overwrite a given one.
    synth->get_option("--seconds")->excludes(bandOption);
    synth
        ->add_option("--separation", s.spec.separation,
                     "The cut's balance: the separation position that nulls each channel's "
                     "partner (default " +
                         std::to_string(kNominalSeparation) + ", fractions allowed)")
        ->transform(FiniteRange(1.0, 100.0));
    synth
        ->add_option("--diff-delay", s.spec.diffDelay,
                     "Cut the difference signal this many samples later than the sum (fractions "
                     "allowed): the aligned sum delay moves from 50.5 by as much")
        ->transform(FiniteRange(-40.0, 40.0));
    synth
        ->add_option("--speed", s.speed,
                     "Play the record this many times fast (1.02: 2 % fast; default 1)")
        ->transform(FiniteRange(0.5, 2.0));
    synth
        ->add_option("--record-format", recordFormat,
                     "specified (default): the difference pre-emphasised with the inverse of the "
                     "chain's playback curve, no compander; documented: as the disc format is "
                     "described, a sliding-shelf compressor, frequency modulation below "
                     "--transition and phase modulation above, the carrier limited to 20-45 kHz")
        ->check(ModelName());
    synth
        ->add_option("--transition", s.spec.cut.transitionHz,
                     "Documented: the FM/PM transition frequency in Hz (default 800)")
        ->transform(TransitionHzRange());
    synth
        ->add_option("--compander-ref", s.spec.cut.referenceHz,
                     "Documented: the compressor's reference level, the peak deviation in Hz of a "
                     "tone below the transition that is 0 dB re reference (default 2250: a "
                     "full-scale tone on one channel)")
        ->transform(ReferenceHzRange());
    synth
        ->add_option("--attack", s.spec.cut.attackMs,
                     "Documented: the compressor's attack in ms (default 1)")
        ->transform(AttackMsRange());
    synth
        ->add_option("--release", s.spec.cut.releaseMs,
                     "Documented: the compressor's release in ms (default 100)")
        ->transform(ReleaseMsRange());
    // Taken as one string and split by CommaNumbers in Parsed, which also lets a list that begins
    // with a minus sign, such as "-20,-10", be checked number by number.
    testRecordOption =
        synth
            ->add_option("--test-record", testLevelsText,
                         "A test record: for each level (dB re the reference level, "
                         "comma-separated), each channel (lf, lr, rf, rr) and each of 100, 1000, "
                         "5000 and 10000 Hz, a band of that tone on that channel alone, after "
                         "any --band; the bands make the duration")
            ->allow_extra_args(false);
    // Same reason as for --band: the test record's bands decide the duration.
    synth->get_option("--seconds")->excludes(testRecordOption);
    synth
        ->add_option("--band-seconds", testBandSeconds,
                     "Each --test-record band's length in seconds (default 1)")
        ->transform(FiniteRange(0.05, 600.0))
        ->needs(testRecordOption);
    synth
        ->add_option("--preamp", preamp,
                     "riaa: the signal through an RIAA phono preamp (its playback curve, unity "
                     "at 1 kHz), as a transfer made through one")
        ->check(CLI::IsMember({"riaa"}));
    synth
        ->add_option("--pickup", pickup,
                     "displacement: the signal of a displacement pick-up (strain-gauge, "
                     "optical), -6 dB/octave against a magnetic one, unity at 1 kHz")
        ->check(CLI::IsMember({"velocity", "displacement"}));
    synth->add_option("--invert", invert, "left, right or both: walls wired in opposite polarity")
        ->check(CLI::IsMember({"left", "right", "both"}));
    synth->add_flag("-q,--quiet", quiet, "Nothing but errors: no progress bar or summary");

    synth->footer(std::string(kSynthExamples) + kExitStatuses);
    return synth;
  }
  // Appends to the spec's lists, so a second call on the same object would add every entry twice.
  // Within an option the order of the command line is kept, but in components all tones come
  // before all sweeps, however they were mixed.
  void Parsed() override {
    for (const std::string& t : tones) s.spec.components.push_back(ParseTone(t));
    for (const std::string& t : sweeps) s.spec.components.push_back(ParseSweep(t));
    for (const std::string& t : pinks) s.spec.pink.push_back(ParsePinkNoise(t));
    for (const std::string& t : pans) s.spec.panned.push_back(ParsePan(t));
    if (recordFormat == "documented") s.spec.format = RecordFormat::kDocumented;
    std::vector<double> testLevels;
    // Tested by the option's count, since an empty text could also mean that the option was left
    // out. If it was, testLevels stays empty and the steps below skip the test record.
    if (testRecordOption->count())
      testLevels = CommaNumbers(testLevelsText, "--test-record", -100.0, 10.0);
    if (!bands.empty() || !testLevels.empty()) {
      double end = 0;
      // Each call gets the time at which the previous band ended and returns the new end, so the
      // bands follow each other in the order given, starting at 0.
      for (const std::string& b : bands) end = AddBand(b, end, s.spec);
      // Placed after the --band entries by starting from their end. As the option's help describes
      // it, two levels make 2 x 4 channels x 4 tones = 32 bands, each testBandSeconds long.
      if (!testLevels.empty()) end = AddTestRecord(testLevels, testBandSeconds, end, s.spec);
      // Replaces the spec's own duration. No value from the user is lost, because --seconds
      // excludes both kinds of band; without bands this block is skipped and --seconds or its
      // default stands.
      s.spec.seconds = end;
    }
  }
  int Run(std::ostream& out, std::ostream& err, bool stderrIsTerminal) override {
    const bool progress = stderrIsTerminal && !quiet;
    // This and the next lines overwrite the spec's fields on each run. The words compared start
    // empty, so an option left out gives false, or no inverted wall.
    s.spec.noiseDb = Given(noiseOption, noiseDb);
    s.spec.riaa = preamp == "riaa";
    s.spec.displacement = pickup == "displacement";
    s.spec.invert = InvertedWalls(invert);
    s.progress = progress;
    return RunSynth(s, quiet ? NullStream() : out, err);
  }

 private:
  SynthOptions s;
  bool quiet = false;
  std::vector<std::string> tones, sweeps, pinks, pans, bands;
  std::string testLevelsText;
  CLI::Option* testRecordOption = nullptr;
  double testBandSeconds = 1.0;
  std::string recordFormat = "specified";
  std::string preamp, pickup, invert;
  double noiseDb = 0;
  CLI::Option* noiseOption = nullptr;
};

// Sets up a measurement of the chain on synthesised tones. Its main decision is which chain to
// show: the one a first demod would use, one with a sum delay given by the user, or the chain as
// specified with nothing measured.
class Measure : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* measure = app.add_subcommand(
        "measure",
        "Synthesise tones, demodulate them in process and tabulate levels, separations "
        "and response");
    chain.emplace(measure);
    chain->AddThreshold("Carrier threshold, 0 to 100 (default 0)");
    chain->AddSeparation(0,
                         "Left separation, 0 to 100 (default: measured on pink noise as demod "
                         "measures it; with --specified-chain or --sum-delay the synth's "
                         "nominal " +
                             std::to_string(kNominalSeparation) + ")");
    chain->AddSeparation(1,
                         "Right separation, 0 to 100 (default: chosen for the right side as "
                         "--sep-left's is for the left; a --sep-left value does not carry over)");
    measure->add_flag("--auto", m.autoMeasure,
                      "Pick threshold and separations as the Auto buttons do, on a 1 kHz tone");
    chain->AddSumDelay();
    // The pointer is kept so that --specified-chain can exclude this flag.
    CLI::Option* measureAlignFlag =
        chain->AddAlign(m.align,
                        "Measure each side's sum delay on a music-like signal (pink noise) and "
                        "use it (the default unless --sum-delay or --specified-chain is given)");
    // Shuts out both --align and --sum-delay, so a run cannot ask for the specified chain and
    // change its delay at once. sumDelayOption() is used here, so AddSumDelay has to come first.
    measure
        ->add_flag("--specified-chain", specifiedChain,
                   "The chain as specified: sum delay 44 and separations at the synth's nominal " +
                       std::to_string(kNominalSeparation) +
                       ", 16-bit steps, nothing measured (by default the table shows the chain a "
                       "first demod uses: each side aligned, its separation measured on pink "
                       "noise, the carrier, sum and difference paths with 8 more bits)")
        ->excludes(measureAlignFlag)
        ->excludes(chain->sumDelayOption());
    chain->AddWide(m.chain.wide, kWideHelp);
    chain->AddDiffPath(m.chain.diffPath);
    measure
        ->add_option("--record-format", recordFormat,
                     "How the tones are cut: specified (default) or documented, as synth's "
                     "--record-format with its defaults (0 dBFS is the reference level)")
        ->check(ModelName());
    // Held as text and split in Parsed. Without the option m.frequencies is not touched, so the
    // default list of MeasureOptions stands.
    freqsOption = measure->add_option("--freqs", freqs,
                                      "Tone frequencies in Hz, 10 to 30000, comma-separated");
    measure->add_option("--level", m.toneDb, "Tone level in dBFS (default -10)")
        ->transform(FiniteRange(-60.0, 0.0));
    measure
        ->add_option("--carrier-db", m.carrierDb,
                     "Carrier peak relative to full scale (default -20)")
        ->transform(FiniteRange(-60.0, 0.0));
    CLI::Option* csv =
        measure->add_option("--csv", m.csvPath, "Also write the table as CSV")->check(FileName());
    // Both checks apply, so the name has to pass the general file name test and the SVG one. The
    // pointers to this option and --csv are kept for --models below.
    CLI::Option* plot =
        measure
            ->add_option("--plot", m.plotPath, "Also write a plot of separation and response (SVG)")
            ->check(FileName())
            ->check(SvgFileName());
    // --models makes a table of its own, so it refuses the outputs of the usual one. It also
    // refuses --diff-path, since it runs both paths; that name is looked up, so AddDiffPath must
    // come earlier.
    measure
        ->add_flag("--models", m.bothModels,
                   "Table the tone on LF through both difference paths, the playback curve and "
                   "the documented one (with --diff-path's options), side by side: its separation "
                   "from LR and its level")
        ->excludes(csv)
        ->excludes(plot)
        ->excludes("--diff-path");
    measure->add_option("--threads", m.threads, "Worker threads (default: one per core)")
        ->transform(WholeRange(1, 64));

    measure->footer(std::string(kMeasureExamples) + kExitStatuses);
    return measure;
  }
  void Parsed() override {
    if (freqsOption->count()) m.frequencies = CommaNumbers(freqs, "--freqs", 10.0, 30000.0);
  }
  int Run(std::ostream& out, std::ostream& err, bool) override {
    m.threshold = chain->threshold();
    m.sepLeft = chain->separation(0);
    m.sepRight = chain->separation(1);
    chain->SetSumDelay(m.chain);
    chain->SetDiffPath();
    // Any other word that ModelName lets through leaves the record format of MeasureOptions as it
    // was.
    if (recordFormat == "documented") m.recordFormat = RecordFormat::kDocumented;
    // By default the chain a first demod uses, measured as demod measures it.
    if (!specifiedChain && !chain->sumDelayGiven()) m.align = true;
    // The paths' fraction bits are the first demod's too.
    m.chain.fineWords = !specifiedChain;
    // Three cases arrive here. With neither flag, align and fineWords are both true. With
    // --sum-delay, align stays as parsed and fineWords is true. With --specified-chain, fineWords
    // is false and, as that flag excludes --align, nothing has switched align on.
    return RunMeasure(m, out, err);
  }

 private:
  MeasureOptions m;
  std::string recordFormat = "specified";
  std::string freqs;
  CLI::Option* freqsOption = nullptr;
  bool specifiedChain = false;
  std::optional<ChainFlags> chain;
};

// Needs no work between the parse and Run: its options convert straight into the struct, apart
// from the threshold and pre-gain, which Run fetches from the chain flags.
class Analyze : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* analyze = app.add_subcommand(
        "analyze",
        "Check a transfer: carrier level and drop-outs, deviation, baseband peak and clipping, "
        "alignment, and the settings they suggest");
    analyze
        ->add_option("INPUT", a.input,
                     "The transfer: 2 channels, 88200 Hz or more (other rates than 96000 Hz are "
                     "converted to it)")
        ->required()
        ->check(FileName());
    chain.emplace(analyze);
    chain->AddThreshold("Carrier threshold for drop-outs, 0 to 100 (default: as Auto picks)");
    chain->AddPreGain();
    chain->AddWide(a.chain.wide, "Analyse with the wide difference band");
    analyze
        ->add_option("--interval", a.intervalSeconds,
                     "Seconds a row of the table over time (default: 1, or a 60th of the length)")
        ->transform(FiniteRange(0.01, 3600));
    analyze->add_option("--csv", a.csvPath, "Also write the table over time as CSV")
        ->check(FileName());
    analyze
        ->add_option("--plot", a.plotPath, "Also write a plot of carrier level and drop-outs (SVG)")
        ->check(FileName())
        ->check(SvgFileName());
    analyze->add_flag("-q,--quiet", quiet, "No progress bar");
    analyze->footer(std::string(kAnalyzeExamples) + kExitStatuses);
    return analyze;
  }
  int Run(std::ostream& out, std::ostream& err, bool stderrIsTerminal) override {
    const bool progress = stderrIsTerminal && !quiet;
    a.threshold = chain->threshold();
    a.preGain = chain->preGain();
    // The progress bar goes in as an argument of its own. Here --quiet affects nothing else: the
    // report is written to out either way.
    return RunAnalyze(a, progress, out, err);
  }

 private:
  AnalyzeOptions a;
  bool quiet = false;
  std::optional<ChainFlags> chain;
};

// Works out the chain's settings from a transfer of a test record. Run adds to the struct what the
// user stated about polarity and the difference path, each with a flag telling whether it was
// stated at all.
class Calibrate : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* calibrate = app.add_subcommand(
        "calibrate",
        "The difference path's model (without --diff-path: the one the bands support, with its "
        "transition and expander reference), then the threshold, each side's separation and "
        "alignment from a transfer of a test record's bands (a tone on one channel at a time)");
    calibrate->add_option("TRANSFER", c.input, "The transfer: 2 channels, 88200 Hz or more")
        ->required()
        ->check(FileName());
    calibrate
        ->add_option("--settings", c.settingsPath,
                     "Also write them into this settings file (Lev30k, SepLight, SepRight, "
                     "SumDelayLeft, SumDelayRight; DiffEq, DiffTransition, ExpanderRef when the "
                     "bands choose a model), keeping its other lines, or create it")
        ->check(FileName());
    invert.Add(calibrate,
               "left, right, both or none: these walls are inverted, so their bands' front and "
               "rear are named the other way round (a side whose bands come rear first, or "
               "opposite bass on the two walls, is warned of)");
    calibrate->add_flag("-q,--quiet", quiet, "No progress bar");
    // Built for the difference path's options alone. Threshold and separations are not offered,
    // because they are the results of this command.
    chain.emplace(calibrate);
    chain->AddDiffPath(c.chain.diffPath, true);
    calibrate->footer(std::string(kCalibrateExamples) + kExitStatuses);
    return calibrate;
  }
  int Run(std::ostream& out, std::ostream& err, bool stderrIsTerminal) override {
    const bool progress = stderrIsTerminal && !quiet;
    c.progress = progress;
    c.invert = invert.walls();
    c.invertGiven = invert.given();
    chain->SetDiffPath();
    // Lets an explicit model be told from the default one; when none is given, the bands decide
    // which model is used.
    c.diffPathGiven = chain->diffPathGiven();
    return RunCalibrate(c, out, err);
  }

 private:
  CalibrateOptions c;
  bool quiet = false;
  InvertOption invert;
  std::optional<ChainFlags> chain;
};

}  // namespace

// Each command is held by pointer, so its address stays the same when the vector grows or is
// moved; the references CLI11 took in Add depend on that. The caller owns the commands and has to
// keep them until the chosen one's Run has returned.
std::vector<std::unique_ptr<Command>> Commands() {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(std::make_unique<Demod>());
  commands.push_back(std::make_unique<Synth>());
  commands.push_back(std::make_unique<Measure>());
  commands.push_back(std::make_unique<Analyze>());
  commands.push_back(std::make_unique<Calibrate>());
  return commands;
}

}  // namespace quadrion::cli
