// SPDX-License-Identifier: GPL-2.0-or-later
// What the common controls do not have: the needle gauge drawn with GDI, and
// the window's own message box, which is not modal.
#include "app/win32/controls.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "app/win32/QuadrionUnit.h"

namespace quadrion {
namespace {

// SetGaugeValue clamps to this range before storing, which keeps the needle's angle in GaugeProc
// between pi and 0, on the upper half of the dial.
constexpr int kGaugeMin = 0;
constexpr int kGaugeMax = 100;

// The gauge keeps its value in its window data; its text is the percentage,
// which a screen reader and the test driver read.
LRESULT CALLBACK GaugeProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      const int value = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      // Frame and face.
      HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
      // The first pen and brush selected return the originals, which go back before EndPaint;
      // later selections need not be remembered.
      HGDIOBJ oldPen = SelectObject(dc, frame);
      HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      // The dial: an upper half ellipse standing on the bottom edge.
      const double cx = (r.left + r.right) / 2.0;
      // A client area of 100 by 60 gives cx 50, cy 57, rx 47 and ry 54, so the dial keeps 3 pixels
      // clear of the left, right and top edges.
      const double cy = r.bottom - 3;
      const double rx = (r.right - r.left) / 2.0 - 3;
      const double ry = (r.bottom - r.top) - 6;
      HPEN dial = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
      SelectObject(dc, dial);
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      // The box spans the whole ellipse and reaches below the window, but GDI draws arcs
      // counterclockwise by default, so going from the right end to the left one draws just the
      // upper half.
      Arc(dc, static_cast<int>(cx - rx), static_cast<int>(cy - ry), static_cast<int>(cx + rx),
          static_cast<int>(cy + ry), static_cast<int>(cx + rx), static_cast<int>(cy),
          static_cast<int>(cx - rx), static_cast<int>(cy));
      // Ticks every 10%.
      for (int t = 0; t <= 10; ++t) {
        // Tick 0 is at pi (left), tick 5 at pi/2 (straight up) and tick 10 at 0 (right). The sine
        // is subtracted because y grows downwards on the screen.
        const double a = std::numbers::pi * (1.0 - t / 10.0);
        MoveToEx(dc, static_cast<int>(cx + 0.85 * rx * std::cos(a)),
                 static_cast<int>(cy - 0.85 * ry * std::sin(a)), nullptr);
        LineTo(dc, static_cast<int>(cx + rx * std::cos(a)),
               static_cast<int>(cy - ry * std::sin(a)));
      }
      // The percentage, under the needle's pivot.
      wchar_t text[16];
      GetWindowTextW(hwnd, text, 16);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      // The gauge holds no font of its own: it asks its parent at each paint, so the parent has to
      // answer WM_GETFONT.
      HGDIOBJ oldFont = SelectObject(
          dc, reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0)));
      RECT tr{r.left, static_cast<LONG>(cy - ry * 0.55), r.right,
              static_cast<LONG>(cy - ry * 0.05)};
      DrawTextW(dc, text, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      // The needle from the pivot: 0 points left, 100 right.
      const double a = std::numbers::pi * (1.0 - value / 100.0);
      HPEN needle = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_WINDOWTEXT));
      SelectObject(dc, needle);
      MoveToEx(dc, static_cast<int>(cx), static_cast<int>(cy), nullptr);
      LineTo(dc, static_cast<int>(cx + 0.95 * rx * std::cos(a)),
             static_cast<int>(cy - 0.95 * ry * std::sin(a)));
      // The old objects go back first, because GDI does not delete a pen that is still selected.
      // The font and the system and stock brushes are not this procedure's to delete.
      SelectObject(dc, oldFont);
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(needle);
      DeleteObject(dial);
      DeleteObject(frame);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers it all
    default:
      return DefWindowProcW(hwnd, message, w, l);
  }
}

// Both ways of dismissing the box only hide it. The default handling of WM_CLOSE would destroy the
// window and leave NoticeBox holding a dead handle, which its next Show would use.
LRESULT CALLBACK NoticeProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) ShowWindow(hwnd, SW_HIDE);
      return 0;
    case WM_CLOSE:
      ShowWindow(hwnd, SW_HIDE);  // kept for the next message
      return 0;
    default:
      return DefWindowProcW(hwnd, message, w, l);
  }
}

}  // namespace

void SetGaugeValue(HWND gauge, int value) {
  const int clamped = std::clamp(value, kGaugeMin, kGaugeMax);
  // An unchanged value costs no repaint. The text length is tested too because a new gauge's
  // window data is already 0: without that, a first value of 0 would return here and an empty text
  // would never become "0%".
  if (GetWindowLongPtrW(gauge, GWLP_USERDATA) == clamped && GetWindowTextLengthW(gauge) > 0) {
    return;
  }
  SetWindowLongPtrW(gauge, GWLP_USERDATA, clamped);
  SetWindowTextW(gauge, (std::to_wstring(clamped) + L"%").c_str());
  // The paint reads both the window data and the text, so both are stored before it is requested.
  InvalidateRect(gauge, nullptr, FALSE);
}

// Has to succeed before a gauge or notice box is created. A second call for the same instance
// returns false, since Windows refuses a class name that is already registered.
bool RegisterControlClasses(HINSTANCE instance) {
  WNDCLASSEXW gauge{};
  gauge.cbSize = sizeof gauge;
  gauge.lpfnWndProc = GaugeProc;
  gauge.hInstance = instance;
  gauge.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  gauge.lpszClassName = kGaugeClass;
  WNDCLASSEXW notice{};
  notice.cbSize = sizeof notice;
  notice.lpfnWndProc = NoticeProc;
  notice.hInstance = instance;
  notice.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  notice.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  notice.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  notice.lpszClassName = kNoticeClass;
  return RegisterClassExW(&gauge) != 0 && RegisterClassExW(&notice) != 0;
}

// Destroying the popup takes its child controls with it. The font is not deleted here; it has to
// outlive the box, which measures and draws with it.
NoticeBox::~NoticeBox() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void NoticeBox::Show(const std::string& text) {
  const std::wstring wide = Wide(text);
  const int dpi = static_cast<int>(GetDpiForWindow(owner_));
  auto scaled = [dpi](int px) { return MulDiv(px, dpi, 96); };
  // The window and its controls are made once, at the first message, and reused. The sizes given
  // here are placeholders, replaced below before the window is first shown.
  if (hwnd_ == nullptr) {
    hwnd_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kNoticeClass, L"Quadrion",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 100,
                            100, owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
    text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0,
                            10, 10, hwnd_, nullptr, nullptr, nullptr);
    ok_ =
        CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                        0, 0, 10, 10, hwnd_, reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    SendMessageW(ok_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (warning_) {
      HWND icon =
          CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_ICON, scaled(12),
                          scaled(12), scaled(32), scaled(32), hwnd_, nullptr, nullptr, nullptr);
      SendMessageW(icon, STM_SETICON,
                   reinterpret_cast<WPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(32515))), 0);
    }
  }
  // As wide as the text wants up to a limit, as tall as it then is.
  HDC dc = GetDC(text_);
  HGDIOBJ old = SelectObject(dc, font_);
  RECT need{0, 0, scaled(420), 0};
  // DT_CALCRECT draws nothing: it shrinks the width to the widest line and sets the height. The
  // box's own font must be selected for this to match what the label shows, and DT_NOPREFIX
  // matches the label's SS_NOPREFIX, so an ampersand counts as a character in both.
  DrawTextW(dc, wide.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(text_, dc);
  const int margin = scaled(12);
  const int icon = warning_ ? scaled(40) : 0;
  const int buttonW = scaled(75), buttonH = scaled(23);
  // The button sets the least width, for short texts. At 96 dpi a warning whose text measures 200
  // by 32 gets a client area of 264 by 91, with the button at (177, 56); the three margins in the
  // height lie above the text, above the button and below it.
  const int clientW = std::max<int>(need.right + icon + 2 * margin, buttonW + 2 * margin);
  const int clientH = need.bottom + buttonH + 3 * margin;
  MoveWindow(text_, margin + icon, margin, need.right, need.bottom, TRUE);
  MoveWindow(ok_, clientW - buttonW - margin, clientH - buttonH - margin, buttonW, buttonH, TRUE);
  SetWindowTextW(text_, wide.c_str());
  RECT frame{0, 0, clientW, clientH};
  // Turns the client size into the size of the whole window, caption and border included. The left
  // and top come out negative, hence the differences taken below.
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)),
                           static_cast<UINT>(dpi));
  RECT owner;
  GetWindowRect(owner_, &owner);
  SetWindowPos(hwnd_, HWND_TOP, owner.left + scaled(40), owner.top + scaled(40),
               frame.right - frame.left, frame.bottom - frame.top, SWP_SHOWWINDOW);
  if (warning_) MessageBeep(MB_ICONWARNING);
}

}  // namespace quadrion
