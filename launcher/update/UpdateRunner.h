#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "launcher/manifest/UpdateDecision.h"
#include "launcher/update/InstallDownload.h"
#include "launcher/update/TemporaryDownload.h"
#include "launcher/window/StatusText.h"

class ConfinedFolder;
class HttpDownloader;
class KaBaseFileStream;
class UpdateView;

// The launcher's downloads: one task after the other, each on two
// connections into a temporary file (TemporaryDownload), shown on the view
// given to the run, then installed. A resource is installed (inflated,
// checked, put in place) on a thread of its own while the next one downloads
// into the other of two temporary files. A download that brings more than
// the file it is for can hold (DownloadLimit) is stopped as soon as it
// does, so the temporary file never grows past that. The files are
// installed beneath the launcher's folder, where no link is followed
// (InstallDownload).
//
// Failures are told to the user through the notifier (common/notify), with
// their reason, before the run returns kFailed. Cancel, from any thread (the window's close
// button), stops the download; the run then returns kCancelled without a
// further message.
class UpdateRunner {
 public:
  enum class Result { kDone, kFailed, kCancelled };

  // launcherFolder must stay open while the runner runs.
  UpdateRunner(HttpDownloader& downloader, const ConfinedFolder& launcherFolder);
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
  // makes it executable. It may have kMaxLauncherSize bytes at most. inUse
  // receives a descriptor of it that marks it as in use (SelfUpdate.h).
  Result DownloadLauncher(const std::vector<std::u16string>& urls, const ConfinedTarget& target,
                          const std::string& sha1, UpdateView& view, UniqueFd& inUse);

  void Cancel();

 private:
  enum class Download { kDone, kFailed, kCancelled };
  struct Installed {
    InstallResult result = InstallResult::kInstalled;
    std::string why;
  };
  // Opens the temporary files that receive the downloads; false with why.
  bool OpenTemporaryFiles(std::string& why);
  // Runs one download of at most limit bytes into a temporary file, showing
  // its progress. A failure leaves its reason in why.
  Download Fetch(const std::u16string& url, const std::shared_ptr<KaBaseFileStream>& output, uint32_t limit,
                 launcher_window::UpdateKind kind, uint32_t task, uint32_t taskCount, UpdateView& view,
                 std::string& why);
  // Installs a downloaded file as target; asks the user while target cannot
  // be replaced.
  Installed Install(KaBaseFileStream& download, const ConfinedTarget& target, const ExpectedFile& expected,
                    UniqueFd* keep = nullptr) const;
  // The run's end after an install that did not succeed.
  Result InstallFailed(const Installed& installed);
  Result Fail(std::u16string_view message, const std::string& why);

  HttpDownloader& downloader_;
  const ConfinedFolder& launcherFolder_;
  // The files first: their streams close before the files go.
  TemporaryDownload files_[2];
  std::shared_ptr<KaBaseFileStream> temporary_[2];
  std::atomic<bool> cancelled_{false};
};
