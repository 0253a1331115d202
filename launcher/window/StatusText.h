#pragma once

#include <cstdint>
#include <string>

// What the launcher's window shows, worked out without the toolkit: the
// status texts, the bar's percentage and the window's place and layout.

namespace launcher_window {

// Layout in pixels, in the window's client area.
inline constexpr int kWindowWidth = 500;
inline constexpr int kWindowHeight = 120;
struct Rect {
  int x, y, width, height;
};
inline constexpr Rect kStatusRect{20, 15, 450, 20};
inline constexpr Rect kProgressRect{20, 40, 450, 25};

// The window's top-left corner that centres it on a screen of the given
// size (integer halves, truncated toward zero, so a screen smaller than the
// window gives a negative corner).
struct Point {
  int x, y;
};
Point CentredOrigin(int screenWidth, int screenHeight);

// The text while a task starts.
std::u16string WaitingText();

// Which update the progress line speaks of.
enum class UpdateKind {
  kResources,  // the resource files
  kProgram,    // the launcher itself
};

// One reading of the downloader's progress.
struct ProgressReading {
  uint32_t downloaded = 0;  // bytes so far
  uint32_t total = 0;       // bytes of the resource, 0 while unknown
  uint32_t bytesPerSecond = 0;
  uint32_t task = 0;        // 0-based index of the task (for the launcher: of the address in use)
  uint32_t taskCount = 0;
};

// The status line for a reading taken at tickMs: while no byte has arrived,
// the connecting text with (tickMs / 1000) mod 6 dots; otherwise the
// kilobyte line of the update kind (byte counts shifted right by 10).
std::u16string ProgressText(UpdateKind kind, const ProgressReading& reading, uint64_t tickMs);

// The bar's position for a reading: -1 while the total is unknown (the bar
// keeps moving without a position); otherwise downloaded / (total + 0.01) *
// 100 truncated, so a finished download shows 99 until its task ends.
int ProgressPercent(uint32_t downloaded, uint32_t total);

}  // namespace launcher_window
