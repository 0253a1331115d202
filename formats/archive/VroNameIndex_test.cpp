#include "formats/archive/VroNameIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/text/NoCaseCompare.h"
#include "common/text/Utf.h"

namespace {

std::vector<std::unique_ptr<VroSubFile>> Entries(const std::vector<std::u16string>& names) {
  std::vector<std::unique_ptr<VroSubFile>> entries;
  for (const auto& name : names) {
    entries.push_back(std::make_unique<VroSubFile>());
    entries.back()->fullPath = name;
  }
  return entries;
}

TEST(VroNameIndex, FindsWithoutCaseAndKeepsTheFirstOfEqualNames) {
  // Names shorter than four units, of four to eight, and longer, are hashed
  // in different steps.
  const auto entries = Entries({u"Dir/A.img", u"dir/a.IMG", u"dir/@.img", u"dir/`.img", u"\u4e2d/\u6587", u"", u"aB",
                                u"Four", u"Sixteen units!!!"});
  VroNameIndex index;
  index.Reserve(entries.size());
  for (const auto& e : entries) EXPECT_EQ(index.Insert(e.get()), e != entries[1]);
  EXPECT_EQ(index.size(), 8u);
  EXPECT_EQ(index.Find(u"DIR/a.img"), entries[0].get());
  // '@' and '`' differ by the case bit but are not letters.
  EXPECT_EQ(index.Find(u"dir/@.img"), entries[2].get());
  EXPECT_EQ(index.Find(u"DIR/`.IMG"), entries[3].get());
  EXPECT_EQ(index.Find(u"\u4e2d/\u6587"), entries[4].get());
  EXPECT_EQ(index.Find(u""), entries[5].get());
  EXPECT_EQ(index.Find(u"Ab"), entries[6].get());
  EXPECT_EQ(index.Find(u"fOUR"), entries[7].get());
  EXPECT_EQ(index.Find(u"SIXTEEN UNITS!!!"), entries[8].get());
  EXPECT_EQ(index.Find(u"dir/a.im"), nullptr);

  // Erasing an entry that is not the indexed one changes nothing.
  index.Erase(entries[1].get());
  EXPECT_EQ(index.Find(u"dir/a.img"), entries[0].get());
  index.Erase(entries[0].get());
  EXPECT_EQ(index.Find(u"dir/a.img"), nullptr);
  EXPECT_TRUE(index.Insert(entries[1].get()));
  EXPECT_EQ(index.Find(u"Dir/A.Img"), entries[1].get());
  index.Clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.Find(u"dir/a.img"), nullptr);
}

// Inserts and erases in random order, with tables of every size and runs that
// wrap around the table's end, agree with an ordered map of the same names.
TEST(VroNameIndex, AgreesWithAnOrderedMapThroughInsertsAndErases) {
  std::mt19937 random(7);
  for (const size_t count : {1u, 5u, 6u, 7u, 40u, 300u}) {
    SCOPED_TRACE(count);
    std::vector<std::u16string> names;
    for (size_t i = 0; i < count; ++i) names.push_back(u"folder/Entry_" + Utf8ToWide(std::to_string(i)));
    const auto entries = Entries(names);
    VroNameIndex index;
    std::map<std::u16string, VroSubFile*, NoCaseLessW> expected;
    const auto check = [&] {
      ASSERT_EQ(index.size(), expected.size());
      for (const auto& e : entries) {
        const auto found = expected.find(e->fullPath);
        EXPECT_EQ(index.Find(e->fullPath), found == expected.end() ? nullptr : found->second);
      }
    };
    for (int round = 0; round < 20; ++round) {
      const auto& e = entries[random() % count];
      if (random() % 3 == 0) {
        index.Erase(e.get());
        expected.erase(e->fullPath);
      } else {
        EXPECT_EQ(index.Insert(e.get()), expected.emplace(e->fullPath, e.get()).second);
      }
      check();
    }
    for (const auto& e : entries) {
      index.Insert(e.get());
      expected.emplace(e->fullPath, e.get());
    }
    check();
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (const size_t i : order) {
      index.Erase(entries[i].get());
      expected.erase(entries[i]->fullPath);
      if (i % 4 == 0) check();
    }
    check();
  }
}

}  // namespace
