#pragma once

#include <functional>
#include <string>

class UpdateView;

// What the launcher's flow needs of a user interface: a window that shows
// the downloads.
class LauncherUi {
 public:
  virtual ~LauncherUi() = default;

  // Shows the window (title: empty for the default) and runs task on
  // another thread with the window as its view; closing the window calls
  // cancel, which makes the task end soon. The window is gone when this
  // returns. False, with task not run, when the window cannot be made.
  virtual bool RunWithWindow(const std::u16string& title, const std::function<void(UpdateView& view)>& task,
                             const std::function<void()>& cancel) = 0;
};

// Runs the task on the calling thread with nobody watching: runs without a
// display, tests and benchmarks.
class HeadlessLauncherUi final : public LauncherUi {
 public:
  bool RunWithWindow(const std::u16string& title, const std::function<void(UpdateView& view)>& task,
                     const std::function<void()>& cancel) override;
};
