// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A locale that writes "50,5" for 50.5, set for one scope: de_DE.UTF-8 as
// scripts/setup.sh makes it, or made here into a private folder by localedef
// where the machine lacks it.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quadrion::testing {

class DecimalCommaLocale {
 public:
  static constexpr const char* kName = "de_DE.UTF-8";

  DecimalCommaLocale() {
    if (!std::setlocale(LC_ALL, kName)) {
      MakePrivateCopy();
      std::setlocale(LC_ALL, kName);
    }
    const char* point = std::localeconv()->decimal_point;
    active_ = point && std::string(point) == ",";
  }
  ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  // False when neither the machine nor localedef gives the locale.
  bool active() const { return active_; }

 private:
  // Made beside the shared folder and renamed into it, so that test programs
  // running side by side never read a half-made locale.
  static void MakePrivateCopy() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "quadrion-test-locales";
    if (!std::filesystem::exists(folder / kName)) {
      const std::filesystem::path part =
          folder.string() + ".part-" + std::to_string(static_cast<long>(getpid()));
      std::filesystem::create_directories(part);
      const std::string command =
          "localedef -i de_DE -f UTF-8 '" + (part / kName).string() + "' >/dev/null 2>&1";
      std::error_code ec;
      if (std::system(command.c_str()) == 0) std::filesystem::rename(part, folder, ec);
      std::filesystem::remove_all(part, ec);
    }
    setenv("LOCPATH", folder.c_str(), 1);
  }

  bool active_ = false;
};

}  // namespace quadrion::testing
