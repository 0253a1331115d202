/*
 * Unit tests that pin down how KaMemStream behaves on its own: how it grows, what it refuses,
 * reads at the end, seeking past the end, copying between streams, resizing, copy and move. Each
 * test builds streams through the helpers below and checks what `Content` sees, which is the whole
 * buffer up to `GetSize()`, whatever the position. Several tests depend on `WithBytes` leaving the
 * position at the end of the written bytes.
 */
#include "common/stream/KaMemStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a stream by one write, so its position ends after the last byte. For "abc" the position
// is 3.
KaMemStream WithBytes(const std::string& bytes) {
  KaMemStream s;
  EXPECT_TRUE(s.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return s;
}

// Reads the bytes directly, so the stream's position neither matters nor moves.
std::string Content(KaMemStream& s) { return std::string(reinterpret_cast<const char*>(s.Data()), s.GetSize()); }

TEST(KaMemStream, ConstructionAndGrowth) {
  struct Case {
    // Chooses the constructor. A nonzero value builds the stream with that size. Zero
    // default-constructs it and then writes `written` bytes.
    uint32_t sized;  // 0: default-constructed and written with `written` bytes
    uint32_t written;
    uint32_t size, capacity;
  };
  // The test expects a sized stream to have a floor of 1024 for both size and capacity, so 10
  // gives 1024/1024. Writes into a default stream leave a 1024 capacity floor, so 10 bytes give
  // 10/1024. A 2000-byte write gives a capacity of 2400.
  const Case cases[] = {
      {10, 0, 1024, 1024}, {5000, 0, 5000, 5000}, {0, 10, 10, 1024}, {0, 2000, 2000, 2400},
  };
  for (const Case& c : cases) {
    KaMemStream s = c.sized ? KaMemStream(c.sized) : KaMemStream();
    if (c.written) {
      std::vector<uint8_t> bytes(c.written, 7);
      ASSERT_TRUE(s.Write(bytes.data(), c.written));
    }
    EXPECT_EQ(s.GetSize(), c.size) << c.sized << "/" << c.written;
    EXPECT_EQ(s.GetCapacity(), c.capacity) << c.sized << "/" << c.written;
  }
  KaMemStream s;
  EXPECT_STREQ(s.GetTypeName(), "KaMemStream");
  EXPECT_EQ(s.GetFlags(), 0x133u);
  // A default stream has no buffer until `Open()` is called.
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_TRUE(s.Open());
  EXPECT_NE(s.Data(), nullptr);
}

TEST(KaMemStream, SizedStreamIsZeroFilled) {
  KaMemStream s(3000);
  std::vector<uint8_t> out(3000, 0xAA);
  ASSERT_TRUE(s.Read(out.data(), 3000));
  EXPECT_EQ(out, std::vector<uint8_t>(3000, 0));
}

TEST(KaMemStream, RefusedRequests) {
  KaMemStream s;
  // A zero or oversized reservation, a zero size, an empty or whole-rest lock, an unknown seek
  // origin (3) and a null source are all refused.
  EXPECT_FALSE(s.Reserve(0));
  EXPECT_FALSE(s.Reserve(0xFFFFFFFF));
  EXPECT_FALSE(s.SetSize(0));
  EXPECT_EQ(s.Lock(0, 0, kLockReadWrite), nullptr);
  EXPECT_EQ(s.Lock(0, kStreamRest, kLockReadWrite), nullptr);
  EXPECT_FALSE(s.Seek(0, 3));
  EXPECT_FALSE(s.Write(nullptr, 0));
  uint8_t byte = 1;
  // A zero-length write from a real pointer succeeds and adds nothing.
  EXPECT_TRUE(s.Write(&byte, 0));
  EXPECT_EQ(s.GetSize(), 0u);
  // Growth that would pass 2^32 - 1 fails instead of wrapping.
  EXPECT_FALSE(s.Reserve(0xF0000000));
  // From 0xFFFFFFF0, a 32-byte write would end at 0x1'0000'0010. That is past 32 bits, so the
  // write and the lock both fail and the size stays 0.
  ASSERT_TRUE(s.Seek(0xFFFFFFF0, kSeekBegin));
  uint8_t block[32] = {};
  EXPECT_FALSE(s.Write(block, sizeof block));
  EXPECT_EQ(s.Lock(0xFFFFFFF0, 0x20, kLockWrite), nullptr);
  EXPECT_EQ(s.GetSize(), 0u);
}

TEST(KaMemStream, ReadAtTheEnd) {
  KaMemStream s = WithBytes("abc");
  char out[4] = {};
  // At the end, a read of the rest copies zero bytes and succeeds, but a read of one byte fails.
  EXPECT_TRUE(s.Read(out, kStreamRest));  // position 3: copies nothing
  EXPECT_FALSE(s.Read(out, 1));
  ASSERT_TRUE(s.Seek(1, kSeekBegin));
  EXPECT_TRUE(s.Read(out, kStreamRest));
  // `out` was zero-initialised, so after copying two bytes it is still terminated.
  EXPECT_STREQ(out, "bc");
  EXPECT_TRUE(s.IsEof());
  EXPECT_FALSE(s.Read(nullptr, 1));
}

TEST(KaMemStream, SeekingNeverAllocatesAndGapsReadAsZero) {
  KaMemStream s;
  ASSERT_TRUE(s.Seek(0x7FFFFFFF, kSeekBegin));
  EXPECT_EQ(s.Data(), nullptr);  // an offset from a file reserves nothing
  EXPECT_EQ(s.GetSize(), 0u);

  KaMemStream t = WithBytes("xy");
  ASSERT_TRUE(t.Seek(100, kSeekBegin));
  ASSERT_TRUE(t.Write("z", 1));
  // Writing at 100 fills positions 2 to 99 with zeros, giving a size of 101.
  EXPECT_EQ(Content(t), "xy" + std::string(98, '\0') + "z");

  KaMemStream u = WithBytes("q");
  uint8_t* p = u.Lock(50, 10, kLockWrite);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(u.GetSize(), 60u);
  EXPECT_EQ(Content(u), "q" + std::string(59, '\0'));

  // A read lock starting past the end still extends the size to its offset, here 80, and returns a
  // pointer.
  uint8_t* end = u.Lock(80, kStreamRest, kLockRead);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(u.GetSize(), 80u);
  EXPECT_EQ(Content(u), "q" + std::string(79, '\0'));
}

TEST(KaMemStream, SeekOrigins) {
  KaMemStream s = WithBytes("0123456789");
  struct Case {
    uint32_t offset, origin, expected;
  };
  // Trace: 4; 4+2=6; -3 wraps as an unsigned value and lands on 3; +0 stays 3; end-1=9; end+5=15,
  // which is beyond the end but does not grow the stream.
  const Case cases[] = {{4, kSeekBegin, 4}, {2, kSeekCurrent, 6}, {uint32_t(-3), kSeekCurrent, 3},
                        {0, kSeekCurrent, 3}, {uint32_t(-1), kSeekEnd, 9}, {5, kSeekEnd, 15}};
  for (const Case& c : cases) {
    ASSERT_TRUE(s.Seek(c.offset, c.origin));
    EXPECT_EQ(s.Tell(), c.expected);
  }
  EXPECT_EQ(s.GetSize(), 10u);
}

TEST(KaMemStream, WriteFromAndReadTo) {
  KaMemStream src = WithBytes("hello world");
  ASSERT_TRUE(src.Seek(6, kSeekBegin));
  KaMemStream dst;
  // For `WriteFrom`, the rest means the source's whole size (11). Only 5 bytes remain after
  // position 6, so the call fails.
  EXPECT_FALSE(dst.WriteFrom(src, kStreamRest));  // the whole size, but only 5 bytes remain
  EXPECT_TRUE(dst.WriteFrom(src, 5));
  // `WriteFrom` leaves the source's position where it was.
  EXPECT_EQ(src.Tell(), 6u);
  EXPECT_EQ(Content(dst), "world");
  ASSERT_TRUE(src.Seek(0, kSeekBegin));
  EXPECT_TRUE(dst.WriteFrom(src, kStreamRest));
  EXPECT_EQ(Content(dst), "worldhello world");
  EXPECT_EQ(src.Tell(), 0u);
  EXPECT_FALSE(dst.WriteFrom(dst, 1));

  KaMemStream sink;
  ASSERT_TRUE(src.Seek(6, kSeekBegin));
  // `ReadTo` asks for 6 bytes when only 5 remain, so it fails. With the rest it takes those 5 and
  // advances the source to 11.
  EXPECT_FALSE(src.ReadTo(sink, 6));
  EXPECT_TRUE(src.ReadTo(sink, kStreamRest));
  EXPECT_EQ(Content(sink), "world");
  EXPECT_EQ(src.Tell(), 11u);
}

TEST(KaMemStream, WriteFromOwnBytesAcrossGrowth) {
  KaMemStream s;
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(s.Write(bytes.data(), 1000));
  // The source pointer lies inside the buffer that this write has to grow. The copy must still
  // come out right.
  ASSERT_TRUE(s.Write(s.Data(), 1000));  // grows the buffer the source lives in
  ASSERT_EQ(s.GetSize(), 2000u);
  EXPECT_EQ(std::memcmp(s.Data() + 1000, bytes.data(), 1000), 0);
}

TEST(KaMemStream, SetSizeKeepsTheHeadAndClearKeepsTheBuffer) {
  KaMemStream s = WithBytes("abcdef");
  ASSERT_TRUE(s.SetSize(3));
  EXPECT_EQ(Content(s), "abc");
  // The test expects the position to be 0 after truncating.
  EXPECT_EQ(s.Tell(), 0u);
  ASSERT_TRUE(s.SetSize(5));
  // Growing the size again zero-fills the new tail.
  EXPECT_EQ(Content(s), std::string("abc\0\0", 5));
  const uint32_t capacity = s.GetCapacity();
  EXPECT_TRUE(s.Clear());
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetCapacity(), capacity);
}

TEST(KaMemStream, CopyAndMove) {
  KaMemStream a = WithBytes("payload");
  ASSERT_TRUE(a.Seek(3, kSeekBegin));
  KaMemStream b(a);
  EXPECT_EQ(Content(b), "payload");
  EXPECT_EQ(b.Tell(), 3u);
  KaMemStream c;
  c = std::move(a);
  EXPECT_EQ(Content(c), "payload");
  // A moved-from stream is left empty, with a capacity of 1024 and no buffer.
  EXPECT_EQ(a.GetSize(), 0u);
  EXPECT_EQ(a.GetCapacity(), 1024u);
  EXPECT_EQ(a.Data(), nullptr);
  KaMemStream& alias = c;
  // A self-move through a reference must keep the contents.
  c = std::move(alias);
  EXPECT_EQ(Content(c), "payload");
}

TEST(KaMemStream, CopyFromAndAppendFrom) {
  KaMemStream src = WithBytes("0123456789ab");
  ASSERT_TRUE(src.Seek(10, kSeekBegin));
  KaMemStream dst = WithBytes("junk");
  // `CopyFrom` replaces both the content and the position, and leaves the source unchanged.
  dst.CopyFrom(src);
  EXPECT_EQ(Content(dst), "0123456789ab");
  EXPECT_EQ(dst.Tell(), 10u);
  EXPECT_EQ(src.Tell(), 10u);
  // Copying a stream from itself changes nothing.
  dst.CopyFrom(dst);
  EXPECT_EQ(Content(dst), "0123456789ab");

  KaMemStream base = WithBytes("ABCDEFGHIJ");
  ASSERT_TRUE(base.Seek(3, kSeekBegin));
  KaMemStream five = WithBytes("vwxyz");
  // `AppendFrom` writes at the current position, overwriting as it goes. Writing five bytes at 3
  // replaces "DEFGH" and leaves the position at 8.
  base.AppendFrom(five);
  EXPECT_EQ(Content(base), "ABCvwxyzIJ");
  EXPECT_EQ(base.Tell(), 8u);
}

}  // namespace
