// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/input_findings.h"

namespace quadrion::offline {

// Tests each finding on its own, so several phrases can appear together, in a fixed order:
// silence, stray bytes, then NaN samples. A count of zero adds nothing, and a plain input gives an
// empty list.
std::vector<std::string> InputFindingTexts(const io::InputFindings& f) {
  std::vector<std::string> texts;
  if (f.silent) texts.push_back("every sample is 0 (silence)");
  if (f.strayBytes > 0) {
    texts.push_back(std::to_string(f.strayBytes) +
                    " bytes after the sound its header announces, in no chunk, were not read "
                    "(more sound than the header says?)");
  }
  if (f.nanSamples > 0) {
    texts.push_back(std::to_string(f.nanSamples) +
                    " samples not a number (NaN) in the float data, read as 0");
  }
  return texts;
}

}  // namespace quadrion::offline
