/*
 * Checks the segmented downloader against two local test servers, an nginx and a fault server
 * (TestServers), and against curl's fetch of the same URLs. The helper Download runs one download
 * into a file of its own, polls until the run ends or a minute passes, and returns an Outcome:
 * bytes, failure text, final progress and duration. Some tests also read the servers' logs
 * (NginxRequests, FaultRequests) to check which requests went out and how many. Others cover
 * stopping and reuse, refused starts, a failing output, memory while decoding, file replacement,
 * sleeping while waiting, and stopping during a name lookup that never gets an answer.
 */
#include "common/http/HttpDownloader.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "common/digest/Digest.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/SystemInfo.h"
#include "common/testing/ChildProcess.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "tests/http/DownloadServers.h"

namespace {

using http_test::CurlFetch;
using http_test::DownloadServers;
using http_test::FastSettings;
using http_test::kDataSize;
using http_test::kSmallSize;
using http_test::TestBytes;
using http_test::TestServers;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using Bytes = std::vector<uint8_t>;

// Downloads are compared by digest, so a mismatch prints two short strings rather than two whole
// byte vectors.
std::string Sha256(const Bytes& bytes) {
  std::string digest;
  BufferSha256(bytes.data(), static_cast<uint32_t>(bytes.size()), digest);
  return digest;
}

// started is what Start returned; downloaded and total are read from GetProgress after the run has
// ended; seconds runs from just before Start until Stop has returned.
struct Outcome {
  bool started = false;
  bool succeeded = false;
  std::string error;
  Bytes bytes;
  uint32_t downloaded = 0;
  uint32_t total = 0;
  double seconds = 0;
};

// An empty user agent is the default, so requests carry no User-Agent line unless a test asks for
// one (RequestText).
struct Options {
  uint32_t connections = 5;
  const char16_t* userAgent = u"";
  HttpDownloader::Settings settings = FastSettings();
};

// Downloads url into a file and waits (at most a minute) for the end.
Outcome Download(const std::string& url, const Options& options = {}) {
  // The counter gives each call's output its own name.
  static int counter = 0;
  TempDir dir;
  const std::string name = "out" + std::to_string(++counter);
  // The test keeps its own reference to the stream, so it can close and read the file after the
  // downloader is gone.
  auto output = std::make_shared<KaOFileStream>(dir.Wide(name));
  HttpDownloader downloader;
  EXPECT_TRUE(downloader.SetSettings(options.settings));
  EXPECT_TRUE(downloader.SetConnectionCount(options.connections));
  EXPECT_TRUE(downloader.SetOutputStream(output));
  Outcome outcome;
  const auto begin = std::chrono::steady_clock::now();
  outcome.started = downloader.Start(Utf8ToWide(url).c_str(), options.userAgent);
  // Polls rather than calling WaitForManager, so a run that never ends costs at most a minute and
  // is reported below instead of hanging the test.
  while (downloader.IsRunning() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(downloader.IsRunning()) << url << " did not end";
  // Stop joins the manager thread; after it no thread of the run touches the output, so closing
  // and reading it below cannot race a late write.
  downloader.Stop();
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // IsSucceeded only means something once the run has ended, which the loop above waited for.
  outcome.succeeded = downloader.IsSucceeded();
  outcome.error = downloader.LastError();
  downloader.GetProgress(&outcome.downloaded, &outcome.total, nullptr, nullptr);
  // Closing flushes the stream before the file is read back.
  output->Close();
  outcome.bytes = ReadFileBytes(dir.path() / name);
  return outcome;
}

// The lines of nginx's access log whose URI is uri: "range|accept-encoding|status".
std::vector<std::string> NginxRequests(const std::string& uri) {
  // The log accumulates over every test in the process, so callers give each case a URI of its
  // own. From a line "uri|range|encoding|status|more" the uri prefix is cut off and the last field
  // is dropped, leaving "range|encoding|status".
  std::ifstream log(TestServers().nginx->Value("log"));
  std::vector<std::string> requests;
  for (std::string line; std::getline(log, line);) {
    if (line.compare(0, uri.size() + 1, uri + "|") != 0) continue;
    const std::string rest = line.substr(uri.size() + 1);
    requests.push_back(rest.substr(0, rest.rfind('|')));
  }
  return requests;
}

// The content behind the data paths on both servers; the last check of the first test ties it to
// /files/data.bin.
Bytes Data() { return TestBytes(kDataSize, 1); }

// curl is the reference. With --compressed it decodes the gzip case as well, since the downloader
// stores decoded bytes.
TEST(HttpDownloader, FetchesWhatCurlFetchesFromNginx) {
  const DownloadServers& servers = TestServers();
  const struct {
    const char* what;
    std::string url;
    const char* curlFlags;
  } cases[] = {
      {"ranges, five pieces", servers.nginx->Url("/files/data.bin"), ""},
      {"gzip on the fly, chunked", servers.nginx->Url("/gzip/data.bin"), "--compressed"},
      {"chunked", servers.nginx->Url("/chunked/data.bin"), ""},
      {"absolute-path then relative redirect", servers.nginx->Url("/hop/data.bin"), ""},
      {"per-connection rate limit", servers.nginx->Url("/slow/data.bin"), ""},
      {"https with the test CA", servers.nginx->Url("/files/data.bin", "tls_port", "https"), ""},
      {"redirect from http to https", servers.nginx->Url("/to-tls/data.bin"), ""},
      {"fewer bytes than connections", servers.nginx->Url("/files/small.bin"), ""},
      {"empty file", servers.nginx->Url("/files/empty.bin"), ""},
  };
  // A success must also leave LastError empty.
  for (const auto& c : cases) {
    const Outcome outcome = Download(c.url);
    EXPECT_TRUE(outcome.started) << c.what;
    EXPECT_TRUE(outcome.succeeded) << c.what << ": " << outcome.error;
    EXPECT_EQ(Sha256(outcome.bytes), Sha256(CurlFetch(c.url, c.curlFlags))) << c.what;
    EXPECT_EQ(outcome.error, "") << c.what;
  }
  // And curl fetched the file itself, not something else.
  EXPECT_EQ(Sha256(CurlFetch(servers.nginx->Url("/files/data.bin"), "")), Sha256(Data()));
}

// Worked numbers for the 1003-byte file: with 5 connections, 1003 / 5 is 200 with 3 left over, so
// pieces of 200 bytes start at 203 and the first piece is 0-202 (203 bytes). With 10 connections
// the pieces are 100 bytes, starting at 103. The first connection keeps its open-ended request, so
// the log shows one line for it.
TEST(HttpDownloader, DividesTheFileAmongItsConnections) {
  const DownloadServers& servers = TestServers();
  // The first request asks from byte 0 in any encoding; the answer (206) makes
  // the other connections ask for their pieces, without encoding. The first
  // piece takes the remainder.
  const struct {
    uint32_t connections;
    std::vector<std::string> requests;
  } cases[] = {
      {5,
       {"bytes=0-|gzip, deflate|206", "bytes=203-402|identity|206", "bytes=403-602|identity|206",
        "bytes=603-802|identity|206", "bytes=803-1002|identity|206"}},
      {10,
       {"bytes=0-|gzip, deflate|206", "bytes=103-202|identity|206", "bytes=203-302|identity|206",
        "bytes=303-402|identity|206", "bytes=403-502|identity|206", "bytes=503-602|identity|206",
        "bytes=603-702|identity|206", "bytes=703-802|identity|206", "bytes=803-902|identity|206",
        "bytes=903-1002|identity|206"}},
      {1, {"bytes=0-|gzip, deflate|206"}},
  };
  for (const auto& c : cases) {
    // The query string keeps each case's log lines apart from those of the other cases.
    const std::string uri = "/files/small.bin?connections=" + std::to_string(c.connections);
    Options options;
    options.connections = c.connections;
    const Outcome outcome = Download(servers.nginx->Url(uri), options);
    EXPECT_TRUE(outcome.succeeded) << outcome.error;
    EXPECT_EQ(outcome.bytes, TestBytes(kSmallSize, 2));
    EXPECT_EQ(outcome.total, 1003u);
    std::vector<std::string> requests = NginxRequests(uri);
    std::sort(requests.begin(), requests.end(), [](const std::string& a, const std::string& b) {
      // Parallel connections reach the log in any order, so the lines are sorted by the number
      // after "bytes=" (6 characters). stoul stops at the dash, so "bytes=0-" sorts as 0 and
      // "bytes=203-402" as 203.
      return std::stoul(a.substr(6)) < std::stoul(b.substr(6));
    });
    EXPECT_EQ(requests, c.requests) << c.connections << " connections";
  }
}

// Each path names a fault the test server plays. /long/a succeeds with 100 bytes fewer than Data
// and /empty-416/a with nothing; a failing case passes when its reason contains the given text.
TEST(HttpDownloader, SurvivesFaultyServers) {
  const DownloadServers& servers = TestServers();
  const Bytes data = Data();
  const Bytes shorter(data.begin(), data.end() - 100);
  const struct {
    const char* path;
    bool succeeds;
    Bytes expected;      // when it succeeds
    const char* error;   // part of the reason when it fails
  } cases[] = {
      {"/ranges/a", true, data, ""},
      {"/close-once/a", true, data, ""},
      {"/stall-once/a", true, data, ""},
      {"/silent-once/a", true, data, ""},
      {"/no-ranges/a", true, data, ""},
      {"/ignore-range/a", true, data, ""},
      {"/wrong-range/a", true, data, ""},
      {"/gzip-range/a", true, data, ""},
      {"/no-length/a", true, data, ""},
      {"/no-length-gzip/a", true, data, ""},
      {"/no-length-deflate/a", true, data, ""},
      {"/gzip-length/a", true, data, ""},
      {"/chunked/a", true, data, ""},
      {"/interim/a", true, data, ""},
      {"/changing/a", true, data, ""},
      {"/long/a", true, shorter, ""},
      {"/empty-416/a", true, {}, ""},
      {"/bad-chunked/a", false, {}, "chunked"},
      {"/short/a", false, {}, "broke off"},
      {"/huge/a", false, {}, "4 GiB"},
      {"/status/404", false, {}, "404"},
      {"/status/302", false, {}, "302"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Download(servers.faults->Url(c.path));
    EXPECT_EQ(outcome.succeeded, c.succeeds) << c.path << ": " << outcome.error;
    if (c.succeeds) {
      EXPECT_TRUE(outcome.bytes == c.expected) << c.path << ": " << outcome.bytes.size() << " bytes";
    } else {
      EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.path << ": " << outcome.error;
    }
    // A fault must be noticed through timeouts or retries, not by waiting out the one-minute limit
    // in Download.
    EXPECT_LT(outcome.seconds, 10) << c.path;  // no waiting for what never comes
  }
}

// The /echo path answers with the request it received, so the body is compared with the exact
// request text. The space is sent percent-encoded while %41 stays as written. The credentials in
// the URL are left out of the request line and sent as an Authorization line. The Host line
// carries no port.
TEST(HttpDownloader, RequestText) {
  const DownloadServers& servers = TestServers();
  const std::string port = servers.faults->Value("port");
  const std::string url = "http://u:p@127.0.0.1:" + port + "/echo/dir x/f%41.bin?x=1&y=a b";
  const std::string common =
      "GET /echo/dir%20x/f%41.bin?x=1&y=a%20b HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n"
      "Cache-Control: no-cache\r\n"
      "Accept: */*\r\n";
  const std::string rest =
      "Accept-Encoding: gzip, deflate\r\n"
      "Range: bytes=0-\r\n"
      "Connection: Keep-Alive\r\n"
      "Authorization: Basic dTpw";
  std::u16string systemAgent;
  ASSERT_TRUE(GetUserAgent(systemAgent));
  const struct {
    const char16_t* userAgent;
    std::string line;
  } cases[] = {
      {u"Movra", "User-Agent: Movra\r\n"},
      {u"", ""},  // no line at all
      {nullptr, "User-Agent: " + WideToUtf8(systemAgent) + "\r\n"},
  };
  for (const auto& c : cases) {
    Options options;
    options.userAgent = c.userAgent;
    const Outcome outcome = Download(url, options);
    EXPECT_TRUE(outcome.succeeded) << outcome.error;
    EXPECT_EQ(std::string(outcome.bytes.begin(), outcome.bytes.end()), common + c.line + rest);
  }
}

// Each failure must arrive within 5 seconds with a reason containing the expected text.
TEST(HttpDownloader, FailsPromptlyWithTheReason) {
  const DownloadServers& servers = TestServers();
  HttpDownloader::Settings untrusting = FastSettings();
  // Without the extra CA file the test server's certificate is not trusted.
  untrusting.extraCaFile.clear();
  const struct {
    const char* what;
    std::string url;
    HttpDownloader::Settings settings;
    const char* error;
  } cases[] = {
      {"redirect loop", servers.nginx->Url("/loop"), FastSettings(), "too many redirects"},
      {"not found", servers.nginx->Url("/files/missing.bin"), FastSettings(), "404"},
      {"certificate of an unknown CA", servers.nginx->Url("/files/data.bin", "tls_port", "https"), untrusting,
       "certificate verify failed"},
      {"plain text to a TLS port", servers.nginx->Url("/files/data.bin", "tls_port"), FastSettings(), "400"},
      {"nobody listening", "http://127.0.0.1:1/x", FastSettings(), "cannot connect"},
      {"not http", "ftp://127.0.0.1/x", FastSettings(), "only http and https"},
  };
  for (const auto& c : cases) {
    Options options;
    options.settings = c.settings;
    const Outcome outcome = Download(c.url, options);
    EXPECT_TRUE(outcome.started) << c.what;
    EXPECT_FALSE(outcome.succeeded) << c.what;
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.what << ": " << outcome.error;
    EXPECT_LT(outcome.seconds, 5) << c.what;
  }
}

TEST(HttpDownloader, StopsWhenAskedAndCanBeUsedAgain) {
  const DownloadServers& servers = TestServers();
  TempDir dir;
  auto output = std::make_shared<KaOFileStream>(dir.Wide("out"));
  HttpDownloader downloader;
  downloader.SetSettings(FastSettings());
  downloader.SetOutputStream(output);
  // slow.bin comes from a rate-limited path, so the run is still going when the next checks are
  // made.
  ASSERT_TRUE(downloader.Start(Utf8ToWide(servers.nginx->Url("/slow/slow.bin")).c_str(), u""));
  EXPECT_FALSE(downloader.Start(u"http://127.0.0.1/other", u""));  // refused while running
  EXPECT_FALSE(downloader.SetOutputStream(output));
  // The speed is measured over one-second windows; wait for the first ones.
  uint32_t downloaded = 0, total = 0, speed = 0;
  // Waits at most 500 × 10 ms = 5 s for a first non-zero speed.
  for (int i = 0; i < 500 && speed == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    downloader.GetProgress(&downloaded, &total, &speed, nullptr);
  }
  EXPECT_GT(speed, 0u);
  // The total comes from the server's length, 4 MiB for slow.bin; downloaded below total shows the
  // stop landed mid-run.
  EXPECT_EQ(total, 4u << 20);
  EXPECT_LT(downloaded, total);
  downloader.Post({kMessageStop});
  downloader.WaitForManager();
  EXPECT_FALSE(downloader.IsRunning());
  EXPECT_FALSE(downloader.IsSucceeded());
  // A stopped run counts as failed, and its reason says it was stopped.
  EXPECT_NE(downloader.LastError().find("stopped"), std::string::npos) << downloader.LastError();

  // Reuses the same output. The run empties it first, so the file must hold only the small file's
  // bytes, with nothing left from the stopped run.
  ASSERT_TRUE(downloader.Start(Utf8ToWide(servers.nginx->Url("/files/small.bin")).c_str(), nullptr));
  downloader.WaitForManager();
  EXPECT_TRUE(downloader.IsSucceeded()) << downloader.LastError();
  output->Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "out"), TestBytes(kSmallSize, 2));  // nothing left of the first run

  // Destroying a running downloader stops it.
  auto running = std::make_unique<HttpDownloader>();
  running->SetOutputStream(std::make_shared<KaMemStream>());
  ASSERT_TRUE(running->Start(Utf8ToWide(servers.nginx->Url("/slow/slow.bin")).c_str(), u""));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The destructor has to stop the running download; the test passes when reset returns.
  running.reset();
}

TEST(HttpDownloader, RefusesToStart) {
  HttpDownloader downloader;
  EXPECT_FALSE(downloader.Start(u"http://127.0.0.1/x", u""));  // no output yet
  EXPECT_NE(downloader.LastError().find("output"), std::string::npos);
  downloader.SetOutputStream(std::make_shared<KaMemStream>());
  // Trimmed, this URL is 5 characters, one short of the minimum of 6.
  EXPECT_FALSE(downloader.Start(u"  a.b/c  ", u""));  // five characters once trimmed
  EXPECT_FALSE(downloader.Start(nullptr, u""));
  // A state word of 0 shows that no refused call left kRunning or any other bit set.
  EXPECT_EQ(downloader.GetStateWord(), 0u);
}

// An output that takes the first writes and then refuses.
class FailingOutput final : public KaBaseFileStream {
 public:
  // Writes after the second one return false without reaching the file.
  explicit FailingOutput(const std::u16string& path) : KaBaseFileStream(path, u"wb+", 3) {}
  bool Write(const void* buf, uint32_t count) override {
    return ++writes_ <= 2 && KaBaseFileStream::Write(buf, count);
  }

 private:
  int writes_ = 0;
};

TEST(HttpDownloader, AFailedWriteFailsTheDownload) {
  TempDir dir;
  HttpDownloader downloader;
  downloader.SetSettings(FastSettings());
  downloader.SetOutputStream(std::make_shared<FailingOutput>(dir.Wide("out")));
  ASSERT_TRUE(downloader.Start(Utf8ToWide(TestServers().nginx->Url("/files/data.bin")).c_str(), u""));
  downloader.WaitForManager();
  EXPECT_FALSE(downloader.IsSucceeded());
  // A refused write ends the run, and its reason mentions storing.
  EXPECT_NE(downloader.LastError().find("cannot store"), std::string::npos) << downloader.LastError();
}

// The requests the fault server logged for a path.
size_t FaultRequests(const std::string& path) {
  // The fault server logs one JSON line per request. Because the key includes the closing quote
  // after path, a path that merely begins with the one asked for is not counted.
  std::ifstream log(TestServers().files.path() / "faults.log");
  const std::string key = "{\"path\": \"" + path + "\"";
  size_t count = 0;
  for (std::string line; std::getline(log, line);) count += line.compare(0, key.size(), key) == 0;
  return count;
}

// The bounds follow from the settings. With maxPieceRetries n and 5 connections, /one-connection/a
// may take 1 + 5(n + 2) requests. A 503 every time allows the first request plus maxRetries
// repetitions. A 404 or 403 allows exactly one request.
TEST(HttpDownloader, RetriesFailedRequestsAfterPausesAndALimit) {
  const HttpDownloader::Settings settings = FastSettings();
  const uint32_t connections = 5;
  const struct {
    const char* path;
    bool succeeds;
    size_t maxRequests;
    const char* error;
  } cases[] = {
      // One connection at a time: the others are refused (503) and try again
      // a few times after pauses; then their pieces go to the one that works.
      // On a loaded machine a refused connection may be handed a piece once
      // more before the working one takes it; the fault this guards against
      // sent hundreds of requests.
      {"/one-connection/a", true, 1 + connections * (settings.maxPieceRetries + 2), ""},
      // Refused every time: the first request and a few repetitions.
      {"/status/503/again", false, settings.maxRetries + 1, "503"},
      // Refused for good: asking again changes nothing.
      {"/status/404/again", false, 1, "404"},
      {"/status/403/again", false, 1, "403"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Download(TestServers().faults->Url(c.path));
    EXPECT_EQ(outcome.succeeded, c.succeeds) << c.path << ": " << outcome.error;
    if (c.succeeds) {
      EXPECT_TRUE(outcome.bytes == Data()) << c.path;
    }
    // For the successful case the expected text is empty, and find("") is 0, so this check holds
    // whatever LastError says.
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.path << ": " << outcome.error;
    EXPECT_LE(FaultRequests(c.path), c.maxRequests) << c.path;
  }
}

// VmHWM of this process, in KiB.
long PeakResidentKiB() {
  // In a line such as "VmHWM:   1234 kB", stol skips the spaces and stops at " kB"; -1 means the
  // line was not found.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A 128 MiB body decoded into a file must raise the peak resident memory by less than 32 MiB. The
// file is then read back in 1 MiB blocks to check its size and that every byte is zero.
TEST(HttpDownloader, MemoryStaysFlatWhateverAGzipBodyInflatesTo) {
  constexpr uint64_t kMebibytes = 128;
  TempDir dir;
  HttpDownloader downloader;
  downloader.SetSettings(FastSettings());
  ASSERT_TRUE(downloader.SetOutputFile(dir.Wide("zeros.bin")));
  // The peak is counted from here ("5" resets it).
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = PeakResidentKiB();
  const std::string url = TestServers().faults->Url("/bomb/" + std::to_string(kMebibytes));
  ASSERT_TRUE(downloader.Start(Utf8ToWide(url).c_str(), u""));
  downloader.WaitForManager();
  const long grown = PeakResidentKiB() - before;
  ASSERT_TRUE(downloader.IsSucceeded()) << downloader.LastError();
  EXPECT_LT(grown, 32 * 1024) << "KiB more at the peak for a body of " << kMebibytes << " MiB";

  std::ifstream in(dir.path() / "zeros.bin", std::ios::binary);
  std::vector<char> block(1 << 20);
  uint64_t size = 0;
  bool zeros = true;
  // The last, partial read sets the stream's fail state but still leaves gcount above zero, so its
  // bytes are counted too; the loop ends when a read gets nothing.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    zeros = zeros && std::all_of(block.begin(), block.begin() + in.gcount(), [](char c) { return c == 0; });
    size += static_cast<uint64_t>(in.gcount());
  }
  EXPECT_EQ(size, kMebibytes << 20);
  EXPECT_TRUE(zeros);

  // A caller that keeps the download in memory says how much it takes.
  HttpDownloader::Settings bounded = FastSettings();
  // The same body into memory with a 1 MiB limit must fail with "larger than", leaving at most 1
  // MiB in the stream.
  bounded.maxOutputSize = 1 << 20;
  auto memory = std::make_shared<KaMemStream>();
  downloader.SetSettings(bounded);
  downloader.SetOutputStream(memory);
  ASSERT_TRUE(downloader.Start(Utf8ToWide(url).c_str(), u""));
  downloader.WaitForManager();
  EXPECT_FALSE(downloader.IsSucceeded());
  EXPECT_NE(downloader.LastError().find("larger than"), std::string::npos) << downloader.LastError();
  EXPECT_LE(memory->GetSize(), 1u << 20);
}

TEST(HttpDownloader, AFileOutputIsReplacedOnlyBySuccess) {
  const DownloadServers& servers = TestServers();
  // The file starts with 5000 bytes of 'o'. Only a complete run may swap it for the small file's
  // bytes, and every case must leave exactly one file in the directory, so no temporary file stays
  // beside it.
  const Bytes old(5000, 'o');
  const struct {
    const char* what;
    std::string url;
    bool stopEarly;
    bool succeeds;
  } cases[] = {
      {"complete", servers.nginx->Url("/files/small.bin"), false, true},
      {"not found", servers.nginx->Url("/files/missing.bin"), false, false},
      {"broken off", servers.faults->Url("/short/b"), false, false},
      {"stopped", servers.nginx->Url("/slow/slow.bin"), true, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing_support::WriteFileBytes(dir.path() / "resource.bin", old);
    HttpDownloader downloader;
    downloader.SetSettings(FastSettings());
    ASSERT_TRUE(downloader.SetOutputFile(dir.Wide("resource.bin")));
    ASSERT_TRUE(downloader.Start(Utf8ToWide(c.url).c_str(), u"")) << c.what;
    uint32_t downloaded = 0;
    // The stopped case waits for a first downloaded byte, so Stop lands mid-run rather than before
    // any answer.
    while (c.stopEarly && downloaded == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      downloader.GetProgress(&downloaded, nullptr, nullptr, nullptr);
    }
    if (c.stopEarly) downloader.Stop();
    downloader.WaitForManager();
    EXPECT_EQ(downloader.IsSucceeded(), c.succeeds) << c.what << ": " << downloader.LastError();
    EXPECT_TRUE(ReadFileBytes(dir.path() / "resource.bin") == (c.succeeds ? TestBytes(kSmallSize, 2) : old)) << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what << ": files left";
  }
}

TEST(HttpDownloader, WaitsWithoutWakingTheProcessor) {
  // The server takes the request and never answers; the connection's own
  // timeout is far away. Waiting, the downloader should sleep: a few wakes a
  // second (the speed window), not one every few milliseconds.
  HttpDownloader::Settings settings = FastSettings();
  // Both limits lie beyond the measured second, so neither an idle close (5 s) nor a stall restart
  // (10 s) falls inside it. The 200 ms before lets the start settle.
  settings.connectionIdleMs = 5000;
  settings.stallMs = 10000;
  HttpDownloader downloader;
  downloader.SetSettings(settings);
  downloader.SetOutputStream(std::make_shared<KaMemStream>());
  ASSERT_TRUE(downloader.Start(Utf8ToWide(TestServers().faults->Url("/silent-once/wakes")).c_str(), u""));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  downloader.Stop();
  // ru_nvcsw counts voluntary context switches of the whole process; fewer than 20 in a second
  // means the threads sleep instead of polling.
  EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 20) << "times this process's threads went to sleep in one second";
}

// Runs in a child process: a private mount and network namespace in which
// resolv.conf names a name server on 127.0.0.1 that takes every query and
// never answers (each lookup then waits minutes). Stopping a download and
// destroying one while it looks a name up must not wait for that. Exit
// codes: 0 fine, 1 Stop waited, 2 the destructor waited, 3 no query came,
// 77 no namespaces here, 10+ setup.
int StopWhileTheNameServerIsSilent(const std::string& resolvConf) {
  // Without namespaces (77) the test is skipped. A new network namespace has only a loopback
  // interface, and it starts down, hence the two ioctls that bring it up.
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return 77;
  // Making every mount private keeps the resolv.conf bind mount below inside this child's
  // namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 10;
  const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq loopback {};
  std::strcpy(loopback.ifr_name, "lo");
  if (::ioctl(control, SIOCGIFFLAGS, &loopback) != 0) return 11;
  loopback.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0) return 12;
  const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 13;
  // With 30-second timeouts and 5 attempts, a lookup against a server that never answers waits
  // minutes, far longer than the 5-second limit for Stop.
  std::ofstream(resolvConf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
  if (::mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return 14;

  // Whether a query reached the name server (and takes it off).
  const auto queried = [&] {
    pollfd wait{server, POLLIN, 0};
    // Waits up to 20 s for a first query, then drains every datagram, so the next call sees only a
    // fresh one.
    if (::poll(&wait, 1, 20000) != 1) return false;
    char query[512];
    while (::recv(server, query, sizeof query, MSG_DONTWAIT) > 0) {
    }
    return true;
  };
  // Generous: the lookup itself waits minutes, and Stop should take
  // milliseconds; only a loaded machine's scheduling lies between.
  const auto promptly = [](const std::function<void()>& action) {
    const auto begin = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - begin < std::chrono::seconds(5);
  };
  HttpDownloader stopped;
  stopped.SetOutputStream(std::make_shared<KaMemStream>());
  if (!stopped.Start(u"http://never-answered.example/file", u"")) return 15;
  if (!queried()) return 3;
  if (!promptly([&] { stopped.Stop(); })) return 1;
  auto destroyed = std::make_unique<HttpDownloader>();
  destroyed->SetOutputStream(std::make_shared<KaMemStream>());
  if (!destroyed->Start(u"http://never-answered.example/other", u"")) return 16;
  if (!queried()) return 3;
  if (!promptly([&] { destroyed.reset(); })) return 2;
  return 0;
}

TEST(HttpDownloader, StopsAtOnceWhileANameServerIsSilent) {
  TempDir dir;
  const std::string resolvConf = dir.Narrow("resolv.conf");
  const testing_support::ChildEnd end =
      testing_support::RunInChild([&] { return StopWhileTheNameServerIsSilent(resolvConf); });
  // Exit code 77 is the child's signal that it could not create namespaces.
  if (end.exited && end.code == 77) GTEST_SKIP() << "no private namespaces here";
  EXPECT_TRUE(end.exited) << "the child hung";
  EXPECT_EQ(end.code, 0);
}

}  // namespace
