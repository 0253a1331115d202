/*
 * Checks the page's system functions through the call harness, comparing hashes with what Python's
 * zlib and hashlib compute over the same bytes and disk figures with what df, stat and findmnt
 * print. Each test makes its own Harness and calls functions by name with Value, or with Call
 * where only handling matters. Each checks the answers and that arguments of the wrong kind give
 * undefined. File tests work in a TempDir, and the association test points the XDG variables into
 * one so the desktop file lands there.
 */
#include "host/api/SystemFunctions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "common/testing/ScopedEnv.h"
#include "common/text/Utf.h"
#include "host/api/PageCallHarness.h"

namespace {

using namespace page_calls;
using testing_support::RunCommand;
using testing_support::RunPython;
using testing_support::TempDir;

// CRC-32, Adler-32 (as signed 32-bit numbers) and SHA-256 (upper-case hex)
// of bytes, by Python's zlib and hashlib.
struct Hashes {
  // Both checksums are kept in int32 range so they compare directly with the page's Int answers.
  int32_t crc32 = 0, adler32 = 0;
  std::u16string sha256;
};

// Builds a Python script around the given bytes expression, runs it and reads its three
// space-separated outputs; for b'a' the CRC-32 is at least 2^31, so signed turns it into the value
// minus 2^32.
Hashes PythonHashes(const std::string& bytesExpression) {
  const std::string script =
      "import hashlib, zlib\n"
      "data = " + bytesExpression + "\n"
      "signed = lambda v: v - (1 << 32) if v >= (1 << 31) else v\n"
      "print(signed(zlib.crc32(data)), signed(zlib.adler32(data)), hashlib.sha256(data).hexdigest().upper())\n";
  std::string out;
  // A failing script leaves out empty, so every field keeps its zero default and the digest stays
  // empty; the EXPECT marks the failure but the test goes on.
  EXPECT_EQ(RunPython(script, {}, &out), 0);
  std::istringstream words(out);
  Hashes hashes;
  std::string sha;
  // The words are read in print order: CRC-32, Adler-32, then the hex digest.
  words >> hashes.crc32 >> hashes.adler32 >> sha;
  hashes.sha256 = Utf8ToWide(sha);
  return hashes;
}

// The text's bytes in the legacy code page (GBK here) are what is hashed.
TEST(SystemFunctionsTest, HashStringOverTheLegacyCodePage) {
  Harness page;
  // Python encodes the same characters as the next line with gbk, so the expected values come from
  // exactly the bytes the function is meant to hash.
  const Hashes chinese = PythonHashes("'\u4E2D\u6587 hash!'.encode('gbk')");
  const std::u16string text = u"\u4E2D\u6587 hash!";
  // The algorithm name is matched without regard to case: CRC32 and crc32 give the same number.
  EXPECT_EQ(page.Value(u"hashString", {Text(text), Text(u"CRC32")}), Int(chinese.crc32));
  EXPECT_EQ(page.Value(u"hashString", {Text(text), Text(u"crc32")}), Int(chinese.crc32));
  EXPECT_EQ(page.Value(u"hashString", {Text(text), Text(u"Adler32")}), Int(chinese.adler32));
  EXPECT_EQ(page.Value(u"hashString", {Text(text), Text(u"SHA256")}), Text(chinese.sha256));

  // A top bit set comes out negative.
  const Hashes negative = PythonHashes("b'a'");
  // Guards the next check: were this value not negative, the sign conversion would go untested.
  ASSERT_LT(negative.crc32, 0);
  EXPECT_EQ(page.Value(u"hashString", {Text(u"a"), Text(u"CRC32")}), Int(negative.crc32));

  // The empty text: both checksums 0 (no bytes at all), the digest of nothing.
  EXPECT_EQ(page.Value(u"hashString", {Text(u""), Text(u"CRC32")}), Int(0));
  EXPECT_EQ(page.Value(u"hashString", {Text(u""), Text(u"ADLER32")}), Int(0));
  EXPECT_EQ(page.Value(u"hashString", {Text(u""), Text(u"SHA256")}), Text(PythonHashes("b''").sha256));

  // Each of these gives undefined rather than 0 or an empty text: an unknown algorithm, a text
  // that is no string, a null algorithm name, and a character the legacy code page cannot encode.
  const std::vector<std::vector<ScriptValue>> undefinedCalls = {
      {Text(u"x"), Text(u"MD5")},        {Int(5), Text(u"CRC32")}, {Text(u"x"), Null()},
      {Text(u"\U0001F600"), Text(u"CRC32")},  // no such character in the code page
  };
  for (const auto& args : undefinedCalls) EXPECT_EQ(page.Value(u"hashString", args), Undefined());
}

TEST(SystemFunctionsTest, HashFile) {
  Harness page;
  TempDir dir;
  // The bytes include a NUL and values with the top bit set, so the expected hashes cover the raw
  // bytes of the file.
  testing_support::WriteFileBytes(dir.path() / "data.bin", {0xFF, 0x00, 0x80, 'z', 0x7F});
  const Hashes file = PythonHashes("bytes([0xFF, 0x00, 0x80, 0x7A, 0x7F])");
  // '\' separates folders too.
  std::u16string path = dir.Wide("data.bin");
  // Only the separator before the file name is turned into a backslash, and the function must
  // still find the file.
  const size_t slash = path.rfind(u'/');
  path[slash] = u'\\';
  EXPECT_EQ(page.Value(u"hashFile", {Text(path), Text(u"crc32")}), Int(file.crc32));
  EXPECT_EQ(page.Value(u"hashFile", {Text(path), Text(u"ADLER32")}), Int(file.adler32));
  EXPECT_EQ(page.Value(u"hashFile", {Text(path), Text(u"sha256")}), Text(file.sha256));

  // A file that cannot be read gives 0 for the checksums and an empty digest, while an unknown
  // algorithm or a path that is no string gives undefined.
  const std::u16string missing = dir.Wide("missing.bin");
  EXPECT_EQ(page.Value(u"hashFile", {Text(missing), Text(u"CRC32")}), Int(0));
  EXPECT_EQ(page.Value(u"hashFile", {Text(missing), Text(u"ADLER32")}), Int(0));
  EXPECT_EQ(page.Value(u"hashFile", {Text(missing), Text(u"SHA256")}), Text(u""));
  EXPECT_EQ(page.Value(u"hashFile", {Text(path), Text(u"SHA1")}), Undefined());
  EXPECT_EQ(page.Value(u"hashFile", {List({Text(path)}), Text(u"SHA256")}), Undefined());
}

TEST(SystemFunctionsTest, EnvironmentTokenAndCaches) {
  Harness page;
  // The key is matched without regard to case; isuseradmin follows whether the effective user id
  // is 0.
  EXPECT_EQ(page.Value(u"systemEnv", {Text(u"IsWow64")}), Bool(false));
  EXPECT_EQ(page.Value(u"systemEnv", {Text(u"isuseradmin")}), Bool(::geteuid() == 0));
  // An unknown key or a key that is no string gives undefined.
  EXPECT_EQ(page.Value(u"systemEnv", {Text(u"IsAnything")}), Undefined());
  EXPECT_EQ(page.Value(u"systemEnv", {Int(1)}), Undefined());

  // A string first argument gives an empty text whatever the second is; any other first argument
  // gives undefined.
  EXPECT_EQ(page.Value(u"generateToken", {Text(u"a"), Text(u"b")}), Text(u""));
  EXPECT_EQ(page.Value(u"generateToken", {Text(u"a"), Int(2)}), Text(u""));
  EXPECT_EQ(page.Value(u"generateToken", {Int(1), Text(u"b")}), Undefined());

  // One entry is put straight into the render cache under its current epoch, so clearSchemeCaches
  // has something to remove; the call need only be handled, and the count then drops to 0.
  SchemeCacher& cache = page.core().renderCache();
  cache.Insert(u"client://zan_carvester/file/a", 1, std::make_shared<SharedBytes>(), cache.Epoch());
  ASSERT_EQ(cache.Count(), 1u);
  EXPECT_TRUE(page.Call(u"clearSchemeCaches", {}).handled);
  EXPECT_EQ(cache.Count(), 0u);
}

// The figures of the file system that holds a path, against df, stat and
// findmnt; a path still to be made is answered for by the folder above it.
TEST(SystemFunctionsTest, DiskInfoAgainstTheSystemTools) {
  Harness page;
  TempDir dir;
  const std::string folder = dir.path().string();
  // Collects the unsigned numbers a command prints, in order, stopping at the first word that is
  // not one.
  const auto figures = [](const std::string& command) {
    std::istringstream words(RunCommand(command).text);
    std::vector<uint64_t> numbers;
    for (uint64_t n = 0; words >> n;) numbers.push_back(n);
    return numbers;
  };
  // df -B1 prints bytes, and tail drops the header line, leaving avail then size.
  const std::vector<uint64_t> df = figures("df -B1 --output=avail,size '" + folder + "' | tail -n 1");
  // stat -f prints total blocks, free blocks, blocks free to unprivileged users and the block
  // size, so each count times st[3] is bytes.
  const std::vector<uint64_t> st = figures("stat -f -c '%b %f %a %S' '" + folder + "'");
  ASSERT_EQ(df.size(), 2u);
  ASSERT_EQ(st.size(), 4u);

  // The path runs through folders not yet made, so the temp folder answers; the text has the form
  // caller/total/free in bytes.
  const ScriptValue space = page.Value(u"getDiskInfo", {Text(Utf8ToWide(folder) + u"/not/yet/made"), Text(u"space")});
  ASSERT_TRUE(space.IsString());
  std::istringstream parts(WideToUtf8(space.Text()));
  uint64_t caller = 0, total = 0, free = 0;
  char slash1 = 0, slash2 = 0;
  parts >> caller >> slash1 >> total >> slash2 >> free;
  EXPECT_EQ(slash1, '/');
  EXPECT_EQ(slash2, '/');
  // The total must match df's size and stat's blocks times block size, for example 1000 blocks of
  // 4096 bytes giving 4096000.
  EXPECT_EQ(total, df[1]);
  EXPECT_EQ(total, st[0] * st[3]);
  // Others write on this file system meanwhile: the free figures may move a little.
  const auto near = [](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) < (uint64_t{256} << 20); };
  EXPECT_TRUE(near(caller, df[0])) << caller << " vs " << df[0];
  // The caller's figure is the space free to an unprivileged user (stat %a); free counts every
  // free block (stat %f).
  EXPECT_TRUE(near(caller, st[2] * st[3]));
  EXPECT_TRUE(near(free, st[1] * st[3]));

  // findmnt ends its answer with a newline, which is cut off before comparing.
  const std::string type = RunCommand("findmnt -n -o FSTYPE --target '" + folder + "'").text;
  EXPECT_EQ(page.Value(u"getDiskInfo", {Text(Utf8ToWide(folder)), Text(u"FILESYSTEM")}),
            Text(Utf8ToWide(type.substr(0, type.find('\n')))));
  // The drive type's number is checked only where /dev/shm is a tmpfs mount; for / only an integer
  // is required, since it depends on the host.
  if (RunCommand("findmnt -n -o FSTYPE --target /dev/shm").text == "tmpfs\n") {
    EXPECT_EQ(page.Value(u"getDiskInfo", {Text(u"/dev/shm"), Text(u"DRIVETYPE")}), Int(6));
  }
  const ScriptValue fixed = page.Value(u"getDiskInfo", {Text(u"/"), Text(u"DriveType")});
  EXPECT_TRUE(fixed.IsInt()) << ScriptValueToJson(fixed);

  // An unknown key, a path that is no string and a null key each give undefined.
  EXPECT_EQ(page.Value(u"getDiskInfo", {Text(u"/"), Text(u"SERIAL")}), Undefined());
  EXPECT_EQ(page.Value(u"getDiskInfo", {Int(0), Text(u"SPACE")}), Undefined());
  EXPECT_EQ(page.Value(u"getDiskInfo", {Text(u"/"), Null()}), Undefined());
}

// The association through the page's function; the desktop side is checked
// in detail by the association's own tests.
TEST(SystemFunctionsTest, FileAssociationRoundTrip) {
  Harness page;
  TempDir xdg;
  // All three XDG variables point into the temp folder, so the user's own desktop data is neither
  // read nor written.
  ScopedEnv data("XDG_DATA_HOME", xdg.Narrow("data").c_str());
  ScopedEnv config("XDG_CONFIG_HOME", xdg.Narrow("config").c_str());
  ScopedEnv dirs("XDG_DATA_DIRS", xdg.Narrow("none").c_str());
  // The arguments are the suffix, a command line with %1 for the file, and an icon text.
  const std::vector<ScriptValue> add = {Text(u"zct"), Text(u"\"/usr/bin/true\" \"%1\""), Text(u"/opt/zan/icon.png,0")};
  EXPECT_EQ(page.Value(u"fileAssociation", add), Bool(true));
  EXPECT_TRUE(std::filesystem::exists(xdg.path() / "data" / "applications" / "carvester-zct.desktop"));
  // An empty command and icon remove the association; a second removal answers false since nothing
  // is left, and a suffix holding a slash is refused.
  const std::vector<ScriptValue> remove = {Text(u"zct"), Text(u""), Text(u"")};
  EXPECT_EQ(page.Value(u"fileAssociation", remove), Bool(true));
  EXPECT_FALSE(std::filesystem::exists(xdg.path() / "data" / "applications" / "carvester-zct.desktop"));
  EXPECT_EQ(page.Value(u"fileAssociation", remove), Bool(false));
  EXPECT_EQ(page.Value(u"fileAssociation", {Text(u"a/b"), Text(u"x"), Text(u"")}), Bool(false));
}

}  // namespace
