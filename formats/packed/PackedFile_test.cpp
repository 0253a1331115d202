/*
 * Tests UnpackPackedFile on packed files that a Python builder makes from JSON options, and
 * TryUnpackFromFile on fixture archives, packed copies of them and a lone sprite file. Each
 * failing case is matched against the English text of its reason. The TryUnpack fixture links the
 * fixtures into a temporary directory, builds its packed files for each test, and points TMPDIR at
 * an empty directory so every call can be checked for leftover temporary files.
 */
#include "formats/packed/PackedFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/testing/Fixtures.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunPython;
using testing_support::SourceDir;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Drops the interpreter's own argument so the builder's path becomes argv[0], then runs that file
// as a main script, so it sees its arguments as if started directly.
const char* const kRunScript =
    "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";

// A packed file made by tests/packed/build_packed.py from its JSON text.
void BuildPacked(const std::filesystem::path& out, const std::string& json) {
  // A failed build stops only this helper, not the calling test, and the JSON is printed with the
  // failure.
  ASSERT_EQ(RunPython(kRunScript, {(SourceDir() / "tests/packed/build_packed.py").string(), out.string(), json}), 0)
      << json;
}

// Deterministic bytes from a fixed-seed linear congruential step. The 512-byte blocks 0, 3, 6, ...
// repeat the letters a to g and pack well, and the other blocks take the top byte of the state and
// hardly pack, so the chunks mix both kinds of data.
std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 99;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    v[i] = (i / 512) % 3 ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>('a' + i % 7);
  }
  return v;
}

std::vector<uint8_t> Content(KaMemStream& s) {
  // An empty stream gives an empty vector without reading Data().
  return s.GetSize() ? std::vector<uint8_t>(s.Data(), s.Data() + s.GetSize()) : std::vector<uint8_t>();
}

TEST(PackedFile, UnpacksWhatTheBuilderPacked) {
  TempDir dir;
  const std::vector<uint8_t> content = Sample(200000);
  WriteFileBytes(dir.path() / "content", content);
  const std::string source = "\"content\": \"" + dir.Narrow("content") + "\"";
  // The 200000 bytes make four chunks of 65536.
  struct Case {
    std::string json;
    std::string why;  // empty: unpacked
  };
  // Each case adds builder options to the same content. An empty why means the file must unpack;
  // otherwise the reason must start with why. 200000 bytes are three full chunks and a last one of
  // 200000 - 196608 = 3392 bytes.
  const std::vector<Case> cases = {
      {source + R"(, "chunk": 65536, "methods": [1, 0])", ""},
      {source + R"(, "chunk": 65536, "methods": [0], "limit": 10)", ""},  // stored chunks ignore C
      {source + R"(, "chunk": 300000, "methods": [1], "bz_extra": "00ff")", ""},  // bytes after the stream
      {source + R"(, "chunk": 65536, "methods": [1], "limit": 65535)",
       "chunk 1 of 4 unpacks to more than the 65535 bytes a chunk may hold"},
      {source + R"(, "chunk": 65536, "methods": [0, 1], "flip": [2, 100])", "chunk 3 of 4 does not match its digest"},
      {source + R"(, "chunk": 65536, "methods": [1], "bz_damage": 60)", "chunk 1 of 4 holds damaged bzip2 data"},
      {source + R"(, "chunk": 65536, "methods": [1], "cut": 1)", "chunk 4 of 4 is cut short"},
      // A fifth table word moves the first chunk's header.
      {source + R"(, "chunk": 65536, "methods": [1], "count": 5)", "chunk 1 of 5 does not match its digest"},
      {source + R"(, "chunk": 65536, "methods": [1], "count": 4294967295)",
       "its header claims 4294967295 chunks, more than its "},
      {source + R"(, "magic": 111000)", "it does not begin with the packed file's magic"},
  };
  // The same path is rebuilt for every case and opened afresh.
  for (const Case& c : cases) {
    BuildPacked(dir.path() / "packed", "{" + c.json + "}");
    KaIFileStream in(dir.Wide("packed"));
    KaMemStream out;
    // Three bytes already in out check that unpacking appends at the position and keeps what was
    // there.
    out.Write("abc", 3);
    std::string why;
    // On failure only the reason is checked, since out may already hold the chunks before the
    // failing one.
    ASSERT_EQ(UnpackPackedFile(out, in, &why), c.why.empty()) << c.json;
    if (!c.why.empty()) {
      // A prefix match lets the reason go on past the part the case names.
      EXPECT_THAT(ReasonsInEnglish(why), testing::StartsWith(c.why)) << c.json;
      continue;
    }
    std::vector<uint8_t> expected = {'a', 'b', 'c'};
    expected.insert(expected.end(), content.begin(), content.end());
    EXPECT_EQ(Content(out), expected) << c.json;
  }
  // No chunks: nothing added.
  BuildPacked(dir.path() / "empty", R"({"hex": ""})");
  KaIFileStream empty(dir.Wide("empty"));
  KaMemStream out;
  EXPECT_TRUE(UnpackPackedFile(out, empty));
  EXPECT_EQ(out.GetSize(), 0u);
}

class TryUnpack : public ::testing::Test {
 protected:
  void SetUp() override {
    // Through the link fx, fixture paths can be given relative to the temporary directory, both in
    // the builder's JSON and in fileAndEntry.
    std::filesystem::create_symlink(formats_testing::Fixtures::Path(""), dir_.path() / "fx");
    // Chunks of 100 bytes spread the archive over many chunks.
    BuildPacked(dir_.path() / "packed.vro", R"({"content": ")" + dir_.Narrow("fx/plain_names.vro") +
                                                R"(", "chunk": 100, "methods": [1, 0, 1]})");
    // Alters zero-based chunk 30, which the expected reason names as chunk 31.
    BuildPacked(dir_.path() / "damaged.vro", R"({"content": ")" + dir_.Narrow("fx/plain_names.vro") +
                                                 R"(", "chunk": 100, "flip": [30, 1]})");
    std::filesystem::create_directory(dir_.path() / "tmp");
  }

  // The entry's bytes, or nothing when TryUnpackFromFile fails (why then
  // says why); checks that no temporary file stays behind.
  std::optional<std::vector<uint8_t>> Unpack(const std::string& file, const std::string& entry = "\x01",
                                             std::string* why = nullptr) {
    // Temporary files of the call go into dir_/tmp, which must be empty again afterwards.
    ScopedEnv tmp("TMPDIR", dir_.Narrow("tmp").c_str());
    std::u16string fileAndEntry = Utf8ToWide(dir_.Narrow(file));
    // The default "\x01" adds no '|' at all, so the name is missing. An empty entry instead gives
    // a trailing '|' and an empty name.
    if (entry != "\x01") fileAndEntry += u"|" + Utf8ToWide(entry);
    KaMemStream out;
    const bool ok = TryUnpackFromFile(fileAndEntry, out, why);
    // Checked on failure too, since no temporary file may stay once the call returns.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "tmp")) << file;
    if (!ok) {
      // A failed call must not have appended anything.
      EXPECT_EQ(out.GetSize(), 0u);
      return std::nullopt;
    }
    return Content(out);
  }

  TempDir dir_;
};

TEST_F(TryUnpack, EntriesOfPlainAndPackedArchives) {
  const std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_EQ(Unpack("fx/plain_names.vro", "sound\\B.wav"), riff);
  // Entry names match without regard to letter case, and a third '|' piece is ignored.
  EXPECT_EQ(Unpack("packed.vro", "Sound\\b.wav|ignored"), riff);
  const auto plain = Unpack("fx/plain_names.vro", "sprite/a.img");
  ASSERT_TRUE(plain);
  // The archive's sprite/a.img has the size of the v2_formats.img fixture.
  EXPECT_EQ(plain->size(), ReadFileBytes(dir_.path() / "fx/v2_formats.img").size());
  EXPECT_EQ(Unpack("packed.vro", "sprite/a.img"), plain);
  // The literal is split so the escape ends at 07, since "\x071" would read as a single hex
  // escape.
  EXPECT_EQ(Unpack("packed.vro", "\x07" "1"), riff);  // by position

}

TEST_F(TryUnpack, SaysWhichWayItFailed) {
  const std::string noName = "no entry is named \\(only a sprite file needs none\\)";
  const struct {
    std::string file, entry, why;  // why: a regular expression
  } cases[] = {
      {"fx/plain_names.vro", "\x01", noName},
      {"packed.vro", "", noName},
      {"packed.vro", "missing.bin", "no entry \"missing\\.bin\" in the archive"},
      {"fx/encoded_names.vro", "secret.img", "the entry \"secret\\.img\" is password-protected"},
      {"damaged.vro", "sprite/a.img", "the packed file is damaged: chunk 31 of [0-9]+ does not match its digest"},
      {"fx/not_an_archive.bin", "x",
       "it is neither a packed file, an archive nor a sprite file: it begins with no known magic"},
      {"no_such_file.vro", "x", "it cannot be read: no such file or directory"},
      {"fx/entry_past_end.vro", "outside.bin", "the entry \"outside\\.bin\" lies outside the archive"},
      {"nothing", "x", "the file is empty"},
  };
  WriteFileBytes(dir_.path() / "nothing", {});
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(Unpack(c.file, c.entry, &why)) << c.file;
    EXPECT_THAT(ReasonsInEnglish(why), testing::MatchesRegex(c.why)) << c.file << " " << c.entry;
  }
  KaMemStream out;
  std::string why;
  // An empty fileAndEntry names no file at all.
  EXPECT_FALSE(TryUnpackFromFile(u"", out, &why));
  EXPECT_EQ(ReasonsInEnglish(why), "no file is named");
  EXPECT_FALSE(TryUnpackFromFile(u"", out));  // without asking why
}

TEST_F(TryUnpack, LoneSpriteGivesItsOnlyEntry) {
  const std::vector<uint8_t> file = ReadFileBytes(dir_.path() / "fx/v2_formats.img");
  EXPECT_EQ(Unpack("fx/v2_formats.img"), file);
  // A lone sprite file gives all its bytes, whatever name is asked for.
  EXPECT_EQ(Unpack("fx/v2_formats.img", "whatever"), file);
  // A packed copy of the sprite in 64-byte chunks unpacks to the same bytes.
  BuildPacked(dir_.path() / "packed.img", R"({"content": ")" + dir_.Narrow("fx/v2_formats.img") + R"(", "chunk": 64})");
  EXPECT_EQ(Unpack("packed.img"), file);
}

}  // namespace
