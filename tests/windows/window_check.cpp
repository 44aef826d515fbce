// SPDX-License-Identifier: GPL-2.0-or-later
// Drives quadrion.exe from outside, as a user would, through its controls'
// own messages (tests/windows/wine_tests.sh, and on a Windows machine):
//   quadrion-window-check.exe EXE STEP...
// Steps, run in order; the first that fails ends the run with status 1:
//   start            run EXE and wait for its window
//   devices          print the two device lists ("play N: NAME", "rec N: NAME")
//   select BOX N     choose item N of "play" or "rec" as a user does
//   open-list BOX    open and close the list of "play" or "rec" (it is read afresh)
//   click NAME       click Start/Stop (start-stop), Auto (auto30k, autosepl, autosepr)
//   menu ID          a File menu item by its number (see app/win32/QuadrionUnit.h)
//   bar NAME VALUE   move lev30k, levsepl, levsepr or levgain to VALUE
//   button TEXT      wait (10 s at most) until the Start/Stop button reads TEXT
//   gauges-move      wait (10 s at most) until a gauge shows more than 0%
//   lamp TEXT        wait (10 s at most) until the lamp's state reads TEXT
//   state            print the button, the title, the bars, the gauges and the
//                    readouts beside them
//   notice           wait (10 s at most) for the window's message; print it
//   dismiss          close the message that is up, if one is
//   open-file PATH   wait (10 s at most) for the program's file dialog; open PATH in it
//   folder PATH      wait (10 s at most) for the program's folder dialog; choose PATH in it
//   answer ID        wait (60 s at most) for the program's message box; print its
//                    text, then press its button ID (1 OK, 6 Yes, 7 No)
//   sleep MS         wait
//   shot FILE        save the window, frame and all, as a 24-bit BMP
//   close            close the window and wait for the program to end
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/win32/control_ids.h"

namespace quadrion {
namespace {

HWND form = nullptr;
PROCESS_INFORMATION process{};

std::string Text(HWND hwnd) {
  wchar_t buffer[4096] = L"";
  SendMessageTimeoutW(hwnd, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  return Utf8(buffer);
}

template <class Predicate>
bool WaitFor(Predicate done, int millis = 10000) {
  for (int waited = 0; waited < millis; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

int BarId(const std::string& name) {
  if (name == "lev30k") return kIdLev30k;
  if (name == "levsepl") return kIdLevsepL;
  if (name == "levsepr") return kIdLevsepR;
  if (name == "levgain") return kIdLevgain;
  return 0;
}

bool Start(const std::string& exe) {
  std::wstring command = L"\"" + Wide(exe) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &process)) {
    std::printf("cannot run %s (%lu)\n", exe.c_str(), GetLastError());
    return false;
  }
  bool ended = false;
  const bool up = WaitFor(
      [&] {
        form = FindWindowW(kFormClass, nullptr);
        ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        return ended || (form != nullptr && IsWindowVisible(form));
      },
      30000);
  DWORD code = 0;
  if (ended && GetExitCodeProcess(process.hProcess, &code)) {
    std::printf("the program ended (%lu) before its window showed\n", code);
    return false;
  }
  if (!up) std::printf("no window within 30 s\n");
  return up;
}

void Devices() {
  for (const auto& [box, id] : {std::pair{"play", kIdPlayDevList}, {"rec", kIdRecDevList}}) {
    HWND combo = GetDlgItem(form, id);
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t item[512] = L"";
      if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < 512) {
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      }
      std::printf("%s %ld: %s\n", box, static_cast<long>(i), Utf8(item).c_str());
    }
    std::printf("%s shown: %s (item %ld)\n", box, Text(combo).c_str(),
                static_cast<long>(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
  }
}

void State() {
  std::printf("button: %s\ntitle: %s\n", Text(GetDlgItem(form, kIdBtnStartStop)).c_str(),
              Text(form).c_str());
  for (const char* name : {"lev30k", "levsepl", "levsepr", "levgain"}) {
    std::printf("%s: %ld\n", name,
                static_cast<long>(SendMessageW(GetDlgItem(form, BarId(name)), SBM_GETPOS, 0, 0)));
  }
  for (int i = 0; i < 4; ++i) {
    std::printf("levCH%d: %s\n", i + 1, Text(GetDlgItem(form, kIdLevCH1 + i)).c_str());
  }
  // The readouts: each bar's value, the gauges' channels, the lamp's state.
  const char* bars[] = {"lev30k", "levsepl", "levsepr", "levgain"};
  for (int i = 0; i < 4; ++i) {
    std::printf("%s value: %s\n", bars[i], Text(GetDlgItem(form, kIdBarValue + i)).c_str());
  }
  for (int i = 0; i < 4; ++i) {
    std::printf("levCH%d name: %s\n", i + 1, Text(GetDlgItem(form, kIdGaugeName + i)).c_str());
  }
  std::printf("lamp: %s\n", Text(GetDlgItem(form, kIdLampState)).c_str());
}

HWND VisibleNotice() {
  HWND box = nullptr;
  while ((box = FindWindowExW(nullptr, box, kNoticeClass, nullptr)) != nullptr) {
    if (IsWindowVisible(box)) return box;
  }
  return nullptr;
}

bool Notice() {
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = VisibleNotice()) != nullptr; })) {
    std::printf("no message within 10 s\n");
    return false;
  }
  std::string text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = L"";
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Static") == 0) text += Text(child);
  }
  std::printf("notice: %s\n", text.c_str());
  return true;
}

// A visible dialog (message box, file dialog) of the program.
HWND ProgramDialog() {
  HWND box = nullptr;
  while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
    DWORD pid = 0;
    GetWindowThreadProcessId(box, &pid);
    if (pid == process.dwProcessId && IsWindowVisible(box)) return box;
  }
  return nullptr;
}

bool OpenFile(const std::string& path) {
  HWND dialog = nullptr;
  // The file name box of the dialog (cmb13 in the Explorer style, edt1 in the old one).
  HWND name = nullptr;
  const bool up = WaitFor([&] {
    dialog = ProgramDialog();
    if (dialog == nullptr) return false;
    name = GetDlgItem(dialog, 0x47C);
    if (name == nullptr) name = GetDlgItem(dialog, 0x480);
    return name != nullptr;
  });
  if (!up) {
    std::printf("no file dialog within 10 s\n");
    return false;
  }
  const std::wstring wide = Wide(path);
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  if (!WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) {
    std::printf("the file dialog did not take %s\n", path.c_str());
    return false;
  }
  return true;
}

bool ChooseFolder(const std::string& path) {
  HWND dialog = nullptr;
  HWND edit = nullptr;
  const bool up = WaitFor([&] {
    dialog = ProgramDialog();
    edit = dialog != nullptr ? FindWindowExW(dialog, nullptr, L"Edit", nullptr) : nullptr;
    return edit != nullptr;
  });
  if (!up) {
    std::printf("no folder dialog within 10 s\n");
    return false;
  }
  const std::wstring wide = Wide(path);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  if (!WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) {
    std::printf("the folder dialog did not take %s\n", path.c_str());
    return false;
  }
  return true;
}

bool Answer(int button) {
  HWND box = nullptr;
  // A message box: its text is the static of number 0xFFFF.
  auto messageBox = [&] {
    box = ProgramDialog();
    return box != nullptr && GetDlgItem(box, 0xFFFF) != nullptr;
  };
  if (!WaitFor(messageBox, 60000)) {
    std::printf("no message box within 60 s\n");
    return false;
  }
  std::string text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = L"";
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Static") == 0) text += Text(child);
  }
  std::printf("box: %s\n", text.c_str());
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
  return true;
}

bool Shot(const std::string& file) {
  RECT r;
  GetWindowRect(form, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SetForegroundWindow(form);
  RedrawWindow(form, nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Sleep(300);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader + stride * h), 0,
                      0, static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader)};
  FILE* out = _wfopen(Wide(file).c_str(), L"wb");
  bool ok = out != nullptr;
  if (ok) {
    ok = std::fwrite(&fh, sizeof fh, 1, out) == 1 &&
         std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, out) == 1 &&
         std::fwrite(bits, static_cast<size_t>(stride) * h, 1, out) == 1;
    ok = std::fclose(out) == 0 && ok;
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::printf("shot: %dx%d %s\n", w, h, ok ? "saved" : "not saved");
  return ok;
}

bool Close() {
  PostMessageW(form, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0) {
    std::printf("the program did not end within 15 s\n");
    return false;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("ended: %lu\n", code);
  return code == 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: quadrion-window-check EXE STEP...\n");
    return 2;
  }
  const std::string& exe = args[1];
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& step = args[i];
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    bool ok = true;
    if (step == "start") {
      ok = Start(exe);
    } else if (form == nullptr) {
      std::printf("%s: no window (start first)\n", step.c_str());
      ok = false;
    } else if (step == "devices") {
      Devices();
    } else if (step == "select") {
      const std::string box = next();
      const int id = box == "play" ? kIdPlayDevList : kIdRecDevList;
      HWND combo = GetDlgItem(form, id);
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(std::atoi(next().c_str())), 0);
      SendMessageW(form, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(combo));
    } else if (step == "open-list") {
      HWND combo = GetDlgItem(form, next() == "play" ? kIdPlayDevList : kIdRecDevList);
      SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
      SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    } else if (step == "click") {
      const std::string name = next();
      const int id = name == "start-stop" ? kIdBtnStartStop
                     : name == "auto30k"  ? kIdAuto30k
                     : name == "autosepl" ? kIdAutosepLch
                                          : kIdAutosepRch;
      PostMessageW(GetDlgItem(form, id), BM_CLICK, 0, 0);
    } else if (step == "menu") {
      PostMessageW(form, WM_COMMAND, MAKEWPARAM(std::atoi(next().c_str()), 0), 0);
    } else if (step == "bar") {
      HWND bar = GetDlgItem(form, BarId(next()));
      const int value = std::atoi(next().c_str());
      SendMessageW(form, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, value),
                   reinterpret_cast<LPARAM>(bar));
    } else if (step == "button") {
      const std::string want = next();
      ok = WaitFor([&] { return Text(GetDlgItem(form, kIdBtnStartStop)) == want; });
      if (!ok)
        std::printf("the button reads %s, not %s\n",
                    Text(GetDlgItem(form, kIdBtnStartStop)).c_str(), want.c_str());
    } else if (step == "gauges-move") {
      ok = WaitFor([] {
        for (int g = 0; g < 4; ++g) {
          if (Text(GetDlgItem(form, kIdLevCH1 + g)) != "0%") return true;
        }
        return false;
      });
      if (!ok) std::printf("no gauge moved within 10 s\n");
    } else if (step == "lamp") {
      const std::string want = next();
      ok = WaitFor([&] { return Text(GetDlgItem(form, kIdLampState)) == want; });
      if (!ok)
        std::printf("the lamp reads %s, not %s\n", Text(GetDlgItem(form, kIdLampState)).c_str(),
                    want.c_str());
    } else if (step == "state") {
      State();
    } else if (step == "notice") {
      ok = Notice();
    } else if (step == "dismiss") {
      if (HWND box = VisibleNotice()) SendMessageW(box, WM_CLOSE, 0, 0);
    } else if (step == "open-file") {
      ok = OpenFile(next());
    } else if (step == "folder") {
      ok = ChooseFolder(next());
    } else if (step == "answer") {
      ok = Answer(std::atoi(next().c_str()));
    } else if (step == "sleep") {
      Sleep(static_cast<DWORD>(std::atoi(next().c_str())));
    } else if (step == "shot") {
      ok = Shot(next());
    } else if (step == "close") {
      ok = Close();
      form = nullptr;
    } else {
      std::printf("unknown step %s\n", step.c_str());
      return 2;
    }
    std::fflush(stdout);
    if (!ok) {
      if (process.hProcess != nullptr) TerminateProcess(process.hProcess, 1);
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace quadrion

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(quadrion::Utf8(argv[i]));
  return quadrion::Run(args);
}
