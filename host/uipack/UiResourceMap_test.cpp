/*
 * Tests UiResourceMap and FindUiPacks on real zips made by MakeUiPack, some of them altered
 * afterwards with the Python pack tool to carry a false item size or item count. The tests check
 * the load order and which duplicate wins. They check that failing packs and items are skipped
 * without ending the load, and that an inflated item count does not stall it. They also check that
 * Read copies a file into a stream and leaves the stream alone when the name is missing.
 */
#include "host/uipack/UiResourceMap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "host/testing/UiPacks.h"

namespace {

namespace fs = std::filesystem;
using host_testing::MakeUiPack;

// Shows a missing file as "(none)" so a failed lookup reads clearly in the assertion message.
std::string Text(const SharedBytesPtr& bytes) {
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "(none)";
}

// Packs are taken in an order that does not depend on the machine: sorted
// without case, later ones winning; names are one file whatever their case.
TEST(UiResourceMapTest, LaterPacksWin) {
  testing_support::TempDir dir;
  MakeUiPack(dir.path() / "b.zip", {{"index.htm", "from b"}, {"Shared.css", "b css"}}, {"key"});
  MakeUiPack(dir.path() / "A.ZIP", {{"index.htm", "from A"}, {"app.js", "a js"}, {"shared.css", "a css"}}, {"key"});
  MakeUiPack(dir.path() / "c.Zip", {{"INDEX.HTM", "from c"}}, {"key"});
  // Not matching *.zip, so FindUiPacks must leave it out.
  testing_support::WriteFileBytes(dir.path() / "notes.txt", {'x'});

  const std::vector<std::u16string> packs = FindUiPacks(dir.Wide(""), u"*.zip");
  EXPECT_EQ(packs, (std::vector<std::u16string>{u"A.ZIP", u"b.zip", u"c.Zip"}));
  UiResourceMap map;
  ASSERT_TRUE(map.LoadPacks(packs, dir.Wide(""), u"key"));
  // Three names, because INDEX.HTM and Shared.css only differ in case from names in A.ZIP.
  // index.htm comes from c, the last pack, and Shared.css from b overrides A's shared.css.
  EXPECT_EQ(map.Count(), 3u);
  EXPECT_EQ(Text(map.Find(u"index.htm")), "from c");
  EXPECT_EQ(Text(map.Find(u"SHARED.css")), "b css");
  EXPECT_EQ(Text(map.Find(u"App.JS")), "a js");

  // A second load replaces everything.
  ASSERT_TRUE(map.LoadPacks({u"A.ZIP"}, dir.Wide(""), u"key"));
  EXPECT_EQ(Text(map.Find(u"index.htm")), "from A");
  // Still 3, the files of A alone: nothing from b or c survives the reload.
  EXPECT_EQ(map.Count(), 3u);
}

TEST(UiResourceMapTest, FailingPacksAndItemsAreSkipped) {
  testing_support::TempDir dir;
  MakeUiPack(dir.path() / "secret.zip", {{"index.htm", "hidden"}}, {"right"});
  MakeUiPack(dir.path() / "mixed.zip", {{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
  // a.txt now declares 4000000000 bytes, above kMaxItemSize, so that item is skipped while b.txt
  // still loads.
  host_testing::RunPackTool({"set-size", (dir.path() / "mixed.zip").string(), "a.txt", "4000000000"});
  // Two bytes that begin like a zip but are no zip, so Open fails on it.
  testing_support::WriteFileBytes(dir.path() / "junk.zip", {'P', 'K'});

  UiResourceMap map;
  // The wrong password fails the only item, so the map ends empty and LoadPacks returns false.
  EXPECT_FALSE(map.LoadPacks({u"secret.zip"}, dir.Wide(""), u"wrong"));
  EXPECT_FALSE(map.LoadPacks({}, dir.Wide(""), u""));
  EXPECT_FALSE(map.LoadPacks({u"absent.zip", u"junk.zip"}, dir.Wide(""), u""));
  // junk.zip does not open and secret.zip's item fails the password, yet mixed.zip still gives
  // b.txt.
  ASSERT_TRUE(map.LoadPacks({u"junk.zip", u"secret.zip", u"mixed.zip"}, dir.Wide(""), u"wrong"));
  EXPECT_EQ(map.Count(), 1u);
  EXPECT_EQ(Text(map.Find(u"b.txt")), "bbbb");
  EXPECT_FALSE(map.Find(u"a.txt"));
}

// A pack whose directory claims 2^31 - 1 items loads what it holds, at
// once, and the packs after it load too.
TEST(UiResourceMapTest, PackClaimingMoreItemsThanItHolds) {
  testing_support::TempDir dir;
  MakeUiPack(dir.path() / "a.zip", {{"index.htm", "page"}, {"app.js", "script"}});
  // Open cuts the claimed count to the file size over 46, and the walk stops at the first failed
  // step. The loop therefore runs only a few times, not 2^31 - 1.
  host_testing::RunPackTool({"claim-count", (dir.path() / "a.zip").string(), "2147483647"});
  MakeUiPack(dir.path() / "b.zip", {{"style.css", "css"}});
  UiResourceMap map;
  ASSERT_TRUE(map.LoadPacks({u"a.zip", u"b.zip"}, dir.Wide(""), u""));
  EXPECT_EQ(map.Count(), 3u);
  EXPECT_EQ(Text(map.Find(u"app.js")), "script");
  EXPECT_EQ(Text(map.Find(u"style.css")), "css");
}

TEST(UiResourceMapTest, ReadCopiesAFile) {
  testing_support::TempDir dir;
  MakeUiPack(dir.path() / "ui.zip", {{"ext/api.js", "native function version();"}});
  UiResourceMap map;
  ASSERT_TRUE(map.LoadPacks({u"ui.zip"}, dir.Wide(""), u""));
  KaMemStream stream;
  ASSERT_TRUE(map.Read(u"EXT/api.js", stream));
  // 26 is the length of "native function version();".
  EXPECT_EQ(stream.GetSize(), 26u);
  EXPECT_EQ(stream.Tell(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), stream.GetSize()), "native function version();");

  KaMemStream untouched;
  untouched.Write("keep", 4);
  // There is no top-level api.js (only ext/api.js), so Read fails and the stream keeps its 4
  // bytes.
  EXPECT_FALSE(map.Read(u"api.js", untouched));
  EXPECT_EQ(untouched.GetSize(), 4u);
}

}  // namespace
