/*
 * Starts one download per server, polls all of them every millisecond in list order, and returns
 * at the first one that finished with a parsable manifest. Requests that cannot start are marked
 * done at once and logged; the others are marked done when they stop running. One deadline, fixed
 * after all the starts, bounds the whole poll.
 */
#include "launcher/manifest/ManifestFetch.h"

#include <memory>
#include <thread>

#include "common/debug/DebugOutput.h"
#include "common/http/HttpDownloader.h"
#include "common/pin/PinPack.h"
#include "common/stream/KaMemStream.h"

namespace {

// One server's request.
struct Request {
  HttpDownloader downloader;
  // Shared so that the downloader can hold the stream it writes into.
  std::shared_ptr<KaMemStream> answer = std::make_shared<KaMemStream>();
  bool done = false;
};

// Starts the request; false with why when it cannot be.
bool Start(Request& request, const std::u16string& url, std::string& why) {
  HttpDownloader::Settings settings = request.downloader.GetSettings();
  settings.maxOutputSize = PinPack::kMaxContainerSize;  // no answer larger than a manifest is kept
  if (!request.downloader.SetConnectionCount(2) || !request.downloader.SetSettings(settings) ||
      !request.downloader.SetOutputStream(request.answer) || !request.downloader.Start(url.c_str(), u"Movra")) {
    why = request.downloader.LastError().empty() ? "the downloader cannot be set up" : request.downloader.LastError();
    return false;
  }
  return true;
}

// Whether the finished request brought a manifest; why tells why not.
bool Answered(Request& request, PinPack& manifest, std::string& why) {
  if (!request.downloader.IsSucceeded()) {
    why = request.downloader.LastError();
    return false;
  }
  KaMemStream& answer = *request.answer;
  // Parse must return 0 with the manifest key for an answer to count.
  if (answer.GetSize() != 0 && manifest.Parse(answer.Data(), answer.GetSize(), PinPack::kManifestKey) == 0) return true;
  why = answer.GetSize() == 0 ? "an empty answer" : "not a manifest: " + manifest.LastError();
  return false;
}

}  // namespace

int FetchManifest(const std::vector<std::u16string>& urls, PinPack& manifest, std::chrono::milliseconds perServer) {
  std::vector<std::unique_ptr<Request>> requests;
  for (const std::u16string& url : urls) {
    requests.push_back(std::make_unique<Request>());
    std::string why;
    if (Start(*requests.back(), url, why)) continue;
    requests.back()->done = true;
    DebugPrintW("[INFO]Launcher: no manifest from {}: {}", url, why);
  }
  const auto deadline = std::chrono::steady_clock::now() + perServer;
  // With no urls the loop never runs and -1 is returned.
  for (size_t left = urls.size(); left > 0;) {
    left = 0;
    // Polling in list order makes the earlier server win: if servers 1 and 2 have both finished
    // since the last pass, 1 is returned.
    for (size_t i = 0; i < urls.size(); ++i) {
      Request& request = *requests[i];
      if (request.done) continue;
      if (request.downloader.IsRunning()) {
        ++left;
        continue;
      }
      request.done = true;
      std::string why;
      if (Answered(request, manifest, why)) return static_cast<int>(i);  // the others stop as they go
      DebugPrintW("[INFO]Launcher: no manifest from {}: {}", urls[i], why);
    }
    if (left > 0 && std::chrono::steady_clock::now() > deadline) {
      for (size_t i = 0; i < urls.size(); ++i)
        if (!requests[i]->done) DebugPrintW("[INFO]Launcher: no manifest from {}: no answer in time", urls[i]);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Clears whatever a rejected answer's Parse may have left, so -1 always comes with an empty
  // manifest.
  manifest.Clear();
  return -1;
}
