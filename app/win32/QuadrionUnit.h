// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window on Windows, with Windows' own controls (common controls and
// GDI): the same layout, controls, handlers, gauges and lamp as the Qt window,
// over the same logic (app/logic/form_logic.h), which decides what each handler
// does and what a block's result changes; this class only draws.
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/logic/form_logic.h"
#include "app/logic/form_view.h"
#include "app/win32/control_ids.h"
#include "app/win32/offline_menu.h"
#include "audio/device_catalogue.h"
#include "audio/stream_engine.h"

namespace quadrion {

// A combo box as the device catalogue sees it.
class ComboListView : public DeviceListView {
 public:
  explicit ComboListView(HWND combo = nullptr) : combo_(combo) {}
  void AppendItem(const std::string& description) override;
  void SetText(const std::string& text) override;
  std::string ItemText(int32_t index) const override;

 private:
  HWND combo_;
};

// A box of the window's own messages: not modal, one text at a time.
class NoticeBox {
 public:
  NoticeBox(HWND owner, HFONT font, bool warning) : owner_(owner), font_(font), warning_(warning) {}
  ~NoticeBox();
  void Show(const std::string& text);
  HWND hwnd() const { return hwnd_; }

 private:
  HWND owner_;
  HFONT font_;
  bool warning_;
  HWND hwnd_ = nullptr;
  HWND text_ = nullptr;
  HWND ok_ = nullptr;
};

class TQuadrionform : public StreamHost, public BlockResultSink, private FormView {
 public:
  // Creates the window and its controls, then the logic's construction:
  // lists the devices of `sound`, reads the settings file, selects the saved
  // devices and builds the demodulator. `sound` must outlive the window.
  TQuadrionform(SoundSystem& sound, std::string executablePath, HINSTANCE instance);
  ~TQuadrionform() override;
  TQuadrionform(const TQuadrionform&) = delete;
  TQuadrionform& operator=(const TQuadrionform&) = delete;

  HWND hwnd() const { return hwnd_; }
  void Show(int showCommand);

  // Controls, named as in the layout.
  HWND Label1, Label2, Label3, Label4;
  HWND lev30k, levsepL, levsepR, levgain;
  HWND Auto30k, AutosepLch, AutosepRch;
  std::array<HWND, 4> levCH{};  // levCH1..levCH4
  HWND btnStartStop;
  HWND CD4rader;
  HWND PlayDevList, RecDevList;
  HWND SaveEn;
  HMENU MainMenu1, File1, Help1;

  // Handlers.
  void btnStartStopClick();
  void menuStartClick();
  void menuStopClick();
  void menuStoreConfigClick();
  void menuCloseClick();
  void Debug1Click();
  void SaveEnClick();
  void Auto30kClick();
  void AutosepLchClick();
  void AutosepRchClick();
  void CD4raderDblClick();
  void PlayDevListSelect(int index);
  void RecDevListSelect(int index);
  void menuCalibrateClick();
  void menuPlayTransferClick();
  void menuStopTransferClick();
  void menuAboutClick();
  void menuAnalyseClick();
  void menuDemodulateClick();
  void menuCancelJobClick();
  // The window's close: stops the stream, then releases the demodulator.
  void Close();

  // StreamHost.
  void ShowRunning(bool running) override;
  void SetCarrierLamp(bool seen) override;
  uintptr_t WindowHandle() const override;
  void StreamFailed(const std::string& why) override;
  void StartFailed(const std::string& why) override;
  void StartWarning(const std::string& what) override;
  void StreamGap(int64_t millis) override;
  // BlockResultSink, on the worker.
  void BlockFinished(const BlockResult& result) override;

 private:
  // FormView.
  void SetGauge(int channel, int value) override;
  void SetPosition(Bar bar, int value) override;
  int Position(Bar bar) const override;
  void ShowLamp(LampColour colour) override;
  void SetLampHint(const std::string& hint) override;
  void ShowRunningDisplay(bool running) override;
  void SetCalibrateEnabled(bool enabled) override;
  void SetStopTransferEnabled(bool enabled) override;
  void SetTitle(const std::string& title) override;
  void ShowNotice(const std::string& text) override;
  void ShowCalibrationResult(const std::string& text) override;
  void ShowSaveEn() override;
  void SetSaveEnChecked(bool checked) override;
  void PostToUiThread(UiCall call) override;
  void StartTimer(UiTimer timer, int intervalMs) override;
  void StopTimer(UiTimer timer) override;
  uintptr_t NativeHandle() const override;

  friend bool RegisterFormClasses(HINSTANCE instance);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void Command(int id, int code, HWND control);
  void Scroll(HWND bar, int code, int thumb);
  void CreateControls(HINSTANCE instance);
  void CreateMenus();
  HWND BarControl(Bar bar) const;
  // The bar's readout from its position.
  void ShowBarValue(Bar bar);
  // The device lists read afresh when a box opens; the chosen devices stay chosen.
  void RefreshDevices();
  int Scaled(int pixels) const;
  // Tahoma (or what stands for it) `pixels` high at 96 dpi, scaled.
  HFONT MakeFont(int pixels) const;

  FormLogic logic_;
  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  HFONT font_ = nullptr;
  HFONT lampFont_ = nullptr;
  HFONT narrowFont_ = nullptr;  // the labels' that would not fit beside their bars
  HWND tooltips_ = nullptr;
  std::array<HWND, 4> barValue_{};  // the bars' readouts, in the order of Bar
  HWND lampState_ = nullptr;        // the lamp's state in words
  COLORREF lampColour_;
  HBRUSH lampBrush_ = nullptr;
  ComboListView playListView_;
  ComboListView recListView_;
  std::unique_ptr<OfflineMenu> offline_;
  NoticeBox* notice_ = nullptr;
  NoticeBox* calibrationBox_ = nullptr;
  std::string executablePath_;
  SoundSystem* sound_ = nullptr;  // what the device lists come from
};

// The one main window, set from the start of its construction to its end.
extern TQuadrionform* Quadrionform;

// Registers the window classes of the form, its gauges and its boxes.
bool RegisterFormClasses(HINSTANCE instance);

}  // namespace quadrion
