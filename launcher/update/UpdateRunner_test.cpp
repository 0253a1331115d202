/*
 * Runs UpdateResources on its own thread against a local test server that serves a 4 MiB
 * compressed file at a limited rate, then cancels 1500 ms later. It checks the outcome: kCancelled
 * within three seconds of the cancel, no message, nothing in the target folder, and a view that
 * went from waiting through a progress line for the first of two tasks to finished.
 */
#include "launcher/update/UpdateRunner.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/http/HttpDownloader.h"
#include "common/notify/Notifier.h"
#include "common/path/ConfinedFolder.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "launcher/update/UpdateView.h"
#include "tests/http/ServerProcess.h"

namespace {

using testing_support::TempDir;

// Records each view call as a line. The run thread adds while the test thread reads, so both sides
// take the mutex and Shown returns a copy.
class RecordingView final : public UpdateView {
 public:
  void ShowWaiting() override { Add("waiting"); }
  void ShowProgress(const std::u16string& text, int percent) override {
    Add(WideToUtf8(text) + " " + std::to_string(percent));
  }
  void ShowFinished() override { Add("finished"); }
  std::vector<std::string> Shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

// Closing the window cancels the run: the download stops at once, nothing is
// installed and nobody is told of a failure.
TEST(UpdateRunner, CancelStopsTheDownloadWithoutAMessage) {
  TempDir served;
  // 4 << 20 is 4,194,304 bytes.
  std::vector<uint8_t> data(4 << 20);
  uint32_t state = 2463534242u;  // bytes that do not compress, so the download takes its time
  for (uint8_t& byte : data) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state);
  }
  // compressBound leaves room for the worst case; size then shrinks to what compress wrote.
  uLongf size = compressBound(data.size());
  std::vector<uint8_t> packed(size);
  ASSERT_EQ(compress(packed.data(), &size, data.data(), data.size()), Z_OK);
  packed.resize(size);
  testing_support::WriteFileBytes(served.path() / "big.z", packed);
  http_test::ServerProcess nginx(testing_support::SourceDir().string(), "nginx_server.py",
                                 {served.path().string(), "--rate", "256k"});

  std::vector<std::string> messages;
  // Records each message and answers with its default, so any retry question would end in Cancel.
  SetMessagePresenter([&](const MessageRequest& request) {
    messages.push_back(WideToUtf8(request.text));
    return request.defaultAnswer;
  });
  TempDir folder;
  ConfinedFolder installation;
  std::string error;
  ASSERT_TRUE(installation.Open(folder.Wide(""), error)) << error;
  ResourceEntry entry;
  entry.local = {folder.Wide(""), u"big.bin"};
  entry.url = Utf8ToWide(nginx.Url("/slow/big.z"));
  // The size is that of the uncompressed data, while the served file is compressed.
  entry.size = static_cast<uint32_t>(data.size());
  std::vector<ResourceEntry> resources{entry, entry};
  // Both entries download the same file; only the local name differs.
  resources[1].local.name = u"second.bin";

  HttpDownloader downloader;
  UpdateRunner runner(downloader, installation);
  RecordingView view;
  UpdateRunner::Result result = UpdateRunner::Result::kDone;
  // result is written on the run thread and read only after join.
  std::thread run([&] { result = runner.UpdateResources(resources, view); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto cancelled = std::chrono::steady_clock::now();
  runner.Cancel();
  run.join();
  SetMessagePresenter({});

  EXPECT_EQ(result, UpdateRunner::Result::kCancelled);
  // Measured from the cancel, so it shows the download stopped without running to its end.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(3));
  EXPECT_TRUE(messages.empty()) << messages.front();
  // Empty means neither resource was installed.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  const std::vector<std::string> shown = view.Shown();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front(), "waiting");
  // The second line is the first progress reading, naming task 1 of 2.
  EXPECT_NE(shown[1].find("任务：第 1 个（共 2 个）"), std::string::npos) << shown[1];
  EXPECT_EQ(shown.back(), "finished");
}

}  // namespace
