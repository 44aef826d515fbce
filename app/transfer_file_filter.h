// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The file dialogs' filter for transfers: the containers a transfer comes in,
// then every file (the reader takes whatever libsndfile opens).
#include <QString>

namespace quadrion {

// "LABEL (*.flac ...);;All files (*)".
inline QString TransferFileFilter(const QString& label) {
  return label + QStringLiteral(" (*.flac *.wav *.w64 *.rf64 *.aif *.aiff);;All files (*)");
}

}  // namespace quadrion
