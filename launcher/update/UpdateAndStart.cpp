#include "launcher/update/UpdateAndStart.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "common/debug/DebugOutput.h"
#include "common/digest/Digest.h"
#include "common/http/HttpDownloader.h"
#include "common/notify/Notifier.h"
#include "common/pin/PinPack.h"
#include "common/replace/StrayFiles.h"
#include "common/stream/KaMemStream.h"
#include "common/system/FileIdentity.h"
#include "common/system/FileOps.h"
#include "common/system/NamedLock.h"
#include "common/system/NativePath.h"
#include "common/system/Process.h"
#include "common/system/UserLanguage.h"
#include "common/text/UrlText.h"
#include "common/text/Utf.h"
#include "launcher/handoff/HandOffAndStart.h"
#include "launcher/handoff/StartProcess.h"
#include "launcher/manifest/ManifestFetch.h"
#include "launcher/manifest/PublicPin.h"
#include "launcher/manifest/ResourceCheck.h"
#include "launcher/manifest/ServerList.h"
#include "launcher/manifest/UpdateDecision.h"
#include "launcher/messages/LauncherMessages.h"
#include "launcher/startup/SelfUpdate.h"
#include "launcher/update/LauncherUi.h"
#include "launcher/update/TemporaryDownload.h"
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

// Removes what launchers that were killed left behind: their temporary
// downloads, the temporary and backup files of replacements of the
// launcher and of public.pin, and a downloaded launcher that no stage of a
// self-update is going to use (the stages hold the launcher lock, which this
// one holds now). The resources' own leftovers go when they are checked.
void RemoveLeftovers(const UpdateContext& context) {
  RemoveDeadTemporaryDownloads();
  RemoveStrayFiles(NativePath(context.launcherPath));
  RemoveStrayFiles(NativePath(context.launcherFolder + u"public.pin"));
  DeleteFileForced(context.launcherFolder + std::u16string(kNewLauncherName), IfUndeletable::kFail);
}

int HandOff(const UpdateDecision& decision, KaMemStream& data, const UpdateContext& context, NamedLock& lock) {
  lock.Release();
  return HandOffAndStart(decision.executable, data, context.handOffWait) ? kStarted : kNotStarted;
}

// Runs the downloads of work in the launcher's window; true when they all
// succeeded.
bool DownloadInWindow(const UpdateDecision& decision, const UpdateContext& context,
                      const std::function<UpdateRunner::Result(UpdateRunner& runner, UpdateView& view)>& work) {
  HttpDownloader downloader;
  UpdateRunner runner(downloader);
  UpdateRunner::Result result = UpdateRunner::Result::kCancelled;
  const auto task = [&](UpdateView& view) { result = work(runner, view); };
  return context.ui->RunWithWindow(decision.title, task, [&] { runner.Cancel(); }) &&
         result == UpdateRunner::Result::kDone;
}

int SelfUpdate(const UpdateDecision& decision, const UpdateContext& context, NamedLock& lock) {
  const std::u16string target = context.launcherFolder + std::u16string(kNewLauncherName);
  const auto work = [&](UpdateRunner& runner, UpdateView& view) {
    return runner.DownloadLauncher(decision.launcherUrls, target, decision.launcherSha1, view);
  };
  if (!DownloadInWindow(decision, context, work)) return kNotStarted;
  // The lock goes on to the next stage, and with it through the whole
  // self-update: no other launcher comes between the stages.
  const bool started = StartProcess(StageCommandLine(u"update", context.launcherPath, context.command.openEncoded),
                                    target, lock.Descriptor());
  const int error = errno;
  lock.Release();
  if (started) return kStarted;
  DeleteFileForced(target, IfUndeletable::kFail);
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

int UpdateResources(const UpdateDecision& decision, KaMemStream& data, const UpdateContext& context,
                    NamedLock& lock) {
  const bool removes = std::any_of(decision.removeList.begin(), decision.removeList.end(),
                                   [](const std::u16string& path) { return PathExists(path); });
  if (removes && ProgramRuns()) return Tell(launcher_messages::kResourcesNeedUpdate, MessageIcon::kInformation);
  for (const std::u16string& path : decision.removeList) {
    if (!DeleteFileForced(path, IfUndeletable::kFail))
      return Tell(launcher_messages::kResourcesNeedUpdate, MessageIcon::kInformation);
  }
  std::vector<ResourceEntry> stale;
  for (const ResourceEntry& resource : decision.resources) {
    RemoveStrayFiles(NativePath(resource.local));
    if (!IsResourceCurrent(resource)) stale.push_back(resource);
  }
  if (stale.empty()) return HandOff(decision, data, context, lock);
  if (ProgramRuns()) return Tell(launcher_messages::kResourcesNeedUpdate, MessageIcon::kInformation);

  const auto work = [&](UpdateRunner& runner, UpdateView& view) { return runner.UpdateResources(stale, view); };
  if (!DownloadInWindow(decision, context, work)) return kNotStarted;
  return HandOff(decision, data, context, lock);
}

}  // namespace

int UpdateAndStart(const UpdateContext& context, NamedLock& launcherLock) {
  const std::u16string publicPin = context.launcherFolder + u"public.pin";
  const StoredOptions stored = LoadPublicPin(publicPin);
  RemoveLeftovers(context);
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
  if (fetched && !SavePublicPin(publicPin, manifest, stored, why)) {
    DebugPrintW("[INFO]Launcher: cannot write public.pin: {}", why);
    return Failed(launcher_messages::kCannotWriteConfiguration);
  }
  KaMemStream data;
  if (!MakeHandOffData(manifest, context.command, data)) return Failed(launcher_messages::kCannotWriteConfiguration);

  switch (decision.kind) {
    case UpdateDecision::Kind::kSelfUpdate:
      return SelfUpdate(decision, context, launcherLock);
    case UpdateDecision::Kind::kProgramUpdate:
      return ProgramUpdate(decision);
    case UpdateDecision::Kind::kResources:
      return UpdateResources(decision, data, context, launcherLock);
    case UpdateDecision::Kind::kEnd:
    case UpdateDecision::Kind::kWrongManifest:
      break;
  }
  DebugPrintW("[INFO]Launcher: nothing to do: {}", decision.reason);
  return kNotStarted;
}
