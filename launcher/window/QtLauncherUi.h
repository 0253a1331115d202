#pragma once

#include <string>

#include "launcher/update/LauncherUi.h"

// The launcher's window (LauncherWindow) around the downloads: the task runs
// on a thread of its own while the GUI thread runs the window.
class QtLauncherUi final : public LauncherUi {
 public:
  // iconFile: the launcher's icon beside it.
  explicit QtLauncherUi(std::u16string iconFile) : iconFile_(std::move(iconFile)) {}

  bool RunWithWindow(const std::u16string& title, const std::function<void(UpdateView& view)>& task,
                     const std::function<void()>& cancel) override;

 private:
  std::u16string iconFile_;
};
