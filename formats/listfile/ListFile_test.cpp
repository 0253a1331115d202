/*
 * Loads list files of both forms and checks what `ListFile` keeps. Binary lists come from a Python
 * builder script given JSON, and text lists are written in memory. The tests cover path
 * flattening, lookups that ignore letter case, first-entry-wins, binary loads replacing and text
 * loads adding, the -1 and -2 results, and that a failed load leaves the entries and the stream
 * position as they were.
 */
#include "formats/listfile/ListFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/digest/Digest.h"
#include "common/digest/HexText.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunPython;
using testing_support::SourceDir;
using testing_support::TempDir;

// A binary list made by tests/listfile/build_listfile.py from its JSON text.
std::vector<uint8_t> BinaryList(const std::string& json) {
  TempDir dir;
  const std::string builder = (SourceDir() / "tests/listfile/build_listfile.py").string();
  // Dropping the first argument makes argv[0] the builder's own path, so the script sees the
  // output path and the JSON as its arguments, as if it were run directly.
  const std::string run = "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";
  EXPECT_EQ(RunPython(run, {builder, dir.Narrow("list"), json}), 0) << json;
  return ReadFileBytes(dir.path() / "list");
}

// The stream is positioned just past the prefix, so a load must start there rather than at byte 0.
// The tests check that a failed load comes back to that offset (2 for "xy").
KaMemStream Stream(const std::vector<uint8_t>& bytes, const std::string& prefix = "") {
  KaMemStream s;
  s.Write(prefix.data(), static_cast<uint32_t>(prefix.size()));
  s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  s.Seek(static_cast<uint32_t>(prefix.size()), kSeekBegin);
  return s;
}

KaMemStream Text(const std::string& text) { return Stream(std::vector<uint8_t>(text.begin(), text.end())); }

// A SHA-256 is 32 bytes, so this gives the 64-digit text that `GetDigestText` returns for
// `digestType` 0.
std::u16string Sha256Text(const std::string& content) {
  std::string digest;
  BufferSha256(reinterpret_cast<const uint8_t*>(content.data()), static_cast<uint32_t>(content.size()), digest);
  std::u16string text;
  HexEncodeW(reinterpret_cast<const uint8_t*>(digest.data()), 32, text);
  return text;
}

// Paths come out in the map's order, which ignores letter case; the expected vectors below are
// written in that order.
std::vector<std::u16string> Paths(const ListFile& list) {
  std::vector<std::u16string> out;
  for (const auto& [path, node] : list.GetNodes()) out.push_back(path);
  return out;
}

TEST(ListFile, BinaryTreeGivesFlatPaths) {
  const std::vector<uint8_t> bytes = BinaryList(R"({"root": {"name": "", "files": [
      {"name": "a.bin", "size": 10, "flag": 3, "content": "alpha"},
      {"name": "A.BIN", "size": 99, "content": "twin"}],
    "folders": [
      {"name": "data", "files": [{"name": "\u4e2d\u6587.txt", "size": 4096, "content": "wide"}],
       "folders": [{"name": "deep", "files": [{"name": {"raw": "6364006566"}, "size": 1, "content": "cut"}]}]},
      {"name": "empty"}]}})");
  // The "junk" prefix stays unread: the list is taken from the stream position, so its stored hash
  // covers only the bytes after the prefix.
  KaMemStream s = Stream(bytes, "junk");
  ListFile list;
  ASSERT_EQ(list.Load(s), 0);
  EXPECT_EQ(s.Tell(), s.GetSize());
  // "A.BIN" equals "a.bin" letter case aside, so only the first (size 10) is kept. The folder
  // "empty" has no files and adds no path, and nested folders are joined with '\'.
  EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"\\a.bin", u"\\data\\deep\\cd", u"\\data\\中文.txt"}));
  const auto a = list.Find(u"\\A.bin");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size, 10u);
  EXPECT_EQ(a->flag, 3u);
  EXPECT_EQ(a->digestType, 0u);
  EXPECT_EQ(a->GetDigestText(), Sha256Text("alpha"));
  // Only ASCII letters change case, so the Chinese characters must match exactly while "DATA" and
  // "TXT" still find the entry.
  EXPECT_EQ(list.Find(u"\\DATA\\中文.TXT")->size, 4096u);

  // A named root folder starts every path; a second binary load replaces.
  KaMemStream named = Stream(BinaryList(R"({"root": {"name": "game", "files": [{"name": "x", "size": 5}]}})"));
  // The earlier three entries are gone, and because the root folder has a name, the path starts
  // with "game" and not with '\'.
  ASSERT_EQ(list.Load(named), 0);
  EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"game\\x"}));
}

TEST(ListFile, DamagedBinaryListsFailAndKeepEverything) {
  const std::string good = R"("files": [{"name": "a", "size": 1}], "folders": [{"name": "f", "files": [{"name": "b"}]}])";
  // Deeper than any installed path can be.
  std::string deep = R"({"name": "dddd"})";
  // The loop wraps the innermost folder 400 times, giving 401 nested folders.
  for (int i = 0; i < 400; ++i) deep = R"({"name": "dddd", "folders": [)" + deep + "]}";
  const std::vector<std::string> cases = {
      R"({"flip": 40, "root": {)" + good + "}}",    // body changed: read as text, no section
      R"({"flip": 3, "root": {)" + good + "}}",     // stored hash changed
      R"({"magic": 5526349, "root": {)" + good + "}}",
      R"({"cut": 4, "root": {)" + good + "}}",      // the last word
      R"({"cut": 5, "root": {)" + good + "}}",      // into the last digest
      R"({"cut": 60, "root": {)" + good + "}}",
      R"({"root": {"file_count": 3, )" + good + "}}",
      R"({"root": {"file_count": 4294967295, )" + good + "}}",
      R"({"root": {"folder_count": 2, )" + good + "}}",
      R"({"root": {"folder_count": 1000000000, )" + good + "}}",
      R"({"root": {"name": {"raw": "41", "length": 4000}, )" + good + "}}",
      R"({"root": {"folders": [)" + deep + "]}}",
  };
  for (const std::string& json : cases) {
    KaMemStream s = Stream(BinaryList(json), "xy");
    ListFile list;
    // The trailing dots pad the text past the 44-byte minimum. That line is not an entry, since
    // only "\keep" is loaded.
    KaMemStream before = Text("[AutoCheck]\n\"keep\" 00 1 1\n........................");
    ASSERT_EQ(list.Load(before), 0);
    EXPECT_EQ(list.Load(s), -2) << json;
    // Every damaged case must leave the position at 2, just after the "xy" prefix, and keep the
    // entry loaded before it.
    EXPECT_EQ(s.Tell(), 2u) << json;
    EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"\\keep"})) << json;
  }
}

TEST(ListFile, TextSections) {
  const std::string digest = "0123456789abcdefFEDCBA9876543210";
  // Each of the line endings \r\n, \r and \n\r ends a line here. "before" comes ahead of any
  // section and "after" lies inside [Other], so neither is kept. A section header is found with
  // spaces around it and in any letter case.
  const std::string text =
      "\"before\" " + digest + " 1 1\r\n"
      "  [autocheck]  \n"
      "\t\"a b\\c.dat\"   " + digest + "  1024 1 \r"
      "\"A B\\C.DAT\" " + digest + " 7 1\n\r"
      "\"tail\" " + digest + " 5 1 more\n"
      "\"short\" abc 6 9\n"
      "\"huge\" 00 99999999999 1\n"
      "[Other]\n"
      "\"after\" " + digest + " 1 1\n"
      "[AUTOCHECK]\n"
      "\"again\" " + digest + " 2 1\n\n";
  ListFile list;
  KaMemStream s = Text(text);
  ASSERT_EQ(list.Load(s), 0);
  // "tail" is missing because words follow its digit. "short" stays even though its last field is
  // 9, and "A B\C.DAT" loses to the earlier "a b\c.dat".
  EXPECT_EQ(Paths(list), (std::vector<std::u16string>{u"\\a b\\c.dat", u"\\again", u"\\huge", u"\\short"}));
  const auto entry = list.Find(u"\\A B\\c.dat");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, 1024u);
  EXPECT_EQ(entry->flag, 0u);
  EXPECT_EQ(entry->digestType, 1u);
  EXPECT_EQ(entry->GetDigestText(), u"0123456789ABCDEFFEDCBA9876543210");
  const auto shortDigest = list.Find(u"\\short");
  // "abc" fills the digest from its first byte; the odd last digit adds nothing, and the rest
  // stays zero.
  EXPECT_EQ(shortDigest->GetDigestText(), u"AB000000000000000000000000000000");
  EXPECT_EQ(list.Find(u"\\huge")->size, 0u);  // no 32-bit number

  // The text form adds to what is there.
  KaMemStream more = Text("[AutoCheck]\n\"again\" 11 1 1\n\"new\" 22 3 1\n.......................");
  ASSERT_EQ(list.Load(more), 0);
  EXPECT_EQ(list.GetNodes().size(), 5u);
  EXPECT_EQ(list.Find(u"\\again")->size, 2u);
}

TEST(ListFile, RefusedInputs) {
  ListFile list;
  // 43 bytes with a valid section.
  std::string small = "[AutoCheck]\n\"a\" 00 1 1\n";
  // 43 bytes is one below the 44-byte minimum, so even a valid section is refused.
  small.resize(43, ' ');
  KaMemStream s = Text(small);
  EXPECT_EQ(list.Load(s), -2);
  // No section at all.
  KaMemStream none = Text(std::string(100, 'x'));
  EXPECT_EQ(list.Load(none), -2);
  // After the refusal the position is back at 0, where loading began.
  EXPECT_EQ(none.Tell(), 0u);
  // A file that is not there.
  TempDir dir;
  KaIFileStream missing(dir.Wide("missing.lst"));
  EXPECT_EQ(list.Load(missing), -1);
  // An empty section is a list.
  KaMemStream empty = Text("[AutoCheck]" + std::string(40, '\n'));
  EXPECT_EQ(list.Load(empty), 0);
  EXPECT_TRUE(list.GetNodes().empty());
}

}  // namespace
