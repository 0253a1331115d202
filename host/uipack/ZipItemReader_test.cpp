#include "host/uipack/ZipItemReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/TestSupport.h"
#include "host/testing/UiPacks.h"

namespace {

namespace fs = std::filesystem;
using host_testing::MakeUiPack;
using host_testing::PackFile;
using host_testing::PackOptions;
using host_testing::RunPackTool;

std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

struct Unpacked {
  uint32_t result = 0;
  std::string bytes;
};

// Opens the pack and unpacks its item `name` into a buffer of the item's
// declared size.
Unpacked Unpack(const fs::path& pack, const std::string& password, const std::u16string& name) {
  uint32_t result = 0;
  const auto reader = ZipItemReader::Open(pack.u16string(), password, result);
  if (!reader) return {result, {}};
  ZipItemReader::Item count;
  reader->GetItem(-1, count);
  for (int32_t i = 0; i < count.index; ++i) {
    ZipItemReader::Item item;
    if ((result = reader->GetItem(i, item)) != ZipItemReader::kOk) return {result, {}};
    if (item.name != name) continue;
    std::string bytes(std::min(item.size, ZipItemReader::kMaxItemSize), '\0');
    result = reader->UnzipItem(i, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return {result, bytes};
  }
  return {ZipItemReader::kBadArgument, {}};
}

// Items stored and deflated, plain and encrypted (check byte from the CRC, or
// from the time when zip streams the item and writes its sizes after it).
TEST(ZipItemReaderTest, ReadsWhatInfoZipWrites) {
  testing_support::TempDir dir;
  const std::string text = Repeat("<p>UI pack text</p>\n", 5000);
  const std::vector<PackFile> files{{"index.htm", text}, {"css/main.css", "body{}"}, {"empty.txt", ""}};
  struct Case {
    const char* what;
    PackOptions options;
  };
  for (const Case& c : {Case{"deflated", {}}, Case{"stored", {"", true}}, Case{"encrypted", {"s3cret", false}},
                        Case{"encrypted and stored", {"s3cret", true}}}) {
    SCOPED_TRACE(c.what);
    const fs::path pack = dir.path() / "pack.zip";
    MakeUiPack(pack, files, c.options);
    for (const PackFile& file : files) {
      const Unpacked unpacked = Unpack(pack, c.options.password, fs::path(file.name).u16string());
      EXPECT_EQ(unpacked.result, ZipItemReader::kOk) << file.name;
      EXPECT_EQ(unpacked.bytes, file.bytes) << file.name;
    }
  }
  const fs::path streamed = dir.path() / "streamed.zip";
  const std::string command = "cd '" + dir.path().string() + "' && printf 'from a pipe' | zip -q -P s3cret streamed.zip -";
  ASSERT_EQ(testing_support::RunCommand(command).status, 0);
  EXPECT_EQ(Unpack(streamed, "s3cret", u"-").bytes, "from a pipe");
}

TEST(ZipItemReaderTest, WrongPasswordsAreCaught) {
  testing_support::TempDir dir;
  const fs::path pack = dir.path() / "pack.zip";
  MakeUiPack(pack, {{"app.js", Repeat("var answer = 42;\n", 300)}}, {"right"});
  EXPECT_EQ(Unpack(pack, "wrong", u"app.js").result, ZipItemReader::kWrongPassword);
  EXPECT_EQ(Unpack(pack, "", u"app.js").result, ZipItemReader::kWrongPassword);
  // One wrong password in 256 passes the check byte: the data still fails.
  const std::string passing = RunPackTool({"passing-password", pack.string(), "app.js", "right"});
  ASSERT_FALSE(passing.empty());
  EXPECT_EQ(Unpack(pack, passing, u"app.js").result, ZipItemReader::kWrongPassword);
}

// Damage in the directory or the data: a code, never a huge allocation or a
// read outside the item.
TEST(ZipItemReaderTest, DamageGivesItsCode) {
  testing_support::TempDir dir;
  const std::string text = Repeat("0123456789", 1000);
  struct Case {
    const char* what;
    std::vector<std::string> tool;  // after the pack's path
    uint32_t result;
  };
  const Case cases[] = {
      {"declared larger than any item", {"set-size", "@", "a.txt", "4294967295"}, ZipItemReader::kDamagedEntry},
      {"declared larger than its data can inflate to", {"set-size", "@", "a.txt", "60000000"},
       ZipItemReader::kDamagedEntry},
      {"declared a little larger", {"set-size", "@", "a.txt", "10001"}, ZipItemReader::kDamagedData},
      {"declared smaller", {"set-size", "@", "a.txt", "9999"}, ZipItemReader::kBufferFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path pack = dir.path() / "pack.zip";
    MakeUiPack(pack, {{"a.txt", text}});
    std::vector<std::string> args = c.tool;
    args[1] = pack.string();
    RunPackTool(args);
    EXPECT_EQ(Unpack(pack, "", u"a.txt").result, c.result);
  }

  // Flipped bytes in the stored data: the CRC sees them.
  const fs::path stored = dir.path() / "stored.zip";
  MakeUiPack(stored, {{"a.txt", text}}, {"", true});
  std::vector<uint8_t> bytes = testing_support::ReadFileBytes(stored);
  bytes[30 + 5 + 100] ^= 0xFF;  // inside the data, past the local header and name
  testing_support::WriteFileBytes(stored, bytes);
  EXPECT_EQ(Unpack(stored, "", u"a.txt").result, ZipItemReader::kDamagedData);

  // A pack cut short, and files that are no zip at all.
  const fs::path cut = dir.path() / "cut.zip";
  MakeUiPack(cut, {{"a.txt", text}});
  bytes = testing_support::ReadFileBytes(cut);
  bytes.resize(bytes.size() / 2);
  testing_support::WriteFileBytes(cut, bytes);
  EXPECT_EQ(Unpack(cut, "", u"a.txt").result, ZipItemReader::kCannotOpen);
  testing_support::WriteFileBytes(dir.path() / "text.zip", {'n', 'o'});
  EXPECT_EQ(Unpack(dir.path() / "text.zip", "", u"a.txt").result, ZipItemReader::kCannotOpen);
  EXPECT_EQ(Unpack(dir.path() / "absent.zip", "", u"a.txt").result, ZipItemReader::kCannotOpen);
  EXPECT_EQ(Unpack(dir.path(), "", u"a.txt").result, ZipItemReader::kCannotOpen);
}

// A directory whose end record claims 2^31 - 1 items: the count never passes
// what the file can hold, and once the walk finds the directory's real end,
// the items past it are refused without walking it again.
TEST(ZipItemReaderTest, DirectoryClaimingMoreItemsThanItHolds) {
  testing_support::TempDir dir;
  const fs::path pack = dir.path() / "pack.zip";
  MakeUiPack(pack, {{"a.txt", "a"}, {"b.txt", "b"}});
  RunPackTool({"claim-count", pack.string(), "2147483647"});
  uint32_t result = 0;
  const auto reader = ZipItemReader::Open(pack.u16string(), "", result);
  ASSERT_TRUE(reader);
  ZipItemReader::Item item;
  ASSERT_EQ(reader->GetItem(-1, item), ZipItemReader::kOk);
  EXPECT_LE(static_cast<uint64_t>(item.index), fs::file_size(pack) / 46);
  EXPECT_EQ(reader->GetItem(1, item), ZipItemReader::kOk);
  EXPECT_EQ(item.name, u"b.txt");
  EXPECT_EQ(reader->GetItem(2, item), ZipItemReader::kDamagedEntry);
  EXPECT_EQ(reader->GetItem(3, item), ZipItemReader::kBadArgument);
  ASSERT_EQ(reader->GetItem(-1, item), ZipItemReader::kOk);
  EXPECT_EQ(item.index, 2);
  EXPECT_EQ(reader->GetItem(0, item), ZipItemReader::kOk);
  EXPECT_EQ(item.name, u"a.txt");
}

TEST(ZipItemReaderTest, NamesCannotClimbOutOfThePack) {
  testing_support::TempDir dir;
  const fs::path pack = dir.path() / "pack.zip";
  MakeUiPack(pack, {{"AAAAAAAAAx.js", "x"}, {"BBBBBBBBBy.js", "y"}, {"d/CCCCCCCCCz.js", "z"}});
  RunPackTool({"rename", pack.string(), "AAAAAAAAAx.js", "C:\\..\\..\\x.js"});
  RunPackTool({"rename", pack.string(), "BBBBBBBBBy.js", "/../a/../y.js"});
  RunPackTool({"rename", pack.string(), "d/CCCCCCCCCz.js", "\\/..\\e:\\..\\z.js"});
  uint32_t result = 0;
  const auto reader = ZipItemReader::Open(pack.u16string(), "", result);
  ASSERT_TRUE(reader);
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < 3; ++i) {
    ZipItemReader::Item item;
    ASSERT_EQ(reader->GetItem(i, item), ZipItemReader::kOk);
    names.push_back(item.name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"x.js", u"y.js", u"z.js"}));
  ZipItemReader::Item item;
  EXPECT_EQ(reader->GetItem(3, item), ZipItemReader::kBadArgument);
  EXPECT_EQ(reader->GetItem(-2, item), ZipItemReader::kBadArgument);
}

}  // namespace
