/*
 * Downloads update files through one shared HttpDownloader into two reusable temporary streams,
 * reports progress to an UpdateView, and installs each finished download beneath the launcher's
 * folder. Fetch starts one download and polls it until it ends. Install retries a file that cannot
 * be replaced for as long as the user answers Retry. UpdateResources overlaps the work: resource i
 * is installed on an async thread while resource i+1 downloads into the other stream, so at most
 * one install runs at a time. Cancel may come from another thread; it sets cancelled_ and stops
 * the downloader, and each step checks that flag so a cancelled run ends without a message.
 */
#include "launcher/update/UpdateRunner.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "common/debug/DebugOutput.h"
#include "common/http/HttpDownloader.h"
#include "common/http/TickCount.h"
#include "common/notify/Notifier.h"
#include "common/path/ConfinedFolder.h"
#include "common/stream/KaFileStreams.h"
#include "common/text/Utf.h"
#include "launcher/messages/LauncherMessages.h"
#include "launcher/startup/SelfUpdate.h"
#include "launcher/update/UpdateView.h"

namespace {

// How often the progress is read while a download runs.
constexpr int64_t kProgressIntervalMs = 500;

}  // namespace

UpdateRunner::UpdateRunner(HttpDownloader& downloader, const ConfinedFolder& launcherFolder)
    : downloader_(downloader), launcherFolder_(launcherFolder) {}

UpdateRunner::~UpdateRunner() {
  // Stopping comes before the output stream is detached, so the stream is not taken from a running
  // download.
  downloader_.Stop();
  // The download's stream, and with it the temporary file, goes last.
  downloader_.SetOutputStream(nullptr);
}

void UpdateRunner::Cancel() {
  // The flag is set before Stop. Once Fetch sees the download end, it finds cancelled_ already
  // true and reports kCancelled instead of a failure, and any later Fetch returns at once.
  cancelled_ = true;
  downloader_.Stop();
}

// Every failure the user is told of goes through here: the message with its reason, then kFailed.
UpdateRunner::Result UpdateRunner::Fail(std::u16string_view message, const std::string& why) {
  ShowError(launcher_messages::WithReason(message, why));
  return Result::kFailed;
}

bool UpdateRunner::OpenTemporaryFiles(std::string& why) {
  // Slots already open are kept, so a second run on the same runner reuses its streams. On failure
  // the slots opened so far stay open and why holds the reason.
  for (size_t i = 0; i < std::size(temporary_); ++i) {
    if (temporary_[i]) continue;
    if (!files_[i].Create(why)) return false;
    auto file = std::make_shared<KaFileStream>(files_[i].Path(), 0);
    if (!file->Open()) {
      why = file->LastError();
      return false;
    }
    temporary_[i] = std::move(file);
  }
  return true;
}

UpdateRunner::Download UpdateRunner::Fetch(const std::u16string& url, const std::shared_ptr<KaBaseFileStream>& output,
                                           uint32_t limit, launcher_window::UpdateKind kind, uint32_t task,
                                           uint32_t taskCount, UpdateView& view, std::string& why) {
  // A cancelled run shows nothing more, not even the waiting state.
  if (cancelled_) return Download::kCancelled;
  view.ShowWaiting();
  HttpDownloader::Settings settings = downloader_.GetSettings();
  settings.maxOutputSize = limit;
  // The first step that fails stops the chain. Clear drops the previous download's bytes, since
  // the streams are reused from task to task. maxOutputSize is the limit the caller derived for
  // the expected file.
  if (!output->Clear() || !downloader_.SetConnectionCount(2) || !downloader_.SetSettings(settings) ||
      !downloader_.SetOutputStream(output) || !downloader_.Start(url.c_str(), nullptr)) {
    // The stream's own error, when it has one, is preferred over the downloader's, since the
    // stream may be the step that failed.
    why = WideToUtf8(url) + ": " + (output->LastError().empty() ? downloader_.LastError() : output->LastError());
    DebugPrintW("[INFO]Launcher: cannot start downloading {}", why);
    // The view still gets its end, so it is not left in the waiting state.
    view.ShowFinished();
    return cancelled_ ? Download::kCancelled : Download::kFailed;
  }
  int64_t lastShown = TickCountMs();
  // Polling every millisecond notices the end soon, while progress is read only once 500 ms have
  // passed since the last reading. A download started at tick 1000 shows its first reading at 1500
  // or later.
  while (downloader_.IsRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t now = TickCountMs();
    if (now - lastShown < kProgressIntervalMs) continue;
    lastShown = now;
    launcher_window::ProgressReading reading;
    reading.task = task;
    reading.taskCount = taskCount;
    downloader_.GetProgress(&reading.downloaded, &reading.total, &reading.bytesPerSecond, nullptr);
    // The tick drives the moving dots of the connecting text; the percent is -1 while the total is
    // unknown.
    view.ShowProgress(launcher_window::ProgressText(kind, reading, static_cast<uint64_t>(now)),
                      launcher_window::ProgressPercent(reading.downloaded, reading.total));
  }
  view.ShowFinished();
  // Cancellation is checked before success, so a download stopped by Cancel is never reported as
  // done or failed.
  if (cancelled_) return Download::kCancelled;
  if (downloader_.IsSucceeded()) return Download::kDone;
  why = WideToUtf8(url) + ": " + downloader_.LastError();
  DebugPrintW("[INFO]Launcher: download failed: {}", why);
  return Download::kFailed;
}

UpdateRunner::Installed UpdateRunner::Install(KaBaseFileStream& download, const ConfinedTarget& target,
                                              const ExpectedFile& expected, UniqueFd* keep) const {
  // Each pass tries the install once, and only kCannotReplace followed by a Retry answer goes
  // round again. The question defaults to Cancel, so a presenter that returns the default answer
  // ends the loop after one question.
  for (;;) {
    Installed installed;
    installed.result = InstallDownload(download, launcherFolder_, target, expected, installed.why, keep);
    if (installed.result != InstallResult::kInstalled)
      DebugPrintW("[INFO]Launcher: cannot install {}: {}", target.Path(), installed.why);
    if (installed.result != InstallResult::kCannotReplace) return installed;
    const std::u16string text = launcher_messages::WithReason(launcher_messages::kCannotUpdateFile, installed.why);
    const MessageRequest question{text, MessageIcon::kWarning, MessageButtons::kRetryCancel, MessageAnswer::kCancel};
    if (ShowMessage(question) != MessageAnswer::kRetry) return installed;
  }
}

// Only kBadData gets a message here; every other result ends the run as kFailed without one.
UpdateRunner::Result UpdateRunner::InstallFailed(const Installed& installed) {
  // A target the user gave up on was already the subject of a question.
  if (installed.result == InstallResult::kBadData) return Fail(launcher_messages::kCannotUncompress, installed.why);
  return Result::kFailed;
}

UpdateRunner::Result UpdateRunner::UpdateResources(const std::vector<ResourceEntry>& resources, UpdateView& view) {
  std::string why;
  if (!OpenTemporaryFiles(why)) return Fail(launcher_messages::kCannotWriteFile, why);
  const auto count = static_cast<uint32_t>(resources.size());
  // The install of the resource before, running while the next downloads.
  std::future<Installed> installing;
  // get() leaves the future invalid, so each install is collected once. With nothing pending it
  // returns a default Installed, whose result is kInstalled, so an empty list ends the run at once
  // with kDone.
  const auto finishInstall = [&] { return installing.valid() ? installing.get() : Installed{}; };
  for (uint32_t i = 0; i < count; ++i) {
    const ResourceEntry& resource = resources[i];
    const ExpectedFile expected{resource.size, resource.sha1};
    // Slots alternate: resource 0 goes into stream 0, resource 1 into stream 1, resource 2 into
    // stream 0 again. By the time a stream is cleared for reuse, the install reading it was
    // already collected in the previous pass.
    const std::shared_ptr<KaBaseFileStream>& download = temporary_[i % 2];
    const Download fetched = Fetch(resource.url, download, DownloadLimit(expected),
                                   launcher_window::UpdateKind::kResources, i, count, view, why);
    // The previous install is collected before any return, so no install thread still reads a
    // stream or the resources vector when the run ends. Its failure is reported ahead of this
    // download's outcome, even ahead of a cancellation.
    const Installed before = finishInstall();
    if (before.result != InstallResult::kInstalled) return InstallFailed(before);
    if (fetched == Download::kCancelled) return Result::kCancelled;
    if (fetched == Download::kFailed) return Fail(launcher_messages::kCannotDownload, why);
    // The lambda holds references into temporary_ and resources, which outlive it because it is
    // collected before the run returns. expected is a loop local and so is copied.
    installing = std::async(std::launch::async, [this, &download, &resource, expected] {
      return Install(*download, resource.local, expected);
    });
  }
  // The last resource's install is the only one not yet collected.
  const Installed last = finishInstall();
  return last.result == InstallResult::kInstalled ? Result::kDone : InstallFailed(last);
}

UpdateRunner::Result UpdateRunner::DownloadLauncher(const std::vector<std::u16string>& urls,
                                                   const ConfinedTarget& target, const std::string& sha1,
                                                   UpdateView& view, UniqueFd& inUse) {
  std::string why;
  if (!OpenTemporaryFiles(why)) return Fail(launcher_messages::kCannotWriteFile, why);
  // No size is known for the launcher, only its SHA-1 and the kMaxLauncherSize cap.
  const ExpectedFile expected{std::nullopt, sha1, kMaxLauncherSize};
  std::string ignored;
  // failure and why describe the latest address tried; with no addresses the run fails with
  // kCannotDownload and no reason set.
  std::u16string_view failure = launcher_messages::kCannotDownload;
  const auto count = static_cast<uint32_t>(urls.size());
  for (uint32_t i = 0; i < count; ++i) {
    const Download download = Fetch(urls[i], temporary_[0], DownloadLimit(expected),
                                    launcher_window::UpdateKind::kProgram, i, count, view, why);
    if (download == Download::kCancelled) return Result::kCancelled;
    if (download == Download::kFailed) {
      // Reset after a bad-data address, so the message matches the reason Fetch just left in why.
      failure = launcher_messages::kCannotDownload;
      continue;
    }
    const Installed installed = Install(*temporary_[0], target, expected, &inUse);
    switch (installed.result) {
      case InstallResult::kInstalled:
        // Through the descriptor: the installed file, whatever its name leads to by now.
        if (MakeExecutable(inUse.Get())) return Result::kDone;
        // The reason is read from errno right after the call.
        why = "cannot make " + WideToUtf8(target.Path()) + " executable: " + std::strerror(errno);
        inUse.Reset();
        // The descriptor is closed first, then the installed file is removed so a launcher that
        // cannot be run is not left in place; a removal error is ignored.
        launcherFolder_.RemoveBeneath(target.name, ignored);
        return Fail(launcher_messages::kCannotWriteFile, why);
      case InstallResult::kCannotReplace:
        // The user already declined to retry in Install, and the target is the same for every
        // address.
        return Result::kFailed;
      case InstallResult::kBadData:
        // Another address may hold the right launcher.
        failure = launcher_messages::kCannotUncompress;
        why = installed.why;
        break;
    }
  }
  return Fail(failure, why);
}
