// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The end of each command's --help: a few examples and the exit statuses.
namespace quadrion::cli {

// Holds fixed help text as string literals, inline so that several sources can include them. Each
// block opens with a blank line and ends with a newline, so blocks can be printed one after
// another. Nothing here ties the text to the parser: a renamed option or a changed status has to
// be edited here as well. The 128+N agrees with InterruptExitCode, which gives 130 for SIGINT.
inline constexpr const char* kExitStatuses =
    "\nExit status: 0 done; 1 failed (input refused, read or write error); 2 usage error;\n"
    "128+N ended by signal N. A file is either replaced whole or left as it was.\n";

// Shows the three shapes of the command: one input to one output, several inputs to a folder, and
// one side cut into tracks.
inline constexpr const char* kDemodExamples =
    "\nExamples:\n"
    "  quadrion-cli demod side-a.flac side-a-quad.flac\n"
    "      measures threshold, separations and each side's alignment, then demodulates\n"
    "      (any rate from 88200 Hz)\n"
    "  quadrion-cli demod --output-dir quad --format flac side-*.flac\n"
    "      several transfers in one run, each to quad/<name>.flac\n"
    "  quadrion-cli demod side-a.flac --cue side-a.cue --output-dir album\n"
    "      one pass over the side, cut into 'NN Title.flac' tracks\n"
    "  quadrion-cli demod side-a.wav side-a.rf64 --settings quadrion.ini --no-auto -q\n"
    "      the window's positions, nothing printed but errors\n";

// The --band example is one command in two literals, with no newline between them. Its delay of 53
// is the aligned 50.5 plus the 2.5 given to --diff-delay.
inline constexpr const char* kSynthExamples =
    "\nExamples:\n"
    "  quadrion-cli synth test.wav --tone lf:1000:-10 --seconds 5\n"
    "  quadrion-cli synth test192.flac --rate 192000 --tone rr:1000:-10 --noise-db -60\n"
    "  quadrion-cli synth sweep.wav --sweep lf:20:20000:-20 --seconds 30\n"
    "  quadrion-cli synth record.wav --band lf:5 --band lr:5 --band rf:5 --band rr:5 "
    "--diff-delay 2.5\n"
    "      a test record's four bands, for 'calibrate' (aligned sum delay 53)\n"
    "  quadrion-cli synth cut.wav --record-format documented --test-record -10,-30,-50\n"
    "      a record cut as the format is described (compander, FM/PM transition): tones one\n"
    "      channel at a time at 100 Hz to 10 kHz, for 'demod --diff-path documented --wide'\n";

// The 50.5 in the last example is the specified 44 plus the 6.5 samples that WriteTable names in
// its closing note.
inline constexpr const char* kMeasureExamples =
    "\nExamples:\n"
    "  quadrion-cli measure\n"
    "      the chain a first demod uses (aligned, separations measured on pink noise)\n"
    "  quadrion-cli measure --specified-chain\n"
    "      the chain as specified: sum delay 44, separations 12\n"
    "  quadrion-cli measure --auto --freqs 100,1000,10000\n"
    "  quadrion-cli measure --csv table.csv --plot separation.svg\n"
    "  quadrion-cli measure --sum-delay 50.5 --wide\n";

inline constexpr const char* kAnalyzeExamples =
    "\nExamples:\n"
    "  quadrion-cli analyze side-a.flac\n"
    "  quadrion-cli analyze side-a.flac --csv side-a.csv --plot side-a.svg\n"
    "  quadrion-cli analyze side-a.flac --wide --interval 10\n";

// The tilde begins a word of its own, so the shell expands it before the program sees the path.
inline constexpr const char* kCalibrateExamples =
    "\nExamples:\n"
    "  quadrion-cli calibrate test-record.flac\n"
    "      finds the bands (one channel alone each) and prints what they give\n"
    "  quadrion-cli calibrate test-record.flac --settings ~/.config/quadrion/quadrion.ini\n"
    "      and stores it for 'demod --settings' and the window\n";

}  // namespace quadrion::cli
