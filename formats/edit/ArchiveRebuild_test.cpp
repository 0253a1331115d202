#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/ImgWriter.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/testing/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using edit_testing::CheckArchive;
using edit_testing::ExpectedLayout;
using edit_testing::Listing;
using edit_testing::Record;
using edit_testing::RecordsOf;
using formats_testing::Fixtures;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::shared_ptr<KaMemStream> Stream(const std::string& bytes) {
  auto s = std::make_shared<KaMemStream>();
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return s;
}

// An archive built by the checker from its JSON, opened and parsed.
struct Built {
  TempDir dir;
  fs::path path = dir.path() / "archive.vro";
  Vro vro;
  explicit Built(const std::string& recipe) {
    edit_testing::BuildArchive(path, recipe);
    EXPECT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse()) << vro.LastError();
  }
  explicit Built(const char* fixture, bool) {
    fs::copy_file(Fixtures::Path(fixture), path);
    EXPECT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse()) << vro.LastError();
  }
  // Nothing but the archive in its folder: no temporary or backup file stayed.
  void ExpectAlone() const { EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"archive.vro"}); }
};

constexpr const char* kThree = R"({"digest": true, "items": [
    {"name": "a.bin", "text": "alpha"}, {"name": "b.bin", "text": "bravo!"}, {"name": "c.bin", "text": "charlie"}]})";

TEST(ArchiveRebuild, ReplacesAndDrops) {
  Built a(kThree);
  ASSERT_TRUE(a.vro.ReplaceSubFileData(u"B.BIN", Stream("BRAVO, longer now"), {})) << a.vro.LastError();
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, {{u"a.bin", "alpha"}, {u"b.bin", "BRAVO, longer now"},
                                                       {u"c.bin", "charlie"}})), "");
  a.ExpectAlone();
  // The archive is open on the new file.
  EXPECT_EQ(RecordsOf(a.vro, a.path)[1].bytes, "BRAVO, longer now");

  ASSERT_TRUE(a.vro.ReplaceSubFile({u"a.bin", u"\a2"}, {nullptr, Stream("")}, {})) << a.vro.LastError();
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, {{u"b.bin", "BRAVO, longer now"}, {u"c.bin", ""}})), "");

  ASSERT_TRUE(a.vro.RemoveImg({u"b.bin", u"c.bin"}));
  EXPECT_EQ(fs::file_size(a.path), 20u);  // the header alone
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, {})), "");
  a.ExpectAlone();
}

// Records that share bytes keep sharing one copy, as long as the largest of
// them; a record of size 0 never points at another's bytes, so a second
// rebuild loses nothing.
TEST(ArchiveRebuild, SharedAndEmptyRecords) {
  // Data from 20 + 6 x 264 + 32 = 1636: whole.bin, then own.bin at 1646.
  Built a(R"({"digest": true, "items": [
      {"name": "empty.bin", "offset": 1636, "size": 0},
      {"name": "whole.bin", "text": "0123456789"},
      {"name": "part.bin", "share": 1, "size": 4},
      {"name": "also.bin", "share": 1},
      {"name": "own.bin", "text": "own"},
      {"name": "last.bin", "offset": 1646, "size": 0}]})");
  ASSERT_EQ(a.vro.GetSubFileAt(0)->offset, a.vro.GetSubFileAt(1)->offset);
  const std::vector<Record> expected = {
      {u"empty.bin", ""}, {u"whole.bin", "0123456789"}, {u"part.bin", "0123", 1}, {u"also.bin", "0123456789", 1},
      {u"own.bin", "own"}, {u"last.bin", ""}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(a.vro.ReplaceSubFile({u"\a4"}, {Stream("own")}, {})) << a.vro.LastError();
    EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, expected)), "");
  }
  // Replacing one of the sharers gives it a block of its own.
  ASSERT_TRUE(a.vro.ReplaceSubFileData(u"whole.bin", Stream("new"), {}));
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, {{u"empty.bin", ""}, {u"whole.bin", "new"}, {u"part.bin", "0123"},
                                                       {u"also.bin", "0123456789", 2}, {u"own.bin", "own"},
                                                       {u"last.bin", ""}})), "");
}

// Entries are matched by what the names find: a position names one entry,
// and an entry whose name differs only in case is not taken along. Kept
// entries keep their name fields byte for byte.
TEST(ArchiveRebuild, NamesAndFields) {
  Built a("plain_names.vro", true);
  const auto before = ReadFileBytes(a.path);
  auto expected = RecordsOf(a.vro, a.path);
  for (size_t i = 0; i < expected.size(); ++i) {
    const size_t at = 28 + 264 * i;
    expected[i].field = edit_testing::Hex(std::string(before.begin() + at, before.begin() + at + 256));
  }
  expected[5].name = u"odd/x|y:z?w,v;u.txt";  // stored as it was written, shown sanitised
  ASSERT_TRUE(a.vro.ReplaceSubFileData(u"\a7", Stream("replaced"), {})) << a.vro.LastError();
  expected[7].bytes = "replaced";
  // The builder placed "empty_at_shared.bin" (size 0) at a shared block;
  // sharing and sizes are as the checker expects.
  expected[9].shares = 8;
  expected[10].shares = 8;
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(false, expected)), "");
  EXPECT_EQ(a.vro.GetSubFileAt(6)->fullPath, u"Dup.txt");
  EXPECT_EQ(RecordsOf(a.vro, a.path)[6].bytes, "first");
}

TEST(ArchiveRebuild, PasswordTaggedEntriesAreCopied) {
  Built a("encoded_names.vro", true);
  auto expected = RecordsOf(a.vro, a.path);
  ASSERT_TRUE(a.vro.ReplaceSubFileData(u"zero.img", Stream("now something"), {})) << a.vro.LastError();
  expected[6].bytes = "now something";
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, expected)), "");
  EXPECT_EQ(a.vro.GetSubFileAt(1)->password, 0x1234ABCDu);
}

TEST(ArchiveRebuild, ReplacementsAreNormalised) {
  Built a(kThree);
  // A version-6 container without palettes gets one.
  std::string container("Tessil Img File\0", 16);
  for (uint32_t w : {44u, 0u, 6u, 1u, 0u, 16u, 5u, 1u, 1u, 4u, 0u, 0u, 1u, 1u})
    container.append(reinterpret_cast<const char*>(&w), 4);
  container += std::string(4, '\x7f');
  ASSERT_TRUE(a.vro.ReplaceSubFileData(u"a.bin", Stream(container), {}));
  const std::string normalised =
      container.substr(0, 32) + std::string("\1\0\0\0" "\1\0\0\0" "\0\0\0\0", 12) + container.substr(36);
  const std::vector<Record> expected = {{u"a.bin", normalised}, {u"b.bin", "bravo!"}, {u"c.bin", "charlie"}};
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, expected)), "");
  ASSERT_TRUE(a.vro.GetSubFileAt(0)->EnsureImgLoaded());
  EXPECT_EQ(a.vro.GetSubFileAt(0)->palettes.size(), 1u);
}

TEST(ArchiveRebuild, Relink) {
  Built a(R"({"digest": true, "items": [
      {"name": "a.bin", "text": "alpha"}, {"name": "b.bin", "text": "bravo"},
      {"name": "z.bin", "offset": 1118, "size": 0}, {"name": "c.bin", "text": "charlie"}]})");
  ASSERT_EQ(a.vro.GetSubFileAt(2)->offset, a.vro.GetSubFileAt(3)->offset);
  ASSERT_TRUE(a.vro.RelinkSubFile(u"a.bin", u"c.bin")) << a.vro.LastError();
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, {{u"a.bin", "charlie"}, {u"b.bin", "bravo"}, {u"z.bin", ""},
                                                       {u"c.bin", "charlie", 0}})), "");
  // Already linked: nothing is written.
  const auto before = ReadFileBytes(a.path);
  ASSERT_TRUE(a.vro.RelinkSubFile(u"c.bin", u"a.bin"));
  EXPECT_EQ(ReadFileBytes(a.path), before);
  // A record of size 0 is not linked to whatever follows it.
  ASSERT_TRUE(a.vro.RelinkSubFile(u"z.bin", u"b.bin"));
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, {{u"a.bin", "charlie"}, {u"b.bin", "bravo"},
                                                       {u"z.bin", "bravo", 1}, {u"c.bin", "charlie", 0}})), "");
  a.ExpectAlone();
}

// Rebuilds that cannot be made whole are refused before anything is written.
TEST(ArchiveRebuild, Refusals) {
  struct Case {
    const char* name;
    const char* fixture;
    std::function<bool(Vro&)> edit;
  };
  const Case cases[] = {
      {"a name not in the archive", "thirteen.vro",
       [](Vro& v) { return v.ReplaceSubFile({u"e1.txt", u"nope"}, {Stream("x"), Stream("y")}, {}); }},
      {"lists of different lengths", "thirteen.vro",
       [](Vro& v) { return v.ReplaceSubFile({u"e1.txt", u"e2.txt"}, {Stream("x")}, {}); }},
      {"a kept entry that lies outside the file", "entry_past_end.vro",
       [](Vro& v) { return v.ReplaceSubFileData(u"inside.bin", Stream("x"), {}); }},
      {"a relink from a password-tagged entry", "encoded_names.vro",
       [](Vro& v) { return v.RelinkSubFile(u"zero.img", u"secret.img"); }},
      {"no names", "thirteen.vro", [](Vro& v) { return v.RemoveImg({}); }},
      {"a trailing empty name", "thirteen.vro", [](Vro& v) { return v.RemoveImg({u"e1.txt", u""}); }},
      {"the only entry of a lone sprite file", "v2_formats.img", [](Vro& v) { return v.RemoveImg({u"\a0"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built a(c.fixture, true);
    const auto before = ReadFileBytes(a.path);
    const size_t entries = a.vro.subFiles().size();
    EXPECT_FALSE(c.edit(a.vro));
    EXPECT_FALSE(a.vro.LastError().empty());
    EXPECT_EQ(ReadFileBytes(a.path), before);
    EXPECT_EQ(a.vro.subFiles().size(), entries);  // still open and parsed
    a.ExpectAlone();
  }
  // Dropping the entries that lie outside lets the rest be rebuilt.
  Built past("entry_past_end.vro", true);
  ASSERT_TRUE(past.vro.RemoveImg({u"outside.bin", u"straddles.bin"})) << past.vro.LastError();
  EXPECT_EQ(CheckArchive(past.path, ExpectedLayout(true, {{u"inside.bin", "inside"}})), "");
}

TEST(ArchiveRebuild, LoneSpriteFile) {
  Built a("v2_formats.img", true);
  KaMemStream empty;
  ASSERT_TRUE(WriteEmptyImg(2, empty, 0, 3));
  const std::string bytes(empty.Data(), empty.Data() + empty.GetSize());
  ASSERT_TRUE(a.vro.ReplaceSubFileData(u"\a0", Stream(bytes), {})) << a.vro.LastError();
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(false, {{u"", bytes}}, edit_testing::Layout::kChecked, true)), "");
  ASSERT_TRUE(a.vro.GetSubFileAt(0)->EnsureImgLoaded());
  EXPECT_EQ(a.vro.GetSubFileAt(0)->nodes.size(), 3u);
}

// A symbolic link keeps leading to the archive, which keeps its permission
// bits and owner.
TEST(ArchiveRebuild, LinksModeAndOwner) {
  Built a(kThree);
  a.vro.Close();
  const fs::path real = a.dir.path() / "real.vro";
  fs::rename(a.path, real);
  fs::create_symlink("real.vro", a.path);
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(real.c_str(), 1234, 5678), 0);
  }
  Vro vro;
  ASSERT_TRUE(vro.Open(Utf8ToWide(a.path.string())) && vro.Parse());
  ASSERT_TRUE(vro.ReplaceSubFileData(u"c.bin", Stream("changed"), {})) << vro.LastError();
  EXPECT_TRUE(fs::is_symlink(a.path));
  const std::vector<Record> expected = {{u"a.bin", "alpha"}, {u"b.bin", "bravo!"}, {u"c.bin", "changed"}};
  EXPECT_EQ(CheckArchive(real, ExpectedLayout(true, expected)), "");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  EXPECT_EQ(Listing(a.dir.path()), (std::set<std::string>{"archive.vro", "real.vro"}));
}

}  // namespace
