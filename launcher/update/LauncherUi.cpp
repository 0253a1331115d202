/*
 * Hands the task a SilentUpdateView on the calling thread; title and cancel go unused, and the
 * result is always true.
 */
#include "launcher/update/LauncherUi.h"

#include "launcher/update/UpdateView.h"

bool HeadlessLauncherUi::RunWithWindow(const std::u16string&, const std::function<void(UpdateView& view)>& task,
                                       const std::function<void()>&) {
  SilentUpdateView view;
  task(view);
  return true;
}
