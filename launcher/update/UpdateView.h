#pragma once

#include <string>

// What the update shows while it downloads: the launcher's window, or
// nothing at all (tests, benchmarks). Called from the thread that runs the
// update; an implementation with a window forwards to the window's thread.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  // A task starts: the waiting text, and a bar that moves without a position.
  virtual void ShowWaiting() = 0;
  // A reading of the download: the status line, and the bar's position
  // (0-100) or -1 while the size is unknown (the bar keeps moving).
  virtual void ShowProgress(const std::u16string& text, int percent) = 0;
  // The task's download ended: the bar full, the taskbar progress removed.
  virtual void ShowFinished() = 0;
};

// The view of an update nobody watches.
class SilentUpdateView final : public UpdateView {
 public:
  void ShowWaiting() override {}
  void ShowProgress(const std::u16string&, int) override {}
  void ShowFinished() override {}
};
