#include "launcher/update/UpdateAndStart.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "common/debug/DebugOutput.h"
#include "common/digest/Digest.h"
#include "common/http/HttpDownloader.h"
#include "common/notify/Notifier.h"
#include "common/pin/PinPack.h"
#include "common/path/ConfinedFolder.h"
#include "common/stream/KaMemStream.h"
#include "common/system/FileIdentity.h"
#include "common/system/NamedLock.h"
#include "common/system/NativePath.h"
#include "common/system/Process.h"
#include "common/system/UserLanguage.h"
#include "common/text/UrlText.h"
#include "common/text/Utf.h"
#include "launcher/handoff/HandOffAndStart.h"
#include "launcher/handoff/StartProcess.h"
#include "launcher/manifest/ManifestFetch.h"
#include "launcher/manifest/OwnFiles.h"
#include "launcher/manifest/PublicPin.h"
#include "launcher/manifest/ResourceCheck.h"
#include "launcher/manifest/ServerList.h"
#include "launcher/manifest/UpdateDecision.h"
#include "launcher/messages/LauncherMessages.h"
#include "launcher/startup/SelfUpdate.h"
#include "launcher/update/LauncherUi.h"
#include "launcher/update/Leftovers.h"
#include "launcher/update/UpdateRunner.h"

namespace {

constexpr int kStarted = 0;
constexpr int kNotStarted = 1;

// The name of the main program's own lock: while it is held, the program
// runs and its files must not change under it.
constexpr std::u16string_view kProgramLockName = u"Movra_Mutex_Zan_Carvester";

// Tells the user why the launcher ends without starting anything.
int Tell(std::u16string_view message, MessageIcon icon) {
  ShowMessage({message, icon});
  return kNotStarted;
}

int Failed(std::u16string_view message) { return Tell(message, MessageIcon::kError); }

// The configuration message, with the field, its value and why it is
// refused on the line below.
int RefuseManifest(const std::string& why) {
  DebugPrintW("[INFO]Launcher: manifest refused: {}", why);
  return Failed(launcher_messages::WithReason(launcher_messages::kWrongConfiguration, why));
}

// Why the manifest taken from public.pin, when no server answered, is
// refused: most often there is no public.pin to take it from.
std::string WhyStoredManifestRefused(const StoredOptions& stored, const std::string& why) {
  if (stored.options.GetEntries().empty())
    return "no update server answered, and there is no public.pin to go on with (it is missing or not an option "
           "file)";
  return "no update server answered, and public.pin is refused: " + why;
}

// Whether path names the launcher itself, links followed: the file it runs
// from, or the file at its path (which a self-update may have replaced
// since). Starting that as the program would start launchers without end.
bool IsLauncherItself(const std::u16string& path, const std::u16string& launcherPath) {
  const std::optional<FileIdentity> program = IdentityOfFile(path);
  return program && (program == IdentityOfFile(u"/proc/self/exe") || program == IdentityOfFile(launcherPath));
}

bool ProgramRuns() {
  NamedLock probe;
  return probe.TryAcquire(kProgramLockName) == NamedLock::Result::kBusy;
}

// The manifest from the first update server that gives one; false when none
// does (or the server list is unusable, which the user is told).
bool FetchFromServers(const UpdateContext& context, PinPack& manifest, bool& listUsable) {
  std::vector<std::u16string> formats;
  std::string why;
  listUsable = GetServerList(formats, why);
  if (!listUsable) {
    ShowError(launcher_messages::BadServerList(Utf8ToWide(why)));
    return false;
  }
  std::u16string product(kProductSection);
  UrlEncodeComponentW(product);
  std::vector<std::u16string> urls;
  for (const std::u16string& format : formats) urls.push_back(FormatServerUrl(format, product, GetUserDefaultLangID()));
  return FetchManifest(urls, manifest, context.perServer) >= 0;
}

// The serialised manifest for the main program, with the file to open.
bool MakeHandOffData(PinPack& manifest, const LauncherCommand& command, KaMemStream& data) {
  manifest.SetSection(kProductSection);
  if (!command.openPlain.empty()) manifest.GetValue(u"/openfiles") = command.openPlain;
  manifest.SetSection({});
  manifest.SetHeaderWords(PinPack::kManifestKey);
  return manifest.Serialize(data) == 0;
}

// Whether something lies at the listed file's name, reached without
// following a link (a link itself counts).
bool Exists(const ConfinedFolder& installation, const ListedFile& file) {
  std::string ignored;
  const ConfinedFolder::Parent parent = installation.OpenParent(file.local.name, ignored);
  struct stat st {};
  return parent.folder && ::fstatat(parent.folder.Get(), parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int HandOff(const UpdateDecision& decision, KaMemStream& data, const UpdateContext& context, NamedLock& lock) {
  lock.Release();
  return HandOffAndStart(decision.executable, data, context.handOffWait) ? kStarted : kNotStarted;
}

// Runs the downloads of work in the launcher's window; true when they all
// succeeded.
bool DownloadInWindow(const UpdateDecision& decision, const UpdateContext& context,
                      const ConfinedFolder& installation,
                      const std::function<UpdateRunner::Result(UpdateRunner& runner, UpdateView& view)>& work) {
  HttpDownloader downloader;
  UpdateRunner runner(downloader, installation);
  UpdateRunner::Result result = UpdateRunner::Result::kCancelled;
  const auto task = [&](UpdateView& view) { result = work(runner, view); };
  return context.ui->RunWithWindow(decision.title, task, [&] { runner.Cancel(); }) &&
         result == UpdateRunner::Result::kDone;
}

int SelfUpdate(const UpdateDecision& decision, const UpdateContext& context, const ConfinedFolder& installation,
               NamedLock& lock) {
  const ConfinedTarget target{context.launcherFolder, std::u16string(kNewLauncherName)};
  UniqueFd inUse;
  const auto work = [&](UpdateRunner& runner, UpdateView& view) {
    return runner.DownloadLauncher(decision.launcherUrls, target, decision.launcherSha1, view, inUse);
  };
  if (!DownloadInWindow(decision, context, installation, work)) return kNotStarted;
  // The lock goes on to the next stage, and with it through the whole
  // self-update: no other launcher of this user comes between the stages.
  // What starts is the file that was downloaded and checked, through its
  // descriptor, whatever its name holds by now.
  const bool started = StartProcess(StageCommandLine(u"update", context.launcherPath, context.command.openEncoded),
                                    target.Path(), lock.Descriptor(), inUse.Get());
  const int error = errno;
  lock.Release();
  if (started) {
    // The new launcher stays marked as in use until the next stage, which
    // runs from it, has marked it too.
    if (!WaitForMarkTakenOver(inUse.Get(), context.handOffWait))
      DebugPrintW("[INFO]Launcher: the new launcher did not mark its file in use");
    return kStarted;
  }
  inUse.Reset();
  std::string ignored;
  installation.RemoveBeneath(target.name, ignored);
  return Failed(launcher_messages::CannotStart(error));
}

int ProgramUpdate(const UpdateDecision& decision) {
  // There is no installer to run here: the user gets the download page.
  if (!decision.notice.empty()) ShowMessage({decision.notice, MessageIcon::kWarning});
  std::string why;
  if (!decision.downloadPage.empty() && OpenWithSystem(decision.downloadPage, &why)) return kStarted;
  DebugPrintW("[INFO]Launcher: cannot open the download page \"{}\": {}", decision.downloadPage, why);
  return kNotStarted;
}

// Removes the files of the remove list, each where it lies in the
// installation: a name reached through a link is not the installation's and
// stays. False after telling the user why one could not be removed.
bool RemoveListed(const UpdateDecision& decision, const ConfinedFolder& installation) {
  for (const ListedFile& file : decision.removeList) {
    std::string why;
    switch (installation.RemoveBeneath(file.local.name, why)) {
      case ConfinedFolder::Removal::kRemoved:
      case ConfinedFolder::Removal::kAbsent:
        break;
      case ConfinedFolder::Removal::kBeyondLink:
        DebugPrintW("[INFO]Launcher: {} is not removed: {}", file.local.Path(), why);
        break;
      case ConfinedFolder::Removal::kFailed:
        Tell(launcher_messages::WithReason(launcher_messages::kResourcesNeedUpdate, why), MessageIcon::kInformation);
        return false;
    }
  }
  return true;
}

int UpdateResources(const UpdateDecision& decision, KaMemStream& data, const UpdateContext& context,
                    const ConfinedFolder& installation, NamedLock& lock) {
  const bool removes = std::any_of(decision.removeList.begin(), decision.removeList.end(),
                                   [&](const ListedFile& file) { return Exists(installation, file); });
  if (removes && ProgramRuns()) return Tell(launcher_messages::kResourcesNeedUpdate, MessageIcon::kInformation);
  if (!RemoveListed(decision, installation)) return kNotStarted;
  std::vector<ResourceEntry> stale;
  for (const ResourceEntry& resource : decision.resources) {
    if (!IsResourceCurrent(installation, resource)) stale.push_back(resource);
  }
  if (stale.empty()) return HandOff(decision, data, context, lock);
  if (ProgramRuns()) return Tell(launcher_messages::kResourcesNeedUpdate, MessageIcon::kInformation);

  const auto work = [&](UpdateRunner& runner, UpdateView& view) { return runner.UpdateResources(stale, view); };
  if (!DownloadInWindow(decision, context, installation, work)) return kNotStarted;
  return HandOff(decision, data, context, lock);
}

}  // namespace

int UpdateAndStart(const UpdateContext& context, NamedLock& launcherLock) {
  // Every file of the installation is reached beneath its folder, without
  // following a link (ConfinedFolder.h).
  ConfinedFolder installation;
  std::string unopened;
  if (!installation.Open(context.launcherFolder, unopened))
    return Failed(launcher_messages::WithReason(launcher_messages::kCannotWriteFile, unopened));
  const StoredOptions stored = LoadPublicPin(installation);
  PinPack manifest;
  bool listUsable = true;
  const bool fetched = FetchFromServers(context, manifest, listUsable);
  if (!listUsable) return kNotStarted;
  if (!fetched) manifest.MergeFrom(stored.options);

  std::string launcherSha1;
  FileSha1(context.launcherPath, launcherSha1);
  const UpdateDecision decision = DecideUpdate(manifest, {context.launcherFolder, launcherSha1, stored.version});
  // A manifest that is refused changes nothing, public.pin included.
  if (decision.kind == UpdateDecision::Kind::kWrongManifest)
    return RefuseManifest(fetched ? decision.reason : WhyStoredManifestRefused(stored, decision.reason));
  if (IsLauncherItself(decision.executable, context.launcherPath))
    return RefuseManifest("/executable " + NativePath(decision.executable) + " is the launcher itself");
  std::string why;
  // A list that names one of the launcher's own files refuses the manifest too.
  const std::string ownFile = NamedOwnFile(decision, context.launcherPath, context.launcherFolder);
  if (!ownFile.empty()) return RefuseManifest(ownFile);
  RemoveLeftovers(installation, context.launcherPath, decision);
  if (fetched && !SavePublicPin(installation, manifest, stored, why)) {
    DebugPrintW("[INFO]Launcher: cannot write public.pin: {}", why);
    return Failed(launcher_messages::WithReason(launcher_messages::kCannotWriteConfiguration, why));
  }
  KaMemStream data;
  if (!MakeHandOffData(manifest, context.command, data)) return Failed(launcher_messages::kCannotWriteConfiguration);

  switch (decision.kind) {
    case UpdateDecision::Kind::kSelfUpdate:
      return SelfUpdate(decision, context, installation, launcherLock);
    case UpdateDecision::Kind::kProgramUpdate:
      return ProgramUpdate(decision);
    case UpdateDecision::Kind::kResources:
      return UpdateResources(decision, data, context, installation, launcherLock);
    case UpdateDecision::Kind::kEnd:
    case UpdateDecision::Kind::kWrongManifest:
      break;
  }
  DebugPrintW("[INFO]Launcher: nothing to do: {}", decision.reason);
  return kNotStarted;
}
