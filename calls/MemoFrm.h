// The calls window's state that outlives the window.
#pragma once

#include <cstdint>
#include <string>

class TFont;

// Where received lines and typed commands are appended.
extern std::string CallsFileName;

// The window's last placement in pixels; 0 or below means not set.
extern int32_t MemoFormLeft;
extern int32_t MemoFormTop;
extern int32_t MemoFormWidth;
extern int32_t MemoFormHeight;

// The list's font; created and freed by the tray form.
extern TFont* MemoFont;
