/*
 * Tests the archive reader against builder-made fixtures and hand-built byte streams. Each
 * manifest file of kind "vro" is parsed and checked entry by entry: name, offsets, mask, password,
 * version, format and bytes, reached by both position and name. Further tests cover positional
 * "\a" names, name sanitising and duplicates, password tags, appending reads, lone sprite files,
 * shared-byte marking whatever the offset order, refusal reasons, and the lock guard's nesting and
 * timeout across threads.
 */
#include "formats/archive/Vro.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/VroLockGuard.h"
#include "formats/reason/FormatReasons.h"
#include "formats/testing/Fixtures.h"

namespace {

using formats_testing::FileExpectation;
using formats_testing::Fixtures;

std::vector<uint8_t> Bytes(KaMemStream& s) { return {s.Data(), s.Data() + s.GetSize()}; }

// Builds an entry's positional name, a BEL unit followed by decimal digits: At(12) gives u"\a12",
// which FindSubFile resolves to the entry at index 12.
std::u16string At(size_t position) { return u"\a" + Utf8ToWide(std::to_string(position)); }

class ArchiveFixture : public ::testing::TestWithParam<std::string> {};

// Every archive the builder wrote parses, or is refused, as its manifest says,
// and every entry is found, typed and read as described.
TEST_P(ArchiveFixture, ParsesAsDescribed) {
  const auto& fx = Fixtures::Get();
  const FileExpectation& expected = fx.File(GetParam());
  Vro vro;
  ASSERT_TRUE(vro.Open(fx.WidePath(GetParam()))) << vro.LastError();
  // A manifest "ok" of 0 means the file must be refused, leaving no entries, zero flags and a
  // non-empty reason.
  if (expected.line.Number("ok") == 0) {
    EXPECT_FALSE(vro.Parse());
    EXPECT_TRUE(vro.subFiles().empty());
    EXPECT_EQ(vro.flags(), 0u);
    EXPECT_FALSE(vro.LastError().empty());
    return;
  }
  ASSERT_TRUE(vro.Parse()) << vro.LastError();
  // On success the flags must be exactly VRO_PARSED, plus VRO_NAMES_ENCODED when the manifest says
  // so; any other bit fails the test.
  EXPECT_EQ(vro.flags(), VRO_PARSED | (expected.line.Number("encoded") ? VRO_NAMES_ENCODED : 0));
  ASSERT_EQ(vro.subFiles().size(), expected.line.Number("entries"));

  const std::vector<uint8_t> file = testing_support::ReadFileBytes(fx.Path(GetParam()));
  for (size_t i = 0; i < expected.entries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const auto& want = expected.entries[i];
    const VroSubFile& got = *vro.subFiles()[i];
    EXPECT_EQ(got.fullPath, want.name);
    EXPECT_EQ(got.name(), EntryBaseName(want.name));
    EXPECT_EQ(got.offset, want.line.Number("offset"));
    EXPECT_EQ(got.size, want.line.Number("size"));
    // The loaded bit is left out because it records lazy parsing, not what the index holds.
    EXPECT_EQ(got.mask & ~SUBFILE_IMG_LOADED, want.line.Number("mask"));
    EXPECT_EQ(got.password, want.line.Number("password"));
    EXPECT_EQ(got.version, want.line.Number("version"));
    // Index records follow the header back to back, so entry i's record is at kVroHeaderSize +
    // kVroRecordSize * i.
    EXPECT_EQ(got.indexOffset, kVroHeaderSize + kVroRecordSize * i);
    EXPECT_EQ(got.owner, &vro);
    // The format is asked for by position, so an entry whose name is a later duplicate is still
    // the one queried.
    EXPECT_EQ(vro.GetSubFileFormat(At(i)), want.line.Number("format"));

    // Of names equal without case, the first is indexed; the others only by position.
    const VroSubFile* byName = vro.FindSubFile(want.name);
    ASSERT_NE(byName, nullptr);
    // By name, the first entry of that name is found, so its record lies at or before this one;
    // they are equal when the name is unique.
    EXPECT_LE(byName->indexOffset, got.indexOffset);
    EXPECT_TRUE(vro.SubFileExisted(want.name));

    KaMemStream out;
    // The sum is taken in 64 bits so it cannot wrap. In 32 bits, offset 0xFFFFFFF0 plus size 0x20
    // would give 0x10 and look inside the file.
    const bool inside = uint64_t{got.offset} + got.size <= file.size();
    const bool readable = inside && got.password == 0;
    // A read must succeed exactly when the bytes lie within the file and the entry has no password
    // tag.
    ASSERT_EQ(vro.ReadSubFile(At(i), out), readable);
    if (readable) {
      EXPECT_EQ(Bytes(out), std::vector<uint8_t>(file.begin() + got.offset, file.begin() + got.offset + got.size));
    }
  }
}

// Only manifest files of kind "vro" become parameters; other fixtures are left out.
std::vector<std::string> ArchiveNames() {
  std::vector<std::string> names;
  for (const auto& [name, file] : Fixtures::Get().Files()) {
    if (file.line.Text("kind") == "vro") names.push_back(name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Builder, ArchiveFixture, ::testing::ValuesIn(ArchiveNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           // Parameter names may hold only letters, digits and '_', so every other
                           // character becomes '_': "plain_names.vro" becomes "plain_names_vro".
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

class ParsedArchive : public ::testing::Test {
 protected:
  // Opens and parses the named fixture; either failure stops the test with the archive's reason.
  void Load(const std::string& name) {
    ASSERT_TRUE(vro.Open(Fixtures::Get().WidePath(name))) << vro.LastError();
    ASSERT_TRUE(vro.Parse()) << vro.LastError();
  }
  Vro vro;
};

TEST_F(ParsedArchive, PositionalNames) {
  Load("thirteen.vro");
  struct Case {
    std::u16string name;
    const char16_t* found;  // null: not found
  };
  // 4294967296 is 2^32 and 4294967308 is 2^32 + 12, so a position kept modulo 2^32 would land on
  // entries 0 and 12.
  const Case cases[] = {
      {u"\a12", u"e12.txt"},     // position 12
      {u"\a", u"e0.txt"},        // no digits: position 0
      {u"\a0012", u"e12.txt"},   // leading zeros
      {u"\a13", nullptr},        // past the end: looked up as a name
      {u"\a4294967296", nullptr},  // no 32-bit position, never position 0
      {u"\a4294967308", nullptr},  // nor 12
      {u"\a1x", nullptr},        // not all digits: a name
      {u"E7.TXT", u"e7.txt"},    // names ignore case
      {u"e7.txt ", nullptr},
  };
  for (const auto& c : cases) {
    const VroSubFile* got = vro.FindSubFile(c.name);
    if (!c.found) {
      EXPECT_EQ(got, nullptr) << WideToUtf8(c.name);
    } else {
      ASSERT_NE(got, nullptr) << WideToUtf8(c.name);
      EXPECT_EQ(got->fullPath, c.found);
    }
  }
  EXPECT_EQ(vro.GetSubFileAt(12)->fullPath, u"e12.txt");
  // There are 13 entries, so index 13 is past the end and gives null.
  EXPECT_EQ(vro.GetSubFileAt(13), nullptr);
  // Unlike FindSubFile, SubFileExisted does not resolve a positional name, although entry 3
  // exists.
  EXPECT_FALSE(vro.SubFileExisted(u"\a3"));
}

TEST_F(ParsedArchive, NamesAreSanitisedAndDuplicatesKeepTheFirst) {
  Load("plain_names.vro");
  // The stored name has '|', ':', '?', ',' and ';' turned into '_', so the raw spelling is not
  // found.
  EXPECT_EQ(vro.FindSubFile(u"odd/x|y:z?w,v;u.txt"), nullptr);
  ASSERT_NE(vro.FindSubFile(u"ODD/X_Y_Z_W_V_U.TXT"), nullptr);
  // Entry 6 is the first of its name, so the index holds it; entry 7, "dup.TXT", is reached only
  // by position.
  EXPECT_EQ(vro.FindSubFile(u"DUP.txt"), vro.GetSubFileAt(6));
  EXPECT_EQ(vro.FindSubFile(u"\a7")->fullPath, u"dup.TXT");
  // This fixture has one duplicate name, so the index holds one entry fewer than the list.
  EXPECT_EQ(vro.nameIndex().size(), vro.subFiles().size() - 1);
  EXPECT_EQ(vro.FindSubFile(u"a/b\\c/d.txt")->name(), u"c/d.txt");  // '\' wins over a later '/'

  // The list starts with a stale item, so the size check shows GetSubFileList replaces the
  // contents rather than appending.
  std::vector<std::u16string> list{u"stale"};
  vro.GetSubFileList(list);
  ASSERT_EQ(list.size(), vro.subFiles().size());
  // Listed names are fullPaths, with their '\' separators kept.
  EXPECT_EQ(list[1], u"Sound\\b.wav");
}

TEST_F(ParsedArchive, PasswordTaggedEntriesAreListedButNotRead) {
  Load("encoded_names.vro");
  KaMemStream out;
  // The tagged entry is listed and typed, but its bytes are refused with a reason that names the
  // password, and its node count is 0.
  EXPECT_FALSE(vro.ReadSubFile(u"secret.img", out));
  EXPECT_NE(vro.LastError().find("password"), std::string::npos);
  EXPECT_EQ(vro.GetSubFileFormat(u"secret.img"), kContentImg);
  EXPECT_EQ(vro.GetImgNodeCount(u"secret.img"), 0u);
  EXPECT_EQ(vro.GetImgNodeCount(u"open_tag.img"), 7u);
  EXPECT_EQ(vro.GetImgNodeCount(u"zero.img"), 0u);
}

TEST_F(ParsedArchive, ReadAppendsAtTheOutputsPosition) {
  Load("thirteen.vro");
  KaMemStream out;
  // The output already holds ">>", so the entry's bytes must follow it rather than overwrite it.
  ASSERT_TRUE(out.Write(">>", 2));
  ASSERT_TRUE(vro.ReadSubFile(u"e3.txt", out));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.GetSize()), ">>entry 3");
}

// A lone sprite file is an archive of one entry named after the file.
TEST(LoneSprite, OneEntryNamedAfterTheFile) {
  testing_support::TempDir dir;
  // The comma in the file name becomes '_' in the entry's name, as in archive names.
  std::filesystem::copy_file(Fixtures::Get().Path("v2_formats.img"), dir.path() / "a,b.img");
  Vro vro;
  ASSERT_TRUE(vro.Open(dir.Wide("a,b.img")));
  ASSERT_TRUE(vro.Parse()) << vro.LastError();
  EXPECT_EQ(vro.flags(), VRO_PARSED | VRO_LONE_IMG);
  ASSERT_EQ(vro.subFiles().size(), 1u);
  const VroSubFile& entry = *vro.subFiles()[0];
  EXPECT_EQ(entry.fullPath, u"a_b.img");
  EXPECT_EQ(entry.name(), u"a_b.img");
  // The single entry covers the whole file.
  EXPECT_EQ(entry.size, std::filesystem::file_size(dir.path() / "a,b.img"));
  EXPECT_EQ(entry.version, 2u);
  EXPECT_EQ(vro.GetImgNodeCount(u"A_B.IMG"), 7u);

  // An attached memory stream has no path, so the lone entry's fullPath is empty and it is reached
  // by position "\a0".
  auto stream = std::make_shared<KaMemStream>();
  const auto bytes = testing_support::ReadFileBytes(dir.path() / "a,b.img");
  ASSERT_TRUE(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_TRUE(vro.AttachStream(stream));
  EXPECT_TRUE(vro.path().empty());
  ASSERT_TRUE(vro.Parse());
  EXPECT_EQ(vro.subFiles()[0]->fullPath, u"");
  EXPECT_EQ(vro.GetImgNodeCount(u"\a0"), 7u);

  // A '\' in a folder's name is where the path is cut; the name is then the
  // whole fullPath, '/' and all, not the part after its '/'.
  std::filesystem::create_directory(dir.path() / "x\\y");
  std::filesystem::copy_file(Fixtures::Get().Path("v2_formats.img"), dir.path() / "x\\y" / "c.img");
  ASSERT_TRUE(vro.Open(dir.Wide("x\\y/c.img")));
  ASSERT_TRUE(vro.Parse()) << vro.LastError();
  // The cut falls at the '\' inside the folder's name, so the folder's tail stays in fullPath.
  EXPECT_EQ(vro.subFiles()[0]->fullPath, u"y/c.img");
  EXPECT_EQ(vro.subFiles()[0]->name(), u"y/c.img");
}

// The builder's archives keep their entries' bytes in index order; shared
// bytes must be found in any order. Records: (offset, size) with plain names.
TEST(VroIndex, SharedBytesAreFoundWhateverTheOrderOfOffsets) {
  // Entries 0, 2 and 6 all start at 60 and overlap, so each is marked shared. Entries 1 and 3 both
  // start at 40, but entry 3 holds no bytes, so neither is marked. Entries at 50 and 20 overlap
  // nothing.
  const std::pair<uint32_t, uint32_t> records[] = {{60, 4}, {40, 4}, {60, 2}, {40, 0}, {50, 4}, {20, 4}, {60, 4}};
  const uint32_t mask[] = {1, 0, 1, 0, 0, 0, 1};
  // The stream is the magic, a 4-byte count, then each record's offset, size and zero-padded name.
  // put writes low byte first.
  std::vector<uint8_t> bytes(kVroMagic.begin(), kVroMagic.end());
  const auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(std::size(records));
  for (size_t i = 0; i < std::size(records); ++i) {
    put(records[i].first);
    put(records[i].second);
    std::string name = "e" + std::to_string(i);
    name.resize(kVroNameFieldSize);
    bytes.insert(bytes.end(), name.begin(), name.end());
  }
  auto stream = std::make_shared<KaMemStream>();
  ASSERT_TRUE(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
  Vro vro;
  ASSERT_TRUE(vro.AttachStream(stream));
  ASSERT_TRUE(vro.Parse()) << vro.LastError();
  ASSERT_EQ(vro.subFiles().size(), std::size(records));
  for (size_t i = 0; i < std::size(records); ++i) EXPECT_EQ(vro.subFiles()[i]->mask, mask[i]) << i;
}

// Parse with no source attached fails with a reason.
TEST(VroLifecycle, FailuresLeaveNoEntriesAndSayWhy) {
  Vro vro;
  EXPECT_FALSE(vro.Parse());
  EXPECT_FALSE(vro.LastError().empty());

  testing_support::TempDir dir;
  EXPECT_FALSE(vro.Open(dir.Wide("missing.vro")));
  // A failed Open leaves neither a path nor a source behind.
  EXPECT_TRUE(vro.path().empty());
  EXPECT_EQ(vro.source(), nullptr);
  EXPECT_FALSE(vro.LastError().empty());

  EXPECT_FALSE(vro.AttachStream(nullptr));
  ASSERT_TRUE(vro.Open(Fixtures::Get().WidePath("thirteen.vro")));
  ASSERT_TRUE(vro.Parse());
  EXPECT_EQ(vro.GetSize(), std::filesystem::file_size(Fixtures::Get().Path("thirteen.vro")));
  // A failed re-parse drops the entries but keeps the source.
  auto garbage = std::make_shared<KaMemStream>();
  // 21 is the length of the text written, with no terminator.
  ASSERT_TRUE(garbage->Write("not an archive at all", 21));
  ASSERT_TRUE(vro.AttachStream(garbage));
  EXPECT_FALSE(vro.Parse());
  EXPECT_TRUE(vro.subFiles().empty());
  EXPECT_EQ(vro.flags(), 0u);
  EXPECT_EQ(vro.source(), garbage);
  // Close drops the source, after which GetSize reports 0.
  EXPECT_TRUE(vro.Close());
  EXPECT_EQ(vro.source(), nullptr);
  EXPECT_EQ(vro.GetSize(), 0u);
}

// A refused file says which way it is not an archive, so that the user
// can tell an empty download from a file of another kind or one cut short.
TEST(VroLifecycle, ARefusedFileSaysWhy) {
  // The magic keeps its trailing NUL by its explicit length, 16 bytes. count copies n's bytes in
  // host order.
  const std::string magic("TessilPack_Bill\0", 16);
  const auto count = [](uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"no bytes", "", "the file is empty"},
      {"another kind of file", "%PDF-1.4 and more bytes than a header",
       "it is neither an archive nor a sprite file: it begins with no known magic"},
      {"a packed file", std::string("\x11\xb1\x01\x00", 4) + std::string(400, '\0'),
       "it is a packed file, not an archive: unpacking reads what it holds"},
      {"a packed file's magic alone", std::string("\x11\xb1\x01\x00", 4), "it is a packed file, not an archive"},
      {"three bytes of it", std::string("\x11\xb1\x01", 3), "it is neither an archive nor a sprite file"},
      {"an archive's first bytes", magic.substr(0, 9), "the archive is cut short at byte 9, within its header"},
      {"a sprite's first bytes", std::string("Tessil Img File\0", 16), "the sprite file is cut short at byte 16"},
      {"an index of 3 entries cut short", magic + count(3) + std::string(300, 'x'),
       "the archive's index is cut short at byte 320: its 3 entries need 812 bytes"},
      {"an index too long", magic + count(5000), "the archive's index claims 5000 entries, more than the 4999"},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.path() / "file.vro";
    testing_support::WriteFileBytes(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    Vro vro;
    ASSERT_TRUE(vro.Open(path.u16string()));
    EXPECT_FALSE(vro.Parse());
    // rfind at 0 checks the English reason begins with the expected text, allowing more after it.
    EXPECT_EQ(ReasonsInEnglish(vro.LastError()).rfind(c.reason, 0), 0u) << vro.LastError();
  }
  // A file that cannot be opened gives the system's reason, of "it".
  Vro vro;
  EXPECT_FALSE(vro.Open(dir.Wide("missing.vro")));
  EXPECT_EQ(ReasonsInEnglish(vro.LastError()), "it cannot be read: no such file or directory");
  EXPECT_FALSE(vro.Open(dir.path().u16string()));
  // Opening a folder's path is refused with the folder reason, not a read failure.
  EXPECT_TRUE(IsReason(vro.LastError(), reasons::kItIsFolder)) << vro.LastError();
}

// Whether another thread takes the archive's lock within a short wait.
bool OtherThreadLocks(Vro& vro) {
  bool taken = false;
  std::thread other([&] {
    VroLockGuard guard(vro, std::chrono::milliseconds(20));
    taken = static_cast<bool>(guard);
  });
  // Reading taken only after join ensures the thread has finished, and its guard, released at the
  // lambda's end, has let go of the lock.
  other.join();
  return taken;
}

TEST(VroLock, GuardHoldsTheLockForItsScopeAndNestsOnItsThread) {
  Vro vro;
  {
    VroLockGuard outer(vro);
    ASSERT_TRUE(outer);
    {
      VroLockGuard inner(vro, std::chrono::milliseconds(0));
      // A zero wait still succeeds, because the holding thread takes the lock again without
      // waiting.
      EXPECT_TRUE(inner) << "the holder takes the lock again";
    }
    // Another thread failing here shows the inner guard's release left the outer hold in place.
    EXPECT_FALSE(OtherThreadLocks(vro)) << "the inner guard's end must not free the outer one's lock";
  }
  EXPECT_TRUE(OtherThreadLocks(vro));
  // Once both guards are gone the lock is free, and a bare Lock and Unlock pair works.
  ASSERT_TRUE(vro.Lock());
  vro.Unlock();
}

TEST(VroLock, AGuardThatWaitedInVainReleasesNothing) {
  Vro vro;
  std::promise<void> held, done;
  // The holder signals only after taking the lock, then keeps it until done is set, so the busy
  // guard below is sure to meet a held lock.
  std::thread holder([&] {
    VroLockGuard guard(vro);
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  {
    const auto start = std::chrono::steady_clock::now();
    // This guard waits 30 ms and fails, so it holds no pointer and its end calls no Unlock; the
    // check after it shows the holder kept the lock.
    VroLockGuard busy(vro, std::chrono::milliseconds(30));
    EXPECT_FALSE(busy);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30)) << "it waits before giving up";
  }
  EXPECT_FALSE(OtherThreadLocks(vro)) << "the holder still has it";
  // Releasing the holder ends its guard; after the join, another thread can take the lock.
  done.set_value();
  holder.join();
  EXPECT_TRUE(OtherThreadLocks(vro));
}

}  // namespace
