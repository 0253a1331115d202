#include "launcher/manifest/ManifestFetch.h"

#include <thread>

#include "common/debug/DebugOutput.h"
#include "common/http/DownloaderMessage.h"
#include "common/http/HttpDownloader.h"
#include "common/pin/PinPack.h"
#include "common/stream/KaMemStream.h"

namespace {

// Runs one download to its end, or stops it once it runs too long. True
// when it completed.
bool Download(HttpDownloader& downloader, const std::u16string& url, std::chrono::milliseconds limit,
              std::string& why) {
  if (!downloader.Start(url.c_str(), u"Movra")) {
    why = downloader.LastError();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (downloader.IsRunning()) {
    if (std::chrono::steady_clock::now() > deadline) {
      downloader.Stop();
      why = "no answer in time";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!downloader.IsSucceeded()) why = downloader.LastError();
  return downloader.IsSucceeded();
}

}  // namespace

int FetchManifest(HttpDownloader& downloader, const std::vector<std::u16string>& urls, PinPack& manifest,
                  std::chrono::milliseconds perServer) {
  const auto answer = std::make_shared<KaMemStream>();
  HttpDownloader::Settings settings = downloader.GetSettings();
  settings.maxOutputSize = PinPack::kMaxContainerSize;  // no answer larger than a manifest is kept
  for (size_t i = 0; i < urls.size(); ++i) {
    std::string why;
    if (!answer->Clear() || !downloader.SetConnectionCount(2) || !downloader.SetSettings(settings) ||
        !downloader.SetOutputStream(answer)) {
      why = "the downloader cannot be set up";
    } else if (Download(downloader, urls[i], perServer, why)) {
      if (answer->GetSize() != 0 && manifest.Parse(answer->Data(), answer->GetSize(), PinPack::kManifestKey) == 0)
        return static_cast<int>(i);
      why = answer->GetSize() == 0 ? "an empty answer" : "not a manifest: " + manifest.LastError();
    }
    DebugPrintW("[INFO]Launcher: no manifest from {}: {}", urls[i], why);
  }
  manifest.Clear();
  return -1;
}
