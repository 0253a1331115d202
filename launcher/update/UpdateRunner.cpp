#include "launcher/update/UpdateRunner.h"

#include <chrono>
#include <future>
#include <thread>

#include "common/debug/DebugOutput.h"
#include "common/http/HttpDownloader.h"
#include "common/http/TickCount.h"
#include "common/notify/Notifier.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "common/system/TempFilePath.h"
#include "launcher/messages/LauncherMessages.h"
#include "launcher/startup/SelfUpdate.h"
#include "launcher/update/UpdateView.h"

namespace {

// How often the progress is read while a download runs.
constexpr int64_t kProgressIntervalMs = 500;

}  // namespace

UpdateRunner::UpdateRunner(HttpDownloader& downloader) : downloader_(downloader) {}

UpdateRunner::~UpdateRunner() {
  downloader_.Stop();
  // The download's stream, and with it the temporary file, goes last.
  downloader_.SetOutputStream(nullptr);
}

void UpdateRunner::Cancel() {
  cancelled_ = true;
  downloader_.Stop();
}

UpdateRunner::Result UpdateRunner::Fail(std::u16string_view message) {
  ShowError(message);
  return Result::kFailed;
}

bool UpdateRunner::OpenTemporaryFiles() {
  for (std::shared_ptr<KaBaseFileStream>& temporary : temporary_) {
    if (temporary) continue;
    const std::u16string path = GetTempFilePath();
    if (path.empty()) return false;
    auto file = std::make_shared<KaFileStream>(path, kStreamTemporary);
    if (!file->Open()) {
      DeleteFileForced(path, IfUndeletable::kFail);
      return false;
    }
    temporary = std::move(file);
  }
  return true;
}

UpdateRunner::Download UpdateRunner::Fetch(const std::u16string& url, const std::shared_ptr<KaBaseFileStream>& output,
                                           launcher_window::UpdateKind kind, uint32_t task, uint32_t taskCount,
                                           UpdateView& view) {
  if (cancelled_) return Download::kCancelled;
  view.ShowWaiting();
  if (!output->Clear() || !downloader_.SetConnectionCount(2) || !downloader_.SetOutputStream(output) ||
      !downloader_.Start(url.c_str(), nullptr)) {
    DebugPrintW("[INFO]Launcher: cannot start downloading {}: {}", url, downloader_.LastError());
    view.ShowFinished();
    return cancelled_ ? Download::kCancelled : Download::kFailed;
  }
  int64_t lastShown = TickCountMs();
  while (downloader_.IsRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t now = TickCountMs();
    if (now - lastShown < kProgressIntervalMs) continue;
    lastShown = now;
    launcher_window::ProgressReading reading;
    reading.task = task;
    reading.taskCount = taskCount;
    downloader_.GetProgress(&reading.downloaded, &reading.total, &reading.bytesPerSecond, nullptr);
    view.ShowProgress(launcher_window::ProgressText(kind, reading, static_cast<uint64_t>(now)),
                      launcher_window::ProgressPercent(reading.downloaded, reading.total));
  }
  view.ShowFinished();
  if (cancelled_) return Download::kCancelled;
  if (downloader_.IsSucceeded()) return Download::kDone;
  DebugPrintW("[INFO]Launcher: download of {} failed: {}", url, downloader_.LastError());
  return Download::kFailed;
}

InstallResult UpdateRunner::Install(KaBaseFileStream& download, const std::u16string& target,
                                    const ExpectedFile& expected) {
  for (;;) {
    std::string why;
    const InstallResult result = InstallDownload(download, target, expected, why);
    if (result != InstallResult::kInstalled) DebugPrintW("[INFO]Launcher: cannot install {}: {}", target, why);
    if (result != InstallResult::kCannotReplace) return result;
    const MessageRequest question{launcher_messages::kCannotUpdateFile, MessageIcon::kWarning,
                                  MessageButtons::kRetryCancel, MessageAnswer::kCancel};
    if (ShowMessage(question) != MessageAnswer::kRetry) return result;
  }
}

UpdateRunner::Result UpdateRunner::InstallFailed(InstallResult result) {
  // A target the user gave up on was already the subject of a question.
  return result == InstallResult::kBadData ? Fail(launcher_messages::kCannotUncompress) : Result::kFailed;
}

UpdateRunner::Result UpdateRunner::UpdateResources(const std::vector<ResourceEntry>& resources, UpdateView& view) {
  if (!OpenTemporaryFiles()) return Fail(launcher_messages::kCannotWriteFile);
  const auto count = static_cast<uint32_t>(resources.size());
  // The install of the resource before, running while the next downloads.
  std::future<InstallResult> installing;
  const auto finishInstall = [&] {
    return installing.valid() ? installing.get() : InstallResult::kInstalled;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const ResourceEntry& resource = resources[i];
    const std::shared_ptr<KaBaseFileStream>& download = temporary_[i % 2];
    const Download fetched = Fetch(resource.url, download, launcher_window::UpdateKind::kResources, i, count, view);
    const InstallResult before = finishInstall();
    if (before != InstallResult::kInstalled) return InstallFailed(before);
    if (fetched == Download::kCancelled) return Result::kCancelled;
    if (fetched == Download::kFailed) return Fail(launcher_messages::kCannotDownload);
    installing = std::async(std::launch::async, [&download, &resource] {
      return Install(*download, resource.local, {resource.size, resource.sha1});
    });
  }
  const InstallResult last = finishInstall();
  return last == InstallResult::kInstalled ? Result::kDone : InstallFailed(last);
}

UpdateRunner::Result UpdateRunner::DownloadLauncher(const std::vector<std::u16string>& urls,
                                                   const std::u16string& target, const std::string& sha1,
                                                   UpdateView& view) {
  if (!OpenTemporaryFiles()) return Fail(launcher_messages::kCannotWriteFile);
  std::u16string_view failure = launcher_messages::kCannotDownload;
  const auto count = static_cast<uint32_t>(urls.size());
  for (uint32_t i = 0; i < count; ++i) {
    const Download download = Fetch(urls[i], temporary_[0], launcher_window::UpdateKind::kProgram, i, count, view);
    if (download == Download::kCancelled) return Result::kCancelled;
    if (download == Download::kFailed) continue;
    switch (Install(*temporary_[0], target, {std::nullopt, sha1})) {
      case InstallResult::kInstalled:
        if (MakeExecutable(target)) return Result::kDone;
        DeleteFileForced(target, IfUndeletable::kFail);
        return Fail(launcher_messages::kCannotWriteFile);
      case InstallResult::kCannotReplace:
        return Result::kFailed;
      case InstallResult::kBadData:
        // Another address may hold the right launcher.
        failure = launcher_messages::kCannotUncompress;
        break;
    }
  }
  return Fail(failure);
}
