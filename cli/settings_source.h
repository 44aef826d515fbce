#pragma once
#include <string>
#include <vector>

#include "demod/demodulate_sample.h"

namespace quadrion::cli {

// The four positions stored by the window's "Store config" (section "Setting").
// Values beyond a control's range are limited as its scroll bar limits them; a
// note says so. A file that cannot be read is a usage error.
BlockSettings ReadSettingsFile(const std::string& path, std::vector<std::string>& notes);

}  // namespace quadrion::cli
