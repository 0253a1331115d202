#pragma once

#include <cstdint>

#include "host/script/PagePort.h"

// The taskbar states the workers show while they run.
inline constexpr int32_t kTaskbarNone = 0;
inline constexpr int32_t kTaskbarNormal = 2;

// Progress from 0, moved on by the worker's reports.
inline void ShowTaskbarProgress(PagePort& page) {
  page.PostTaskbarProgress(true, kTaskbarNormal);
  page.PostTaskbarProgress(false, 0);
}

inline void ClearTaskbar(PagePort& page) { page.PostTaskbarProgress(true, kTaskbarNone); }
