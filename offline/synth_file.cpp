// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/synth_file.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "io/output_transaction.h"
#include "io/rate_converter.h"
#include "io/sound_io.h"

namespace quadrion::offline {

using namespace io;

// Renders the signal block by block into a temporary output file and installs it at the end.
// Option and size checks come before the file is opened, and the frame total is fixed before the
// first block. Blocks go straight to the file or through the converter, whose tail is flushed,
// trimmed or padded to meet that total.
SynthFileResult WriteSynthFile(const SynthFileOptions& o, const io::RunHooks& hooks) {
  const OutputKind kind = OutputKindFor(o.output, 2);
  CheckOutputPaths({{"OUTPUT", o.output}}, {});
  if (o.spec.diffDelay != 0 && !o.spec.pink.empty()) {
    throw UsageError("--diff-delay delays tones, sweeps and bands, not --noise");
  }
  Synthesiser synth(o.spec);
  // The signal is made at the chain's rate; another rate, or another speed
  // (the groove's samples passing faster), is a conversion of it.
  std::unique_ptr<RateConverter> converter;
  if (o.rate != kSampleRate || o.speed != 1.0) {
    // Speed scales the source rate: 1.02 declares 96000 Hz samples as 97920 Hz, so the output is
    // shorter and higher in pitch.
    converter = std::make_unique<RateConverter>(kSampleRate * o.speed, o.rate, 2);
  }
  const int64_t total = converter ? converter->OutputFrames(synth.frames()) : synth.frames();
  CheckOutputFits(o.output, kind, total, 2);
  OutputFile file(o.output, 2, o.rate);
  hooks.Begin("synth", total);
  std::vector<int32_t> words(static_cast<size_t>(kHalfFrames) * 2);
  std::vector<int32_t> converted;
  int64_t done = 0;
  // Writes converted frames up to the promised total.
  const auto writeConverted = [&] {
    // The vector holds two words a frame; frames beyond the total are dropped.
    const auto n = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(converted.size() / 2), total - done));
    if (n > 0) file.Write(converted.data(), n);
    done += n;
    converted.clear();
  };
  while (const int32_t made = synth.Generate(words.data(), kHalfFrames)) {
    if (converter) {
      converter->Process(words.data(), made, converted);
      writeConverted();
    } else {
      file.Write(words.data(), made);
      done += made;
    }
    hooks.Progress(done);
    hooks.ThrowIfCancelled();
  }
  while (converter && done < total && converter->Flush(converted)) writeConverted();
  // If the converter runs dry early, silent frames make up the promised length.
  if (done < total) {
    converted.assign(static_cast<size_t>(total - done) * 2, 0);
    writeConverted();
  }
  hooks.End();
  file.Finish();
  // The last point at which a cancel still prevents the installation.
  hooks.ThrowIfCancelled();
  InstallAll({&file.temp()});
  const int64_t clipped = synth.clipped() + (converter ? converter->clipped() : 0);
  return {done, converter != nullptr, clipped};
}

}  // namespace quadrion::offline
