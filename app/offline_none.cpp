// SPDX-License-Identifier: GPL-2.0-or-later
// A tree built without the command-line tool's library (as the
// ThreadSanitizer tree is): the window's offline work says so.
#include "app/offline_jobs.h"

namespace quadrion {
namespace {

constexpr char kNotBuilt[] = "this build has no offline library (built without quadrion-cli)\n";

class NoBackend : public OfflineBackend {
 public:
  AnalysisOutcome Analyze(const std::string&, const ProgressFn&) override {
    AnalysisOutcome o;
    o.messages = kNotBuilt;
    return o;
  }
  DemodOutcome Demodulate(const DemodRequest&, const ProgressFn&) override {
    DemodOutcome o;
    o.messages = kNotBuilt;
    return o;
  }
  void Arm() override {}
  void Cancel() override {}
};

}  // namespace

std::unique_ptr<OfflineBackend> MakeOfflineBackend() {
  return std::make_unique<NoBackend>();
}

}  // namespace quadrion
