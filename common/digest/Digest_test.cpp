/*
 * Checks the digests and checksums against Python's hashlib and zlib, and against coreutils'
 * sha256sum and md5sum, on files whose sizes sit around the block size. Further tests cover
 * position independence of the stream forms, the failure and sharing rules, and hex encoding and
 * decoding. MakeFiles writes the files and collects Python's answers, which the first test
 * compares with every function's result.
 */
#include "common/digest/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/digest/Checksum.h"
#include "common/digest/HexText.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Produces upper-case hex through the code under test; lower-case tool output is passed through
// Upper before comparing.
std::string Hex(const std::string& digest) {
  std::u16string text;
  HexEncodeW(reinterpret_cast<const uint8_t*>(digest.data()), static_cast<uint32_t>(digest.size()), text);
  return WideToUtf8(text);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The first word that a command prints (coreutils' "DIGEST  file").
std::string FirstWordOf(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  // An empty output or a failed command gives an empty word, which no digest equals.
  std::istringstream words(read ? line : "");
  std::string word;
  words >> word;
  return word;
}

// Sizes around the 10240-byte block, and files of several blocks.
const uint32_t kSizes[] = {0, 1, 55, 10239, 10240, 10241, 3 * 10240 + 17, 100000};

struct Expected {
  std::string sha256, md5, sha1;
  uint32_t adler = 0, crc = 0;
};

// Writes one file per size and asks Python (hashlib, zlib) for the answers.
std::map<std::string, Expected> MakeFiles(const TempDir& dir, std::map<std::string, std::vector<uint8_t>>& contents) {
  // A fixed seed makes the file contents the same on every run.
  std::mt19937 random(20240611);
  std::vector<std::string> args;
  for (uint32_t size : kSizes) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const std::string path = dir.Narrow("file" + std::to_string(size));
    WriteFileBytes(path, bytes);
    contents[path] = bytes;
    args.push_back(path);
  }
  // Each output line is the path, then the three hex digests, then the two checksums as decimal
  // numbers, in the order the loop below reads them.
  const std::string script =
      "import hashlib, sys, zlib\n"
      "for p in sys.argv[1:]:\n"
      "    d = open(p, 'rb').read()\n"
      "    print(p, hashlib.sha256(d).hexdigest(), hashlib.md5(d).hexdigest(), hashlib.sha1(d).hexdigest(),\n"
      "          zlib.adler32(d), zlib.crc32(d))\n";
  std::string out;
  EXPECT_EQ(testing_support::RunPython(script, args, &out), 0);
  std::map<std::string, Expected> expected;
  std::istringstream lines(out);
  std::string path;
  Expected e;
  while (lines >> path >> e.sha256 >> e.md5 >> e.sha1 >> e.adler >> e.crc) expected[path] = e;
  // Anything other than one answer per size means Python failed or printed something else.
  EXPECT_EQ(expected.size(), std::size(kSizes));
  return expected;
}

TEST(Digest, KnownAnswersOfPythonAndCoreutils) {
  TempDir dir;
  std::map<std::string, std::vector<uint8_t>> contents;
  for (const auto& [path, e] : MakeFiles(dir, contents)) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t>& bytes = contents[path];
    const std::u16string wide = Utf8ToWide(path);
    std::string digest;

    ASSERT_TRUE(FileSha256(wide, digest));
    EXPECT_EQ(Hex(digest), Upper(e.sha256));
    EXPECT_EQ(Hex(digest), Upper(FirstWordOf("sha256sum '" + path + "'")));
    // The buffer form must agree with the file form on the same bytes.
    EXPECT_EQ(BufferSha256(bytes.data(), static_cast<uint32_t>(bytes.size()), digest), 32u);
    EXPECT_EQ(Hex(digest), Upper(e.sha256));

    {
      // The inner scope closes this stream before the checksums below, which cannot open a file
      // that another stream holds.
      KaIFileStream in(wide, kStreamShareRead);
      ASSERT_TRUE(StreamMd5(in, digest));
    }
    EXPECT_EQ(Hex(digest), Upper(e.md5));
    EXPECT_EQ(Hex(digest), Upper(FirstWordOf("md5sum '" + path + "'")));

    ASSERT_EQ(FileSha1(wide, digest), 20u);
    EXPECT_EQ(Hex(digest), Upper(e.sha1));

    EXPECT_EQ(FileAdler32(wide), e.adler);
    EXPECT_EQ(FileCrc32(wide), e.crc);
    // The buffer forms give 0 for no bytes; the file forms the initial value.
    EXPECT_EQ(BufferAdler32(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.empty() ? 0 : e.adler);
    EXPECT_EQ(BufferCrc32(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.empty() ? 0 : e.crc);
  }
}

TEST(Digest, StreamsAreDigestedWhole) {
  KaMemStream stream;
  const std::string text = "The quick brown fox jumps over the lazy dog";
  ASSERT_TRUE(stream.Write(text.data(), static_cast<uint32_t>(text.size())));
  // The position is moved before each digest, yet both digests still cover the whole text from
  // offset 0.
  ASSERT_TRUE(stream.Seek(10, kSeekBegin));
  std::string digest;
  ASSERT_TRUE(StreamMd5(stream, digest));
  EXPECT_EQ(Hex(digest), "9E107D9D372BB6826BD81D3542A419D6");
  ASSERT_TRUE(stream.Seek(20, kSeekBegin));
  ASSERT_TRUE(StreamSha256(stream, digest));
  EXPECT_EQ(Hex(digest), "D7A8FBB307D7809469CA9ABCB0082E4F8D5651E46D3CDB762D02D0BF37C9E592");
}

TEST(Digest, FilesThatCannotBeRead) {
  TempDir dir;
  const std::u16string missing = dir.Wide("missing");
  // A stale value shows that failure empties out rather than leaving it as it was.
  std::string digest = "stale";
  EXPECT_FALSE(FileSha256(missing, digest));
  EXPECT_TRUE(digest.empty());
  digest = "stale";
  EXPECT_EQ(FileSha1(missing, digest), 0u);
  EXPECT_TRUE(digest.empty());
  EXPECT_EQ(FileAdler32(missing), 0u);
  EXPECT_EQ(FileCrc32(missing), 0u);
  // A null pointer with a non-zero size is refused by all three buffer forms.
  EXPECT_EQ(BufferSha256(nullptr, 4, digest), 0u);
  EXPECT_TRUE(digest.empty());
  EXPECT_EQ(BufferAdler32(nullptr, 4), 0u);
  EXPECT_EQ(BufferCrc32(nullptr, 4), 0u);

  // The checksums open exclusively, the digests shared: a file that another
  // stream holds open with sharing can be digested but not summed.
  WriteFileBytes(dir.path() / "held", {1, 2, 3});
  // holder keeps the file open with read sharing for the rest of the test.
  KaIFileStream holder(dir.Wide("held"), kStreamShareRead);
  ASSERT_TRUE(holder.Open());
  EXPECT_EQ(FileCrc32(dir.Wide("held")), 0u);
  EXPECT_EQ(FileAdler32(dir.Wide("held")), 0u);
  EXPECT_TRUE(FileSha256(dir.Wide("held"), digest));
  EXPECT_EQ(FileSha1(dir.Wide("held"), digest), 20u);

  WriteFileBytes(dir.path() / "empty", {});
  // An empty file gives Adler-32's starting value 1, where the buffer form gives 0.
  EXPECT_EQ(FileAdler32(dir.Wide("empty")), 1u);
}

TEST(HexText, EncodeAndDecode) {
  std::u16string text = u"stale";
  const uint8_t bytes[] = {0x00, 0xAB, 0x7F, 0xFF};
  // Only the first 2 of the 4 bytes are encoded.
  HexEncodeW(bytes, 2, text);
  EXPECT_EQ(text, u"00AB");
  HexEncodeW(bytes, 4, text);
  EXPECT_EQ(text, u"00AB7FFF");
  // Size 0 still clears the stale text.
  HexEncodeW(bytes, 0, text);
  EXPECT_EQ(text, u"");

  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"00AB7fff", std::string("\x00\xAB\x7F\xFF", 4)},
      {u"ab:CD ef\n", "\xAB\xCD\xEF"},
      {u"abc", "\xAB"},                        // a last lone digit is dropped
      {u"\u4E2DAB\uFF21\U0001F600", "\xAB"},  // nothing beyond ASCII counts as a digit
      {u"xyz", ""},
      {u"", ""},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    // Each case starts from stale text, showing that out is cleared before decoding.
    HexDecodeW(out, c.text);
    EXPECT_EQ(out, c.bytes) << WideToUtf8(c.text);
  }
}

}  // namespace
