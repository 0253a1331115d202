#pragma once

// Progress on the program's taskbar entry, sent as the LauncherEntry signal
// of the session's D-Bus (the desktop shows it on the launcher icon of the
// program's desktop entry, ProgramEntry.h, which start-up makes sure
// exists). Without a session bus nothing is sent.
//
// Workers post a position with every report, thousands a second in a long
// extraction; a signal goes out only when what the desktop shows changes
// (shown or not, and the position), so the bus carries at most one signal
// per position.
class TaskbarProgress {
 public:
  TaskbarProgress();

  // isState: value is a state (0 none: the progress is hidden; 1
  // indeterminate and 2 normal: shown). Otherwise value is a position of
  // 100, which also shows the progress.
  void Post(bool isState, int value);

 private:
  void Send();

  bool connected_ = false;
  bool sent_ = false;  // a signal has gone out, with visible_ and progress_
  bool visible_ = false;
  double progress_ = 0;
};
