// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/win32/QuadrionUnit.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/logic/readouts.h"
#include "app/win32/controls.h"
#include "demod/demod_bank.h"
#include "version.h"

namespace quadrion {
namespace {

// Builds the main window from plain Win32 controls and leaves its behaviour to logic_. Messages
// enter at WindowProc, go through Handle to Command or Scroll and on to the logic, which draws by
// calling back methods such as SetPosition, ShowLamp and SetTitle. PostToUiThread turns a call
// into a posted message, so that its work runs on the thread that owns the window. The constructor
// depends on its order: window, display scale, menus and controls, then the logic that uses them,
// then the offline jobs.
constexpr int kClientWidth = 484;
constexpr int kClientHeight = 233;
// Font heights in pixels at 96 dpi: Tahoma 8 points, the lamp's 12; a label
// that does not fit beside its bar gets no smaller than 6 points.
constexpr int kLabelFontPixels = 11;
constexpr int kLampFontPixels = 16;
constexpr int kSmallestLabelPixels = 8;
constexpr int kLabelGap = 2;  // between a label and its bar
// Posted by any thread: runs FormLogic::RunUiCall(wParam) on the UI thread.
constexpr UINT kWmUiCall = WM_APP + 1;

// For a child window the menu argument of CreateWindowExW carries the control's id. The step
// through INT_PTR widens the int to pointer size before the cast.
HMENU MenuId(int id) {
  return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

std::string WindowText(HWND hwnd) {
  // One character more than the length, for the terminating null that GetWindowTextW writes. The
  // resize then cuts the string to the characters really copied, so an empty text gives an empty
  // string.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return Utf8(text);
}

}  // namespace

TQuadrionform* Quadrionform = nullptr;

void ComboListView::AppendItem(const std::string& description) {
  // The box keeps showing its text until a device is chosen.
  SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(description).c_str()));
}

// Selects the entry that matches the text, if there is one, and shows the text in either case. A
// search that fails returns CB_ERR, which is -1, and CB_SETCURSEL with -1 clears the selection and
// the edit field; that is why the text is written last.
void ComboListView::SetText(const std::string& text) {
  const std::wstring wide = Wide(text);
  const LRESULT found = SendMessageW(combo_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(wide.c_str()));
  SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  SetWindowTextW(combo_, wide.c_str());
}

std::string ComboListView::ItemText(int32_t index) const {
  // The length leaves out the terminating null, so the buffer gets one character more and is cut
  // back after the copy. An index outside the list gives CB_ERR and so an empty string.
  const LRESULT length = SendMessageW(combo_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(combo_, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return Utf8(text);
}

// Must have succeeded before a TQuadrionform is built, since the constructor creates its window
// from kFormClass. The control classes are registered only if the form's class was.
bool RegisterFormClasses(HINSTANCE instance) {
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = TQuadrionform::WindowProc;
  form.hInstance = instance;
  form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
  form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  form.lpszClassName = kFormClass;
  return RegisterClassExW(&form) != 0 && RegisterControlClasses(instance);
}

// Throws when the window cannot be created, and passes on what logic_.Construct throws. The
// destructor does not run for an object whose constructor threw, so each of these paths clears
// Quadrionform itself, and the second also destroys the window.
TQuadrionform::TQuadrionform(SoundSystem& sound, std::string executablePath, HINSTANCE instance)
    : logic_(*this, executablePath),
      lampColour_(GetSysColor(COLOR_BTNFACE)),
      executablePath_(std::move(executablePath)) {
  // 1. The window and its controls; reachable process-wide from here on.
  // Single, fixed border: no resizing.
  Quadrionform = this;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // The last argument, this, comes back in WM_NCCREATE, where WindowProc stores it with the
  // window. The size given here is provisional, as the display's scale can be asked for only once
  // the window exists.
  hwnd_ =
      CreateWindowExW(WS_EX_APPWINDOW, kFormClass, L"Quadrion", style, CW_USEDEFAULT, CW_USEDEFAULT,
                      kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) {
    Quadrionform = nullptr;
    throw std::runtime_error("The window could not be created");
  }
  // Needed before the menus and controls, because each size below goes through Scaled. The
  // fallback of 96 makes Scaled return its argument unchanged.
  dpi_ = static_cast<int>(GetDpiForWindow(hwnd_));
  if (dpi_ <= 0) dpi_ = 96;
  CreateMenus();
  CreateControls(instance);
  // The client area is 484 x 233 below the menu bar, at the display's scale.
  RECT frame{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  // TRUE makes room for the menu bar. The call moves the left and top edges below zero, so the
  // outer size is the difference of the edges, not right and bottom alone.
  AdjustWindowRectExForDpi(&frame, style, TRUE, WS_EX_APPWINDOW, static_cast<UINT>(dpi_));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // 2 to 5: the device lists, the settings file, the saved devices, the demodulator.
  playListView_ = ComboListView(PlayDevList);
  recListView_ = ComboListView(RecDevList);
  try {
    logic_.Construct(sound, playListView_, recListView_, *this, *this);
    // Set only after Construct has succeeded; RefreshDevices does nothing while it is null.
    sound_ = &sound;
  } catch (...) {
    // Nothing may be left pointing at a window that was never finished.
    demodBank.reset();
    Quadrionform = nullptr;
    DestroyWindow(hwnd_);
    throw;
  }
  // Handed four functions: one that reads the bars and chain for a demodulation, one that puts an
  // analysis's suggestions into the bars, one that follows whether a job runs, and one that shows
  // progress in the title. Handle tests offline_ before it passes a job message on, since the
  // pointer is null until this point and again once the destructor has reset it.
  offline_ = std::make_unique<OfflineMenu>(
      hwnd_,
      [this] {
        WindowChain c;
        c.threshold = Position(Bar::kLev30k);
        c.preGain = Position(Bar::kLevgain);
        c.sepLeft = Position(Bar::kLevsepL);
        c.sepRight = Position(Bar::kLevsepR);
        // Without a demodulator bank the gate counts as on.
        c.gate = !demodBank || demodBank->carrierGate;
        c.chain = logic_.chainOptions();
        return c;
      },
      [this](const TransferAnalysis& a) {
        // The suggestions go through SetPosition, so they are clamped and reach the logic just as
        // a bar moved by hand does. A side without a suggested separation keeps its bar.
        SetPosition(Bar::kLev30k, a.suggestedThreshold);
        SetPosition(Bar::kLevgain, a.suggestedPreGain);
        if (a.suggestedSeparation[0]) SetPosition(Bar::kLevsepL, *a.suggestedSeparation[0]);
        if (a.suggestedSeparation[1]) SetPosition(Bar::kLevsepR, *a.suggestedSeparation[1]);
      },
      [this](bool busy) {
        // The two items that start a job and the one that cancels it are kept opposite, so the
        // menu offers no second job while one runs.
        const UINT idle = MF_BYCOMMAND | (busy ? MF_GRAYED : MF_ENABLED);
        EnableMenuItem(File1, kIdMenuAnalyse, idle);
        EnableMenuItem(File1, kIdMenuDemodulate, idle);
        EnableMenuItem(File1, kIdMenuCancelJob, MF_BYCOMMAND | (busy ? MF_ENABLED : MF_GRAYED));
      },
      [this](const std::string& progress) { logic_.SetJobTitle(progress); });
}

TQuadrionform::~TQuadrionform() {
  offline_.reset();  // a job under way is cancelled and waited for
  Close();
  ConfigureStream(StreamSetup{});
  delete notice_;
  delete calibrationBox_;
  if (hwnd_ != nullptr) {
    // DestroyWindow sends WM_DESTROY to this window. With the stored pointer cleared, WindowProc
    // passes it to the default handler instead of calling into a form that is being destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // The brush and fonts go after the window, whose controls were still using them. Each may be
  // null: the brush is made at the first painting of the lamp, and narrowFont_ only when a label
  // needs it.
  if (lampBrush_ != nullptr) DeleteObject(lampBrush_);
  if (font_ != nullptr) DeleteObject(font_);
  if (lampFont_ != nullptr) DeleteObject(lampFont_);
  if (narrowFont_ != nullptr) DeleteObject(narrowFont_);
  if (Quadrionform == this) Quadrionform = nullptr;
}

void TQuadrionform::Show(int showCommand) {
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
  SetFocus(PlayDevList);  // tab index 0 has the focus when the window opens
}

int TQuadrionform::Scaled(int pixels) const {
  // MulDiv rounds to the nearest whole number: at 144 dpi the client width of 484 becomes 726 and
  // the height of 233, exactly 349.5, becomes 350.
  return MulDiv(pixels, dpi_, 96);
}

HFONT TQuadrionform::MakeFont(int pixels) const {
  // A negative height asks for that character height, without the extra leading of a line. At 144
  // dpi 11 pixels become -17. The caller owns the font and must delete it.
  return CreateFontW(-Scaled(pixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                     L"Tahoma");
}

// The grayed items are those that need something running; ShowRunningDisplay, SetCalibrateEnabled,
// SetStopTransferEnabled and the busy function of offline_ switch them later. After SetMenu the
// menus belong to the window and are freed with it, so the destructor does not destroy them.
void TQuadrionform::CreateMenus() {
  MainMenu1 = CreateMenu();
  File1 = CreatePopupMenu();
  AppendMenuW(File1, MF_STRING, kIdMenuStart, L"Start");
  AppendMenuW(File1, MF_STRING | MF_GRAYED, kIdMenuStop, L"Stop");
  AppendMenuW(File1, MF_SEPARATOR, 0, nullptr);  // N1
  AppendMenuW(File1, MF_STRING, kIdMenuStoreConfig, L"Store config");
  AppendMenuW(File1, MF_SEPARATOR, 0, nullptr);  // Close1
  AppendMenuW(File1, MF_STRING, kIdMenuClose, L"Close");
  AppendMenuW(File1, MF_SEPARATOR, 0, nullptr);  // N2
  AppendMenuW(File1, MF_STRING, kIdDebug1, L"Debug");
  // Beyond the layout's items.
  AppendMenuW(File1, MF_STRING | MF_GRAYED, kIdMenuCalibrate, L"Calibrate alignment");
  AppendMenuW(File1, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(File1, MF_STRING, kIdMenuPlayTransfer, L"Play transfer...");
  AppendMenuW(File1, MF_STRING | MF_GRAYED, kIdMenuStopTransfer, L"Stop transfer");
  AppendMenuW(File1, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(File1, MF_STRING, kIdMenuAnalyse, L"Analyse transfer...");
  AppendMenuW(File1, MF_STRING, kIdMenuDemodulate, L"Demodulate to files...");
  AppendMenuW(File1, MF_STRING | MF_GRAYED, kIdMenuCancelJob, L"Cancel transfer job");
  AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(File1), L"&File");
  Help1 = CreatePopupMenu();
  AppendMenuW(Help1, MF_STRING, kIdMenuAbout, L"&About Quadrion");
  AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(Help1), L"&Help");
  SetMenu(hwnd_, MainMenu1);
}

void TQuadrionform::CreateControls(HINSTANCE instance) {
  // Tahoma, 8 points (-11 pixels at 96 dpi); the lamp's own 12 points (-16).
  font_ = MakeFont(kLabelFontPixels);
  lampFont_ = MakeFont(kLampFontPixels);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // Takes positions and sizes in pixels at 96 dpi and scales them itself, so callers must not
  // scale them first. The parent window destroys the controls made here.
  auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id, int left, int top,
                  int width, int height) {
    HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, Scaled(left), Scaled(top),
                             Scaled(width), Scaled(height), hwnd_, MenuId(id), instance, nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return h;
  };
  auto label = [&](const wchar_t* text, int left, int top, int width, int height) {
    return make(L"STATIC", text, SS_LEFT | SS_NOPREFIX, 0, left, top, width, height);
  };
  auto bar = [&](int id, int left, int top, int width, int maximum) {
    HWND h = make(L"SCROLLBAR", L"", WS_TABSTOP | SBS_HORZ, id, left, top, width, 17);
    // The page size is 0, which lets the thumb reach the maximum; a page of n units would stop it
    // n - 1 short.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS | SIF_PAGE, 0, maximum, 0, 0, 0};
    SetScrollInfo(h, SB_CTL, &si, FALSE);
    return h;
  };
  auto button = [&](const wchar_t* text, int id, int left, int top, int width, int height) {
    return make(L"BUTTON", text, WS_TABSTOP | BS_PUSHBUTTON, id, left, top, width, height);
  };
  // The layout, in the tab order of its tab indexes (children take focus in
  // the order they are made): the device boxes first.
  PlayDevList = make(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                     kIdPlayDevList, 288, 105, 145, 200);
  RecDevList = make(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                    kIdRecDevList, 288, 132, 145, 200);
  // These names stand in the boxes until a device's name is set or chosen. A drop-down box can
  // show text that is not in its list, which SetText and Reselect rely on too.
  SetWindowTextW(PlayDevList, L"PlayDevList");
  SetWindowTextW(RecDevList, L"RecDevList");
  lev30k = bar(kIdLev30k, 84, 8, 289, kSeparationBarMax);
  levsepL = bar(kIdLevsepL, 84, 40, 289, kSeparationBarMax);
  levsepR = bar(kIdLevsepR, 84, 72, 289, kSeparationBarMax);
  Auto30k = button(L"Auto", kIdAuto30k, 379, 8, 65, 17);
  AutosepLch = button(L"Auto", kIdAutosepLch, 379, 40, 65, 17);
  AutosepRch = button(L"Auto", kIdAutosepRch, 379, 71, 65, 17);
  btnStartStop = button(L"Start", kIdBtnStartStop, 114, 113, 64, 33);
  levgain = bar(kIdLevgain, 288, 195, 113, kGainBarMax);
  // Made without the helper, which would add WS_VISIBLE; ShowSaveEn brings it up.
  SaveEn = CreateWindowExW(0, L"BUTTON", L"SaveEn", WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX,
                           Scaled(408), Scaled(172), Scaled(97), Scaled(17), hwnd_,
                           MenuId(kIdSaveEn), instance, nullptr);  // not visible
  SendMessageW(SaveEn, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  Label1 = label(L"30kHz level", 8, 8, 54, 13);
  Label2 = label(L"Lch separation", 8, 40, 70, 13);
  Label3 = label(L"Rch separation", 6, 72, 72, 13);
  Label4 = label(L"PreGain", 323, 176, 37, 13);
  // Labels size themselves to their text, as the layout's did in Tahoma. A
  // label that would reach under its bar (a font substituted for Tahoma is
  // wider) ends at the bar's left edge, in one smaller font for all such
  // labels: the largest in which each of their texts fits.
  const struct {
    HWND label;
    HWND bar;  // what the label stays left of, or none
  } labels[] = {{Label1, lev30k}, {Label2, levsepL}, {Label3, levsepR}, {Label4, nullptr}};
  auto textWidth = [this](HWND l, HFONT font) {
    const std::wstring text = Wide(WindowText(l));
    HDC dc = GetDC(l);
    // The font is selected only for the measuring. The old one is put back before the context is
    // released, so that the caller can delete a trial font that is no longer in use.
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(l, dc);
    return static_cast<int>(size.cx);
  };
  auto clientRect = [this](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    // GetWindowRect answers in screen coordinates, while SetWindowPos and the layout use the
    // parent's client area. The 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  int narrowPixels = kLabelFontPixels;
  // Finds the largest size at which each label that has a bar fits beside it. narrowPixels carries
  // over from label to label and only falls: if the first fits at 10 and the second only at 9, the
  // result is 9. The loop stops short of the smallest size, which is therefore accepted without
  // being measured.
  for (const auto& [l, rightOf] : labels) {
    if (rightOf == nullptr) continue;
    // At 96 dpi the first label begins at 8 and its bar at 84, which with the gap of 2 leaves 74
    // pixels.
    const int room = clientRect(rightOf).left - Scaled(kLabelGap) - clientRect(l).left;
    for (int px = narrowPixels; px > kSmallestLabelPixels; --px) {
      HFONT trial = MakeFont(px);
      const bool fits = textWidth(l, trial) <= room;
      DeleteObject(trial);
      if (fits) break;
      narrowPixels = px - 1;
    }
  }
  // Stays null when each label fits in the normal font, and the next loop then changes widths
  // alone.
  if (narrowPixels < kLabelFontPixels) narrowFont_ = MakeFont(narrowPixels);
  for (const auto& [l, rightOf] : labels) {
    const RECT r = clientRect(l);
    int width = std::max<int>(textWidth(l, font_), r.right - r.left);
    if (rightOf != nullptr) {
      const int room = clientRect(rightOf).left - Scaled(kLabelGap) - r.left;
      if (width > room && narrowFont_ != nullptr) {
        SendMessageW(l, WM_SETFONT, reinterpret_cast<WPARAM>(narrowFont_), FALSE);
      }
      // The last word on the width: even a label too wide in the smallest font ends before its
      // bar.
      width = std::min(width, room);
    }
    SetWindowPos(l, nullptr, 0, 0, width, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  // The lamp: opaque, its own background (WM_CTLCOLORSTATIC); double clicks
  // reach the window through SS_NOTIFY.
  CD4rader =
      make(L"STATIC", L"CD-4", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, kIdCD4rader, 126, 152, 36, 19);
  SendMessageW(CD4rader, WM_SETFONT, reinterpret_cast<WPARAM>(lampFont_), FALSE);

  const struct {
    const wchar_t* hint;
    int left, top;
  } gauges[] = {{L"LeftFront/CH1", 27, 108},
                {L"LeftRear/CH2", 27, 163},
                {L"RightFront/CH3", 184, 108},
                {L"RightRear/CH4", 184, 163}};
  tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                              nullptr, instance, nullptr);
  for (int i = 0; i < 4; ++i) {
    levCH[static_cast<size_t>(i)] =
        make(kGaugeClass, L"", 0, kIdLevCH1 + i, gauges[i].left, gauges[i].top, 81, 49);
    SetGaugeValue(levCH[static_cast<size_t>(i)], 0);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND says that uId is the control's handle, and TTF_SUBCLASS lets the tooltip watch
    // that control's mouse messages itself, so the window need not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(levCH[static_cast<size_t>(i)]);
    tool.lpszText = const_cast<wchar_t*>(gauges[i].hint);
    SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The readouts beside the bars, the gauges and the lamp: static texts.
  auto readout = [&](int id, const std::string& text, const ReadoutPlace& p) {
    const DWORD align = p.align == ReadoutAlign::kLeft    ? SS_LEFT
                        : p.align == ReadoutAlign::kRight ? SS_RIGHT
                                                          : SS_CENTER;
    return make(L"STATIC", Wide(text).c_str(), align | SS_CENTERIMAGE | SS_NOPREFIX, id, p.left,
                p.top, p.width, p.height);
  };
  // The texts are stored by their place in kBarReadouts, while ShowBarValue looks them up by the
  // number of the Bar. Entry i of that table must therefore describe the bar whose number is i.
  for (size_t i = 0; i < kBarReadouts.size(); ++i) {
    barValue_[i] = readout(kIdBarValue + static_cast<int>(i), "", kBarReadouts[i].place);
  }
  for (size_t i = 0; i < kGaugeReadouts.size(); ++i) {
    readout(kIdGaugeName + static_cast<int>(i), kGaugeReadouts[i].shortName,
            kGaugeReadouts[i].place);
  }
  lampState_ =
      readout(kIdLampState, LampStateText(LampColour::kButtonFace, running), kLampStatePlace);
  // Run once the bars and their readouts both exist, to replace the empty texts with the starting
  // values.
  for (const BarReadout& b : kBarReadouts) ShowBarValue(b.bar);

  TTTOOLINFOW lampTool{};
  lampTool.cbSize = sizeof lampTool;
  lampTool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  lampTool.hwnd = hwnd_;
  lampTool.uId = reinterpret_cast<UINT_PTR>(CD4rader);
  // Registered with an empty text, which shows no tip, so that SetLampHint has an entry to update.
  lampTool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&lampTool));
}

HWND TQuadrionform::BarControl(Bar bar) const {
  switch (bar) {
    case Bar::kLev30k:
      return lev30k;
    case Bar::kLevsepL:
      return levsepL;
    case Bar::kLevsepR:
      return levsepR;
    case Bar::kLevgain:
      break;
  }
  return levgain;
}

LRESULT CALLBACK TQuadrionform::WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // WM_NCCREATE carries the pointer given to CreateWindowExW. It is kept in the window's user
  // data, from where later messages find their form.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<TQuadrionform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // hwnd_ is null until CreateWindowExW has returned, so messages sent during creation take the
  // default path and do not reach a form without its handle. The null test also covers messages
  // before WM_NCCREATE and after the destructor has cleared the pointer.
  if (form == nullptr || form->hwnd_ == nullptr) return DefWindowProcW(hwnd, message, w, l);
  // An exception of a handler (a settings file that cannot be written) is
  // shown in the standard error box, and the window goes on.
  try {
    return form->Handle(message, w, l);
  } catch (const std::exception& e) {
    MessageBoxW(hwnd, Wide(e.what()).c_str(), L"Quadrion", MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBoxW(hwnd, L"", L"Quadrion", MB_OK | MB_ICONERROR);
  }
  return 0;
}

LRESULT TQuadrionform::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l));
      return 0;
    case WM_HSCROLL:
      // The thumb's position comes in the upper 16 bits of the message; Scroll needs it for
      // SB_THUMBPOSITION.
      Scroll(reinterpret_cast<HWND>(l), LOWORD(w), static_cast<int16_t>(HIWORD(w)));
      return 0;
    case WM_CTLCOLORSTATIC:
      // The lamp alone gets its own colour; the other static texts fall through to the default
      // handler.
      if (reinterpret_cast<HWND>(l) == CD4rader) {
        HDC dc = reinterpret_cast<HDC>(w);
        SetBkColor(dc, lampColour_);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // Made when first needed and kept until ShowLamp changes the colour. The system does not
        // free a brush returned from this message, so it stays the form's to delete.
        if (lampBrush_ == nullptr) lampBrush_ = CreateSolidBrush(lampColour_);
        return reinterpret_cast<LRESULT>(lampBrush_);
      }
      break;
    case WM_TIMER:
      // Takes off the 1 that StartTimer adds to the timer's number.
      logic_.OnTimer(static_cast<UiTimer>(w - 1));
      return 0;
    case kWmUiCall:
      logic_.RunUiCall(static_cast<UiCall>(w));
      return 0;
    case OfflineMenu::kWmJobDone:
      if (offline_) offline_->JobDone();
      return 0;
    case OfflineMenu::kWmJobProgress:
      if (offline_) offline_->ShowProgress();
      return 0;
    // The logic is closed while the controls still exist. DestroyWindow then sends WM_DESTROY,
    // whose quit message ends the message loop.
    case WM_CLOSE:
      Close();
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, w, l);
}

// Controls report several events under one id, so their cases test the notification code; menu
// items have a single event and go straight to their handler.
void TQuadrionform::Command(int id, int code, HWND control) {
  switch (id) {
    case kIdBtnStartStop:
      if (code == BN_CLICKED) btnStartStopClick();
      return;
    case kIdAuto30k:
      if (code == BN_CLICKED) Auto30kClick();
      return;
    case kIdAutosepLch:
      if (code == BN_CLICKED) AutosepLchClick();
      return;
    case kIdAutosepRch:
      if (code == BN_CLICKED) AutosepRchClick();
      return;
    case kIdSaveEn:
      if (code == BN_CLICKED) SaveEnClick();
      return;
    case kIdCD4rader:
      if (code == STN_DBLCLK) CD4raderDblClick();
      return;
    case kIdPlayDevList:
    case kIdRecDevList:
      // The lists are read again as a box opens, so a device plugged in since the start can be
      // chosen without a restart.
      if (code == CBN_DROPDOWN) RefreshDevices();
      if (code == CBN_SELCHANGE) {
        const int index = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
        id == kIdPlayDevList ? PlayDevListSelect(index) : RecDevListSelect(index);
      }
      return;
    case kIdMenuStart:
      return menuStartClick();
    case kIdMenuStop:
      return menuStopClick();
    case kIdMenuStoreConfig:
      return menuStoreConfigClick();
    case kIdMenuClose:
      return menuCloseClick();
    case kIdDebug1:
      return Debug1Click();
    case kIdMenuCalibrate:
      return menuCalibrateClick();
    case kIdMenuPlayTransfer:
      return menuPlayTransferClick();
    case kIdMenuStopTransfer:
      return menuStopTransferClick();
    case kIdMenuAbout:
      return menuAboutClick();
    case kIdMenuAnalyse:
      return menuAnalyseClick();
    case kIdMenuDemodulate:
      return menuDemodulateClick();
    case kIdMenuCancelJob:
      return menuCancelJobClick();
    default:
      return;
  }
}

namespace {

// After the lists are read afresh: the chosen device where the new list has
// it, else nothing selected and the box's text kept, marked when the device
// is no longer listed (a start then says it cannot be opened).
void Reselect(const DeviceGuid& chosen, const std::string& shown,
              const std::array<DeviceGuid, MaxDevices>& guids, int32_t count, int32_t& index,
              HWND box) {
  // A null id stands for no chosen device and skips the search.
  for (int32_t i = 0; !chosen.IsNull() && i < count; ++i) {
    if (guids[static_cast<size_t>(i)] == chosen) {
      index = i;
      SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
  // Clearing the selection empties the box's edit field as well, so the text is written after it.
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  const std::string gone = " (not found)";
  // Keeps the mark from piling up: a text that already ends in it is shown unchanged at the next
  // refresh. The length test comes first, because the subtraction on unsigned sizes would wrap for
  // a shorter text.
  const bool marked = shown.size() >= gone.size() &&
                      shown.compare(shown.size() - gone.size(), gone.size(), gone) == 0;
  SetWindowTextW(box, Wide(chosen.IsNull() || marked ? shown : shown + gone).c_str());
}

}  // namespace

void TQuadrionform::RefreshDevices() {
  if (sound_ == nullptr) return;
  // The chosen ids and the shown texts are copied before anything is emptied, since
  // CB_RESETCONTENT clears a box's text along with its list. The boxes must be emptied before the
  // devices are read, as AppendItem only adds.
  const DeviceGuid play = playDevGuid;
  const DeviceGuid rec = recDevGuid;
  const std::string playShown = WindowText(PlayDevList);
  const std::string recShown = WindowText(RecDevList);
  SendMessageW(PlayDevList, CB_RESETCONTENT, 0, 0);
  SendMessageW(RecDevList, CB_RESETCONTENT, 0, 0);
  EnumerateDevices(*sound_, playListView_, recListView_);
  Reselect(play, playShown, playDevGuids, playDevCount, logic_.playDevIndex, PlayDevList);
  Reselect(rec, recShown, recDevGuids, recDevCount, logic_.recDevIndex, RecDevList);
}

// Finds the bar by its control handle, works out the new position from the scroll code and leaves
// the limits to SetPosition: a step left at 0 gives -1, which is clamped back to 0. Codes without
// a case, such as the one that ends a scroll, change nothing.
void TQuadrionform::Scroll(HWND control, int code, int thumb) {
  for (Bar bar : {Bar::kLev30k, Bar::kLevsepL, Bar::kLevsepR, Bar::kLevgain}) {
    if (BarControl(bar) != control) continue;
    // Small and large steps of 1.
    int v = Position(bar);
    switch (code) {
      case SB_LINELEFT:
      case SB_PAGELEFT:
        --v;
        break;
      case SB_LINERIGHT:
      case SB_PAGERIGHT:
        ++v;
        break;
      case SB_LEFT:
        v = 0;
        break;
      case SB_RIGHT:
        v = BarMax(bar);
        break;
      case SB_THUMBTRACK: {
        // While the thumb is dragged its place is asked from the control, which gives the full 32
        // bits instead of the 16 in the message.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(control, SB_CTL, &si);
        v = si.nTrackPos;
        break;
      }
      case SB_THUMBPOSITION:
        v = thumb;
        break;
      default:
        return;
    }
    SetPosition(bar, v);
    return;
  }
}

// --- the stream engine's host calls, to the logic ---

void TQuadrionform::ShowRunning(bool isRunning) {
  logic_.ShowRunning(isRunning);
}
void TQuadrionform::SetCarrierLamp(bool seen) {
  logic_.SetCarrierLamp(seen);
}
uintptr_t TQuadrionform::WindowHandle() const {
  return NativeHandle();
}
void TQuadrionform::BlockFinished(const BlockResult& result) {
  logic_.BlockFinished(result);
}
void TQuadrionform::StreamFailed(const std::string& why) {
  logic_.StreamFailed(why);
}
void TQuadrionform::StartFailed(const std::string& why) {
  logic_.StartFailed(why);
}
void TQuadrionform::StartWarning(const std::string& what) {
  logic_.StartWarning(what);
}
void TQuadrionform::StreamGap(int64_t millis) {
  logic_.StreamGap(millis);
}

// --- FormView: what the logic draws ---

void TQuadrionform::SetGauge(int channel, int value) {
  // Channels run from 0 to 3 in the order of the gauges in CreateControls: left front, left rear,
  // right front, right rear.
  SetGaugeValue(levCH[static_cast<size_t>(channel)], value);
}

// The common path for a bar moved by the user, the logic or an analysis. The control is set first,
// because ShowBarValue reads the position back from it. An unchanged position is not set again,
// which saves a redraw, but the logic is still told of it.
void TQuadrionform::SetPosition(Bar bar, int value) {
  const int clamped = std::clamp(value, 0, BarMax(bar));
  HWND control = BarControl(bar);
  if (GetScrollPos(control, SB_CTL) != clamped) SetScrollPos(control, SB_CTL, clamped, TRUE);
  ShowBarValue(bar);
  logic_.PositionChanged(bar, clamped);
}

void TQuadrionform::ShowBarValue(Bar bar) {
  const std::wstring text = Wide(BarValueText(bar, Position(bar)));
  SetWindowTextW(barValue_[static_cast<size_t>(bar)], text.c_str());
}

int TQuadrionform::Position(Bar bar) const {
  // The scroll bar itself holds the position; the form keeps no copy that could fall out of step.
  return GetScrollPos(BarControl(bar), SB_CTL);
}

void TQuadrionform::ShowLamp(LampColour colour) {
  switch (colour) {
    case LampColour::kRed:
      lampColour_ = RGB(255, 0, 0);
      break;
    case LampColour::kGreen:
      lampColour_ = RGB(0, 128, 0);
      break;
    case LampColour::kButtonFace:
      lampColour_ = GetSysColor(COLOR_BTNFACE);
      break;
  }
  // The old brush has the old colour, so it is dropped here. The InvalidateRect below makes the
  // lamp repaint, and WM_CTLCOLORSTATIC then creates a brush in the new colour.
  if (lampBrush_ != nullptr) DeleteObject(lampBrush_);
  lampBrush_ = nullptr;
  InvalidateRect(CD4rader, nullptr, TRUE);
  SetWindowTextW(lampState_, Wide(LampStateText(colour, running)).c_str());
}

void TQuadrionform::SetLampHint(const std::string& hint) {
  const std::wstring text = Wide(hint);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = hwnd_;
  // The tooltip finds its entry by hwnd and uId together, so both must equal what CreateControls
  // registered for the lamp.
  tool.uId = reinterpret_cast<UINT_PTR>(CD4rader);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(tooltips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TQuadrionform::ShowRunningDisplay(bool isRunning) {
  SetWindowTextW(btnStartStop, isRunning ? L"Stop" : L"Start");
  EnableMenuItem(File1, kIdMenuStart, MF_BYCOMMAND | (isRunning ? MF_GRAYED : MF_ENABLED));
  EnableMenuItem(File1, kIdMenuStop, MF_BYCOMMAND | (isRunning ? MF_ENABLED : MF_GRAYED));
}

void TQuadrionform::SetCalibrateEnabled(bool enabled) {
  EnableMenuItem(File1, kIdMenuCalibrate, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TQuadrionform::SetStopTransferEnabled(bool enabled) {
  EnableMenuItem(File1, kIdMenuStopTransfer, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void TQuadrionform::SetTitle(const std::string& title) {
  SetWindowTextW(hwnd_, Wide(title).c_str());
}

void TQuadrionform::ShowNotice(const std::string& text) {
  // Made at the first notice and used again afterwards; the destructor deletes it. The calibration
  // box below is kept in the same way, apart from this one, so that the two texts do not replace
  // each other.
  if (notice_ == nullptr) notice_ = new NoticeBox(hwnd_, font_, true);
  notice_->Show(text);
}

void TQuadrionform::ShowCalibrationResult(const std::string& text) {
  if (calibrationBox_ == nullptr) calibrationBox_ = new NoticeBox(hwnd_, font_, false);
  calibrationBox_->Show(text);
}

void TQuadrionform::ShowSaveEn() {
  ShowWindow(SaveEn, SW_SHOW);
}

void TQuadrionform::SetSaveEnChecked(bool checked) {
  SendMessageW(SaveEn, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TQuadrionform::PostToUiThread(UiCall call) {
  // Posting returns at once and may be done from any thread. The call's number travels in wParam,
  // and Handle passes it to RunUiCall when the message is taken from the queue.
  PostMessageW(hwnd_, kWmUiCall, static_cast<WPARAM>(call), 0);
}

void TQuadrionform::StartTimer(UiTimer timer, int intervalMs) {
  // A window's timer needs an id other than zero, so the numbers are moved up by 1. Starting a
  // timer that already runs replaces it with the new interval.
  SetTimer(hwnd_, static_cast<UINT_PTR>(timer) + 1, static_cast<UINT>(intervalMs), nullptr);
}

void TQuadrionform::StopTimer(UiTimer timer) {
  KillTimer(hwnd_, static_cast<UINT_PTR>(timer) + 1);
}

uintptr_t TQuadrionform::NativeHandle() const {
  return reinterpret_cast<uintptr_t>(hwnd_);
}

// --- the handlers, to the logic ---

void TQuadrionform::btnStartStopClick() {
  logic_.StartStop();
}
void TQuadrionform::menuStartClick() {
  logic_.Start();
}
void TQuadrionform::menuStopClick() {
  logic_.Stop();
}
void TQuadrionform::menuStoreConfigClick() {
  logic_.StoreConfig();
}
void TQuadrionform::menuCloseClick() {
  // Posted, not called, so that the window closes by the same WM_CLOSE path as its title bar
  // button, after this menu command has returned.
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}
void TQuadrionform::Debug1Click() {
  logic_.Debug();
}
void TQuadrionform::SaveEnClick() {
  // An automatic check box has already changed its mark when the click is reported, so this reads
  // the new state.
  logic_.SaveEn(SendMessageW(SaveEn, BM_GETCHECK, 0, 0) == BST_CHECKED);
}
void TQuadrionform::Auto30kClick() {
  logic_.Auto30k();
}
void TQuadrionform::AutosepLchClick() {
  logic_.AutoSepL();
}
void TQuadrionform::AutosepRchClick() {
  logic_.AutoSepR();
}
void TQuadrionform::CD4raderDblClick() {
  logic_.LampDoubleClick();
}
void TQuadrionform::PlayDevListSelect(int index) {
  logic_.PlayDevSelect(index);
}
void TQuadrionform::RecDevListSelect(int index) {
  logic_.RecDevSelect(index);
}
void TQuadrionform::menuCalibrateClick() {
  logic_.Calibrate();
}

void TQuadrionform::menuPlayTransferClick() {
  // Must begin as an empty string, because the dialog takes its contents as the file name to start
  // with.
  wchar_t file[MAX_PATH * 4] = L"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  ofn.lpstrFilter = kTransferFilter;
  ofn.lpstrFile = file;
  // Counted in characters, not bytes.
  ofn.nMaxFile = static_cast<DWORD>(std::size(file));
  ofn.lpstrTitle = L"Play transfer";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  // The call returns zero when the dialog is cancelled or fails, and nothing is then played.
  if (GetOpenFileNameW(&ofn)) logic_.PlayTransfer(Utf8(file));
}

void TQuadrionform::menuStopTransferClick() {
  logic_.StopTransfer();
}

void TQuadrionform::menuAboutClick() {
  const std::string text =
      std::string("Quadrion ") + kVersion +
      "\n\nA real-time demodulator for CD-4 discrete four-channel records: two channels of the "
      "pick-up in, four loudspeaker channels out, at 96 kHz.\n\nCopyright \u00a9 2026 the "
      "Quadrion developers.\nLicence: GNU General Public License, version 2 or (at your "
      "option) any later version (GPL-2.0-or-later). Quadrion is free software and comes "
      "with ABSOLUTELY NO WARRANTY.\n\nThe licence and the notices of the code built in: "
      "LICENSE and the folder licences beside the program. How to use it: README.md.";
  MessageBoxW(hwnd_, Wide(text).c_str(), L"About Quadrion", MB_OK | MB_ICONINFORMATION);
}

void TQuadrionform::menuAnalyseClick() {
  offline_->Analyse();
}

void TQuadrionform::menuDemodulateClick() {
  offline_->Demodulate();
}

void TQuadrionform::menuCancelJobClick() {
  offline_->Cancel();
}

// Reached from WM_CLOSE and again from the destructor, so the logic's Close has to bear being
// called a second time.
void TQuadrionform::Close() {
  logic_.Close();
}

}  // namespace quadrion
