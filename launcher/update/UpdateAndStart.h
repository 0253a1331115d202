#pragma once

#include <chrono>
#include <string>

#include "launcher/startup/CommandLine.h"

class LauncherUi;
class NamedLock;

// The launcher's work after start-up: it fetches the manifest (falling back
// to the stored "public.pin"), checks it (a program that is the launcher
// itself refuses it, as a malformed field does, and so does a list that
// names one of the launcher's own files, OwnFiles.h), removes what
// launchers that were killed left behind (Leftovers.h), keeps public.pin in
// step with the manifest, and then updates itself, opens the download page
// of a newer program, or brings the resource files up to date, and finally
// hands the manifest to the main program it starts. Every file of the
// installation is reached beneath the launcher's folder without following
// a symbolic link (common/path/ConfinedFolder.h).

struct UpdateContext {
  std::u16string launcherPath;    // the running launcher's file
  std::u16string launcherFolder;  // its folder, with a trailing '/'
  LauncherCommand command;        // what to open, as the command line said
  LauncherUi* ui = nullptr;
  std::chrono::milliseconds perServer{15000};  // how long one update server may take
  std::chrono::milliseconds handOffWait{10000};
};

// Returns the launcher's exit code: 0 when it started what it was to start
// (the program, the new launcher, the download page), 1 otherwise (after a
// message, after the window was closed, or when the manifest offers nothing
// to go on with). The launcher's lock is released before the program is
// started, handed on to the new launcher of a self-update, and held
// otherwise until the end.
int UpdateAndStart(const UpdateContext& context, NamedLock& launcherLock);
