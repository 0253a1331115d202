// Two workers edit two archives while the page asks for frames of both, as
// the browser does from its own threads, and the page's own calls edit them
// too (failing at once while a worker holds the archive, never waiting for
// it). Run under ThreadSanitizer (the "tsan" preset) as well: the archives'
// locks, the registry and the render cache must keep every thread apart,
// and the archives must come out whole, showing the edits.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/text/UrlText.h"
#include "common/text/Utf.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"
#include "host/api/EditTestFixture.h"
#include "host/scheme/ClientScheme.h"

namespace {

namespace fs = std::filesystem;
using page_calls::Function;
using page_calls::Int;
using page_calls::Text;

class EditConcurrency : public page_calls::EditTestFixture {
 protected:
  std::u16string FrameUrl(std::u16string archive, std::u16string entry, int frame) {
    return u"client://zan_carvester/file/" + UrlEncodeComponentW(archive) + u"/" + UrlEncodeComponentW(entry) + u"/" +
           Utf8ToWide(std::to_string(frame));
  }
};

TEST_F(EditConcurrency, TwoWorkersEditTwoArchivesWhileThePageAsksForFrames) {
  fs::create_directory(dir.path() / "second");
  fs::copy(archivePath(), dir.path() / "second/edit.vro");
  const std::u16string second = dir.Wide("second/edit.vro");
  ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(second)}), Int(1));
  ASSERT_EQ(testing_support::RunPython("import sys\nfrom PIL import Image\n"
                                       "Image.new('RGBA', (2, 2), (255, 0, 0, 255)).save(sys.argv[1])\n",
                                       {dir.Narrow("red.png")}),
            0);

  std::atomic<bool> done{false};
  std::atomic<int> served{0};
  std::vector<std::thread> browser;
  for (int t = 0; t < 3; ++t) {
    browser.emplace_back([&, t] {
      for (int i = 0; !done; ++i) {
        const std::u16string archive = (i + t) % 2 ? key : second;
        const SchemeReply reply = HandleClientRequest(h.core(), FrameUrl(archive, u"sprite/v2.img", i % 3),
                                                      SchemeInitiator::Trusted);
        if (reply.kind == SchemeReply::Answered && reply.status == 200) ++served;
      }
    });
  }
  EXPECT_EQ(h.Value(u"zanka_ModifyTextures", {Text(key), Text(u"sprite/v2.img"), Text(u"0,1"), Text(dir.Wide("red.png")),
                                              Int(0x10), Text(u""), Function(1)}),
            ScriptValue::Bool(true));
  EXPECT_EQ(h.Value(u"zanka_RelinkTextureBatch", {Text(second), Text(u"sprite/v2.img"), Text(u"1"), Int(0), Function(2)}),
            ScriptValue::Bool(true));
  // The page's own calls meanwhile, on both archives. An archive a worker
  // holds answers false at once; the page tries again, as it would once the
  // worker has ended.
  const auto untilDone = [&](std::u16string_view name, std::vector<ScriptValue> args) {
    for (int i = 0; i < 2000; ++i) {
      if (h.Value(name, args) == ScriptValue::Bool(true)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  EXPECT_TRUE(untilDone(u"zanka_ModifyCoords", {Text(key), Text(u"sprite/v2.img"), Text(u""), Int(1), Int(0), Int(0),
                                                Int(0), Text(u"xr")}));
  EXPECT_TRUE(untilDone(u"zanka_RenameSubFile", {Text(second), Text(u"a.bin"), Text(u"z.bin")}));
  // Both final reports.
  std::vector<page_calls::Report> finals;
  for (int i = 0; i < 2000 && finals.size() < 2; ++i) {
    finals.clear();
    for (const page_calls::Report& r : page_calls::Reports(h.page())) {
      if ((static_cast<uint32_t>(r.status) & 0x20000000u) != 0) finals.push_back(r);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  done = true;
  for (std::thread& thread : browser) thread.join();
  ASSERT_EQ(finals.size(), 2u);
  for (const page_calls::Report& r : finals) EXPECT_EQ(r.status, 0x20000000) << WideToUtf8(r.operation);
  EXPECT_GT(served.load(), 0);

  // Red A8R8G8B8 frames moved one to the right; frame 1 of the second a link.
  const std::string red = "0000ffff0000ffff0000ffff0000ffff";
  EXPECT_EQ(sprite_testing::CheckSprite(archivePath(), "0",
                                        sprite_testing::Sprite(2, {sprite_testing::Frame(16, 6, 2, 2, 2, 2, 2, 2, red),
                                                                   sprite_testing::Frame(16, 6, 2, 2, 4, 4, 2, 2, red),
                                                                   sprite_testing::Link(0)})),
            "");
  EXPECT_EQ(sprite_testing::CheckSprite(dir.path() / "second/edit.vro", "0",
                                        R"({"version": 2, "nodes": [{"format": 14}, {"link": 0}, {"link": 0}]})"),
            "");
  // What the page is served now is the edited frame.
  const SchemeReply now = HandleClientRequest(h.core(), FrameUrl(second, u"sprite/v2.img", 1), SchemeInitiator::Trusted);
  const SchemeReply expected =
      HandleClientRequest(h.core(), FrameUrl(second, u"sprite/v2.img", 0), SchemeInitiator::Trusted);
  ASSERT_EQ(now.kind, SchemeReply::Answered);
  ASSERT_EQ(expected.kind, SchemeReply::Answered);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.body->data()), now.body->size()),
            std::string(reinterpret_cast<const char*>(expected.body->data()), expected.body->size()));
}

}  // namespace
