#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

class LauncherUi;

// The launcher from its start: it makes sure it can write its own folder,
// reads its command line, carries out the second and third stages of a
// self-update, makes sure only one launcher runs, and then goes on with the
// manifest and the updates (update/UpdateAndStart.h). The files that a
// stage replaces ("update:") or deletes ("del:") must lie in the launcher's
// own folder; others are left alone and the start goes on as a normal one.

struct LauncherContext {
  // The command line: the program's arguments joined by blanks.
  std::u16string commandLine;
  // The running launcher's file.
  std::u16string launcherPath;
  LauncherUi* ui = nullptr;
  // Whether the launcher may write its folder. A folder it cannot write ends
  // the launcher with a message: there is no way to more rights here. Tests
  // replace the probe, as a test running as root can write anywhere.
  std::function<bool(std::u16string_view folder)> folderWritable;
  // How long the third stage keeps trying to delete the downloaded launcher.
  std::chrono::milliseconds deleteWait{600000};
  std::chrono::milliseconds perServer{15000};
  std::chrono::milliseconds handOffWait{10000};
};

// Runs the launcher; returns its exit code (see UpdateAndStart for the
// codes; a self-update stage that started the next one gives 0).
int RunLauncher(const LauncherContext& context);
