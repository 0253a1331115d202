/*
 * Checks the launcher window's text and layout helpers against fixed cases: the centred origin for
 * a few screen sizes, the connecting dots over time, the kilobyte lines of both update kinds, and
 * the bar's percentage.
 */
#include "launcher/window/StatusText.h"

#include <gtest/gtest.h>

#include "common/text/Utf.h"

namespace launcher_window {
namespace {

// The window is 500 x 120, so 1366 x 767 gives (866 / 2, 647 / 2) = (433, 323), and 401 x 100
// gives (-99 / 2, -20 / 2) = (-49, -10).
TEST(StatusText, WindowCentredOnTheScreen) {
  EXPECT_EQ(CentredOrigin(1920, 1080).x, 710);
  EXPECT_EQ(CentredOrigin(1920, 1080).y, 480);
  EXPECT_EQ(CentredOrigin(1366, 767).x, 433);
  EXPECT_EQ(CentredOrigin(1366, 767).y, 323);
  EXPECT_EQ(CentredOrigin(401, 100).x, -49) << "truncated toward zero";
  EXPECT_EQ(CentredOrigin(401, 100).y, -10);
}

TEST(StatusText, ConnectingDotsFollowTheSeconds) {
  // The number of dots is the whole seconds mod 6: 3500 ms is 3 s, so 3 dots, and 11000 ms is 11
  // s, so 5 dots.
  const std::pair<uint64_t, int> cases[] = {{0, 0}, {999, 0}, {3500, 3}, {5999, 5}, {6000, 0}, {11000, 5}};
  for (const auto& [tick, dots] : cases) {
    EXPECT_EQ(WideToUtf8(ProgressText(UpdateKind::kResources, {}, tick)),
              "正在更新：连接服务器中" + std::string(static_cast<size_t>(dots), '.'))
        << tick;
  }
}

TEST(StatusText, KilobyteLinesOfBothKinds) {
  // The byte counts are shifted right by 10 and not rounded, so 6143 bytes shows as 5 KB and
  // 307205 B/s as 300 KB/s; task index 1 shows as 2 in both lines.
  const ProgressReading reading{5 * 1024 + 1023, 2048 * 1024, 300 * 1024 + 5, 1, 2};
  EXPECT_EQ(WideToUtf8(ProgressText(UpdateKind::kResources, reading, 0)),
            "正在更新资源：5 KB / 2048 KB，速度 300 KB/s，任务：第 2 个（共 2 个）");
  EXPECT_EQ(WideToUtf8(ProgressText(UpdateKind::kProgram, reading, 0)),
            "正在更新程序：5 KB / 2048 KB，速度 300 KB/s，[线路 2]");
  // One byte downloaded is enough to leave the connecting text, even though the total is still 0.
  EXPECT_EQ(WideToUtf8(ProgressText(UpdateKind::kResources, {1, 0, 0, 0, 1}, 0)),
            "正在更新资源：0 KB / 0 KB，速度 0 KB/s，任务：第 1 个（共 1 个）")
      << "without a total the line is shown all the same";
}

TEST(StatusText, PercentStaysBelowFullUntilTheTaskEnds) {
  struct Case {
    uint32_t downloaded, total;
    int percent;
  };
  // 50 / 100.01 x 100 = 49.995 gives 49, and 1 / 3.01 x 100 = 33.2 gives 33; the 0.01 keeps even
  // the largest full download at 99.
  const Case cases[] = {{0, 0, -1},      {5000, 0, -1},  {0, 100, 0},          {50, 100, 49},
                        {100, 100, 99},  {1, 3, 33},     {0xFFFFFFFF, 0xFFFFFFFF, 99}};
  for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.downloaded, c.total), c.percent) << c.downloaded;
}

}  // namespace
}  // namespace launcher_window
