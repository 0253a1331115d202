#pragma once

#include <QMainWindow>

#include <thread>

class BrowserHost;
class QWebEngineView;
class ZANKaCore;

// The program's one window: the page fills it.
//
// Without a system frame: the page draws the title bar, and a thin band
// around the page resizes the window (ResizeBorder). Title "Zan Carvester"
// (the taskbar's) until the page sets its own; at least 1050 x 700,
// first 1200 x 800 in the middle of the primary screen. Files dropped on it
// from another program go to the page's "_APPCALLBACK_OPENFILES" (names
// joined by '\n') once the page has called "clientReady"; before that a drop
// is ignored. Anything else another program drags over it is refused. Drags
// that begin in the page stay the page's: it drops them as it likes (a drop
// never navigates, BrowserHost.h).
//
// Closing waits for the workers without stopping the event loop: the first
// close sets the workers' stopping flag and waits for them on a thread of
// its own while the window and the page keep running; once every worker has
// ended the archives are closed and the window goes. So the window never
// freezes on close, and the program never ends under a running worker (an
// archive being rebuilt, say). Further close requests meanwhile only wait.
class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 1050;
  static constexpr int kMinimumHeight = 700;
  static constexpr int kWidth = 1200;
  static constexpr int kHeight = 800;

  MainWindow(ZANKaCore& core, BrowserHost& browser);
  ~MainWindow() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FinishClosing();

  ZANKaCore& core_;
  BrowserHost& browser_;
  QWebEngineView* view_;
  bool closing_ = false;
  bool readyToClose_ = false;
  std::thread waiter_;
};
