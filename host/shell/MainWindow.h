#pragma once

#include <QMainWindow>

#include <thread>

class BrowserHost;
class QWebEngineView;
class ZANKaCore;

// The program's one window: the page fills it.
//
// Without a system frame: the page draws the title bar, and a thin band
// around the page, in the page's colour, resizes the window (ResizeBorder).
// Title "Zan Carvester" (the taskbar's) until the page sets its own; at least
// 1050 x 700, first 1200 x 800 in the middle of the primary screen. Files dropped on it
// from another program go to the page's "_APPCALLBACK_OPENFILES" (names
// joined by '\n') once the page has called "clientReady"; before that a drop
// is ignored. Anything else another program drags over it is refused. Drags
// that begin in the page stay the page's: it drops them as it likes (a drop
// never navigates, BrowserHost.h).
//
// A close first asks the page, once it is ready (its "_APPCALLBACK_CLOSING",
// kClosingCallback): the page may hold changes the user has not applied, or
// run work the user started, and answers 0 to keep the window open while it
// asks the user about them; it calls "quit" once they are settled (applied
// or discarded, the work ended or stopped). Any other answer, no such
// function, or no page (it has not loaded, or its process ended) closes.
// Close requests while the page has not answered yet only wait;
// CloseWithoutAsking does not ask (the page's "quit", which the page calls
// once it has asked, and the quit signals).
//
// Closing waits for the workers without stopping the event loop: the close
// refuses every new worker from then on, sets the workers' stopping flag and
// waits for them on a thread of its own while the window and the page keep
// running; once every worker has ended the archives are closed and the window
// goes. So the window never freezes on close, and the program never ends
// under a running worker (an archive being rebuilt, say). Further close
// requests meanwhile only wait.
class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 1050;
  static constexpr int kMinimumHeight = 700;
  static constexpr int kWidth = 1200;
  static constexpr int kHeight = 800;

  MainWindow(ZANKaCore& core, BrowserHost& browser);
  ~MainWindow() override;

  // Closes as a close request does, without asking the page (the quit
  // signals of the system: nobody is there to answer).
  void CloseWithoutAsking();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AskPage();
  void PageAnswered(int32_t answer, bool integer);
  void StartClosing();
  void FinishClosing();

  ZANKaCore& core_;
  BrowserHost& browser_;
  QWebEngineView* view_;
  bool askingPage_ = false;
  bool withoutAsking_ = false;
  bool closing_ = false;
  bool readyToClose_ = false;
  std::thread waiter_;
};
