// Paths from the page in the Windows form: every function that takes a path
// takes '\' as a separator, as it takes '/'.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text/Utf.h"
#include "host/api/PageCallHarness.h"

namespace {

namespace fs = std::filesystem;
using namespace page_calls;

// Each test gets the fixture files under "in", written by a Python script, and a harness of its
// own.
class PagePaths : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing_support::RunPythonFile("tests/api/api_fixtures.py", {dir.Narrow("in")}), 0);
    fs::create_directories(dir.path() / "in" / "sub");
    // A copy that the program never opens, so its entries are read through a "file|entry" spec
    // rather than an open archive.
    fs::copy_file(dir.path() / "in" / "game.vro", dir.path() / "in" / "closed.vro");
    std::ofstream(dir.path() / "in" / "list.txt") << "[AutoCheck]\n\"b.img\" 0123456789abcdef0123456789abcdef 12 1\n";
    // The palette file is written through the page's own function, so that findFile and
    // OpenPaletteFile later have a ".pal" to find and read.
    ASSERT_EQ(h.Value(u"SavePaletteFile", {Text(dir.Wide("in/colours.pal")), List({List({Int(1)})})}), Bool(true));
  }

  // dir/relative with every separator a '\', the root's too.
  std::u16string Windows(const std::string& relative) const {
    std::u16string path = dir.Wide(relative);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    return path;
  }
  // The Windows form of a path under dir, as a value the page would pass.
  ScriptValue W(const std::string& relative) const { return Text(Windows(relative)); }

  // The file's CRC-32 as Python's zlib computes it, as the page's signed
  // number.
  ScriptValue IndependentCrc32(const std::string& relative) const {
    std::string out;
    EXPECT_EQ(testing_support::RunPython("import sys, zlib\nprint(zlib.crc32(open(sys.argv[1], 'rb').read()))",
                                         {dir.Narrow(relative)}, &out),
              0);
    // Python prints the CRC unsigned; the page's number is signed, so 3000000000 becomes
    // -1294967296.
    return Int(static_cast<int32_t>(static_cast<uint32_t>(std::stoul(out))));
  }

  testing_support::TempDir dir;
  Harness h;
};

TEST_F(PagePaths, EveryFunctionTakesBackslashes) {
  // Opened under its Windows form, with a step into a folder and out again;
  // the key is then found under either form.
  ASSERT_EQ(h.Value(u"zanka_ParseFile", {W("in/sub/../game.vro")}), Int(1));
  // The key is the same Windows form that opened the archive.
  const ScriptValue key = W("in/sub/../game.vro");
  // The same archive is found when the path is given with '/' separators.
  EXPECT_EQ(h.Value(u"zanka_GetSubFileCount", {Text(dir.Wide("in/sub/../game.vro"))}), Int(6));

  struct Case {
    const char16_t* function;
    std::vector<ScriptValue> args;
    ScriptValue answer;
    std::string made;  // a file the call leaves, relative to dir; empty: none
  };
  // The archive that is not open, named in the Windows form with its entry after '|'.
  const std::u16string fileSpec = Windows("in/closed.vro") + u"|sprite/twelve.img";
  // The cases run in order and some need earlier ones: TransformImg needs the v4.img that
  // CreateImg made, and moveFile moves the file copyFile wrote; removeFile and removeFolder later
  // take away what these leave.
  const Case cases[] = {
      {u"zanka_GetSubFileCount", {key}, Int(6), ""},
      {u"zanka_ExtractSubFiles", {key, Text(u"b.img"), W("out/sub"), Text(u"")}, Int(0), "out/sub/b.img"},
      {u"zanka_ExtractSubFiles", {key, Text(u"a.img"), W("out/a.bin"), Text(u"DIRECTFILEPATH")}, Int(0), "out/a.bin"},
      {u"zanka_ExtractPicture", {key, Text(u"sprite/twelve.img"), Text(u"0"), W("out/pic"), Text(u""), Text(u"")},
       Int(0), "out/pic/0.png"},
      {u"zanka_ExtractGIF", {key, Text(u"sprite/twelve.img"), Text(u"0"), W("out/gif"), Text(u"")}, Int(0),
       "out/gif/0.gif"},
      {u"zanka_TryUnpackFromFile", {Text(fileSpec), W("out/y.bin")}, Int(0), "out/y.bin"},
      {u"zanka_EnumListFile", {W("in/list.txt"), Text(u"VerifyFile"), Undefined()}, Int(0), ""},
      {u"zanka_MergeImg", {key, Text(u"sprite/twelve.img"), Text(fileSpec)}, Int(0), ""},
      {u"zanka_ReplaceSubFile", {key, Text(u"a.img"), W("in/b.img")}, Int(0), ""},
      {u"zanka_CreateImg", {key, Text(u"v4.img"), Int(4), Int(1)}, Bool(true), ""},
      {u"zanka_TransformImg", {key, Text(u"v4.img"), Int(6), W("out/t.img")}, Bool(true), "out/t.img"},
      {u"zanka_CreateVRO", {Text(u"x.img"), W("out/new.vro")}, Bool(true), "out/new.vro"},
      {u"SavePaletteFile", {W("out/p.pal"), List({List({Int(7)})})}, Bool(true), "out/p.pal"},
      {u"copyFile", {W("in/a.img"), W("out/copy.bin")}, Bool(true), "out/copy.bin"},
      {u"moveFile", {W("out/copy.bin"), W("out/moved.bin")}, Bool(true), "out/moved.bin"},
      {u"createFolder", {W("out/folder/deeper")}, Bool(true), "out/folder/deeper"},
      {u"pathExisted", {W("in/a.img")}, Int(1), ""},
      {u"testFileWritable", {W("in/a.img")}, Bool(true), ""},
      {u"testFolderWritable", {W("in")}, Bool(true), ""},
      {u"getFileSize", {W("in/a.img")}, Int(11), ""},
      {u"findFile", {W("in/*.pal")}, Texts({u"colours.pal"}), ""},
      {u"hashFile", {W("in/b.img"), Text(u"CRC32")}, IndependentCrc32("in/b.img"), ""},
  };
  // Each call must give its answer, and a call that writes must leave its file at the '/' form of
  // the path.
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.function));
    EXPECT_EQ(h.Value(c.function, c.args), c.answer);
    if (!c.made.empty()) {
      EXPECT_TRUE(fs::exists(dir.path() / c.made)) << c.made;
    }
  }

  // Answers that are more than one value.
  const ScriptValue list = h.Value(u"zanka_UnpackListFile", {W("in/list.txt")});
  // The list file holds one entry line after its section header.
  ASSERT_TRUE(list.IsArray());
  EXPECT_EQ(list.Elements().size(), 1u);
  ASSERT_TRUE(h.Value(u"OpenPaletteFile", {W("in/colours.pal")}).IsArray());
  // A temporary file made in a Windows-form folder is named with '/' separators.
  EXPECT_TRUE(h.Value(u"getTempFile", {W("out")}).Text().starts_with(dir.Wide("out/")));
  EXPECT_TRUE(h.Value(u"getDiskInfo", {W("in"), Text(u"SPACE")}).IsString());
  EXPECT_EQ(h.Value(u"playSound", {W("in/sound_beep.wav")}), Bool(true));
  // The sound player is handed the path in the '/' form.
  EXPECT_EQ(h.sound().played.back().path, dir.Wide("in/sound_beep.wav"));
  h.Value(u"fileDialog", {Text(u"OPEN"), W("in/a.img"), W("in"), Text(u""), Text(u""), Undefined()});
  h.Value(u"folderDialog", {Text(u""), W("in"), Undefined()});
  // The dialogs are handed the file name and folders in the '/' form.
  EXPECT_EQ(h.desktop().fileRequests.back().fileName, dir.Wide("in/a.img"));
  EXPECT_EQ(h.desktop().fileRequests.back().folder, dir.Wide("in"));
  EXPECT_EQ(h.desktop().folderRequests.back().startFolder, dir.Wide("in"));

  EXPECT_EQ(h.Value(u"removeFile", {Texts({Windows("out/moved.bin")}), Bool(false)}), Bool(true));
  EXPECT_EQ(h.Value(u"removeFolder", {W("out/folder")}), Bool(true));
  EXPECT_FALSE(fs::exists(dir.path() / "out/folder"));
  // Nothing anywhere took a '\' into a name.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    // On this platform '\' is an ordinary character in a name, so any call that kept one would
    // have made an entry whose name holds it.
    EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();
  }
  // Closing by the '/' form succeeds, so both forms named one open archive.
  EXPECT_EQ(h.Value(u"zanka_CloseFile", {Text(dir.Wide("in/sub/../game.vro"))}), Bool(true));
}

}  // namespace
