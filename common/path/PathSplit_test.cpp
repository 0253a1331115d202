/*
 * Checks every splitter against one table of inputs and expected outputs, covering both separator
 * kinds, empty input, trailing separators and names without separators or dots. Each case runs on
 * a copy of its input, and the returned reference is compared with that copy to prove the change
 * happens in place.
 */
#include "common/path/PathSplit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Splitter = std::u16string& (*)(std::u16string&);

// One row: the function's name for failure messages, the function itself, its input and the text
// expected afterwards.
struct Case {
  const char* function;
  Splitter split;
  std::u16string in, out;
};

TEST(PathSplit, Table) {
  const Case cases[] = {
      {"AddBackslash", AddBackslash, u"", u""},
      {"AddBackslash", AddBackslash, u"C:\\x", u"C:\\x/"},
      {"AddBackslash", AddBackslash, u"/home/u", u"/home/u/"},
      {"AddBackslash", AddBackslash, u"/home/u/", u"/home/u/"},
      {"AddBackslash", AddBackslash, u"dir\\", u"dir\\"},
      {"RemoveBackslash", RemoveBackslash, u"C:\\x\\\\\\", u"C:\\x"},
      {"RemoveBackslash", RemoveBackslash, u"/a/b//\\", u"/a/b"},
      {"RemoveBackslash", RemoveBackslash, u"/", u"/"},
      {"RemoveBackslash", RemoveBackslash, u"///", u"/"},
      {"RemoveBackslash", RemoveBackslash, u"", u""},
      {"GetPathName", GetPathName, u"dir/file.txt", u"file.txt"},
      {"GetPathName", GetPathName, u"a\\b/c", u"c"},
      {"GetPathName", GetPathName, u"a/b\\c", u"c"},
      {"GetPathName", GetPathName, u"name", u"name"},
      {"GetPathName", GetPathName, u"dir/", u""},
      {"GetPathFolder", GetPathFolder, u"C:\\x\\y.txt", u"C:\\x\\"},
      {"GetPathFolder", GetPathFolder, u"/a/b\\c", u"/a/b\\"},
      {"GetPathFolder", GetPathFolder, u"name", u"name"},
      {"GetPathRoot", GetPathRoot, u"C:\\x\\y", u"C:\\"},
      {"GetPathRoot", GetPathRoot, u"/home/u", u"/"},
      {"GetPathRoot", GetPathRoot, u"name", u""},
      {"GetPathExt", GetPathExt, u"a.dir\\file", u""},
      {"GetPathExt", GetPathExt, u"a.dir/file", u""},
      {"GetPathExt", GetPathExt, u"file", u""},
      {"GetPathExt", GetPathExt, u"/x/archive.tar.gz", u"gz"},
      {"GetPathExt", GetPathExt, u"a.dir/file.", u""},
      {"GetPathExt", GetPathExt, u".bashrc", u"bashrc"},
      {"GetPathPureName", GetPathPureName, u"C:\\x\\archive.tar.gz", u"archive.tar"},
      {"GetPathPureName", GetPathPureName, u"a.dir/file", u"file"},
      {"GetPathPureName", GetPathPureName, u"noext", u"noext"},
      {"ToNativeSeparators", ToNativeSeparators, u"C:\\x\\y/z", u"C:/x/y/z"},
  };
  for (const Case& c : cases) {
    std::u16string s = c.in;
    std::u16string& result = c.split(s);
    // Comparing addresses rather than text catches a splitter that returns some other string, even
    // when that string's contents happen to match.
    EXPECT_EQ(&result, &s) << c.function << " must work in place";
    // The input is narrowed for the message by truncating each UTF-16 unit to a char, which shows
    // the table's ASCII inputs as written.
    EXPECT_EQ(s, c.out) << c.function << "(" << std::string(c.in.begin(), c.in.end()) << ")";
  }
}

}  // namespace
