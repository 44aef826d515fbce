// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The needle gauge, a window of its own class drawn with GDI.
#include <windows.h>

namespace quadrion {

inline constexpr const wchar_t* kGaugeClass = L"QuadrionGauge";

// Shows `value`, limited to 0..100, with the needle and as a percentage.
void SetGaugeValue(HWND gauge, int value);
// The gauge's and the notice box's window classes.
bool RegisterControlClasses(HINSTANCE instance);

}  // namespace quadrion
