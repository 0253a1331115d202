/*
 * Tests the window on Qt's offscreen platform, with one QApplication shared by all tests. They
 * cover the layout and texts with a missing icon file, an icon read from a file, and a run through
 * QtLauncherUi whose window is closed by a timer, which cancels the task on the worker thread.
 */
#include "launcher/window/LauncherWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "launcher/update/UpdateView.h"
#include "launcher/window/QtLauncherUi.h"
#include "launcher/window/StatusText.h"

// fontconfig keeps its font cache for the life of the process; the leak
// checker of the sanitizer build is not to report it as ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication& App() {
  // argc and argv are static because QApplication keeps referring to them for its lifetime. The
  // platform variable is set before the first call constructs the application.
  static int argc = 1;
  static char name[] = "launcher_window_test";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication app(argc, argv);
  return app;
}

QString Wide(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(LauncherWindow, LayoutAndTexts) {
  App();
  testing_support::TempDir dir;
  // missing.ico is never created, so the built-in icon must appear.
  LauncherWindow window(u"", dir.Wide("missing.ico"));
  window.show();
  EXPECT_EQ(window.windowTitle(), "Movra.Launcher");
  EXPECT_FALSE(window.windowIcon().isNull()) << "the built-in icon stands in";
  EXPECT_EQ(window.size(), QSize(500, 120));
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Expects CentredOrigin on a screen whose geometry starts at 0,0.
  EXPECT_EQ(window.pos(), QPoint((screen.width() - 500) / 2, (screen.height() - 120) / 2));

  auto* status = window.findChild<QLabel*>();
  auto* bar = window.findChild<QProgressBar*>();
  ASSERT_TRUE(status && bar);
  // These are kStatusRect and kProgressRect.
  EXPECT_EQ(status->geometry(), QRect(20, 15, 450, 20));
  EXPECT_EQ(bar->geometry(), QRect(20, 40, 450, 25));

  window.ShowWaiting();
  EXPECT_EQ(status->text(), Wide("正在更新：请稍后..."));
  EXPECT_EQ(bar->maximum(), 0) << "moving without a position";
  // -1 leaves the bar busy.
  window.ShowProgress(Wide("正在更新：连接服务器中..."), -1);
  EXPECT_EQ(bar->maximum(), 0) << "still no size";
  // The first real percent switches the bar to 0-100.
  window.ShowProgress(Wide("正在更新资源：1024 KB / 2438 KB，速度 512 KB/s，任务：第 1 个（共 2 个）"), 42);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 42);
  const QImage half = window.grab().toImage();
  EXPECT_EQ(half.size(), QSize(500, 120));
  // Setting LAUNCHER_WINDOW_GRAB to a path saves the grabbed image there.
  if (const char* keep = std::getenv("LAUNCHER_WINDOW_GRAB")) half.save(QString::fromUtf8(keep));

  // Two hundred digits make the text far wider than the 450-pixel label, forcing an elision.
  const QString longText = Wide("正在更新资源：") + QString(200, QChar('9')) + Wide(" KB");
  window.ShowProgress(longText, 99);
  EXPECT_EQ(window.StatusText(), longText);
  // 0x2026 is the ellipsis character Qt adds at the cut.
  EXPECT_TRUE(status->text().endsWith(QChar(0x2026))) << status->text().toStdString();
  EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), 450);
  window.ShowFinished();
  EXPECT_EQ(bar->value(), 100);
}

TEST(LauncherWindow, TheIconBesideTheLauncher) {
  App();
  testing_support::TempDir dir;
  const std::string ico = dir.Narrow("Zan_Carvester.ico");
  // Python with PIL writes a 32 x 32 icon of one colour; a non-zero exit fails the test.
  ASSERT_EQ(testing_support::RunPython("import sys\nfrom PIL import Image\n"
                                       "Image.new('RGBA', (32, 32), (200, 30, 30, 255)).save(sys.argv[1])",
                                       {ico}),
            0);
  LauncherWindow window(u"Zan", Utf8ToWide(ico));
  EXPECT_EQ(window.windowTitle(), "Zan");
  const QImage icon = window.windowIcon().pixmap(32, 32).toImage();
  // The centre pixel has the file's colour, which the built-in icon does not use, so the file was
  // loaded.
  EXPECT_EQ(icon.pixelColor(16, 16), QColor(200, 30, 30));
}

// The download runs on its own thread while the window is up; closing the
// window cancels it, and the window is gone when the run returns.
TEST(LauncherWindow, ClosingTheWindowCancelsTheDownload) {
  App();
  QtLauncherUi ui(u"");
  std::atomic<bool> cancelled{false};
  std::atomic<bool> shown{false};
  // Fires 50 ms after an event loop runs, that is, inside RunWithWindow's loop. Closing the window
  // calls the close handler, which sets cancelled.
  QTimer::singleShot(50, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<LauncherWindow*>(widget); window && window->isVisible()) {
        shown = window->windowTitle() == "Zan Carvester";
        window->close();
      }
    }
  });
  const bool ran = ui.RunWithWindow(
      u"Zan Carvester",
      [&](UpdateView& view) {
        // The task ends only when cancelled, so the run can return only after the close.
        view.ShowWaiting();
        while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      },
      [&] { cancelled = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(cancelled);
  // RunWithWindow hides its window before returning.
  for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible());
}

}  // namespace
