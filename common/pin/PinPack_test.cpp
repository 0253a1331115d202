/*
 * Tests PinPack against a Python reader and writer kept in the source tree. Containers the script
 * writes must parse to the same entries and header words, files that SaveFile writes must list the
 * same in the script's reader, and both sides must derive the same key table. Further cases feed
 * damaged headers, hostile entry lists carrying valid checks and oversized input, and check the
 * results and the emptied map. Others cover LoadFile's results, sections, merging, and that a save
 * failing through a held file or a file size limit leaves the old file exactly as it was.
 */
#include "common/pin/PinPack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Runs the independent Python implementation (tests/pinpack/pinpack.py).
int PinTool(std::vector<std::string> args, std::string* out = nullptr) {
  // The script puts its first argument on sys.path, imports pinpack and exits with main's result;
  // the folder is inserted first so that main sees only the remaining arguments.
  static const std::string script =
      "import sys; sys.path.insert(0, sys.argv[1]); import pinpack; sys.exit(pinpack.main(sys.argv[2:]))";
  args.insert(args.begin(), (testing_support::SourceDir() / "tests" / "pinpack").string());
  return testing_support::RunPython(script, args, out);
}

std::string Hex(uint32_t v) {
  char text[16];
  // Formats as 0x followed by eight upper-case hex digits, the form the tests pass with --key.
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Entries as JSON for the tool: every UTF-16 unit escaped, so lone
// surrogates travel too.
std::string Json(const Pairs& pairs) {
  // Pairs become a JSON array of two-element arrays; out.size() > 1 tells whether a pair has
  // already been written, so commas go only between pairs.
  std::string out = "[";
  const auto text = [&](const std::u16string& s) {
    out += '"';
    for (char16_t c : s) {
      char unit[8];
      std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(c));
      out += unit;
    }
    out += '"';
  };
  for (const auto& [k, v] : pairs) {
    out += out.size() > 1 ? ",[" : "[";
    text(k);
    out += ',';
    text(v);
    out += ']';
  }
  return out + "]";
}

// Each unit is written low byte first, the UTF-16LE form in which the reader prints keys and
// values.
std::string Utf16Hex(const std::u16string& s) {
  std::string out;
  char byte[4];
  for (char16_t c : s) {
    std::snprintf(byte, sizeof byte, "%02x", c & 0xFF);
    out += byte;
    std::snprintf(byte, sizeof byte, "%02x", c >> 8);
    out += byte;
  }
  return out;
}

// What the tool's "read" prints for a container with these header words and
// entries in stored order.
std::string ToolListing(uint32_t version, uint32_t flags, const PinPack::Entries& entries) {
  // The entries come from a std::map, so they are listed in key order, which is also the order in
  // which Serialize writes them.
  std::string out = "version " + std::to_string(version) + "\nflags " + std::to_string(flags) + "\n";
  for (const auto& [k, v] : entries) out += Utf16Hex(k) + "=" + Utf16Hex(v) + "\n";
  return out;
}

std::vector<uint8_t> ToolContainer(const TempDir& dir, std::vector<std::string> args) {
  const std::string path = dir.Narrow("fixture.pin");
  // The previous fixture is removed first, so a failing write cannot leave an earlier case's file
  // to be read back.
  std::filesystem::remove(path);
  // The subcommand and the path go before the caller's options.
  args.insert(args.begin(), {"write", path});
  EXPECT_EQ(PinTool(args), 0);
  return ReadFileBytes(path);
}

int ParseBytes(PinPack& pack, const std::vector<uint8_t>& bytes, uint32_t key) {
  return pack.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), key);
}

TEST(PinPack, KeyTableMatchesIndependentDerivation) {
  // Both fixed keys and the two extreme 32-bit values are compared.
  for (uint32_t key : {0u, PinPack::kOptionFileKey, PinPack::kManifestKey, 0xFFFFFFFFu}) {
    std::string expected;
    ASSERT_EQ(PinTool({"table", "--key", Hex(key)}, &expected), 0);
    PinPack pack;
    pack.BuildKeyTable(key);
    // Unscrambling zero bytes yields the table itself.
    std::vector<uint8_t> table(256, 0);
    pack.DecodeBody(table.data(), 256);
    std::string hex;
    for (uint8_t b : table) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02x", b);
      hex += byte;
    }
    // The script ends its output with a newline, hence the one appended here.
    EXPECT_EQ(hex + "\n", expected) << Hex(key);
  }
}

TEST(PinPack, ReadsContainersOfTheIndependentWriter) {
  struct Case {
    const char* name;
    uint32_t key, version, flags;
    Pairs stored;
  };
  // An emoji outside the basic plane takes a surrogate pair; with the lone surrogates below, these
  // show that texts travel unit for unit without any UTF-16 validation.
  const std::u16string nonBmp = u"\U0001F600 \u4E2D\u6587";
  const std::u16string loneSurrogates = {u'k', 0xDC80, 0xD800};
  const std::u16string large(12000, u'x');  // within a command line's limit
  // Version 7 with flags 0x80000003 shows that version bytes other than 1 and flag bits other than
  // bit 0 are read unchanged.
  const Case cases[] = {
      {"empty, compressed", PinPack::kOptionFileKey, 1, 1, {}},
      {"empty, stored", PinPack::kOptionFileKey, 1, 0, {}},
      {"manifest key", PinPack::kManifestKey, 1, 1, {{u"launcher/title", u"Zan"}, {u"launcher/hash", u""}}},
      {"stored body", PinPack::kManifestKey, 1, 0, {{u"a", u"1"}, {u"b", u"2"}}},
      {"other flag bits carried", PinPack::kOptionFileKey, 7, 0x80000003, {{u"x", u"y"}}},
      {"texts beyond ASCII", PinPack::kOptionFileKey, 1, 1, {{nonBmp, loneSurrogates}, {loneSurrogates, nonBmp}}},
      {"later duplicate wins", PinPack::kOptionFileKey, 1, 1, {{u"k", u"first"}, {u"j", u""}, {u"k", u"second"}}},
      {"large value, stored", PinPack::kOptionFileKey, 1, 0, {{u"big", large}, {u"", u"empty key"}}},
      {"large value, compressed", PinPack::kOptionFileKey, 1, 1, {{u"big", large}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = ToolContainer(
        dir, {"--key", Hex(c.key), "--version", std::to_string(c.version), "--flags", std::to_string(c.flags),
              "--entries", Json(c.stored)});
    PinPack::Entries expected;
    // Building the expectation by assignment applies the same later-duplicate rule as Parse.
    for (const auto& [k, v] : c.stored) expected[k] = v;

    PinPack pack;
    ASSERT_EQ(ParseBytes(pack, bytes, c.key), PinPack::kOk) << pack.LastError();
    EXPECT_TRUE(pack.GetEntries() == expected);
    EXPECT_EQ(pack.version, c.version);
    EXPECT_EQ(pack.flags, c.flags);
    // Parse keeps the key it was given as key.
    EXPECT_EQ(pack.key, c.key);

    PinPack fromFile;
    // The same file through LoadFile covers the file reading path as well as parsing from memory.
    EXPECT_EQ(fromFile.LoadFile(dir.Wide("fixture.pin"), c.key), PinPack::kOk);
    EXPECT_TRUE(fromFile.GetEntries() == expected);
  }
}

TEST(PinPack, SavedFilesReadInTheIndependentReader) {
  struct Case {
    const char* name;
    uint32_t key, version, flags;
    Pairs values;
  };
  const Case cases[] = {
      {"option file", PinPack::kOptionFileKey, 1, 1, {{u"Zan_Carvester/appurl", u"client://zan_carvester/"}}},
      {"manifest", PinPack::kManifestKey, 1, 1, {{u"b", u"\u4E2D"}, {u"a", u"\U0001F600"}, {u"B", u""}}},
      {"stored, version 3, high flags", PinPack::kOptionFileKey, 3, 0x10000000, {{u"k", u"v"}}},
      {"empty map", PinPack::kManifestKey, 1, 1, {}},
      {"empty key left out", PinPack::kOptionFileKey, 1, 1, {{u"", u"dropped"}, {u"kept", u"1"}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PinPack pack;
    // The header words are set directly rather than through SetHeaderWords, to cover versions and
    // flags other than 1.
    pack.version = c.version;
    pack.key = c.key;
    pack.flags = c.flags;
    for (const auto& [k, v] : c.values) pack.GetValue(k) = v;
    ASSERT_EQ(pack.SaveFile(dir.Wide("saved.pin")), PinPack::kOk) << pack.LastError();

    PinPack::Entries expected = pack.GetEntries();
    // Serialize leaves out the entry with an empty key, so it is dropped from the expectation too.
    expected.erase(u"");
    std::string listing;
    ASSERT_EQ(PinTool({"read", dir.Narrow("saved.pin"), "--key", Hex(c.key)}, &listing), 0);
    EXPECT_EQ(listing, ToolListing(c.version, c.flags, expected));
  }
}

TEST(PinPack, WriterSetsTheHeaderWords) {
  PinPack pack;
  pack.version = 9;
  pack.flags = 0;
  // SetHeaderWords overrides the version 9 and flags 0 set just before.
  pack.SetHeaderWords(PinPack::kManifestKey);
  pack.GetValue(u"k") = u"v";
  KaMemStream out;
  ASSERT_EQ(pack.Serialize(out), PinPack::kOk);
  ASSERT_GE(out.GetSize(), 16u);
  // The first four bytes are the letters followed by version byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), 4), std::string("PIN\x01", 4));

  PinPack back;
  ASSERT_EQ(back.Parse(out.Data(), out.GetSize(), PinPack::kManifestKey), PinPack::kOk);
  EXPECT_EQ(back.flags, PinPack::kFlagCompressed);
  EXPECT_EQ(back.GetEntries(), pack.GetEntries());
}

TEST(PinPack, RefusesDamagedAndForeignContainers) {
  TempDir dir;
  const uint32_t key = PinPack::kOptionFileKey;
  // One good container is the base that the damaged cases change a byte of.
  const std::vector<uint8_t> good = ToolContainer(dir, {"--key", Hex(key), "--entries", R"([["k","v"]])"});
  const auto changed = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // A hostile entry list that still carries correct check values.
  const auto list = [&](const std::string& hex, const char* flags = "1") {
    return ToolContainer(dir, {"--key", Hex(key), "--flags", flags, "--list-hex", hex});
  };
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 16);
  headerOnly[12] ^= 0x5A;  // the body check of a header-only block is not looked at

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  };
  // Each case changes one thing. The header check covers the plain flag bytes, so flipping a
  // header check bit and flipping a scrambled flag bit both give kCheckMismatch, and the last byte
  // lies in the body, so flipping one of its bits fails the body check. The length cases sit near
  // 2^31 and 2^32 to reach the bounds and the 64-bit product in the text reader, and bytes after
  // the last entry are ignored, so that case parses.
  const Case cases[] = {
      {"15 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 15), PinPack::kBadFormat},
      {"first letter", changed(0, 'Q'), PinPack::kBadFormat},
      {"third letter", changed(2, 'M'), PinPack::kBadFormat},
      {"version 0", changed(3, 0), PinPack::kBadVersion},
      {"header check", changed(5, good[5] ^ 1), PinPack::kCheckMismatch},
      {"scrambled flags", changed(9, good[9] ^ 0x80), PinPack::kCheckMismatch},
      {"one body bit", changed(good.size() - 1, good.back() ^ 0x10), PinPack::kCheckMismatch},
      {"header only", headerOnly, PinPack::kOk},
      {"body is not zlib", ToolContainer(dir, {"--key", Hex(key), "--body-hex", "00112233"}), PinPack::kBadFormat},
      {"body decodes to nothing", ToolContainer(dir, {"--key", Hex(key), "--body-hex", "789c030000000001"}),
       PinPack::kBadFormat},
      {"stored body shorter than a count", list("0100", "0"), PinPack::kBadFormat},
      {"count past the end", list("ffffffff"), PinPack::kBadFormat},
      {"count past the end, stored", list("0200000001000000610001000000", "0"), PinPack::kBadFormat},
      {"key length past the end", list("01000000ffffff7f61000000000000000000"), PinPack::kBadFormat},
      {"value length past the end", list("010000000100000061000000008000"), PinPack::kBadFormat},
      {"length overflowing 32 bits", list("01000000ffffffff00000000"), PinPack::kBadFormat},
      {"trailing bytes after the entries", list("0100000001000000610001000000620099"), PinPack::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PinPack pack;
    // Each parse starts from a non-empty map and a section, so the checks below can see whether
    // Parse emptied them.
    pack.GetValue(u"before") = u"x";
    pack.SetSection(u"sec/");
    EXPECT_EQ(ParseBytes(pack, c.bytes, key), c.result) << pack.LastError();
    if (c.result != PinPack::kOk) {
      EXPECT_FALSE(pack.LastError().empty());
    }
    // This follows Parse's order: only input that passes the length, letter and version tests
    // reaches the point where the map and section are emptied.
    const bool headerPassed = c.bytes.size() >= 16 && std::equal(c.bytes.begin(), c.bytes.begin() + 3, "PIN") &&
                              c.bytes[3] != 0;
    if (c.result != PinPack::kOk && headerPassed) {
      // Failures after the key was taken leave an empty map and no section.
      EXPECT_TRUE(pack.GetEntries().empty());
      EXPECT_TRUE(pack.Section().empty());
    }
  }

  PinPack pack;
  EXPECT_EQ(pack.Parse(nullptr, 16, key), PinPack::kNoData);
  // With the wrong key the header check fails, yet key has already been replaced by the one given.
  EXPECT_EQ(ParseBytes(pack, good, PinPack::kManifestKey), PinPack::kCheckMismatch);
  EXPECT_EQ(pack.key, PinPack::kManifestKey);
  EXPECT_EQ(ParseBytes(pack, good, key), PinPack::kOk);
  EXPECT_EQ(pack.GetValue(u"k"), u"v");
}

TEST(PinPack, RefusesEntryListsBeyondTheBound) {
  TempDir dir;
  // A valid list of one entry whose value fills the bound: it compresses to a
  // few KiB, and decoding it must stop at the bound, not allocate it all.
  const uint32_t units = PinPack::kMaxEntryListSize / 2;
  // Count 1, a one-unit key "k", then the value's length as four little-endian bytes.
  std::vector<uint8_t> list = {1, 0, 0, 0, 1, 0, 0, 0, 'k', 0};
  for (int i = 0; i < 4; ++i) list.push_back(static_cast<uint8_t>(units >> (8 * i)));
  // units * 2 equals kMaxEntryListSize, so the whole list is the bound plus its 14 leading bytes:
  // 4 for the count, 4 and 2 for the key, 4 for the value's length.
  list.resize(list.size() + size_t{units} * 2, 'a');
  WriteFileBytes(dir.path() / "list.bin", list);
  const std::vector<uint8_t> bomb =
      ToolContainer(dir, {"--key", Hex(PinPack::kOptionFileKey), "--list-file", dir.Narrow("list.bin")});
  // A long run of one byte compresses to far under 1 MiB, so the container is small though its
  // list is not.
  ASSERT_LT(bomb.size(), 1u << 20);
  PinPack pack;
  EXPECT_EQ(ParseBytes(pack, bomb, PinPack::kOptionFileKey), PinPack::kBadFormat);

  // A file too large to be a container is refused before it is read.
  {
    KaOFileStream big(dir.Wide("big.pin"));
    ASSERT_TRUE(big.Write(bomb.data(), 16));
    // The file holds only a header and is one byte past kMaxContainerSize; ReadContainerFile
    // refuses it by size before reading.
    ASSERT_TRUE(big.SetSize(PinPack::kMaxContainerSize + 1));
  }
  EXPECT_EQ(pack.LoadFile(dir.Wide("big.pin")), PinPack::kBadFormat);
}

TEST(PinPack, LoadFileResults) {
  TempDir dir;
  // Fifteen bytes is one short of a header.
  WriteFileBytes(dir.path() / "short.pin", std::vector<uint8_t>(15, 'P'));
  std::filesystem::create_directory(dir.path() / "folder.pin");
  PinPack pack;
  EXPECT_EQ(pack.LoadFile(dir.Wide("missing.pin")), PinPack::kNoData);
  EXPECT_EQ(pack.LoadFile(dir.Wide("short.pin")), PinPack::kBadFormat);
  // A folder cannot be read as a file, which gives kNoData, not kBadFormat.
  EXPECT_EQ(pack.LoadFile(dir.Wide("folder.pin")), PinPack::kNoData);

  // LoadFile takes the option files' key unless told otherwise.
  ToolContainer(dir, {"--key", Hex(PinPack::kOptionFileKey), "--entries", R"([["a","b"]])"});
  // The fixture was written with the option file key, which LoadFile uses by default.
  EXPECT_EQ(pack.LoadFile(dir.Wide("fixture.pin")), PinPack::kOk);
  EXPECT_EQ(pack.key, PinPack::kOptionFileKey);
  EXPECT_EQ(pack.LoadFile(dir.Wide("fixture.pin"), PinPack::kManifestKey), PinPack::kCheckMismatch);

  // Another opener holding the file keeps LoadFile out.
  KaIFileStream holder(dir.Wide("fixture.pin"));
  // The open holder keeps LoadFile's exclusive open from succeeding.
  ASSERT_TRUE(holder.Open());
  EXPECT_EQ(pack.LoadFile(dir.Wide("fixture.pin")), PinPack::kNoData);
}

TEST(PinPack, KeysValuesSectionsAndMerging) {
  PinPack pack;
  EXPECT_FALSE(pack.HasKey(u"a"));
  EXPECT_TRUE(pack.GetEntries().empty());
  EXPECT_EQ(pack.GetValue(u"a"), u"");
  EXPECT_TRUE(pack.HasKey(u"a"));  // GetValue inserted it

  pack.SetSection(u"launcher/");
  pack.GetValue(u"title") = u"T";
  EXPECT_TRUE(pack.HasKey(u"title"));
  // The section now prefixes every lookup, so "a" is sought as "launcher/a".
  EXPECT_FALSE(pack.HasKey(u"a"));
  pack.SetSection(u"");
  // With the section cleared, the whole stored key is looked up.
  EXPECT_EQ(pack.GetValue(u"launcher/title"), u"T");
  // Keys are compared by code unit: letter case matters.
  EXPECT_FALSE(pack.HasKey(u"Launcher/title"));

  PinPack other;
  other.GetValue(u"launcher/title") = u"new";
  other.GetValue(u"x") = u"1";
  // The empty key is never merged, and other's section does not change the keys copied.
  other.GetValue(u"") = u"never merged";
  other.SetSection(u"ignored/");
  pack.MergeFrom(other);
  // launcher/title is overwritten, a stays as it was and x is added.
  EXPECT_EQ(pack.GetEntries(),
            (PinPack::Entries{{u"a", u""}, {u"launcher/title", u"new"}, {u"x", u"1"}}));

  pack.version = 4;
  pack.key = 5;
  pack.flags = 0;
  pack.SetSection(u"s");
  pack.Clear();
  EXPECT_TRUE(pack.GetEntries().empty());
  EXPECT_TRUE(pack.Section().empty());
  EXPECT_EQ(std::make_tuple(pack.version, pack.key, pack.flags), std::make_tuple(1u, 0u, 1u));
}

TEST(PinPack, SerializeReportsWhatItCannotWrite) {
  TempDir dir;
  WriteFileBytes(dir.path() / "readonly", {});
  // An input file stream refuses writes, so Serialize reports kNoData.
  KaIFileStream readOnly(dir.Wide("readonly"));
  PinPack pack;
  pack.GetValue(u"k") = u"v";
  EXPECT_EQ(pack.Serialize(readOnly), PinPack::kNoData);

  KaMemStream out;
  pack.version = 0x100;  // its low byte, the one stored, is 0
  EXPECT_EQ(pack.Serialize(out), PinPack::kNoData);
  // The version test comes before anything is written, so the stream stays empty.
  EXPECT_EQ(out.GetSize(), 0u);
}

// The old file, byte for byte, and nothing else in the folder.
void ExpectUntouched(const TempDir& dir, const std::vector<uint8_t>& old) {
  EXPECT_EQ(ReadFileBytes(dir.path() / "private.pin"), old);
  size_t files = 0;
  // Counting every entry in the folder shows that no temporary file remained.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "a temporary or backup file was left behind";
}

TEST(PinPack, FailedSaveLeavesTheOldFile) {
  TempDir dir;
  PinPack original;
  original.SetHeaderWords(PinPack::kOptionFileKey);
  original.GetValue(u"kept") = u"yes";
  ASSERT_EQ(original.SaveFile(dir.Wide("private.pin")), PinPack::kOk);
  ::chmod(dir.Narrow("private.pin").c_str(), 0640);
  // The file's mode was first set to 0640, so the final check can tell that a later save keeps it.
  const std::vector<uint8_t> old = ReadFileBytes(dir.path() / "private.pin");

  PinPack next;
  next.SetHeaderWords(PinPack::kOptionFileKey);
  next.GetValue(u"big") = std::u16string(200000, u'z');
  next.flags = 0;  // stored, so the file is larger than the size limit below
  {
    // Another opener holds the file.
    KaIFileStream holder(dir.Wide("private.pin"));
    ASSERT_TRUE(holder.Open());
    EXPECT_EQ(next.SaveFile(dir.Wide("private.pin")), PinPack::kNoData);
    EXPECT_NE(next.LastError().find("in use"), std::string::npos) << next.LastError();
    ExpectUntouched(dir, old);
  }
  {
    // The disk fills up (a file size limit) while the new content is written:
    // in a child process, which the limit is taken from.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // With SIGXFSZ ignored, going past the limit makes the write fail with an error instead of
      // ending the child.
      std::signal(SIGXFSZ, SIG_IGN);
      // The 200000-unit value takes 400000 bytes stored, so a 100000-byte limit cuts the write
      // partway through.
      const rlimit limit{100000, 100000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // The child ends with _exit, which skips the exit handlers, and its exit status carries the
      // outcome to the parent.
      const int result = next.SaveFile(dir.Wide("private.pin"));
      ::_exit(result == PinPack::kNoData && !next.LastError().empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ExpectUntouched(dir, old);
  }
  // A folder that does not exist.
  EXPECT_EQ(next.SaveFile(dir.Wide("missing/private.pin")), PinPack::kNoData);

  // A save that succeeds keeps the file's permissions.
  ASSERT_EQ(next.SaveFile(dir.Wide("private.pin")), PinPack::kOk);
  struct stat st {};
  ASSERT_EQ(::stat(dir.Narrow("private.pin").c_str(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  PinPack back;
  ASSERT_EQ(back.LoadFile(dir.Wide("private.pin")), PinPack::kOk);
  EXPECT_EQ(back.GetEntries(), next.GetEntries());
}

}  // namespace
