/*
 * Exercises the file streams against real files in a scratch folder. Each test builds its input
 * with WriteFileBytes, works on it through KaIFileStream, KaOFileStream, KaFileStream or
 * KaBaseFileStream, and checks both what the stream reports and the bytes ReadFileBytes finds on
 * disk. The cases cover failures that must leave position and file untouched, and sharing and
 * exclusive opens chosen by the flag word. They also cover buffered bytes that later reads and
 * copies must see, and copies between two files or between a file and a KaMemStream.
 */
#include "common/stream/KaBaseFileStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/stream/KaFileStreams.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Turns text into the byte vector that the file helpers take and return, so expectations can be
// written as strings.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(KaFileStream, MissingFileGivesAClosedStream) {
  // A file that does not exist must give a stream that behaves as empty and closed, not one that
  // throws.
  TempDir dir;
  KaIFileStream s(dir.Wide("missing"));
  EXPECT_FALSE(s.Open());
  EXPECT_TRUE(s.IsEof());
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.Tell(), 0u);
  char c;
  EXPECT_FALSE(s.Read(&c, 1));
  // The failure reason is rendered in English and must name the missing file; the stream keeps no
  // path after the failed open.
  EXPECT_NE(ReasonsInEnglish(s.LastError()).find("no such file"), std::string::npos) << s.LastError();
  EXPECT_TRUE(s.Path().empty());
}

TEST(KaFileStream, TypeNamesAndFlags) {
  TempDir dir;
  WriteFileBytes(dir.path() / "f", Bytes("x"));
  KaOFileStream o(dir.Wide("o"));
  KaIFileStream i(dir.Wide("f"), 0x2000);
  KaFileStream rw(dir.Wide("f"), 0x1000);
  KaBaseFileStream base(dir.Wide("b"), u"wb", 0x2000);
  EXPECT_STREQ(o.GetTypeName(), "KaOFileStream");
  EXPECT_STREQ(i.GetTypeName(), "KaIFileStream");
  EXPECT_STREQ(rw.GetTypeName(), "KaFileStream");
  EXPECT_STREQ(base.GetTypeName(), "KaBaseFileStream");
  // The fixed-mode classes add their own bits to the caller's flags: the input stream ORs in 1
  // (0x2000 becomes 0x2001), the read-write stream ORs in 3 (0x1000 becomes 0x1003), and the
  // output stream always reports 3.
  EXPECT_EQ(o.GetFlags(), 3u);
  EXPECT_EQ(i.GetFlags(), 0x2001u);
  EXPECT_EQ(rw.GetFlags(), 0x1003u);
}

TEST(KaFileStream, ShortReadFailsAndKeepsThePosition) {
  TempDir dir;
  std::vector<uint8_t> content(200);
  for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(k);
  WriteFileBytes(dir.path() / "f", content);
  KaIFileStream s(dir.Wide("f"));
  // With 200 bytes and the position at 190, only 10 bytes remain, so asking for 100 must fail and
  // leave the position at 190.
  ASSERT_TRUE(s.Seek(190, kSeekBegin));
  std::vector<uint8_t> out(100, 0xEE);
  EXPECT_FALSE(s.Read(out.data(), 100));
  EXPECT_EQ(s.Tell(), 190u);
  EXPECT_NE(s.LastError().find("unexpected end"), std::string::npos);
  // kStreamRest asks for whatever remains, here the 10 bytes 190 to 199, after which the stream is
  // at its end.
  ASSERT_TRUE(s.Read(out.data(), kStreamRest));
  EXPECT_EQ(out[0], 190);
  EXPECT_EQ(out[9], 199);
  EXPECT_TRUE(s.IsEof());
}

TEST(KaFileStream, ReadOnlyStreamRefusesChanges) {
  TempDir dir;
  WriteFileBytes(dir.path() / "f", Bytes("abcdef"));
  ::chmod((dir.path() / "f").c_str(), 0666);
  KaIFileStream s(dir.Wide("f"));
  // Every changing call on an input stream fails at once, while reading through Lock and ReadTo
  // still works.
  EXPECT_FALSE(s.Write("z", 1));
  EXPECT_FALSE(s.Clear());
  EXPECT_FALSE(s.SetSize(2));
  EXPECT_FALSE(s.Reserve(100));
  EXPECT_FALSE(s.Flush());
  EXPECT_EQ(s.Lock(0, 2, kLockWrite), nullptr);
  const uint8_t* p = s.Lock(2, 3, kLockRead);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 3), "cde");
  EXPECT_TRUE(s.Unlock());
  KaMemStream sink;
  ASSERT_TRUE(s.Seek(1, kSeekBegin));
  // ReadTo starts at the position set just before, so 4 bytes from offset 1 give "bcde".
  ASSERT_TRUE(s.ReadTo(sink, 4));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sink.Data()), 4), "bcde");
  EXPECT_EQ(ReadFileBytes(dir.path() / "f"), Bytes("abcdef"));
}

TEST(KaFileStream, ReserveSetSizeAndClear) {
  TempDir dir;
  KaOFileStream s(dir.Wide("f"));
  ASSERT_TRUE(s.Open());
  // On a file stream the test expects Reserve to extend the reported size to 5000 with the
  // position still 0, and a smaller Reserve to leave it at 5000.
  ASSERT_TRUE(s.Reserve(5000));
  EXPECT_EQ(s.Tell(), 0u);
  EXPECT_EQ(s.GetSize(), 5000u);
  EXPECT_TRUE(s.Reserve(100));
  EXPECT_EQ(s.GetSize(), 5000u);
  ASSERT_TRUE(s.Write("head", 4));
  ASSERT_TRUE(s.SetSize(6));  // keeps what it is not asked to drop
  ASSERT_TRUE(s.Flush());
  // "head" came from the write; bytes 4 and 5 were never written and read as zeros.
  EXPECT_EQ(ReadFileBytes(dir.path() / "f"), Bytes(std::string("head\0\0", 6)));
  ASSERT_TRUE(s.SetSize(0));
  EXPECT_EQ(s.GetSize(), 0u);
  ASSERT_TRUE(s.Write("new", 3));
  // Clear drops bytes written after SetSize(0), and the file on disk is empty afterwards.
  ASSERT_TRUE(s.Clear());
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "f"));
}

TEST(KaFileStream, WritesPastTheEndAndSeekOrigins) {
  TempDir dir;
  KaOFileStream s(dir.Wide("f"));
  ASSERT_TRUE(s.Write("0123456789", 10));
  // Offsets are two's-complement: -2 from the end of 10 bytes gives 8, and -3 from there gives 5.
  ASSERT_TRUE(s.Seek(uint32_t(-2), kSeekEnd));
  EXPECT_EQ(s.Tell(), 8u);
  ASSERT_TRUE(s.Seek(uint32_t(-3), kSeekCurrent));
  EXPECT_EQ(s.Tell(), 5u);
  // -20 from the end would land before the start, and 7 is no seek origin, so both must fail.
  EXPECT_FALSE(s.Seek(uint32_t(-20), kSeekEnd));
  EXPECT_FALSE(s.Seek(0, 7));
  ASSERT_TRUE(s.Seek(12, kSeekBegin));
  // Writing at 12 past a 10-byte end leaves a zero gap at 10 and 11 and makes the size 13.
  ASSERT_TRUE(s.Write("x", 1));
  EXPECT_EQ(s.GetSize(), 13u);
  ASSERT_TRUE(s.Seek(3, kSeekBegin));
  char c = 0;
  ASSERT_TRUE(s.Read(&c, 1));  // a read after a write sees the written bytes
  EXPECT_EQ(c, '3');
  // The read at 3 moved the position to 4, so "Y" replaces the '4'.
  ASSERT_TRUE(s.Write("Y", 1));
  ASSERT_TRUE(s.Close());
  EXPECT_EQ(ReadFileBytes(dir.path() / "f"), Bytes(std::string("0123Y56789\0\0x", 13)));
}

TEST(KaFileStream, LockWritesReachTheFileOnUnlock) {
  TempDir dir;
  WriteFileBytes(dir.path() / "f", Bytes("abcdefgh"));
  // Flags 0 become 3 in KaFileStream: read-write, no sharing.
  KaFileStream s(dir.Wide("f"), 0);
  // Unlike the memory stream, a file Lock must not grow the file: a range that starts at or runs
  // past the 8-byte end gives null.
  EXPECT_EQ(s.Lock(8, 1, kLockRead), nullptr);
  EXPECT_EQ(s.Lock(6, 3, kLockRead), nullptr);
  ASSERT_TRUE(s.Seek(1, kSeekBegin));
  uint8_t* p = s.Lock(2, 3, kLockReadWrite);
  ASSERT_NE(p, nullptr);
  p[0] = 'X';
  p[2] = 'Z';
  ASSERT_TRUE(s.Unlock());
  // Lock and Unlock do not move the stream's position.
  EXPECT_EQ(s.Tell(), 1u);
  uint8_t* r = s.Lock(0, 2, kLockRead);
  ASSERT_NE(r, nullptr);
  r[0] = '!';  // a read lock stores nothing
  ASSERT_TRUE(s.Unlock());
  EXPECT_EQ(ReadFileBytes(dir.path() / "f"), Bytes("abXdZfgh"));
}

TEST(KaFileStream, SharingFollowsTheFlags) {
  TempDir dir;
  WriteFileBytes(dir.path() / "f", Bytes("data"));
  {
    // a (0x2001, share-write) and b (0x3000, share-read and share-write) may hold the file
    // together; a plain input stream asking for no sharing must then be refused with an "in use"
    // reason.
    KaIFileStream a(dir.Wide("f"), 0x2001);
    KaFileStream b(dir.Wide("f"), 0x3000);
    EXPECT_TRUE(a.Open());
    EXPECT_TRUE(b.Open());
    KaIFileStream exclusive(dir.Wide("f"));
    EXPECT_FALSE(exclusive.Open());
    EXPECT_NE(exclusive.LastError().find("in use"), std::string::npos);
  }
  // Once a and b are destroyed the file is free; two opens with flags 1 (no sharing bits) exclude
  // each other.
  KaIFileStream first(dir.Wide("f"), 1);
  KaIFileStream second(dir.Wide("f"), 1);
  EXPECT_TRUE(first.Open());
  EXPECT_FALSE(second.Open());
}

TEST(KaFileStream, ExclusiveOpenDoesNotTruncateAFileInUse) {
  TempDir dir;
  WriteFileBytes(dir.path() / "f", Bytes("precious"));
  KaIFileStream holder(dir.Wide("f"));
  ASSERT_TRUE(holder.Open());
  KaOFileStream writer(dir.Wide("f"));
  // The output stream's mode would truncate, so the refusal must come before truncating: the held
  // file keeps "precious".
  EXPECT_FALSE(writer.Open());
  EXPECT_EQ(ReadFileBytes(dir.path() / "f"), Bytes("precious"));
}

TEST(KaFileStream, TemporaryFlagRemovesOnlyAnOpenedFile) {
  TempDir dir;
  {
    // 0x103 is temporary, readable and writable: the file written here must vanish when the stream
    // is destroyed.
    KaBaseFileStream s(dir.Wide("t"), u"wb+", 0x103);
    ASSERT_TRUE(s.Write("x", 1));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "t"));
  WriteFileBytes(dir.path() / "held", Bytes("keep"));
  KaIFileStream holder(dir.Wide("held"));
  {
    KaBaseFileStream s(dir.Wide("held"), u"rb+", 0x103);  // cannot open: in use
    EXPECT_FALSE(s.Open());
  }
  // A temporary stream that failed to open a held file must not delete that file on destruction.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "held"));
}

TEST(KaFileStream, FoldersAndDescriptorsAreSafe) {
  TempDir dir;
  // An empty name resolves to the folder itself, which must be refused with a reason naming a
  // folder.
  KaIFileStream folder(dir.Wide(""));
  EXPECT_FALSE(folder.Open());
  EXPECT_NE(folder.LastError().find("folder"), std::string::npos);
  // A FIFO nobody writes to would hold a blocking open for ever; streams
  // refuse it in every mode.
  ASSERT_EQ(::mkfifo(dir.Narrow("fifo").c_str(), 0600), 0);
  KaIFileStream fifoIn(dir.Wide("fifo"));
  KaOFileStream fifoOut(dir.Wide("fifo"));
  KaFileStream fifoBoth(dir.Wide("fifo"), kStreamShareRead);
  for (KaBaseFileStream* fifo : {static_cast<KaBaseFileStream*>(&fifoIn), static_cast<KaBaseFileStream*>(&fifoOut),
                                 static_cast<KaBaseFileStream*>(&fifoBoth)}) {
    EXPECT_FALSE(fifo->Open());
    EXPECT_NE(fifo->LastError().find("not a regular file"), std::string::npos) << fifo->LastError();
  }
  KaOFileStream s(dir.Wide("f"));
  ASSERT_TRUE(s.Open());
  bool cloexec = false;
  // Finds this process's descriptor for the opened file by its /proc link and checks that it is
  // closed on exec, so started processes do not inherit it.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) == dir.path() / "f") {
      const int n = std::stoi(fd.path().filename().string());
      cloexec = (::fcntl(n, F_GETFD) & FD_CLOEXEC) != 0;
    }
  }
  EXPECT_TRUE(cloexec);
}

TEST(KaFileStream, CopiesBetweenFilesAndMemoryInChunks) {
  TempDir dir;
  std::vector<uint8_t> content(25000);
  for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(k * 7);
  WriteFileBytes(dir.path() / "in", content);
  KaIFileStream in(dir.Wide("in"));
  KaOFileStream out(dir.Wide("out"));
  ASSERT_TRUE(in.Seek(100, kSeekBegin));
  // The source starts at 100; WriteFrom copies 24000 bytes and leaves the source position where it
  // was.
  ASSERT_TRUE(out.WriteFrom(in, 24000));  // file to file through the 10240-byte buffer
  EXPECT_EQ(in.Tell(), 100u);
  // From 100 only 24900 bytes remain, so 24901 must fail.
  EXPECT_FALSE(out.WriteFrom(in, 24901));
  KaMemStream mem;
  // ReadTo moves the source to its end, and the memory stream receives the 24900 bytes and stands
  // after them.
  ASSERT_TRUE(in.ReadTo(mem, kStreamRest));
  EXPECT_EQ(in.Tell(), 25000u);
  EXPECT_EQ(mem.GetSize(), 24900u);
  EXPECT_EQ(mem.Tell(), 24900u);
  ASSERT_TRUE(mem.Seek(0, kSeekBegin));
  ASSERT_TRUE(out.WriteFrom(mem, 900));
  ASSERT_TRUE(out.Close());
  std::vector<uint8_t> expected(content.begin() + 100, content.begin() + 24100);
  // The file holds the 24000 copied bytes followed by the first 900 of the 24900 read into memory,
  // both starting at source offset 100.
  expected.insert(expected.end(), content.begin() + 100, content.begin() + 1000);
  EXPECT_EQ(ReadFileBytes(dir.path() / "out"), expected);

  KaMemStream back;
  // CopyFrom copies all 25000 bytes and takes the source's position, here its end.
  back.CopyFrom(in);
  EXPECT_EQ(back.GetSize(), 25000u);
  EXPECT_EQ(back.Tell(), 25000u);
}

// Between two file streams the bytes are copied by the kernel within one
// file system and through a buffer from tmpfs to another one; either way
// bytes still buffered in either stream take their place, the source's
// position stays for WriteFrom and moves for ReadTo.
TEST(KaFileStream, CopiesBetweenFilesWithBufferedBytesAround) {
  TempDir dir;
  std::vector<std::filesystem::path> sourceFolders = {dir.path()};
  std::unique_ptr<TempDir> shm;
  if (std::filesystem::is_directory("/dev/shm")) {
    // /dev/shm is a separate tmpfs when it exists, giving the second case of copying across file
    // systems.
    shm = std::make_unique<TempDir>("/dev/shm");
    sourceFolders.push_back(shm->path());
  }
  std::vector<uint8_t> content(3 << 20);
  // Adding k / 4096 makes each 4096-byte page differ, so a page copied to the wrong offset would
  // show.
  for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(k * 7 + k / 4096);
  for (const auto& folder : sourceFolders) {
    SCOPED_TRACE(folder.string());
    const auto in = folder / "in";
    WriteFileBytes(in, {});
    KaFileStream source(Utf8ToWide(in.string()), 0);
    ASSERT_TRUE(source.Write(content.data(), static_cast<uint32_t>(content.size())));  // not flushed yet
    ASSERT_TRUE(source.Seek(100, kSeekBegin));

    KaOFileStream out(dir.Wide("out"));
    ASSERT_TRUE(out.Write("head", 4));
    // count leaves 200 bytes unread from offset 100, so count + 101 at 377 is one byte more than
    // remains.
    const uint32_t count = static_cast<uint32_t>(content.size()) - 200;
    ASSERT_TRUE(out.WriteFrom(source, count)) << out.LastError();
    EXPECT_EQ(source.Tell(), 100u);
    // The output was at 4 after "head" and moves past the copied bytes.
    EXPECT_EQ(out.Tell(), 4 + count);
    EXPECT_FALSE(out.WriteFrom(source, count + 101));
    ASSERT_TRUE(out.Write("tail", 4));
    ASSERT_TRUE(source.ReadTo(out, kStreamRest)) << source.LastError();
    // ReadTo, unlike WriteFrom, leaves the source at its end.
    EXPECT_EQ(source.Tell(), content.size());
    ASSERT_TRUE(out.Close());
    std::vector<uint8_t> expected = Bytes("head");
    expected.insert(expected.end(), content.begin() + 100, content.begin() + 100 + count);
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    expected.insert(expected.end(), content.begin() + 100, content.end());
    EXPECT_TRUE(ReadFileBytes(dir.path() / "out") == expected);

    ASSERT_TRUE(source.Seek(10, kSeekBegin));
    KaOFileStream copy(dir.Wide("copy"));
    ASSERT_TRUE(copy.Write("old bytes", 9));
    // CopyFrom clears "old bytes" first, so the copy holds exactly the source's content, and it
    // takes the source's position of 10.
    copy.CopyFrom(source);
    EXPECT_EQ(copy.Tell(), 10u);
    EXPECT_EQ(source.Tell(), 10u);
    ASSERT_TRUE(copy.Close());
    EXPECT_TRUE(ReadFileBytes(dir.path() / "copy") == content);
  }
}

}  // namespace
