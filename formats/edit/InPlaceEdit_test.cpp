#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/Vro.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/testing/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using edit_testing::CheckArchive;
using edit_testing::ExpectedLayout;
using edit_testing::FaultyStream;
using edit_testing::Layout;
using edit_testing::Record;
using edit_testing::RecordsOf;
using formats_testing::Fixtures;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

using Ranges = std::vector<std::pair<size_t, size_t>>;

// A copy of a fixture archive, opened and parsed.
struct Copy {
  TempDir dir;
  fs::path path;
  Vro vro;
  std::vector<uint8_t> before;

  explicit Copy(const std::string& fixture) : path(dir.path() / fixture) {
    fs::copy_file(Fixtures::Path(fixture), path);
    before = ReadFileBytes(path);
    EXPECT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse()) << vro.LastError();
  }
  std::vector<uint8_t> Now() const { return ReadFileBytes(path); }
  // The positions at which the file differs from what it was, as ranges.
  Ranges Changed() const {
    const auto now = Now();
    EXPECT_EQ(now.size(), before.size());
    Ranges ranges;
    for (size_t i = 0; i < std::min(now.size(), before.size()); ++i) {
      if (now[i] == before[i]) continue;
      if (!ranges.empty() && ranges.back().second == i) ranges.back().second = i + 1;
      else ranges.emplace_back(i, i + 1);
    }
    return ranges;
  }
};

// Whether every changed byte lies in one of the allowed ranges.
bool Within(const Ranges& changed, const Ranges& allowed) {
  for (const auto& [from, to] : changed) {
    const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                    [&](const auto& a) { return from >= a.first && to <= a.second; });
    if (!inside) return false;
  }
  return true;
}

std::pair<size_t, size_t> RecordWords(uint32_t i) { return {20 + 264 * i, 28 + 264 * i}; }
std::pair<size_t, size_t> NameField(uint32_t i) { return {28 + 264 * i, 284 + 264 * i}; }
std::pair<size_t, size_t> Digest(uint32_t n) { return {20 + 264 * n, 52 + 264 * n}; }

TEST(InPlaceEdit, SwapExchangesTwoRecordsAndRefreshesTheDigest) {
  Copy a("encoded_names.vro");
  auto expected = RecordsOf(a.vro, a.path);
  VroSubFile* sprite = a.vro.GetSubFileAt(0);
  VroSubFile* raw = a.vro.GetSubFileAt(4);
  ASSERT_EQ(sprite->version, 4u);
  ASSERT_TRUE(sprite->EnsureImgLoaded());
  ASSERT_TRUE(a.vro.SwapSubFile(u"\a0", u"\a4")) << a.vro.LastError();
  std::swap(expected[0].bytes, expected[4].bytes);
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, expected, Layout::kNotChecked)), "");
  const auto changed = a.Changed();
  EXPECT_TRUE(Within(changed, {RecordWords(0), RecordWords(4), Digest(7)}));
  EXPECT_GE(changed.size(), 3u);

  // Each entry now shows the other's data, its sprite model read afresh.
  EXPECT_EQ(sprite->version, 0u);
  EXPECT_EQ(raw->version, 4u);
  EXPECT_TRUE(sprite->nodes.empty());
  EXPECT_FALSE(sprite->EnsureImgLoaded());
  ASSERT_TRUE(raw->EnsureImgLoaded());
  EXPECT_EQ(raw->palettes.size(), 1u);

  // With itself: nothing changes.
  Copy b("encoded_names.vro");
  ASSERT_TRUE(b.vro.SwapSubFile(u"\a2", u"open_tag.img"));
  EXPECT_TRUE(b.Changed().empty());
}

TEST(InPlaceEdit, RefusalsWriteNothing) {
  Copy a("encoded_names.vro");
  const std::function<bool(Vro&)> cases[] = {
      [](Vro& v) { return v.SwapSubFile(u"secret.img", u"zero.img"); },  // password-tagged
      [](Vro& v) { return v.SwapSubFile(u"zero.img", u"missing"); },
      [](Vro& v) { return v.RenameSubFile(u"zero.img", u"SECRET.IMG"); },  // another's name, any case
      [](Vro& v) { return v.RenameSubFile(u"zero.img", u""); },
      [](Vro& v) { return v.RenameSubFile(u"zero.img", u"\a5"); },
      [](Vro& v) { return v.RenameSubFile(u"zero.img", u"smile\U0001F600"); },  // not in the code page
      [](Vro& v) { return v.RenameSubFile(u"zero.img", std::u16string(241, u'n')); },
      [](Vro& v) { return v.RenameSubFile(u"zero.img", std::u16string_view(u"a\0b", 3)); },
      [](Vro& v) { return v.RenameSubFile(u"missing", u"new"); },
      [](Vro& v) { return v.PasswordFile(u"\a5", 9); },  // a name of 254 bytes: no room for a tag
      [](Vro& v) { return v.PasswordFile(u"missing", 9); },
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(cases[i](a.vro));
    EXPECT_FALSE(a.vro.LastError().empty());
    EXPECT_EQ(a.Now(), a.before);
  }

  Copy plain("plain_names.vro");
  EXPECT_FALSE(plain.vro.PasswordFile(u"inner.vro", 9));  // plain names cannot carry a tag
  EXPECT_FALSE(plain.vro.PasswordFile(u"inner.vro", 0));
  EXPECT_EQ(plain.Now(), plain.before);

  Copy lone("v2_formats.img");
  EXPECT_FALSE(lone.vro.SwapSubFile(u"\a0", u"\a0"));
  EXPECT_FALSE(lone.vro.RenameSubFile(u"\a0", u"x.img"));
  EXPECT_EQ(lone.vro.FillFile(100000, "x"), -1);
  EXPECT_EQ(lone.Now(), lone.before);
}

TEST(InPlaceEdit, Rename) {
  Copy a("thirteen.vro");
  ASSERT_TRUE(a.vro.RenameSubFile(u"E3.TXT", u"dir/x|y.txt")) << a.vro.LastError();
  auto expected = RecordsOf(a.vro, a.path);
  EXPECT_EQ(a.vro.GetSubFileAt(3)->fullPath, u"dir/x_y.txt");  // stored and indexed sanitised
  EXPECT_EQ(a.vro.GetSubFileAt(3)->name(), u"x_y.txt");
  EXPECT_EQ(a.vro.FindSubFile(u"DIR/X_Y.TXT"), a.vro.GetSubFileAt(3));
  EXPECT_EQ(a.vro.FindSubFile(u"e3.txt"), nullptr);
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, expected)), "");
  EXPECT_TRUE(Within(a.Changed(), {NameField(3), Digest(13)}));

  // The same entry in another case, and names of 240 bytes.
  ASSERT_TRUE(a.vro.RenameSubFile(u"e4.txt", u"E4.TXT"));
  EXPECT_EQ(a.vro.GetSubFileAt(4)->fullPath, u"E4.TXT");
  ASSERT_TRUE(a.vro.RenameSubFile(u"e5.txt", std::u16string(120, u'\u4e2d')));  // 240 bytes in GBK

  // A password tag stays with the renamed entry.
  Copy b("encoded_names.vro");
  ASSERT_TRUE(b.vro.RenameSubFile(u"secret.img", u"renamed.img"));
  expected = RecordsOf(b.vro, b.path);
  EXPECT_EQ(expected[1].password, 0x1234ABCDu);
  EXPECT_EQ(CheckArchive(b.path, ExpectedLayout(true, expected, Layout::kNotChecked)), "");
}

// Of entries whose names are equal but for case, a lookup finds the first;
// renaming it lets the next one be found by its name.
TEST(InPlaceEdit, RenameReindexesEqualNames) {
  Copy a("plain_names.vro");
  VroSubFile* first = a.vro.FindSubFile(u"dup.txt");
  VroSubFile* second = a.vro.GetSubFileAt(7);
  ASSERT_EQ(first, a.vro.GetSubFileAt(6));
  ASSERT_TRUE(a.vro.RenameSubFile(u"Dup.txt", u"other.txt"));
  EXPECT_EQ(a.vro.FindSubFile(u"dup.txt"), second);
  EXPECT_EQ(a.vro.FindSubFile(u"other.txt"), first);
  // Plain names get no digest, which this archive has no room for anyway.
  EXPECT_TRUE(Within(a.Changed(), {NameField(6)}));
}

TEST(InPlaceEdit, PasswordTags) {
  Copy a("encoded_names.vro");
  // By position, the stored name is kept, not the U+0007 form.
  ASSERT_TRUE(a.vro.PasswordFile(u"\a3", 77)) << a.vro.LastError();
  ASSERT_TRUE(a.vro.PasswordFile(u"secret.img", 0));
  ASSERT_TRUE(a.vro.PasswordFile(u"open_tag.img", 0));
  EXPECT_EQ(a.vro.GetSubFileAt(3)->password, 77u);
  EXPECT_TRUE(a.vro.GetSubFileAt(3)->IsPasswordTagged());
  EXPECT_FALSE(a.vro.GetSubFileAt(1)->IsPasswordTagged());
  auto expected = RecordsOf(a.vro, a.path);
  EXPECT_EQ(expected[3].name, u"plain_among_encoded.txt");
  EXPECT_EQ(CheckArchive(a.path, ExpectedLayout(true, expected, Layout::kNotChecked)), "");
  EXPECT_TRUE(Within(a.Changed(), {NameField(1), NameField(2), NameField(3), Digest(7)}));

  // The archive reads back the same.
  Vro again;
  ASSERT_TRUE(again.Open(Utf8ToWide(a.path.string())) && again.Parse());
  EXPECT_EQ(again.GetSubFileAt(3)->password, 77u);
  EXPECT_EQ(again.GetSubFileAt(1)->password, 0u);
}

// A name is looked up as the index holds it, | : ? , ; read as '_', so the
// stored form of a name finds its entry as a lookup would; the stored name is
// kept byte for byte.
TEST(InPlaceEdit, PasswordTagsFindStoredNamesAsTheIndexHoldsThem) {
  TempDir dir;
  const fs::path path = dir.path() / "odd.vro";
  edit_testing::BuildArchive(path, R"({"digest": true, "items": [
      {"name": "a.txt", "text": "a"}, {"name": "odd/x|y:z.txt", "text": "odd"}]})");
  Vro vro;
  ASSERT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse());
  ASSERT_TRUE(vro.PasswordFile(u"odd/x|y:z.txt", 5)) << vro.LastError();
  EXPECT_EQ(vro.GetSubFileAt(1)->password, 5u);
  ASSERT_TRUE(vro.PasswordFile(u"ODD/X_Y_Z.TXT", 9)) << vro.LastError();
  auto expected = RecordsOf(vro, path);
  EXPECT_EQ(expected[1].password, 9u);
  expected[1].name = u"odd/x|y:z.txt";  // as stored
  EXPECT_EQ(CheckArchive(path, ExpectedLayout(true, expected, Layout::kNotChecked)), "");
}

// An archive with encoded names but no room after its index (its first
// entry starts there) keeps that entry's bytes: it gets no digest.
TEST(InPlaceEdit, NoDigestWithoutRoom) {
  TempDir dir;
  const fs::path path = dir.path() / "tight.vro";
  edit_testing::BuildArchive(path, R"({"digest": false, "items": [
      {"name": "a.bin", "text": "0123456789abcdef0123456789abcdefXYZ"}, {"name": "b.bin", "text": "bb"}]})");
  const auto before = ReadFileBytes(path);
  Vro vro;
  ASSERT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse());
  ASSERT_TRUE(vro.flags() & VRO_NAMES_ENCODED);
  ASSERT_TRUE(vro.SwapSubFile(u"a.bin", u"b.bin"));
  ASSERT_TRUE(vro.RenameSubFile(u"a.bin", u"c.bin"));
  ASSERT_TRUE(vro.PasswordFile(u"c.bin", 5));
  const auto after = ReadFileBytes(path);
  EXPECT_TRUE(std::equal(after.begin() + 548, after.end(), before.begin() + 548));
}

// A write that fails, part way or in the digest, leaves the archive's bytes
// and its entries as they were.
TEST(InPlaceEdit, FailedWritesAreUndone) {
  const auto original = ReadFileBytes(Fixtures::Path("thirteen.vro"));
  struct Case {
    const char* name;
    int64_t budget;
    std::function<bool(Vro&)> edit;
  };
  const Case cases[] = {
      {"swap, torn record write", 9, [](Vro& v) { return v.SwapSubFile(u"e1.txt", u"e9.txt"); }},
      {"swap, digest", 264 * 8 + 8 + 10, [](Vro& v) { return v.SwapSubFile(u"e1.txt", u"e9.txt"); }},
      {"rename, torn name", 100, [](Vro& v) { return v.RenameSubFile(u"e1.txt", u"one.txt"); }},
      {"rename, digest", 256, [](Vro& v) { return v.RenameSubFile(u"e1.txt", u"one.txt"); }},
      {"password, digest", 256 + 31, [](Vro& v) { return v.PasswordFile(u"e1.txt", 3); }},
      {"fill", 5000, [](Vro& v) { return v.FillFile(100000, "ab") >= 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = std::make_shared<FaultyStream>(original);
    Vro vro;
    ASSERT_TRUE(vro.AttachStream(stream) && vro.Parse());
    stream->writeBudget = c.budget;
    EXPECT_FALSE(c.edit(vro));
    EXPECT_FALSE(vro.LastError().empty());
    EXPECT_EQ(stream->Bytes(), original);
    for (uint32_t i = 0; i < 13; ++i) {
      EXPECT_EQ(vro.GetSubFileAt(i)->fullPath, u"e" + Utf8ToWide(std::to_string(i)) + u".txt");
      EXPECT_EQ(vro.GetSubFileAt(i)->password, 0u);
    }
    EXPECT_EQ(vro.FindSubFile(u"e1.txt"), vro.GetSubFileAt(1));
    EXPECT_LT(vro.GetSubFileAt(1)->offset, vro.GetSubFileAt(9)->offset);
  }
}

TEST(InPlaceEdit, Fill) {
  Copy a("thirteen.vro");
  const uint32_t size = static_cast<uint32_t>(a.before.size());
  EXPECT_EQ(a.vro.FillFile(size, "abc"), 0);
  EXPECT_EQ(a.vro.FillFile(size - 1, "abc"), 0);
  EXPECT_EQ(a.Now(), a.before);
  ASSERT_EQ(a.vro.FillFile(size + 5000, "abc"), 5000);
  const auto now = a.Now();
  ASSERT_EQ(now.size(), size + 5000u);
  EXPECT_TRUE(std::equal(a.before.begin(), a.before.end(), now.begin()));
  // The pattern restarts every 4096 bytes appended.
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(now[size + i], "abc"[(i % 4096) % 3]) << i;
  ASSERT_EQ(a.vro.FillFile(size + 5100, ""), 100);
  EXPECT_EQ(a.Now().back(), 0);
  EXPECT_EQ(a.vro.FillFile(0xFFFFFFFF, "x"), -1);  // 2 GiB or more at once
  // The index is untouched: the archive reads as before.
  Vro again;
  ASSERT_TRUE(again.Open(Utf8ToWide(a.path.string())) && again.Parse());
  EXPECT_EQ(RecordsOf(again, a.path).size(), 13u);
}

TEST(InPlaceEdit, IndexDigest) {
  auto stream = std::make_shared<KaMemStream>();
  std::vector<uint8_t> bytes(400);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(stream->Write(bytes.data(), 400));
  ASSERT_TRUE(Vro::WriteIndexDigest(0, *stream));
  EXPECT_EQ(std::vector<uint8_t>(stream->Data(), stream->Data() + 400), bytes);
  ASSERT_TRUE(Vro::WriteIndexDigest(1, *stream));
  std::string want;
  const char* const kDigest =
      "import hashlib; print(hashlib.sha256(bytes((i * 7) & 255 for i in range(272))).hexdigest())";
  ASSERT_EQ(testing_support::RunPython(kDigest, {}, &want), 0);
  EXPECT_EQ(edit_testing::Hex(std::string(stream->Data() + 284, stream->Data() + 316)) + "\n", want);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 284, stream->Data()));
  EXPECT_TRUE(std::equal(bytes.begin() + 316, bytes.end(), stream->Data() + 316));
}

}  // namespace
