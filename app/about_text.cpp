// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/about_text.h"

#include <filesystem>

namespace quadrion {

std::string InstalledCopyrightFile(const std::string& executablePath) {
  std::error_code ec;
  const std::filesystem::path file =
      std::filesystem::path(executablePath).parent_path() / QUADRION_DOC_FROM_BIN / "copyright";
  // With an error_code a failed lookup gives false instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  // Folds the dot-dot steps, so /usr/bin/../share becomes /usr/share.
  return std::filesystem::weakly_canonical(file, ec).string();
}

QString AboutText(const std::string& executablePath) {
  const std::string copyright = InstalledCopyrightFile(executablePath);
  const QString licenceText = copyright.empty()
                                  ? QStringLiteral("the LICENSE file that comes with the source")
                                  : QString::fromStdString(copyright).toHtmlEscaped();
  // One arg() call fills both markers in a single pass, so a percent sign in the path is not taken
  // for a marker.
  return QStringLiteral(
             "<b>Quadrion %1</b><p>A real-time demodulator for CD-4 discrete four-channel "
             "records: two channels of the pick-up in, four loudspeaker channels out, at "
             "96 kHz.</p><p>Copyright © 2026 the Quadrion developers.<br>Licence: GNU General "
             "Public License, version 2 or (at your option) any later version "
             "(GPL-2.0-or-later). Quadrion is free software and comes with ABSOLUTELY NO "
             "WARRANTY.</p><p>The licence and the notices of the code built in: %2.</p>"
             "<p>How to use it, and the command-line tool quadrion-cli: the manual pages "
             "quadrion(1) and quadrion-cli(1), or README.md in the source.</p>")
      .arg(QStringLiteral(QUADRION_VERSION), licenceText);
}

}  // namespace quadrion
