#include "cli/synth_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/half_feeder.h"
#include "cli/interrupt.h"
#include "cli/output_transaction.h"
#include "cli/progress.h"
#include "cli/sound_io.h"

namespace quadrion::cli {
namespace {

std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ':')) parts.push_back(part);
  if (!text.empty() && text.back() == ':') parts.emplace_back();
  return parts;
}

double Number(const std::string& text, const std::string& whole, const char* what, double low,
              double high) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v) || v < low || v > high) {
    std::ostringstream m;
    m << "in '" << whole << "': " << what << " '" << text << "' is not a number from " << low
      << " to " << high;
    throw UsageError(m.str());
  }
  return v;
}

Component Parse(const std::string& text, bool sweep) {
  const std::vector<std::string> parts = SplitColons(text);
  const size_t expected = sweep ? 4 : 3;
  if (parts.size() != expected) {
    throw UsageError("'" + text + "' is not " +
                     (sweep ? "CHANNEL:HZ1:HZ2:DBFS" : "CHANNEL:HZ:DBFS"));
  }
  const std::optional<int> channel = ParseChannel(parts[0]);
  if (!channel) {
    throw UsageError("in '" + text + "': channel '" + parts[0] + "' is not lf, lr, rf or rr");
  }
  Component c;
  c.channel = *channel;
  c.fromHz = Number(parts[1], text, "frequency", 1, 47000);
  c.toHz = sweep ? Number(parts[2], text, "frequency", 1, 47000) : c.fromHz;
  c.dbfs = Number(parts[expected - 1], text, "level", -150, 0);
  return c;
}

}  // namespace

Component ParseTone(const std::string& text) {
  return Parse(text, false);
}
PinkComponent ParsePinkNoise(const std::string& text) {
  const std::vector<std::string> parts = SplitColons(text);
  if (parts.size() != 2) throw UsageError("'" + text + "' is not CHANNEL:DBFS");
  const std::optional<int> channel = ParseChannel(parts[0]);
  if (!channel) {
    throw UsageError("in '" + text + "': channel '" + parts[0] + "' is not lf, lr, rf or rr");
  }
  return {*channel, Number(parts[1], text, "level", -150, 0)};
}

Component ParseSweep(const std::string& text) {
  return Parse(text, true);
}

int RunSynth(const SynthOptions& o, std::ostream& out, std::ostream& err) {
  return RunCommand("synth", out, err, o.progress, [&] {
    const OutputKind kind = OutputKindFor(o.output);
    CheckOutputPaths({{"OUTPUT", o.output}}, {});
    Synthesiser synth(o.spec);
    CheckOutputFits(o.output, kind, synth.frames(), 2);
    OutputFile file(o.output, 2);
    Progress progress(o.progress, err);
    progress.Begin("synth", synth.frames());
    std::vector<int32_t> words(static_cast<size_t>(kHalfFrames) * 2);
    int64_t done = 0;
    while (const int32_t made = synth.Generate(words.data(), kHalfFrames)) {
      file.Write(words.data(), made);
      done += made;
      progress.Update(done);
      ThrowIfInterrupted();
    }
    progress.End();
    file.Finish();
    ThrowIfInterrupted();
    InstallAll({&file.temp()});
    char line[256];
    std::snprintf(line, sizeof line, "%s: %.2f s, %lld frames, 96000 Hz stereo 24-bit",
                  o.output.c_str(), o.spec.seconds, static_cast<long long>(done));
    out << line;
    if (synth.clipped() > 0) out << "; " << synth.clipped() << " samples clipped at full scale";
    out << '\n';
  });
}

}  // namespace quadrion::cli
