#include "launcher/startup/RunLauncher.h"

#include <cerrno>

#include "common/debug/DebugOutput.h"
#include "common/notify/Notifier.h"
#include "common/path/PathSplit.h"
#include "common/system/NamedLock.h"
#include "launcher/handoff/StartProcess.h"
#include "launcher/messages/LauncherMessages.h"
#include "launcher/startup/CommandLine.h"
#include "launcher/startup/SelfUpdate.h"
#include "launcher/update/UpdateAndStart.h"

namespace {

constexpr std::u16string_view kLauncherLockName = u"Movra_Mutex_Launcher";

int StageFailed(std::u16string_view message, const std::string& why) {
  DebugPrintW("[INFO]Launcher: {}", why);
  ShowError(launcher_messages::WithReason(message, why));
  return 1;
}

// The second stage: this process is the new launcher; it takes the old
// one's place and starts it there with "del:" for itself. The launcher lock
// passes from the first stage through this one to the third, so no other
// launcher reads or replaces the files in between; a second stage that was
// not handed the lock waits for it, as the launcher holding it may be
// reading the old file.
int ReplaceOldLauncher(const LauncherContext& context, const LauncherCommand& command) {
  const auto deadline = std::chrono::steady_clock::now() + context.busyWait;
  NamedLock lock;
  if (!lock.TakeHandedOn(kLauncherLockName)) {
    const NamedLock::Result locked = lock.Acquire(kLauncherLockName, context.busyWait);
    if (locked == NamedLock::Result::kBusy)
      return StageFailed(launcher_messages::kOldLauncherNotReplaced, "another launcher kept running");
    // Without a usable lock the replacement goes on as it would alone.
    if (locked == NamedLock::Result::kFailed) DebugPrintW("[INFO]Launcher: no launcher lock: {}", lock.LastError());
  }
  std::string why;
  // This file stays marked as in use while it is copied (SelfUpdate.h).
  const UniqueFd inUse = MarkOwnFileInUse();
  switch (ReplaceLauncherFileWhenFree(command.updatePath, context.launcherPath, deadline, why)) {
    case LauncherReplacement::kCopyFailed:
      return StageFailed(launcher_messages::kNewLauncherNotCopied, "cannot copy the new launcher: " + why);
    case LauncherReplacement::kSwapFailed:
      return StageFailed(launcher_messages::kOldLauncherNotReplaced, "cannot replace the old launcher: " + why);
    case LauncherReplacement::kReplaced:
      break;
  }
  if (StartProcess(StageCommandLine(u"del", context.launcherPath, command.openEncoded), command.updatePath,
                   lock.Descriptor()))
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
bool IsSecondStage(const LauncherCommand& command, const LauncherContext& context, const std::u16string& folder) {
  if (command.updatePath.empty()) return false;
  const std::u16string downloaded = folder + std::u16string(kNewLauncherName);
  if (context.launcherPath == downloaded && InFolder(command.updatePath, folder) && command.updatePath != downloaded)
    return true;
  DebugPrintW("[INFO]Launcher: update:{} is no second stage of a self-update: left alone", command.updatePath);
  return false;
}

bool IsThirdStage(const LauncherCommand& command, const std::u16string& folder) {
  if (command.deletePath.empty()) return false;
  if (command.deletePath == folder + std::u16string(kNewLauncherName)) return true;
  DebugPrintW("[INFO]Launcher: del:{} is not the downloaded launcher: left alone", command.deletePath);
  return false;
}

// Takes the launcher lock. The third stage of a self-update was handed it.
// A launcher with something to carry on (a file to open, a stage to finish)
// waits for another one to end rather than lose it; one without says at
// once that another runs.
bool TakeLauncherLock(NamedLock& lock, const LauncherCommand& command, bool thirdStage,
                      const LauncherContext& context) {
  if (thirdStage && lock.TakeHandedOn(kLauncherLockName)) return true;
  NamedLock::Result locked = lock.TryAcquire(kLauncherLockName);
  if (locked == NamedLock::Result::kBusy && (thirdStage || !command.openPlain.empty())) {
    DebugPrintW("[INFO]Launcher: another launcher runs; waiting for it");
    locked = lock.Acquire(kLauncherLockName, context.busyWait);
  }
  if (locked == NamedLock::Result::kAcquired) return true;
  if (locked == NamedLock::Result::kFailed) DebugPrintW("[INFO]Launcher: cannot take its lock: {}", lock.LastError());
  ShowError(launcher_messages::kLauncherBusy);
  return false;
}

}  // namespace

int RunLauncher(const LauncherContext& context) {
  std::u16string folder = context.launcherPath;
  GetPathFolder(folder);
  if (!context.folderWritable(folder)) {
    ShowError(launcher_messages::kFolderNotWritable);
    return 1;
  }
  const LauncherCommand command = ParseLauncherCommandLine(context.commandLine);
  if (IsSecondStage(command, context, folder)) return ReplaceOldLauncher(context, command);
  const bool thirdStage = IsThirdStage(command, folder);

  NamedLock lock;
  if (!TakeLauncherLock(lock, command, thirdStage, context)) return 1;
  if (thirdStage) DeleteFileWithRetry(command.deletePath, context.busyWait);
  UpdateContext update;
  update.launcherPath = context.launcherPath;
  update.launcherFolder = folder;
  update.command = command;
  update.ui = context.ui;
  update.perServer = context.perServer;
  update.handOffWait = context.handOffWait;
  return UpdateAndStart(update, lock);
}
