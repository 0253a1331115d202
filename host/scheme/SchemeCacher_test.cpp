#include "host/scheme/SchemeCacher.h"

#include <gtest/gtest.h>

#include <mutex>

#include "common/debug/DebugOutput.h"
#include "common/text/Utf.h"

namespace {

SharedBytesPtr Picture(const char* text) {
  KaMemStream bytes;
  bytes.Write(text, static_cast<uint32_t>(std::char_traits<char>::length(text)));
  return std::make_shared<const SharedBytes>(std::move(bytes));
}

// Ages in 64-bit milliseconds: an entry goes once now >= last use + age, also
// with a clock far past where 32 bits would have wrapped.
TEST(SchemeCacherTest, EntriesExpireByAge) {
  constexpr int64_t kStart = int64_t{1} << 40;
  int64_t now = kStart;
  SchemeCacher cache([&] { return now; });
  std::vector<std::string> lines;
  const DebugSink previous = SetDebugSink([&](std::u16string_view text) { lines.push_back(WideToUtf8(text)); });

  cache.Insert(u"u1", 1, Picture("one"), cache.Epoch());
  now += 6000;
  cache.Insert(u"u2", 1, Picture("two"), cache.Epoch());
  now += 3999;
  cache.Purge(10000);  // u1 is 9999 ms old
  EXPECT_EQ(cache.Count(), 2u);
  now += 1;
  cache.Purge(10000);  // u1 is 10000 ms old
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_FALSE(cache.Lookup(u"u1", 1));
  now += 5000;
  ASSERT_TRUE(cache.Lookup(u"u2", 1));  // a hit counts as a use
  now += 9999;
  cache.Purge(10000);
  EXPECT_EQ(cache.Count(), 1u);
  cache.Purge(0);
  EXPECT_EQ(cache.Count(), 0u);
  SetDebugSink(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"[INFO]SchemeCacher: Expired -> u1\n", "[INFO]SchemeCacher: Expired -> u2\n"}));
}

// A picture is served only to the archive registration it was rendered from,
// and one rendered before its archive was purged is not kept.
TEST(SchemeCacherTest, PicturesBelongToTheirArchive) {
  SchemeCacher cache;
  cache.Insert(u"a", 7, Picture("a"), cache.Epoch());
  cache.Insert(u"b", 8, Picture("b"), cache.Epoch());
  EXPECT_TRUE(cache.Lookup(u"a", 7));
  EXPECT_FALSE(cache.Lookup(u"a", 9));  // the same URL after the archive was opened again

  const uint64_t before = cache.Epoch();
  cache.PurgeArchive(7);
  EXPECT_FALSE(cache.Lookup(u"a", 7));
  EXPECT_TRUE(cache.Lookup(u"b", 8));
  cache.Insert(u"a", 7, Picture("old"), before);  // rendered before the edit
  EXPECT_FALSE(cache.Lookup(u"a", 7));

  const uint64_t beforeAging = cache.Epoch();
  cache.Purge(10000);  // ageing alone does not make a render stale
  cache.Insert(u"c", 8, Picture("c"), beforeAging);
  EXPECT_TRUE(cache.Lookup(u"c", 8));
}

// The cache keeps to its bound in bytes (pictures and URLs): the pictures
// used least recently go first, one larger than the bound is not kept, and
// DropLeastRecent drops in the same order.
TEST(SchemeCacherTest, KeepsToItsBoundInBytes) {
  const uint64_t entry = 8 + 2 * sizeof(char16_t);  // an 8-byte picture under a 2-letter URL
  SchemeCacher cache({}, 3 * entry);
  std::vector<std::string> lines;
  const DebugSink previous = SetDebugSink([&](std::u16string_view text) { lines.push_back(WideToUtf8(text)); });
  for (const char16_t* url : {u"u1", u"u2", u"u3"}) cache.Insert(url, 1, Picture("12345678"), cache.Epoch());
  EXPECT_EQ(cache.Bytes(), 3 * entry);
  ASSERT_TRUE(cache.Lookup(u"u1", 1));  // u2 is now the least recently used
  cache.Insert(u"u4", 1, Picture("12345678"), cache.Epoch());
  EXPECT_FALSE(cache.Lookup(u"u2", 1));
  EXPECT_EQ(cache.Count(), 3u);
  cache.Insert(u"u1", 1, Picture("1234"), cache.Epoch());  // replaced: smaller, and the newest
  EXPECT_EQ(cache.Bytes(), 3 * entry - 4);

  cache.Insert(u"big", 1, Picture("a picture larger than the whole bound"), cache.Epoch());
  EXPECT_FALSE(cache.Lookup(u"big", 1));
  EXPECT_EQ(cache.Count(), 3u);

  EXPECT_TRUE(cache.DropLeastRecent());
  EXPECT_FALSE(cache.Lookup(u"u3", 1));
  EXPECT_TRUE(cache.DropLeastRecent());
  EXPECT_TRUE(cache.DropLeastRecent());
  EXPECT_FALSE(cache.DropLeastRecent());
  EXPECT_EQ(cache.Bytes(), 0u);
  SetDebugSink(previous);
  EXPECT_EQ(lines, (std::vector<std::string>{"[INFO]SchemeCacher: Dropped -> u2\n", "[INFO]SchemeCacher: Dropped -> u3\n",
                                             "[INFO]SchemeCacher: Dropped -> u4\n", "[INFO]SchemeCacher: Dropped -> u1\n"}));
}

}  // namespace
