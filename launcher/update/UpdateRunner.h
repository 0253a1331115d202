#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "launcher/manifest/UpdateDecision.h"
#include "launcher/update/InstallDownload.h"
#include "launcher/window/StatusText.h"

class HttpDownloader;
class KaBaseFileStream;
class UpdateView;

// The launcher's downloads: one task after the other, each on two
// connections into one temporary file, shown on the view given to the run,
// then installed.
//
// Failures are told to the user through the notifier (common/notify) before
// the run returns kFailed. Cancel, from any thread (the window's close
// button), stops the download; the run then returns kCancelled without a
// further message.
class UpdateRunner {
 public:
  enum class Result { kDone, kFailed, kCancelled };

  explicit UpdateRunner(HttpDownloader& downloader);
  ~UpdateRunner();
  UpdateRunner(const UpdateRunner&) = delete;
  UpdateRunner& operator=(const UpdateRunner&) = delete;

  // Downloads and installs every resource, in order. A resource whose
  // download fails, or that is not the file the manifest names, ends the
  // run (a download is not tried again); a file in use asks the user to
  // retry.
  Result UpdateResources(const std::vector<ResourceEntry>& resources, UpdateView& view);

  // Downloads the new launcher into target from the first address that
  // gives one with the expected SHA-1 (the others are tried in turn), and
  // makes it executable.
  Result DownloadLauncher(const std::vector<std::u16string>& urls, const std::u16string& target,
                          const std::string& sha1, UpdateView& view);

  void Cancel();

 private:
  enum class Download { kDone, kFailed, kCancelled };
  // Opens the temporary file that receives every download.
  bool OpenTemporaryFile();
  // Runs one download into the temporary file, showing its progress.
  Download Fetch(const std::u16string& url, launcher_window::UpdateKind kind, uint32_t task, uint32_t taskCount,
                 UpdateView& view);
  // Installs the temporary file as target; asks the user while target
  // cannot be replaced.
  InstallResult Install(const std::u16string& target, const ExpectedFile& expected);
  Result Fail(std::u16string_view message);

  HttpDownloader& downloader_;
  std::shared_ptr<KaBaseFileStream> temporary_;
  std::atomic<bool> cancelled_{false};
};
