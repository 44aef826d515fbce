// SPDX-License-Identifier: GPL-2.0-or-later
// quadrion.exe: the window on Windows over the DirectSound layer.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <memory>
#include <string>

#include "app/win32/QuadrionUnit.h"
#include "platform/windows/dsound_sound_system.h"

namespace quadrion {

namespace {

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return Utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

int Run(HINSTANCE instance, int showCommand) {
  // The common controls of version 6 (the manifest asks for them) and COM
  // for the file dialog, in the window's own apartment.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (!RegisterFormClasses(instance)) return 1;
  std::unique_ptr<TQuadrionform> form;
  try {
    form = std::make_unique<TQuadrionform>(DirectSoundSystem(), ExecutablePath(), instance);
  } catch (const std::exception& e) {
    // An exception during the construction ends the program once shown.
    MessageBoxW(nullptr, Wide(e.what()).c_str(), L"Quadrion", MB_OK | MB_ICONERROR);
    return 0;
  }
  form->Show(showCommand);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab and the arrow keys move between the controls as in a dialog.
    if (IsDialogMessageW(form->hwnd(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  form.reset();
  CoUninitialize();
  return 0;
}

}  // namespace
}  // namespace quadrion

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  return quadrion::Run(instance, showCommand);
}
