/*
 * Runs an update task on a worker thread while the calling GUI thread runs a local event loop for
 * the window. The task's view calls are queued to the window's thread, and the end of the task
 * quits the loop.
 */
#include "launcher/window/QtLauncherUi.h"

#include <QEventLoop>
#include <QPointer>
#include <thread>

#include "launcher/update/UpdateView.h"
#include "launcher/window/LauncherWindow.h"
#include "launcher/window/QtMessagePresenter.h"

namespace {

// Carries the view's calls from the download thread to the window.
class WindowView final : public UpdateView {
 public:
  explicit WindowView(LauncherWindow* window) : window_(window) {}

  void ShowWaiting() override {
    Post([](LauncherWindow& window) { window.ShowWaiting(); });
  }
  void ShowProgress(const std::u16string& text, int percent) override {
    // The text is converted on the calling thread and copied into the queued call.
    Post([text = QString::fromStdU16String(text), percent](LauncherWindow& window) {
      window.ShowProgress(text, percent);
    });
  }
  void ShowFinished() override {
    Post([](LauncherWindow& window) { window.ShowFinished(); });
  }

 private:
  template <typename F>
  void Post(F f) {
    // Each call is queued to the window's thread. The captured QPointer turns a call that arrives
    // after the window is destroyed into nothing.
    QMetaObject::invokeMethod(
        window_.data(), [window = window_, f] { if (window) f(*window); }, Qt::QueuedConnection);
  }

  QPointer<LauncherWindow> window_;
};

}  // namespace

bool QtLauncherUi::RunWithWindow(const std::u16string& title, const std::function<void(UpdateView& view)>& task,
                                 const std::function<void()>& cancel) {
  LauncherWindow window(title, iconFile_);
  window.SetCloseHandler(cancel);
  SetMessageOwner(&window);
  window.show();

  QEventLoop loop;
  WindowView view(&window);
  std::thread worker([&] {
    task(view);
    // Queued, so a task that ends before exec starts still quits the loop once it runs.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // The join comes after the loop, by which point the task has already returned.
  worker.join();
  SetMessageOwner(nullptr);
  window.hide();
  // The result is true on every path.
  return true;
}
