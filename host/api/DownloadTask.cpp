#include "host/api/DownloadTask.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/debug/DebugOutput.h"
#include "common/http/TickCount.h"
#include "common/path/ConfinedFolder.h"
#include "common/path/CreatedFolders.h"
#include "common/path/PathSplit.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "common/system/NativePath.h"
#include "common/system/TempFilePath.h"
#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"
#include "common/text/Utf.h"
#include "host/api/OpenArchiveGuard.h"
#include "host/reason/HostReasons.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kConnections = 10;
// The least time between two progress reports, and the step in which the
// worker looks whether the transfer has ended meanwhile.
constexpr auto kProgressInterval = 100ms;
constexpr auto kProgressStep = 5ms;

constexpr int32_t kTaskbarNone = 0;
constexpr int32_t kTaskbarBusy = 1;
constexpr int32_t kTaskbarNormal = 2;

// Answers to the questions.
constexpr int32_t kGoOn = 0;
constexpr int32_t kSkip = 1;
constexpr int32_t kRepeat = 2;
constexpr int32_t kCancel = -1;

enum class Next { kNextUrl, kCancelRest };

std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  SplitString(text, u'\n', lines);
  for (std::u16string& line : lines) TrimW(line);
  return lines;
}

// Where one attempt writes.
struct Destination {
  std::u16string path;  // as the page is told; empty: none could be chosen
  bool ownTemp = false; // a temporary file the worker made for it
  // A line beneath the temporary folder, written there without following
  // any link beneath it.
  std::optional<ConfinedTarget> confined;
  std::string refused;  // why the line names no place to write; empty when it does

  // A new temporary file of the worker's own.
  static Destination NewTemp() {
    Destination destination;
    destination.path = GetTempFilePath();
    destination.ownTemp = true;
    return destination;
  }
};

// The file one attempt writes into. A path the page gave whole, or a
// temporary file, goes to the downloader, which puts its file in place once
// the URL is complete; a place beneath the temporary folder gets its
// temporary file here, and Commit puts that in place. The temporary file
// goes with this object unless it was committed.
class DownloadOutput {
 public:
  // Prepares the file; false, with the reason in why and in the debug
  // output, when the destination cannot be written: refused, not writable,
  // or the file of an archive open in the program, which must not be
  // replaced. The folders made on the way beneath the temporary folder are
  // noted in created.
  bool Open(const Destination& destination, ArchiveRegistry& archives, CreatedFolders& created, std::string& why) {
    file_.reset();
    stream_.reset();
    path_ = destination.path;
    why = destination.refused;
    if (why.empty() && OpenArchiveGuard(archives).Names(path_)) why = Reason(reasons::kDestinationIsOpenArchive);
    if (why.empty() && destination.confined) {
      ConfinedFolder root;
      root.NoteCreatedIn(&created);
      auto file = std::make_unique<ConfinedOutputFile>();
      if (root.Open(destination.confined->folder, why) && file->Create(root, *destination.confined, why)) {
        stream_ = std::make_shared<KaFileStream>(file->StreamPath(), 0);
        if (!stream_->Open()) why = stream_->LastError();
        file_ = std::move(file);
      }
    } else if (why.empty() && !CanWrite(path_)) {
      why = Reason(reasons::kDestinationNotWritable);
    }
    if (why.empty()) return true;
    DebugPrintW("[INFO]addDownloadTask: no download into \"{}\": {}\n", path_, Utf8ToWide(why));
    file_.reset();
    stream_.reset();
    return false;
  }

  void Attach(HttpDownloader& downloader) const {
    if (stream_) {
      downloader.SetOutputStream(stream_);
    } else {
      downloader.SetOutputFile(path_);
    }
  }

  // Puts a complete download in place; true at once where the downloader
  // did that. False, with reason set, when it cannot be put in place.
  bool Commit(std::string& reason) {
    if (!file_) return true;
    std::string why;
    if (stream_->Sync() && stream_->Close() && file_->Commit(why)) return true;
    reason = Reason(reasons::kDownloadNotInPlace, NestedReason{why.empty() ? stream_->LastError() : why});
    DebugPrintW("[INFO]addDownloadTask: \"{}\" {}\n", path_, Utf8ToWide(reason));
    return false;
  }

 private:
  // Whether the file at path can be written in place: it (or a new file
  // there) can be opened for writing, and its folder takes the new file that
  // replaces it.
  static bool CanWrite(const std::u16string& path) {
    if (path.empty() || !IsFileWritable(path)) return false;
    std::u16string folder = path;
    GetPathFolder(folder);
    return IsFolderWritable(folder == path ? u"." : folder);
  }

  std::u16string path_;
  std::unique_ptr<ConfinedOutputFile> file_;
  std::shared_ptr<KaFileStream> stream_;
};

// What one transfer came to.
struct Transfer {
  uint32_t received = 0;
  uint32_t length = 0;
  uint32_t seconds = 0;
  bool complete = false;
  int32_t stopAnswer = 0;  // the page's answer that stopped it; 0 when it ran to its end
  std::string reason;      // why it did not arrive complete
};

class DownloadWorker {
 public:
  DownloadWorker(ReportChannel& channel, ArchiveRegistry& archives, const DownloadRequest& request,
                 const HttpDownloader::Settings& settings)
      : channel_(channel),
        archives_(archives),
        request_(request),
        settings_(settings),
        urls_(Lines(request.urls)),
        destinations_(Lines(request.destinations)) {}

  // Downloads the URLs; the folders made for them that hold nothing at the
  // end (every URL into them failed, was skipped or cancelled) go again.
  void Run() {
    for (size_t i = 0; i < urls_.size(); ++i) {
      if (DownloadUrl(i) == Next::kCancelRest) break;
    }
    created_.RemoveEmpty();
    channel_.page().PostTaskbarProgress(true, kTaskbarNone);
  }

 private:
  // Reports state for URL i and gives the page's answer: its integer, else
  // preset; whenStopped when the workers are being stopped. The page gets
  // progress.reason as a tenth value.
  int32_t Ask(size_t i, int32_t state, const std::u16string& destination, const Transfer& progress, int32_t preset,
              int32_t whenStopped) {
    std::vector<ScriptValue> values;
    values.push_back(ScriptValue::String(request_.tag));
    values.push_back(ScriptValue::String(urls_[i]));
    values.push_back(ScriptValue::String(destination));
    for (const uint32_t number : {static_cast<uint32_t>(i + 1), static_cast<uint32_t>(urls_.size()), progress.received,
                                  progress.length, progress.seconds}) {
      values.push_back(ScriptValue::Int32(static_cast<int32_t>(number)));
    }
    values.push_back(ScriptValue::Int32(state));
    values.push_back(ScriptValue::String(Utf8ToWide(progress.reason)));
    const ReportChannel::Reply reply = channel_.Send(std::move(values));
    if (reply.stopped) return whenStopped;
    return reply.integer ? reply.answer : preset;
  }

  Next DownloadUrl(size_t i) {
    HttpDownloader downloader;
    downloader.SetSettings(settings_);
    for (;;) {
      const int32_t start = AskToStart(i);
      if (start == kSkip) return Next::kNextUrl;
      if (start == kCancel) return Next::kCancelRest;

      Destination destination = Choose(i);
      DownloadOutput output;
      bool withFile = true;
      Transfer refusal;  // carries why the destination cannot be written
      for (bool opened = output.Open(destination, archives_, created_, refusal.reason); !opened && withFile;
           opened = output.Open(destination, archives_, created_, refusal.reason)) {
        if (!channel_.HasCallback()) {
          withFile = false;
          break;
        }
        const int32_t answer = Ask(i, kDownloadCannotOpen, destination.path, refusal, kSkip, kSkip);
        if (answer == kSkip || answer == kCancel) {
          Forget(destination);
          return answer == kSkip ? Next::kNextUrl : Next::kCancelRest;
        }
        if (answer == kGoOn) {
          Forget(destination);
          destination = Destination::NewTemp();
        } else if (answer != kRepeat) {
          withFile = false;
        }
      }

      const Transfer transfer = Fetch(downloader, i, destination, withFile ? &output : nullptr);
      if (!transfer.complete) Forget(destination);
      if (transfer.stopAnswer == kSkip) return Next::kNextUrl;
      if (transfer.stopAnswer == kCancel) return Next::kCancelRest;
      if (!channel_.HasCallback()) return Next::kNextUrl;
      const int32_t end = Ask(i, transfer.complete ? kDownloadComplete : kDownloadIncomplete, destination.path,
                              transfer, kGoOn, kGoOn);
      if (end == kRepeat) continue;
      return end == kCancel ? Next::kCancelRest : Next::kNextUrl;
    }
  }

  // The question before an attempt, asked again while the page answers 2.
  int32_t AskToStart(size_t i) {
    for (;;) {
      channel_.page().PostTaskbarProgress(true, kTaskbarBusy);
      if (!channel_.HasCallback()) return kGoOn;
      const int32_t answer = Ask(i, kDownloadAsk, u"", {}, kGoOn, kGoOn);
      if (answer != kRepeat) return answer == kSkip || answer == kCancel ? answer : kGoOn;
    }
  }

  // A line that starts with '/' is used as it is (its folders made, and
  // noted); any other line is a place beneath the temporary folder, confined
  // as extraction's names are (no '..', no drive such as "D:", which names no
  // place here); no line, or an empty one, is a new temporary file.
  Destination Choose(size_t i) {
    std::u16string entry = i < destinations_.size() ? destinations_[i] : std::u16string();
    if (entry.empty()) return Destination::NewTemp();
    ToNativeSeparators(entry);
    Destination destination;
    destination.path = entry;
    if (entry.front() == u'/') {
      std::u16string folder = entry;
      created_.CreateChain(GetPathFolder(folder));
      return destination;
    }
    const std::u16string folder = GetTempFolder();
    if (folder.empty()) {
      destination.refused = Reason(reasons::kNoTemporaryFolder);
      return destination;
    }
    destination.confined = ConfineName(folder, {entry}, &destination.refused);
    if (destination.confined) destination.path = destination.confined->Path();
    return destination;
  }

  // Removes a temporary file the worker made for an attempt that did not
  // bring its URL.
  static void Forget(const Destination& destination) {
    if (destination.ownTemp && !destination.path.empty()) DeleteFileForced(destination.path, IfUndeletable::kFail);
  }

  // Downloads URL i into output; without one, the transfer has nowhere to
  // go and fails.
  Transfer Fetch(HttpDownloader& downloader, size_t i, const Destination& destination, DownloadOutput* output) {
    downloader.SetConnectionCount(kConnections);
    if (output) {
      output->Attach(downloader);
    } else {
      downloader.SetOutputStream(nullptr);
    }
    const int64_t startTick = TickCountMs();
    downloader.Start(urls_[i].c_str(), request_.userAgent.empty() ? nullptr : request_.userAgent.c_str());
    Transfer transfer;
    const auto measure = [&] {
      downloader.GetProgress(&transfer.received, &transfer.length, nullptr, nullptr);
      transfer.seconds = static_cast<uint32_t>((TickCountMs() - startTick) / 1000);
    };
    if (!channel_.HasCallback()) downloader.WaitForManager();
    while (downloader.IsRunning()) {
      measure();
      ShowProgress(transfer);
      const int32_t answer = Ask(i, kDownloadRunning, destination.path, transfer, kGoOn, kCancel);
      if (answer != kGoOn) {
        downloader.Stop();
        transfer.stopAnswer = answer;
        break;
      }
      const auto next = std::chrono::steady_clock::now() + kProgressInterval;
      while (downloader.IsRunning() && std::chrono::steady_clock::now() < next) std::this_thread::sleep_for(kProgressStep);
    }
    downloader.WaitForManager();
    measure();
    transfer.complete = downloader.IsSucceeded() && output && output->Commit(transfer.reason);
    if (!transfer.complete && transfer.reason.empty()) {
      transfer.reason = output ? downloader.LastError() : Reason(reasons::kDestinationCannotBeWritten);
    }
    return transfer;
  }

  void ShowProgress(const Transfer& transfer) {
    PagePort& page = channel_.page();
    if (transfer.length == 0) {
      page.PostTaskbarProgress(true, kTaskbarBusy);
      return;
    }
    page.PostTaskbarProgress(true, kTaskbarNormal);
    page.PostTaskbarProgress(false, TaskbarPosition(ReportPercent(transfer.received, transfer.length)));
  }

  ReportChannel& channel_;
  ArchiveRegistry& archives_;
  const DownloadRequest& request_;
  const HttpDownloader::Settings& settings_;
  const std::vector<std::u16string> urls_;
  const std::vector<std::u16string> destinations_;
  CreatedFolders created_;
};

}  // namespace

int32_t RunDownloadTask(ReportChannel& channel, ArchiveRegistry& archives, const DownloadRequest& request,
                        const HttpDownloader::Settings& settings) {
  DownloadWorker(channel, archives, request, settings).Run();
  return 0;
}
