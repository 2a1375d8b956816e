// What the window code and the control operations share.
#pragma once
#include "platform/win32/win32_platform.h"
#include "platform/window_texts.h"

namespace tessel {

constexpr int kSystemColour = kSystemColourFlag;  // the low byte is a GetSysColor index
inline COLORREF ResolveColour(int colour) {
  return colour & kSystemColour ? GetSysColor(colour & 0xFF) : static_cast<COLORREF>(colour);
}

constexpr UINT kCommandBase = 0x100;  // menu item and shortcut ids, in Command order
constexpr int kControlIdBase = 100;

}  // namespace tessel
