#include "launcher/startup/RunLauncher.h"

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

// The second stage: this process is the new launcher; it takes the old
// one's place and starts it there with "del:" for itself.
int ReplaceOldLauncher(const LauncherContext& context, const LauncherCommand& command) {
  std::string why;
  switch (ReplaceLauncherFile(command.updatePath, context.launcherPath, why)) {
    case LauncherReplacement::kCopyFailed:
      DebugPrintW("[INFO]Launcher: cannot copy the new launcher: {}", why);
      ShowError(launcher_messages::kNewLauncherNotCopied);
      return 1;
    case LauncherReplacement::kSwapFailed:
      DebugPrintW("[INFO]Launcher: cannot replace the old launcher: {}", why);
      ShowError(launcher_messages::kOldLauncherNotReplaced);
      return 1;
    case LauncherReplacement::kReplaced:
      break;
  }
  StartProcess(StageCommandLine(u"del", context.launcherPath, command.openEncoded), command.updatePath);
  return 0;
}

// The stages of a self-update name files beside the running launcher: the
// old launcher and the downloaded one. A command line that names a file
// elsewhere is no stage of ours, and nothing is replaced or deleted there.
bool BesideLauncher(const std::u16string& path, const std::u16string& folder) {
  std::u16string parent = path;
  if (!path.empty() && GetPathFolder(parent) == folder && parent.size() < path.size()) return true;
  if (!path.empty()) DebugPrintW("[INFO]Launcher: {} is not beside the launcher: left alone", path);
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
  if (BesideLauncher(command.deletePath, folder)) DeleteFileWithRetry(command.deletePath, context.deleteWait);
  if (BesideLauncher(command.updatePath, folder)) return ReplaceOldLauncher(context, command);

  NamedLock lock;
  const NamedLock::Result locked = lock.TryAcquire(kLauncherLockName);
  if (locked != NamedLock::Result::kAcquired) {
    if (locked == NamedLock::Result::kFailed) DebugPrintW("[INFO]Launcher: cannot take its lock: {}", lock.LastError());
    ShowError(launcher_messages::kLauncherBusy);
    return 1;
  }
  UpdateContext update;
  update.launcherPath = context.launcherPath;
  update.launcherFolder = folder;
  update.command = command;
  update.ui = context.ui;
  update.perServer = context.perServer;
  update.handOffWait = context.handOffWait;
  return UpdateAndStart(update, lock);
}
