/*
 * Tests the sprite-entry edits and archive creation on copies of fixtures in temporary
 * directories. Each change is checked against the expected records with CheckArchive. Each refusal
 * must leave the file's bytes unchanged, and no stray file may be left in the directory. EmptyImg
 * gives the bytes WriteEmptyImg produces, which serve as the expected content of emptied or new
 * entries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/ImgWriter.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/testing/Fixtures.h"
#include "formats/testing/FlakyStream.h"

namespace {

namespace fs = std::filesystem;
using edit_testing::CheckArchive;
using edit_testing::ExpectedLayout;
using edit_testing::Listing;
using edit_testing::Record;
using edit_testing::RecordsOf;
using formats_testing::Fixtures;
using formats_testing::FlakyStream;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::string EmptyImg(uint32_t version, uint32_t palettes, uint32_t frames) {
  KaMemStream s;
  EXPECT_TRUE(WriteEmptyImg(version, s, palettes, frames));
  return std::string(s.Data(), s.Data() + s.GetSize());
}

// The fixture is copied into a temporary directory first, so edits never reach the shared fixture
// file.
struct Copy {
  TempDir dir;
  fs::path path;
  Vro vro;
  explicit Copy(const std::string& fixture) : path(dir.path() / fixture) {
    fs::copy_file(Fixtures::Path(fixture), path);
    EXPECT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse()) << vro.LastError();
  }
};

TEST(SpriteEntries, EmptyImgTexture) {
  Copy a("sprites.vro");
  auto expected = RecordsOf(a.vro, a.path);
  struct Case {
    std::u16string name;
    std::string bytes;  // what the entry holds afterwards
    size_t size;
  };
  // The sums check WriteEmptyImg's length independently: 106, 94, 102 and 114 bytes for the four
  // containers kept as such.
  const Case cases[] = {
      {u"img/v6_palettes.img", EmptyImg(6, 3, 2), 32 + 28 + 36 + 8 + 2},
      {u"img/v4_c256.img", EmptyImg(4, 1, 3), 94},
      {u"img/v1_form_b.img", EmptyImg(1, 0, 5), 32 + 36 + 2 + 32},
      {u"img/v5_textures.img", EmptyImg(5, 1, 5), 32 + 12 + 36 + 32 + 2},
      {u"lead/nested.vro", std::string(4, '\0'), 4},      // not a sprite container
      {u"img/version_7.img", std::string(4, '\0'), 4},    // one the reader refuses
      {u"img/empty.img", "", 0},                          // stays empty
  };
  std::vector<std::u16string> names;
  // Each case overwrites its record's expected bytes, and all names are then emptied in one call.
  for (const Case& c : cases) {
    names.push_back(c.name);
    EXPECT_EQ(c.bytes.size(), c.size);
    for (Record& r : expected)
      if (r.name == c.name) r.bytes = c.bytes;
  }
  ASSERT_TRUE(a.vro.EmptyImgTexture(names, {})) << a.vro.LastError();
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, expected)), "");

  Copy b("encoded_names.vro");
  const auto before = ReadFileBytes(b.path);
  // Both calls fail during the per-name checks. "zero.img" is not emptied either, because nothing
  // is written until every name has passed.
  EXPECT_FALSE(b.vro.EmptyImgTexture({u"secret.img"}, {}));  // password-tagged
  EXPECT_FALSE(b.vro.EmptyImgTexture({u"zero.img", u""}, {}));
  EXPECT_EQ(ReadFileBytes(b.path), before);
}

// A container whose bytes cannot be read is not emptied blind: its frame
// and palette counts are unknown, and the empty container would lose them.
TEST(SpriteEntries, EmptyImgTextureNeedsTheContainerRead) {
  auto source = std::make_shared<FlakyStream>(ReadFileBytes(Fixtures::Path("sprites.vro")));
  Vro vro;
  ASSERT_TRUE(vro.AttachStream(source) && vro.Parse());
  // This is set after Parse, so the failing read is the container load inside EmptyImgTexture.
  source->failingReads = 1;
  EXPECT_FALSE(vro.EmptyImgTexture({u"img/v6_palettes.img"}, {}));
  EXPECT_EQ(ReasonsInEnglish(vro.LastError()), "img/v6_palettes.img: the sprite container cannot be read");
}

TEST(SpriteEntries, CreateImgPositions) {
  struct Case {
    int32_t position;
    size_t at;
  };
  // The archive holds three entries, so the expected index follows the clamping in CreateImg, e.g.
  // -9 gives 0 and 100 gives 3.
  const Case cases[] = {{-1, 3}, {-4, 0}, {-9, 0}, {100, 3}, {1, 1}, {-2, 2}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TempDir dir;
    const fs::path path = dir.path() / "a.vro";
    edit_testing::BuildArchive(path, R"({"digest": true, "items": [
        {"name": "a", "text": "A"}, {"name": "b", "text": "B"}, {"name": "c", "text": "C"}]})");
    Vro vro;
    ASSERT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse());
    ASSERT_TRUE(vro.CreateImg(u"new|one.img", 4, 3, c.position)) << vro.LastError();
    std::vector<Record> expected = {{u"a", "A"}, {u"b", "B"}, {u"c", "C"}};
    // The "|" is sanitised to "_", and the new entry holds an empty version-4 container with three
    // frames.
    expected.insert(expected.begin() + static_cast<long>(c.at), Record{u"new_one.img", EmptyImg(4, 0, 3)});
    EXPECT_EQ(CheckArchive(path, ExpectedLayout(true, expected)), "");
    // The lookup ignores case, and the entry found must sit at the expected index.
    EXPECT_EQ(vro.FindSubFile(u"NEW_ONE.IMG"), vro.GetSubFileAt(static_cast<uint32_t>(c.at)));
    // The rebuild leaves no temporary file beside the archive.
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"a.vro"});
  }
}

TEST(SpriteEntries, CreateImgRefusals) {
  Copy a("thirteen.vro");
  const auto before = ReadFileBytes(a.path);
  // In order: a taken name, an empty name, a control character, 241 characters, a character
  // outside the BMP, version 3, and 65536 frames.
  const std::function<bool(Vro&)> cases[] = {
      [](Vro& v) { return v.CreateImg(u"E3.txt", 2, 1, -1); },  // taken
      [](Vro& v) { return v.CreateImg(u"", 2, 1, -1); },
      [](Vro& v) { return v.CreateImg(u"\a20", 2, 1, -1); },
      [](Vro& v) { return v.CreateImg(std::u16string(241, u'x'), 2, 1, -1); },
      [](Vro& v) { return v.CreateImg(u"\U0001F600.img", 2, 1, -1); },
      [](Vro& v) { return v.CreateImg(u"v3.img", 3, 1, -1); },
      [](Vro& v) { return v.CreateImg(u"big.img", 2, 65536, -1); },
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(cases[i](a.vro));
    EXPECT_FALSE(a.vro.LastError().empty());
    EXPECT_EQ(ReadFileBytes(a.path), before);
  }
  Copy full("n4999.vro");
  EXPECT_FALSE(full.vro.CreateImg(u"one more", 2, 1, -1));  // 5000 entries are more than a reader takes
  Copy lone("v2_formats.img");
  // An archive opened from a lone container takes no new entries.
  EXPECT_FALSE(lone.vro.CreateImg(u"x.img", 2, 1, -1));
}

// A new entry of an empty archive has an encoded name and a digest; in an
// archive of plain names it gets a plain name and no digest.
TEST(SpriteEntries, CreateImgNameForms) {
  Copy empty("empty.vro");
  // The archive has no entries, so the new one starts encoded names even though the call passes
  // none.
  ASSERT_TRUE(empty.vro.CreateImg(u"first.img", 2, 0, -1)) << empty.vro.LastError();
  EXPECT_TRUE(empty.vro.flags() & VRO_NAMES_ENCODED);
  EXPECT_EQ(CheckArchive(empty.path, ExpectedLayout(true, {{u"first.img", EmptyImg(2, 0, 0)}})), "");

  Copy plain("plain_names.vro");
  auto expected = RecordsOf(plain.vro, plain.path);
  expected[5].name = u"odd/x|y:z?w,v;u.txt";
  expected[9].shares = expected[10].shares = 8;
  ASSERT_TRUE(plain.vro.CreateImg(u"added.img", 6, 2, -1));
  expected.push_back({u"added.img", EmptyImg(6, 0, 2)});
  EXPECT_FALSE(plain.vro.flags() & VRO_NAMES_ENCODED);
  EXPECT_EQ(CheckArchive(plain.path, ExpectedLayout(false, expected)), "");
}

// Two empty version-2 containers of 32 bytes each make a 644-byte file. The first record's offset
// reads 580 and the second 612, which puts them 32 bytes apart and 612 + 32 gives 644. The offsets
// are read as two little-endian bytes.
TEST(CreateVro, WritesArchivesOfEmptyContainers) {
  TempDir dir;
  const fs::path path = dir.path() / "new.vro";
  std::string error;
  ASSERT_TRUE(Vro::CreateVRO(Utf8ToWide(path.string()), {u"a.img", u"dir/b.img"}, &error)) << error;
  const auto bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 644u);
  EXPECT_EQ(bytes[20] | bytes[21] << 8, 580);  // the first record's offset
  EXPECT_EQ(bytes[284] | bytes[285] << 8, 612);
  const std::string container = EmptyImg(2, 0, 0);
  ASSERT_EQ(container.size(), 32u);
  EXPECT_EQ(CheckArchive(path, ExpectedLayout(true, {{u"a.img", container}, {u"dir/b.img", container}})), "");

  // An existing file is replaced whole.
  ASSERT_TRUE(Vro::CreateVRO(Utf8ToWide(path.string()), {}, &error)) << error;
  // With no entries, the archive is 20 bytes.
  EXPECT_EQ(fs::file_size(path), 20u);
  EXPECT_EQ(CheckArchive(path, ExpectedLayout(true, {})), "");
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"new.vro"});
}

TEST(CreateVro, Refusals) {
  TempDir dir;
  const fs::path path = dir.path() / "old.vro";
  testing_support::WriteFileBytes(path, {'o', 'l', 'd'});
  // These cover an empty name, a duplicate differing only in case, a duplicate that appears only
  // after sanitising, a control character, an overlong name, a non-BMP character, and 5000 names.
  const std::vector<std::vector<std::u16string>> cases = {
      {u"a.img", u""},
      {u"a.img", u"A.IMG"},          // twice, case aside
      {u"a|b", u"a_b"},              // twice once sanitised
      {u"\a1"},
      {std::u16string(241, u'x')},
      {u"\U0001F600"},
      std::vector<std::u16string>(5000, u"x"),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    std::string error;
    EXPECT_FALSE(Vro::CreateVRO(Utf8ToWide(path.string()), cases[i], &error));
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_FALSE(Vro::CreateVRO(Utf8ToWide((dir.path() / "missing/new.vro").string()), {u"a"}, &error));
  // Another opener holds the file.
  KaIFileStream holder(Utf8ToWide(path.string()), kStreamShareRead);
  ASSERT_TRUE(holder.Open());
  // The file is held open by another stream, so creation must fail with an "in use" error and keep
  // the old three bytes.
  EXPECT_FALSE(Vro::CreateVRO(Utf8ToWide(path.string()), {u"a"}, &error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"old.vro"});
}

}  // namespace
