#include "launcher/startup/RunLauncher.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "common/debug/DebugOutput.h"
#include "common/notify/Notifier.h"
#include "common/path/ConfinedFolder.h"
#include "common/path/PathSplit.h"
#include "common/system/NamedLock.h"
#include "common/system/NativePath.h"
#include "common/system/RuntimeFolder.h"
#include "common/text/Utf.h"
#include "launcher/handoff/StartProcess.h"
#include "launcher/messages/LauncherMessages.h"
#include "launcher/startup/CommandLine.h"
#include "launcher/startup/SelfUpdate.h"
#include "launcher/update/UpdateAndStart.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::u16string_view kLauncherLockName = u"Movra_Mutex_Launcher";

int StageFailed(std::u16string_view message, const std::string& why) {
  DebugPrintW("[INFO]Launcher: {}", why);
  ShowError(launcher_messages::WithReason(message, why));
  return 1;
}

// What is left of the start's time to wait; never negative.
std::chrono::milliseconds Remaining(Clock::time_point deadline) {
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                  std::chrono::milliseconds(0));
}

// The second stage: this process is the new launcher; it takes the old
// one's place and starts it there with "del:" for itself. The launcher lock
// passes from the first stage through this one to the third, so no other
// launcher reads or replaces the files in between; a second stage that was
// not handed the lock waits for it, as the launcher holding it may be
// reading the old file. The copy is made from the file this process runs
// and put in place beneath the folder, where no link is followed, and what
// starts is that very copy (SelfUpdate.h): another user who may write the
// folder can make the stage fail, never write or start anything else.
int ReplaceOldLauncher(const LauncherContext& context, const LauncherCommand& command, const std::u16string& folder,
                       NamedLock& lock, Clock::time_point deadline) {
  if (!lock.IsHeld()) {
    const NamedLock::Result locked = lock.Acquire(kLauncherLockName, Remaining(deadline));
    if (locked == NamedLock::Result::kBusy)
      return StageFailed(launcher_messages::kOldLauncherNotReplaced, "another launcher kept running");
    // Without a usable lock the replacement goes on as it would alone.
    if (locked == NamedLock::Result::kFailed) DebugPrintW("[INFO]Launcher: no launcher lock: {}", lock.LastError());
  }
  std::string why;
  ConfinedFolder installation;
  if (!installation.Open(folder, why))
    return StageFailed(launcher_messages::kNewLauncherNotCopied, "cannot copy the new launcher: " + why);
  // This file stays marked as in use while it is copied (SelfUpdate.h).
  const UniqueFd own = OpenOwnFile();
  std::u16string name = command.updatePath;
  GetPathName(name);
  UniqueFd placed;
  switch (ReplaceLauncherFileWhenFree(installation, name, own.Get(), deadline, why, placed)) {
    case LauncherReplacement::kCopyFailed:
      return StageFailed(launcher_messages::kNewLauncherNotCopied, "cannot copy the new launcher: " + why);
    case LauncherReplacement::kSwapFailed:
      return StageFailed(launcher_messages::kOldLauncherNotReplaced, "cannot replace the old launcher: " + why);
    case LauncherReplacement::kReplaced:
      break;
  }
  if (StartProcess(StageCommandLine(u"del", context.launcherPath, command.openEncoded), command.updatePath,
                   lock.Descriptor(), placed.Get()))
    return 0;
  ShowError(launcher_messages::CannotStart(errno));
  return 1;
}

// Whether path names a file in folder (not the folder itself).
bool InFolder(const std::u16string& path, const std::u16string& folder) {
  std::u16string parent = path;
  return !path.empty() && GetPathFolder(parent) == folder && parent.size() < path.size();
}

// The stages of a self-update only ever name the files the first stage
// leaves: the second runs as the downloaded launcher beside the old one and
// replaces that, the third deletes the downloaded launcher. A command line
// that names anything else is no stage of ours, and nothing is replaced or
// deleted.
bool IsSecondStage(const LauncherCommand& command, const std::u16string& downloaded, const std::u16string& folder) {
  return InFolder(command.updatePath, folder) && command.updatePath != downloaded;
}

bool IsThirdStage(const LauncherCommand& command, const std::u16string& folder) {
  if (command.deletePath.empty()) return false;
  if (command.deletePath == folder + std::u16string(kNewLauncherName)) return true;
  DebugPrintW("[INFO]Launcher: del:{} is not the downloaded launcher: left alone", command.deletePath);
  return false;
}

// The downloaded launcher started other than as the second stage. It is
// no installed launcher: run as one, it would delete itself as a leftover
// and update itself in its own place, over and over.
int DownloadedLauncherAlone(const LauncherContext& context, NamedLock& lock) {
  lock.Release();
  const std::string why = NativePath(context.launcherPath) + " was started with \"" + WideToUtf8(context.commandLine) +
                          "\", not by a self-update with \"update:\" and the launcher beside it";
  return StageFailed(launcher_messages::kDownloadedLauncherAlone, why);
}

// Takes the launcher lock. A launcher with something to carry on (a file to
// open, a stage to finish) waits for another one to end rather than lose it;
// one without says at once that another runs.
bool TakeLauncherLock(NamedLock& lock, const LauncherCommand& command, bool thirdStage, Clock::time_point deadline) {
  NamedLock::Result locked = lock.TryAcquire(kLauncherLockName);
  if (locked == NamedLock::Result::kBusy && (thirdStage || !command.openPlain.empty())) {
    DebugPrintW("[INFO]Launcher: another launcher runs; waiting for it");
    locked = lock.Acquire(kLauncherLockName, Remaining(deadline));
  }
  if (locked == NamedLock::Result::kAcquired) return true;
  if (locked == NamedLock::Result::kFailed) {
    ShowError(RuntimeFolderMessage(lock.LastError()));
    return false;
  }
  ShowError(launcher_messages::kLauncherBusy);
  return false;
}

}  // namespace

std::chrono::milliseconds BusyWaitFromEnvironment(std::chrono::milliseconds fallback) {
  const char* text = std::getenv(kBusyWaitVariable);
  if (text == nullptr) return fallback;
  const std::string_view value(text);
  uint32_t milliseconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
  if (error != std::errc() || end != value.data() + value.size() || value.empty()) return fallback;
  return std::chrono::milliseconds(milliseconds);
}

int RunLauncher(const LauncherContext& context) {
  const Clock::time_point deadline = Clock::now() + context.busyWait;
  std::u16string folder = context.launcherPath;
  GetPathFolder(folder);
  if (!context.folderWritable(folder)) {
    ShowError(launcher_messages::kFolderNotWritable);
    return 1;
  }
  // The locks and the hand-off live in the runtime folder: without it there
  // is nothing another launcher or the program could meet.
  std::string why;
  if (GetRuntimeFolder(&why).empty()) {
    DebugPrintW("[INFO]Launcher: {}", why);
    ShowError(RuntimeFolderMessage(why));
    return 1;
  }
  const LauncherCommand command = ParseLauncherCommandLine(context.commandLine);
  // A lock that the launcher starting this one handed on is this one's from
  // now on, whatever the command line says.
  NamedLock lock;
  lock.TakeHandedOn(kLauncherLockName);

  const std::u16string downloaded = folder + std::u16string(kNewLauncherName);
  if (context.launcherPath == downloaded) {
    if (!IsSecondStage(command, downloaded, folder)) return DownloadedLauncherAlone(context, lock);
    return ReplaceOldLauncher(context, command, folder, lock, deadline);
  }
  if (!command.updatePath.empty())
    DebugPrintW("[INFO]Launcher: update:{} is no second stage of a self-update: left alone", command.updatePath);
  const bool thirdStage = IsThirdStage(command, folder);

  if (!lock.IsHeld() && !TakeLauncherLock(lock, command, thirdStage, deadline)) return 1;
  if (thirdStage && !DeleteFileWithRetry(command.deletePath, Remaining(deadline)))
    DebugPrintW("[INFO]Launcher: cannot delete {}: {}", command.deletePath, std::strerror(errno));
  UpdateContext update;
  update.launcherPath = context.launcherPath;
  update.launcherFolder = folder;
  update.command = command;
  update.ui = context.ui;
  update.perServer = context.perServer;
  update.handOffWait = context.handOffWait;
  return UpdateAndStart(update, lock);
}
