/*
 * Derives the window's position, the status texts and the bar's percent from the screen size and a
 * progress reading.
 */
#include "launcher/window/StatusText.h"

#include "common/text/TextFormat.h"

namespace launcher_window {

Point CentredOrigin(int screenWidth, int screenHeight) {
  // A 1920 x 1080 screen gives (710, 480) for the 500 x 120 window.
  return {(screenWidth - kWindowWidth) / 2, (screenHeight - kWindowHeight) / 2};
}

std::u16string WaitingText() { return u"正在更新：请稍后..."; }

std::u16string ProgressText(UpdateKind kind, const ProgressReading& reading, uint64_t tickMs) {
  // Dots cycle from none to five, one more each second: tick 7300 gives 7 % 6 = 1 dot.
  if (reading.downloaded == 0) return u"正在更新：连接服务器中" + std::u16string((tickMs / 1000) % 6, u'.');
  // >> 10 turns bytes into KB, rounding down: 2,500,000 bytes show as 2441.
  const uint32_t done = reading.downloaded >> 10;
  const uint32_t total = reading.total >> 10;
  const uint32_t speed = reading.bytesPerSecond >> 10;
  if (kind == UpdateKind::kResources)
    return MakeFormatStringW("正在更新资源：{} KB / {} KB，速度 {} KB/s，任务：第 {} 个（共 {} 个）", done, total, speed,
                             reading.task + 1, reading.taskCount);
  return MakeFormatStringW("正在更新程序：{} KB / {} KB，速度 {} KB/s，[线路 {}]", done, total, speed, reading.task + 1);
}

int ProgressPercent(uint32_t downloaded, uint32_t total) {
  if (total == 0) return -1;
  // The added 0.01 keeps the result below 100 while downloaded is at most total: 1024 of 1024
  // gives 99, so only ShowFinished fills the bar.
  return static_cast<int>(static_cast<double>(downloaded) / (static_cast<double>(total) + 0.01) * 100);
}

}  // namespace launcher_window
