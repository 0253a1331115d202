#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

class LauncherUi;

// The launcher from its start: it makes sure it can write its own folder,
// reads its command line, carries out the second and third stages of a
// self-update, makes sure only one launcher runs, and then goes on with the
// manifest and the updates (update/UpdateAndStart.h). A stage only touches
// the files the first stage leaves: "update:" is taken only by the
// downloaded "NewLauncher.dat" and only for a file beside it, "del:" only
// for "NewLauncher.dat" beside the launcher; other values are left alone and
// the start goes on as a normal one.
//
// The launcher lock passes from stage to stage (NamedLock::TakeHandedOn). A
// launcher that finds another one running waits for it to end when it has a
// file to open or a stage to finish, and otherwise ends with the message
// that another one runs. A launcher that was handed the lock holds it from
// its first moment, whatever its command line, so no launcher ever waits for
// a lock it holds itself.
//
// The downloaded launcher runs only as the second stage: started any other
// way (by hand, with a file to open, with "update:" naming itself) it ends at
// once with a message that says which launcher to start, and changes
// nothing.
//
// A runtime folder that another user owns (RuntimeFolder.h) ends the
// launcher with a message that names the folder, its owner and what to do.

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
  // How long a launcher waits, counted from its start: one deadline for
  // every wait of the start together (the second stage's for the launcher
  // lock and for the old launcher file that another opener holds, the third
  // stage's for the lock and for the downloaded launcher to be deleted, a
  // launcher's with a file to open for the one that runs).
  std::chrono::milliseconds busyWait{600000};
  std::chrono::milliseconds perServer{15000};
  std::chrono::milliseconds handOffWait{10000};
};

// The environment variable that shortens busyWait, in milliseconds, for
// tests that must see a wait end.
inline constexpr const char* kBusyWaitVariable = "ZAN_LAUNCHER_WAIT_MS";

// busyWait as the environment sets it; fallback when the variable is unset
// or not a number of milliseconds.
std::chrono::milliseconds BusyWaitFromEnvironment(std::chrono::milliseconds fallback);

// Runs the launcher; returns its exit code (see UpdateAndStart for the
// codes; a self-update stage that started the next one gives 0).
int RunLauncher(const LauncherContext& context);
