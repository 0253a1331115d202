#include "host/api/DownloadFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <set>
#include <thread>

#include "common/reason/Reason.h"
#include "common/testing/ScopedEnv.h"
#include "common/text/Utf.h"
#include "host/api/DownloadTask.h"
#include "host/api/PageCallHarness.h"
#include "host/core/ArchiveRegistry.h"
#include "tests/http/DownloadServers.h"

namespace {

using namespace page_calls;
using namespace std::chrono_literals;
using http_test::CurlFetch;
using http_test::DownloadServers;
using http_test::FastSettings;
using http_test::TestServers;
using testing_support::RunCommand;
using testing_support::TempDir;
namespace fs = std::filesystem;

// An address on nginx as the page passes it.
std::u16string NginxUrl(const std::string& path, const std::string& port = "port",
                        const std::string& scheme = "http") {
  return Utf8ToWide(TestServers().nginx->Url(path, port, scheme));
}

// A temporary folder of the test's own as the system's temporary folder
// (the servers' files stay where they were made).
class OwnTempFolder {
 public:
  OwnTempFolder() : servers_(TestServers()), variable_("TMPDIR", dir_.path().c_str()) {}
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  DownloadServers& servers_;
  TempDir dir_;
  ScopedEnv variable_;
};

// The SHA-256 of a file by sha256sum; "missing" when there is none.
std::string Sha256Of(const fs::path& path) {
  if (!fs::exists(path)) return "missing";
  const std::string out = RunCommand("sha256sum '" + path.string() + "'").text;
  return out.substr(0, out.find(' '));
}

// The same URL fetched by curl, for comparison.
std::string CurlSha256(const std::u16string& url) {
  TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "curl.bin", CurlFetch(WideToUtf8(url)));
  return Sha256Of(dir.path() / "curl.bin");
}

// One report as the page receives it.
struct Report {
  std::u16string tag, url, destination;
  int32_t position, count, received, length, seconds, state;
  std::u16string reason;
};

Report ReadReport(const std::vector<ScriptValue>& a) {
  return {a[0].Text(),    a[1].Text(),    a[2].Text(),    a[3].ToInt32(), a[4].ToInt32(),
          a[5].ToInt32(), a[6].ToInt32(), a[7].ToInt32(), a[8].ToInt32(), a[9].Text()};
}

std::vector<Report> Reports(const FakePagePort& page) {
  std::vector<Report> reports;
  for (const FakePagePort::Call& call : page.Calls()) {
    EXPECT_EQ(call.args.size(), 10u);
    if (call.args.size() == 10) reports.push_back(ReadReport(call.args));
  }
  return reports;
}

// The states of the reports but the progress reports, whose number depends
// on the speed.
std::vector<int32_t> States(const std::vector<Report>& reports) {
  std::vector<int32_t> states;
  for (const Report& report : reports) {
    if (report.state != kDownloadRunning) states.push_back(report.state);
  }
  return states;
}

size_t ProgressReports(const std::vector<Report>& reports, int32_t position) {
  return std::ranges::count_if(
      reports, [&](const Report& r) { return r.state == kDownloadRunning && r.position == position; });
}

// Runs the worker on this thread with a page that answers with answer (the
// report; nothing: a callback that returns nothing).
class DirectRun {
 public:
  using Answer = std::function<std::optional<int32_t>(const Report&)>;

  int32_t Run(const DownloadRequest& request, Answer answer, bool withCallback = true,
              const HttpDownloader::Settings& settings = FastSettings()) {
    page_.SetResponder([answer = std::move(answer)](const FakePagePort::Call& call) {
      const std::optional<int32_t> value = answer(ReadReport(call.args));
      return value ? PageAnswer{PageAnswer::Integer, *value} : PageAnswer{PageAnswer::NotInteger, 0};
    });
    std::optional<PageCallTarget> callback;
    if (withCallback) callback = PageCallTarget(std::u16string(u"onDownload"));
    ReportChannel channel(page_, callback, workers_);
    return RunDownloadTask(channel, archives_, request, settings);
  }
  FakePagePort& page() { return page_; }
  ArchiveRegistry& archives() { return archives_; }
  std::vector<Report> reports() const { return Reports(page_); }

 private:
  WorkThreadManager workers_;
  ArchiveRegistry archives_;
  FakePagePort page_;
};

const DirectRun::Answer kNothing = [](const Report&) { return std::nullopt; };

// Without a callback the call waits and answers the worker's exit code. A
// line without a drive or a leading '/' lands in the temporary folder, and a
// URL without a line gets a new temporary file there.
TEST(DownloadFunctionsTest, BlockingCallIntoTheTemporaryFolder) {
  OwnTempFolder tmp;
  Harness page;
  const std::u16string data = NginxUrl("/files/data.bin");
  const std::u16string small = NginxUrl("/files/small.bin");
  EXPECT_EQ(page.Value(u"addDownloadTask", {Text(data + u" \n" + small), Text(u"  sub\\data copy.bin\n")}), Int(0));
  EXPECT_EQ(Sha256Of(tmp.path() / "sub" / "data copy.bin"), CurlSha256(data));
  std::vector<fs::path> made;
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    if (entry.is_regular_file()) made.push_back(entry.path());
  }
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(Sha256Of(made.front()), CurlSha256(small));
  EXPECT_TRUE(page.page().Calls().empty());
  EXPECT_EQ(page.page().TaskbarPosts().back(), std::make_pair(true, 0));

  // The fifth argument is the user agent, after the callback's place.
  const std::u16string echo = Utf8ToWide(TestServers().faults->Url("/echo/agent"));
  EXPECT_EQ(page.Value(u"addDownloadTask", {Text(echo), Text(tmp.path().u16string() + u"/echo.txt"), Text(u"tag"),
                                            Undefined(), Text(u"zan test agent"), Text(u"unused")}),
            Int(0));
  const std::vector<uint8_t> head = testing_support::ReadFileBytes(tmp.path() / "echo.txt");
  EXPECT_NE(std::string(head.begin(), head.end()).find("User-Agent: zan test agent\r\n"), std::string::npos);

  EXPECT_EQ(page.Value(u"addDownloadTask", {Int(5), Text(u"")}), Bool(false));
  EXPECT_FALSE(page.Call(u"addDownloadTask", {Text(data)}).handled);
}

// With a callback the call answers at once; the page hears of every step,
// with the tag, the position in the list and the sizes, and the files match
// curl's, also over https.
TEST(DownloadFunctionsTest, ReportsWithACallback) {
  TempDir out;
  Harness page;
  const std::u16string data = NginxUrl("/files/data.bin", "tls_port", "https");
  const std::u16string slow = NginxUrl("/slow/slow.bin");
  const std::u16string target = out.Wide("new/folder/slow.bin");
  DownloadRequest request{data + u"\n" + slow, out.Wide("data.bin") + u"\n" + target, u"the tag", u"zan test"};
  DirectRun run;
  EXPECT_EQ(run.Run(request, kNothing), 0);
  const std::vector<Report> reports = run.reports();
  EXPECT_EQ(States(reports),
            (std::vector<int32_t>{kDownloadAsk, kDownloadComplete, kDownloadAsk, kDownloadComplete}));
  EXPECT_GT(ProgressReports(reports, 2), 0u);
  for (const Report& report : reports) {
    EXPECT_EQ(report.tag, u"the tag");
    EXPECT_EQ(report.count, 2);
    EXPECT_EQ(report.url, report.position == 1 ? data : slow);
    EXPECT_EQ(report.destination, report.state == kDownloadAsk ? u"" : report.position == 1 ? out.Wide("data.bin") : target);
  }
  const Report& last = reports.back();
  EXPECT_EQ(last.received, 4 << 20);
  EXPECT_EQ(last.length, 4 << 20);
  EXPECT_EQ(Sha256Of(out.path() / "data.bin"), CurlSha256(data));
  // curl with its one connection would take long at the slow rate: it
  // fetches the same file without the limit.
  EXPECT_EQ(Sha256Of(out.path() / "new" / "folder" / "slow.bin"), CurlSha256(NginxUrl("/files/slow.bin")));

  const auto posts = run.page().TaskbarPosts();
  EXPECT_NE(std::ranges::find(posts, std::make_pair(true, 2)), posts.end());
  EXPECT_EQ(posts.back(), std::make_pair(true, 0));
}

// Through the page's function: true at once, the callback kept until the
// worker lets it go.
TEST(DownloadFunctionsTest, CallbackCallAnswersAtOnce) {
  TempDir out;
  Harness page;
  const ScriptCallResult result = page.Call(
      u"addDownloadTask", {Text(NginxUrl("/files/small.bin")), Text(out.Wide("small.bin")), Text(u"t"), Function(9)});
  EXPECT_TRUE(result.handled);
  EXPECT_EQ(result.value, Bool(true));
  EXPECT_EQ(result.keptFunctions, std::vector<uint64_t>{9});
  for (int i = 0; i < 500 && page.page().ReleasedFunctions().empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(page.page().ReleasedFunctions(), std::vector<uint64_t>{9});
  EXPECT_EQ(States(Reports(page.page())).back(), kDownloadComplete);
  EXPECT_EQ(Sha256Of(out.path() / "small.bin"), CurlSha256(NginxUrl("/files/small.bin")));
}

// -1 to the first progress report stops the transfer and cancels the rest;
// what was at the destination stays as it was.
TEST(DownloadFunctionsTest, CancelWhileRunning) {
  TempDir out;
  testing_support::WriteFileBytes(out.path() / "slow.bin", {'o', 'l', 'd'});
  DirectRun run;
  DownloadRequest request{NginxUrl("/slow/slow.bin") + u"\n" + NginxUrl("/files/small.bin"),
                          out.Wide("slow.bin") + u"\n" + out.Wide("small.bin"), u"", u""};
  run.Run(request, [](const Report& report) -> std::optional<int32_t> {
    return report.state == kDownloadRunning ? -1 : 0;
  });
  EXPECT_EQ(States(run.reports()), (std::vector<int32_t>{kDownloadAsk}));
  EXPECT_EQ(ProgressReports(run.reports(), 1), 1u);
  EXPECT_EQ(testing_support::ReadFileBytes(out.path() / "slow.bin"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(out.path() / "small.bin"));
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(DownloadFunctionsTest, AnswersToTheQuestions) {
  TempDir out;
  const std::u16string small = NginxUrl("/files/small.bin");
  // 1 skips before the start, 2 asks again; 2 at the end downloads again.
  DirectRun run;
  std::atomic<int> asked{0}, ended{0};
  DownloadRequest request{small + u"\n" + small, out.Wide("skipped.bin") + u"\n" + out.Wide("twice.bin"), u"", u""};
  run.Run(request, [&](const Report& report) -> std::optional<int32_t> {
    if (report.state == kDownloadAsk && report.position == 1) return ++asked == 1 ? 2 : 1;
    if (report.state == kDownloadComplete) return ++ended == 1 ? 2 : 0;
    return std::nullopt;
  });
  EXPECT_EQ(States(run.reports()),
            (std::vector<int32_t>{kDownloadAsk, kDownloadAsk, kDownloadAsk, kDownloadComplete, kDownloadAsk,
                                  kDownloadComplete}));
  EXPECT_FALSE(fs::exists(out.path() / "skipped.bin"));
  EXPECT_EQ(Sha256Of(out.path() / "twice.bin"), CurlSha256(small));
}

// A destination that cannot be written: the page is asked (a callback that
// answers nothing skips); 0 takes a new temporary file.
TEST(DownloadFunctionsTest, DestinationThatCannotBeWritten) {
  TempDir out;
  OwnTempFolder tmp;
  testing_support::WriteFileBytes(out.path() / "file", {});
  const std::u16string blocked = out.Wide("file/inside.bin");
  const std::u16string small = NginxUrl("/files/small.bin");

  DirectRun skipping;
  skipping.Run({small, blocked, u"", u""}, kNothing);
  EXPECT_EQ(States(skipping.reports()), (std::vector<int32_t>{kDownloadAsk, kDownloadCannotOpen}));
  EXPECT_EQ(skipping.reports().back().destination, blocked);

  DirectRun retrying;
  retrying.Run({small, blocked, u"", u""}, [](const Report& report) -> std::optional<int32_t> {
    return report.state == kDownloadCannotOpen ? 0 : std::optional<int32_t>();
  });
  const std::vector<Report> reports = retrying.reports();
  EXPECT_EQ(States(reports), (std::vector<int32_t>{kDownloadAsk, kDownloadCannotOpen, kDownloadComplete}));
  const fs::path temp = WideToUtf8(reports.back().destination);
  EXPECT_EQ(temp.parent_path(), tmp.path());
  EXPECT_EQ(Sha256Of(temp), CurlSha256(small));
}

// A line that is not a path from '/' stays beneath the temporary folder, as
// extraction's names stay in theirs: no parent steps, no drive (which names
// no place here), no link beneath the folder followed. The file of an open
// archive is no destination either. Each cannot be written (a callback that
// answers nothing skips it), and nothing is written anywhere.
TEST(DownloadFunctionsTest, DestinationsThatAreRefused) {
  TempDir out;
  OwnTempFolder tmp;
  fs::create_directory_symlink(out.path(), tmp.path() / "linked");
  ASSERT_EQ(testing_support::RunPythonFile("tests/fixtures/vro_fixtures.py", {out.Narrow("fixtures")}), 0);
  const fs::path archive = out.path() / "fixtures" / "plain_names.vro";
  const std::string before = Sha256Of(archive);
  DirectRun run;
  ASSERT_TRUE(run.archives().OpenArchive(Utf8ToWide(archive.string())));

  const std::u16string small = NginxUrl("/files/small.bin");
  const std::vector<std::u16string> refused = {u"../escape.bin", u"deep/../../escape.bin", u"D:\\x.bin",
                                               u"linked/x.bin", Utf8ToWide(archive.string())};
  std::u16string urls, lines;
  for (const std::u16string& line : refused) {
    urls += small + u"\n";
    lines += line + u"\n";
  }
  run.Run({urls + small, lines + u"deep\\ok.bin", u"", u""}, kNothing);
  const std::vector<Report> reports = run.reports();
  std::vector<int32_t> states;
  for (size_t i = 0; i < refused.size(); ++i) states.insert(states.end(), {kDownloadAsk, kDownloadCannotOpen});
  states.insert(states.end(), {kDownloadAsk, kDownloadComplete});
  EXPECT_EQ(States(reports), states);
  // Each says why it cannot be written.
  std::vector<std::string> why;
  for (const Report& report : reports) {
    if (report.state == kDownloadCannotOpen) why.push_back(ReasonsInEnglish(WideToUtf8(report.reason)));
  }
  const std::vector<std::string> expected = {"leads out of its folder", "leads out of its folder", "starts with a drive",
                                             "linked is a symbolic link", "an archive open in the program"};
  ASSERT_EQ(why.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(why[i].find(expected[i]), std::string::npos) << why[i];
  EXPECT_EQ(reports[5].destination, u"D:/x.bin");  // the line, as the page gave it
  EXPECT_EQ(reports.back().destination, tmp.path().u16string() + u"/deep/ok.bin");
  EXPECT_EQ(Sha256Of(tmp.path() / "deep" / "ok.bin"), CurlSha256(small));
  EXPECT_EQ(Sha256Of(archive), before);
  EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "escape.bin"));
  EXPECT_FALSE(fs::exists("D:"));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(out.path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"fixtures"});
}

// A server that announces more than it sends: reported incomplete, and no
// file is left behind, neither at the destination nor as a temporary file,
// nor the folders the task made for them.
TEST(DownloadFunctionsTest, IncompleteDownloadsLeaveNothing) {
  TempDir out;
  OwnTempFolder tmp;
  const std::u16string shortUrl = Utf8ToWide(TestServers().faults->Url("/short/api-app"));
  DirectRun run;
  // The last, empty line is a URL too: asked, then reported as failed.
  run.Run({shortUrl + u"\n" + shortUrl + u"\n", out.Wide("new/deeper/short.bin") + u"\nbeneath/tmp/short.bin", u"", u""},
          kNothing);
  EXPECT_EQ(States(run.reports()), (std::vector<int32_t>{kDownloadAsk, kDownloadIncomplete, kDownloadAsk,
                                                         kDownloadIncomplete, kDownloadAsk, kDownloadIncomplete}));
  EXPECT_EQ(run.reports().back().url, u"");
  EXPECT_TRUE(fs::is_empty(out.path()));
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A URL that failed says why: the server has nothing there, nobody
// listens, or the server never answers.
TEST(DownloadFunctionsTest, AFailedUrlSaysWhy) {
  uint16_t closedPort = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    closedPort = acceptor.local_endpoint().port();
  }
  struct Case {
    std::string url;
    std::string reason;  // how the reason starts
  };
  const Case cases[] = {
      {TestServers().faults->Url("/status/404/api-why"), "not found (404)"},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/a.bin",
       "connection refused (cannot connect to 127.0.0.1:" + std::to_string(closedPort) + ")"},
      {TestServers().faults->Url("/silent/api-why"), "timed out: 127.0.0.1 did not answer for 500 ms"},
  };
  // Given up at the first failure, the silent server's after half a second.
  HttpDownloader::Settings settings = FastSettings();
  settings.connectionIdleMs = 500;
  settings.maxRetries = 0;
  settings.maxPieceRetries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TempDir out;
    DirectRun run;
    run.Run({Utf8ToWide(c.url), out.Wide("a.bin"), u"", u""}, kNothing, true, settings);
    const std::vector<Report> reports = run.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().state, kDownloadIncomplete);
    const std::string reason = ReasonsInEnglish(WideToUtf8(reports.back().reason));
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    for (size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_EQ(reports[i].reason, u"");
  }
}

TEST(DownloadFunctionsTest, NothingToDownload) {
  DirectRun run;
  EXPECT_EQ(run.Run({u"", u"", u"", u""}, kNothing), 0);
  EXPECT_TRUE(run.page().Calls().empty());
  EXPECT_EQ(run.page().TaskbarPosts(), (std::vector<std::pair<bool, int32_t>>{{true, 0}}));
}

}  // namespace
