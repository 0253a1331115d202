#include "host/scheme/ClientScheme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "common/debug/DebugOutput.h"
#include "common/reason/Reason.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/text/NumberText.h"
#include "common/text/UrlText.h"
#include "common/text/Utf.h"
#include "formats/png/PngCodec.h"
#include "formats/render/PictureBuffer.h"
#include "formats/render/RenderSize.h"
#include "formats/testing/Fixtures.h"
#include "host/core/ArchiveHolder.h"
#include "host/core/ZANKaCore.h"
#include "host/testing/UiPacks.h"

namespace {

namespace fs = std::filesystem;
using formats_testing::Fixtures;

constexpr char16_t kSprite[] = u"img/v2_formats.img";

std::string Body(const SchemeReply& reply) {
  if (reply.file) {
    std::string bytes(reply.file->size(), '\0');
    const int64_t read = reply.file->ReadAt(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return read == static_cast<int64_t>(bytes.size()) ? bytes : "(unreadable)";
  }
  return reply.body ? std::string(reinterpret_cast<const char*>(reply.body->data()), reply.body->size()) : "";
}

std::u16string Encoded(std::u16string text) { return UrlEncodeComponentW(text); }

class ClientSchemeTest : public ::testing::Test {
 protected:
  ClientSchemeTest() : core_(Settings()) {
    host_testing::MakeUiPack(dir_.path() / "ui.zip", {{"index.htm", "<html></html>"}, {"css/main.css", "body{}"},
                                                      {"img/a b.png", "png"}});
    core_.uiFiles().LoadPacks({u"ui.zip"}, dir_.Wide(""), u"");
    fs::copy_file(Fixtures::Path("sprites.vro"), dir_.path() / "Arc.vro");
    archive_ = dir_.Wide("Arc.vro");
    core_.archives().OpenArchive(archive_);
  }

  ZANKaCoreSettings Settings() {
    ZANKaCoreSettings settings;
    settings.programFolder = dir_.Wide("");
    settings.renderCacheClock = [this] { return now_.load(); };
    return settings;
  }

  SchemeReply Get(std::u16string_view url, SchemeInitiator initiator = SchemeInitiator::Trusted) {
    return HandleClientRequest(core_, url, initiator);
  }
  std::u16string FrameUrl(uint32_t frame, std::u16string_view query = {}) {
    std::u16string url = u"client://zan_carvester/file/" + Encoded(archive_) + u"/" + Encoded(kSprite) + u"/" +
                         UIntToWString(frame) + u".png";
    if (!query.empty()) url += u"?" + std::u16string(query);
    return url;
  }
  // The frame as the renderer makes it, for comparison.
  PictureBuffer Rendered(uint32_t frame) {
    PictureBuffer picture;
    LockedArchive archive = core_.archives().GetArchive(archive_);
    EXPECT_TRUE(archive->ExtractPictureToStream(kSprite, frame, picture, nullptr));
    return picture;
  }

  testing_support::TempDir dir_;
  std::atomic<int64_t> now_{1000};
  ZANKaCore core_;
  std::u16string archive_;
};

TEST_F(ClientSchemeTest, UiFiles) {
  struct Case {
    std::u16string_view url;
    int status;
    std::string mimeType, body;
  };
  const Case cases[] = {
      {u"client://zan_carvester/ui/", 200, "text/html", "<html></html>"},
      {u"client://zan_carvester/ui", 200, "text/html", "<html></html>"},
      {u"client://ZAN_CARVESTER/UI/INDEX.HTM", 200, "text/html", "<html></html>"},
      {u"client://zan_carvester/ui/css//main.css", 200, "text/css", "body{}"},
      {u"client://zan_carvester/ui/css/main.css?v=2", 200, "text/css", "body{}"},
      {u"client://zan_carvester/ui/img/a%20b.png", 200, "image/png", "png"},
      {u"client://zan_carvester/ui/missing.js", 404, "text/plain",
       "\xD7\xCA\xD4\xB4\xCE\xB4\xD5\xD2\xB5\xBD\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xB0\xB2\xD7\xB0\xC8\xED\xBC\xFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.url));
    EXPECT_TRUE(IsUiFileRequest(c.url));
    for (SchemeInitiator initiator : {SchemeInitiator::Trusted, SchemeInitiator::Untrusted}) {
      const SchemeReply reply = Get(c.url, initiator);
      ASSERT_EQ(reply.kind, SchemeReply::Answered);
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.mimeType, c.mimeType);
      EXPECT_EQ(Body(reply), c.body);
    }
  }
  for (std::u16string_view refused : {u"client://other/ui/index.htm", u"client://zan_carvester/data/index.htm",
                                      u"client://zan_carvester", u"client://zan_carvester/", u"http://zan_carvester/ui/"}) {
    EXPECT_EQ(Get(refused).kind, SchemeReply::Refused) << WideToUtf8(refused);
    EXPECT_FALSE(IsUiFileRequest(refused)) << WideToUtf8(refused);
  }
  EXPECT_FALSE(IsUiFileRequest(FrameUrl(0)));
}

// Local files: only an absolute path without "." or ".." steps to a regular
// file below 4 GiB; anything else is the error page.
TEST_F(ClientSchemeTest, LocalFiles) {
  const fs::path folder = dir_.path() / "files";
  fs::create_directories(folder);
  std::ofstream(folder / "a.txt", std::ios::binary) << "local bytes";
  std::ofstream(folder / "empty.txt", std::ios::binary);
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  {
    std::ofstream huge(folder / "huge.bin", std::ios::binary);
  }
  fs::resize_file(folder / "huge.bin", uintmax_t{1} << 32);  // sparse: costs no disk

  auto url = [](std::u16string path) { return u"client://zan_carvester/file/" + Encoded(std::move(path)); };
  std::u16string backslashed = (folder / "a.txt").u16string();
  std::replace(backslashed.begin(), backslashed.end(), u'/', u'\\');
  struct Case {
    std::u16string path;
    std::string body;
  };
  const Case cases[] = {
      {(folder / "a.txt").u16string(), "local bytes"},
      {backslashed, "local bytes"},
      {(folder / "missing.txt").u16string(), "BAD"},
      {folder.u16string(), "BAD"},
      {u"a.txt", "BAD"},
      {(folder / ".." / "files" / "a.txt").u16string(), "BAD"},
      {(folder / "." / "a.txt").u16string(), "BAD"},
      {(folder / "pipe").u16string(), "BAD"},
      {(folder / "huge.bin").u16string(), "BAD"},
      {(folder / "empty.txt").u16string(), "BAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    const SchemeReply reply = Get(url(c.path));
    ASSERT_EQ(reply.kind, SchemeReply::Answered);
    EXPECT_EQ(reply.status, c.body == "BAD" ? 500 : 200);
    EXPECT_EQ(reply.mimeType, c.body == "BAD" ? "text/plain" : "application/octet-stream");
    EXPECT_EQ(Body(reply), c.body);
    EXPECT_EQ(reply.headers, (std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "No-cache"}}));
  }
  EXPECT_EQ(Get(url((folder / "a.txt").u16string()), SchemeInitiator::Untrusted).kind, SchemeReply::Refused);
  EXPECT_EQ(Get(u"client://zan_carvester/file").kind, SchemeReply::Refused);
}

// A local file is served from the file as the browser reads it, never read
// whole first: one of 2.1 GB answers at once, and what is served is the file
// as it was when the request was answered, never quietly cut short.
TEST_F(ClientSchemeTest, LocalFilesAreReadAsTheyAreServed) {
  const fs::path big = dir_.path() / "big.bin";
  {
    std::ofstream(big, std::ios::binary) << "head";
  }
  fs::resize_file(big, 2100000000);  // sparse: costs no disk
  const SchemeReply reply = Get(u"client://zan_carvester/file/" + Encoded(big.u16string()));
  ASSERT_EQ(reply.kind, SchemeReply::Answered);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, nullptr);
  ASSERT_NE(reply.file, nullptr);
  EXPECT_EQ(reply.file->size(), 2100000000u);
  uint8_t bytes[8];
  EXPECT_EQ(reply.file->ReadAt(0, bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, bytes + 4), "head");
  EXPECT_EQ(reply.file->ReadAt(2100000000 - 3, bytes, sizeof bytes), 3);
  EXPECT_EQ(reply.file->ReadAt(2100000000, bytes, sizeof bytes), 0);

  // Another file put in its place is not served; the file cut short fails.
  fs::rename(big, dir_.path() / "old.bin");
  std::ofstream(big, std::ios::binary) << "other";
  EXPECT_EQ(reply.file->ReadAt(0, bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, bytes + 4), "head");
  fs::resize_file(dir_.path() / "old.bin", 1000);
  EXPECT_EQ(reply.file->ReadAt(500, bytes, sizeof bytes), 8);
  EXPECT_EQ(reply.file->ReadAt(996, bytes, sizeof bytes), -1);
  EXPECT_EQ(reply.file->ReadAt(2000, bytes, sizeof bytes), -1);
}

TEST_F(ClientSchemeTest, ArchiveEntries) {
  const std::u16string base = u"client://zan_carvester/file/" + Encoded(archive_) + u"/";
  const SchemeReply reply = Get(base + Encoded(u"lead/nested.vro"));
  ASSERT_EQ(reply.kind, SchemeReply::Answered);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.mimeType, "application/octet-stream");
  const std::vector<uint8_t> file = testing_support::ReadFileBytes(Fixtures::Path("sprites.vro"));
  EXPECT_EQ(Body(reply), std::string(file.begin() + 8236, file.begin() + 8236 + 20));  // offset and size of the entry

  EXPECT_EQ(Get(base + u"missing.bin").kind, SchemeReply::Refused);
  EXPECT_EQ(Get(u"client://zan_carvester/file/" + Encoded(dir_.Wide("other.vro")) + u"/a").kind, SchemeReply::Refused);
  EXPECT_EQ(Get(base + Encoded(u"lead/nested.vro"), SchemeInitiator::Untrusted).kind, SchemeReply::Refused);
}

// A frame is rendered once, then served from the cache while it is asked
// for; after 10 seconds without a request it is rendered again.
TEST_F(ClientSchemeTest, FramesAndTheRenderCache) {
  std::mutex lock;
  std::vector<std::string> lines;
  const DebugSink previous = SetDebugSink([&](std::u16string_view text) {
    std::lock_guard guard(lock);
    lines.push_back(WideToUtf8(text));
  });
  const SchemeReply first = Get(FrameUrl(1));
  ASSERT_EQ(first.kind, SchemeReply::Answered);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.mimeType, "image/png");
  KaMemStream png, pixels;
  png.Write(first.body->data(), static_cast<uint32_t>(first.body->size()));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(DecodePng(png, pixels, width, height));
  PictureBuffer expected = Rendered(1);
  EXPECT_EQ(width, expected.width);
  EXPECT_EQ(height, expected.height);
  EXPECT_EQ(0, std::memcmp(pixels.Data(), expected.pixels.Data(), expected.pixels.GetSize()));

  now_ += 9000;
  const SchemeReply second = Get(FrameUrl(1));
  EXPECT_EQ(second.body, first.body);  // the same bytes, shared
  now_ += 9000;
  EXPECT_EQ(Get(FrameUrl(1)).body, first.body);  // still in use
  now_ += 10000;
  const SchemeReply later = Get(FrameUrl(1));
  EXPECT_NE(later.body, first.body);
  EXPECT_EQ(Body(later), Body(first));

  // Options in another order make another URL, rendered and kept apart.
  Get(FrameUrl(0, u"GLOWLAYER&PALETTEINDEX=0"));
  Get(FrameUrl(0, u"PALETTEINDEX=0&GLOWLAYER"));
  EXPECT_EQ(core_.renderCache().Count(), 3u);
  SetDebugSink(previous);
  const std::string url = WideToUtf8(FrameUrl(1));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[INFO]SchemeCacher: Hit -> " + url + "\n"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[INFO]SchemeCacher: Expired -> " + url + "\n"), 1);

  // Past the last frame; and a number that no 32 bits hold, which names
  // no frame rather than frame 0.
  std::u16string huge = FrameUrl(0);
  huge.replace(huge.rfind(u"/0.png"), 6, u"/4294967296.png");
  for (const std::u16string& url : {FrameUrl(7), huge}) {
    const SchemeReply bad = Get(url);
    ASSERT_EQ(bad.kind, SchemeReply::Answered) << WideToUtf8(url);
    EXPECT_EQ(bad.status, 500);
    EXPECT_EQ(ReasonsInEnglish(Body(bad)), "BAD\nno such frame");
  }
  EXPECT_EQ(core_.renderCache().Count(), 3u);

  const SchemeReply clean = Get(u"client://zan_carvester/file?command=CleanCache");
  EXPECT_EQ(Body(clean), "OK");
  EXPECT_EQ(core_.renderCache().Count(), 0u);
  EXPECT_EQ(Get(u"client://zan_carvester/file?command=cleancache", SchemeInitiator::Untrusted).kind,
            SchemeReply::Refused);
}

// An edited archive, or one closed and opened again, is never served an old
// picture.
TEST_F(ClientSchemeTest, NoOldPictures) {
  const SharedBytesPtr first = Get(FrameUrl(1)).body;
  {
    LockedArchive archive = core_.archives().GetArchive(archive_);
    core_.ArchiveEdited(archive);
  }
  const SharedBytesPtr afterEdit = Get(FrameUrl(1)).body;
  EXPECT_NE(afterEdit, first);
  core_.archives().RemoveArchive(archive_);
  EXPECT_EQ(Get(FrameUrl(1)).kind, SchemeReply::Refused);
  core_.archives().OpenArchive(archive_);
  EXPECT_NE(Get(FrameUrl(1)).body, afterEdit);
}

// While a worker holds the archive (and may be waiting for the page), its
// entries and frames answer "busy" at once instead of waiting for it.
TEST_F(ClientSchemeTest, AnArchiveAWorkerHoldsIsBusy) {
  std::promise<void> held, release;
  std::thread worker([&] {
    const ArchiveHolderScope scope(ArchiveHolder::kWorker);
    LockedArchive archive = core_.archives().GetArchive(archive_);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  for (const std::u16string& url :
       {FrameUrl(1), u"client://zan_carvester/file/" + Encoded(archive_) + u"/" + Encoded(u"lead/nested.vro")}) {
    const SchemeReply reply = Get(url);
    ASSERT_EQ(reply.kind, SchemeReply::Answered);
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.mimeType, "text/plain");
    EXPECT_EQ(Body(reply), "busy");
    EXPECT_EQ(reply.headers, (std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "No-cache"}}));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kVroLockWait / 2);
  release.set_value();
  worker.join();
  EXPECT_EQ(Get(FrameUrl(1)).status, 200);
}

// A core whose render budget holds `frames` requests for frame 1 of the
// sprite (each under its own URL), with a wait of its own.
class ClientSchemeBudgetTest : public ::testing::Test {
 protected:
  void Start(double frames, std::chrono::milliseconds wait) {
    fs::copy_file(Fixtures::Path("sprites.vro"), dir_.path() / "Arc.vro");
    archive_ = dir_.Wide("Arc.vro");
    RenderSize size;
    {
      Vro vro;
      ASSERT_TRUE(vro.Open(archive_) && vro.Parse());
      ASSERT_TRUE(vro.MeasureRender(kSprite, 1, nullptr, size));
    }
    ZANKaCoreSettings settings;
    settings.programFolder = dir_.Wide("");
    frameBytes_ = FrameRequestBytes(size);
    settings.renderBudget = static_cast<uint64_t>(frames * static_cast<double>(frameBytes_));
    settings.renderBudgetWait = wait;
    core_ = std::make_unique<ZANKaCore>(std::move(settings));
    ASSERT_TRUE(core_->archives().OpenArchive(archive_));
  }
  // Frame 1, under a URL of its own for each n.
  SchemeReply Get(int n) {
    return HandleClientRequest(*core_, u"client://zan_carvester/file/" + Encoded(archive_) + u"/" + Encoded(kSprite) +
                                           u"/1?g=" + UIntToWString(n), SchemeInitiator::Trusted);
  }

  testing_support::TempDir dir_;
  std::u16string archive_;
  uint64_t frameBytes_ = 0;
  std::unique_ptr<ZANKaCore> core_;
};

// A frame that needs more than the whole budget is refused at once, however
// long a render may wait.
TEST_F(ClientSchemeBudgetTest, AFrameLargerThanTheBudgetIsRefused) {
  Start(0.9, std::chrono::hours(1));
  const SchemeReply reply = Get(1);
  ASSERT_EQ(reply.kind, SchemeReply::Answered);
  EXPECT_EQ(reply.status, 500);
  EXPECT_THAT(ReasonsInEnglish(Body(reply)), testing::StartsWith("BAD\ndrawing it takes "));
  EXPECT_THAT(ReasonsInEnglish(Body(reply)), testing::HasSubstr("MiB set aside for pictures"));
  EXPECT_EQ(core_->renderCache().Count(), 0u);
  EXPECT_EQ(core_->renderBudget().Used(), 0u);
}

// Requests that fit the budget one at a time all render, on eight threads at
// once: each waits for its share. (Each answer is served, that is read and
// let go, as soon as it comes, as the browser does.)
TEST_F(ClientSchemeBudgetTest, RequestsWaitForTheirShare) {
  Start(1.5, std::chrono::minutes(1));
  std::vector<std::future<std::string>> bodies;
  for (int n = 0; n < 8; ++n) {
    bodies.push_back(std::async(std::launch::async, [this, n] { return Body(Get(n)); }));
  }
  const std::string first = bodies[0].get();
  EXPECT_EQ(first.substr(1, 3), "PNG");
  for (size_t n = 1; n < bodies.size(); ++n) EXPECT_EQ(bodies[n].get(), first);
}

// Cached pictures give way to a render that needs their room; a picture
// still being served keeps its share, so a render waits for it, and is
// refused when it does not go in time.
TEST_F(ClientSchemeBudgetTest, CachedPicturesGiveWayServedOnesDoNot) {
  Start(1.0, std::chrono::milliseconds(50));
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Get(n).status, 200);
  EXPECT_EQ(core_->renderCache().Count(), 1u);
  SchemeReply served = Get(3);
  EXPECT_EQ(served.status, 200);
  core_->renderCache().Purge(0);
  EXPECT_GE(core_->renderBudget().Used(), served.body->size()) << "the served picture keeps its share";
  EXPECT_EQ(Get(4).status, 500);
  served = {};
  EXPECT_EQ(core_->renderBudget().Used(), 0u);
  EXPECT_EQ(Get(4).status, 200);
}

// Requests on several threads while the archive is edited: every answer is
// a whole picture, and the locks are always taken in one order.
TEST_F(ClientSchemeTest, ConcurrentRequests) {
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread editor([&] {
    while (!done) {
      LockedArchive archive = core_.archives().GetArchive(archive_);
      if (archive) core_.ArchiveEdited(archive);
    }
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const uint32_t frame = (i + t) % 2 == 0 ? 0 : 1;
        const SchemeReply reply = Get(FrameUrl(frame, i % 3 == 0 ? u"GLOWLAYER" : u""));
        if (reply.kind != SchemeReply::Answered || reply.status != 200 || reply.body->size() < 8) ++failures;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  done = true;
  editor.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
