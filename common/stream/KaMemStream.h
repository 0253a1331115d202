#pragma once

#include <cstdint>
#include <memory>

#include "common/stream/KaIStream.h"

struct z_stream_s;

// The growable in-memory stream. An empty stream has capacity 1024 and gets
// its buffer when first needed; growth reserves 1.2 times the size asked for.
//
// Guarantees beyond the plain byte store:
// - no arithmetic on positions, counts or capacities wraps around 32 bits:
//   a request that would fails;
// - bytes the stream reports (up to its size) are always initialised: a gap
//   left by writing past the end, or by a Lock past the end, reads as zero;
// - seeking never allocates, so an offset read from a file cannot make the
//   stream reserve memory that no write fills;
// - an allocation that fails makes the operation fail, it does not throw.
class KaMemStream final : public KaIStream {
 public:
  static constexpr uint32_t kMinCapacity = 1024;

  KaMemStream() = default;
  // A stream whose size (and capacity) is max(n, 1024), zero-filled.
  explicit KaMemStream(uint32_t n);
  KaMemStream(const KaMemStream& other);
  KaMemStream& operator=(const KaMemStream& other);
  // Takes other's bytes; other is left an empty default stream.
  KaMemStream(KaMemStream&& other) noexcept;
  KaMemStream& operator=(KaMemStream&& other) noexcept;
  ~KaMemStream() override = default;

  const char* GetTypeName() const override { return "KaMemStream"; }
  uint32_t GetFlags() const override { return 0x133; }
  bool Open() override;
  bool Clear() override;
  bool IsEof() override { return position_ >= size_; }
  bool ReadTo(KaIStream& dst, uint32_t count) override;
  bool Read(void* buf, uint32_t count) override;
  bool WriteFrom(KaIStream& src, uint32_t count) override;
  bool Write(const void* buf, uint32_t count) override;
  bool SetSize(uint32_t n) override;
  bool Reserve(uint32_t n) override;
  bool Flush() override { return true; }
  bool Seek(uint32_t offset, uint32_t origin) override;
  uint32_t GetSize() override { return size_; }
  uint32_t GetCapacity() override { return capacity_; }
  uint32_t Tell() override { return position_; }
  uint8_t* Lock(uint32_t offset, uint32_t count, uint32_t mode) override;
  bool Unlock() override { return true; }

  // Replaces the whole content by its zlib stream (default level), position 0.
  // Fails on an empty stream; on failure the content is unchanged.
  bool Compress();
  // Replaces the whole content by what the zlib stream in it decodes to,
  // position 0. Fails on any zlib error, on a stream that ends early and when
  // the decoded data would exceed limit bytes; on failure nothing changes.
  // expected, when known, is the decoded size: the result is then made in
  // one buffer of that size instead of growing.
  bool Uncompress(uint32_t limit = kStreamRest, uint32_t expected = 0);

  // The bytes; null until the buffer exists.
  const uint8_t* Data() const { return buffer_.get(); }
  uint8_t* Data() { return buffer_.get(); }

 private:
  // Runs input through zlib (inflating or deflating) into this fresh stream,
  // straight into its buffer, which starts at the expected size (or a guess)
  // and doubles as it fills; at most limit bytes.
  bool CodeFrom(z_stream_s& z, const uint8_t* input, uint32_t size, uint32_t limit, uint32_t expected,
                bool inflating);
  // Reserve, optionally handing the replaced buffer to the caller instead of
  // freeing it (for a write whose source lies in that buffer).
  bool Grow(uint32_t n, std::unique_ptr<uint8_t[]>* keepOld);
  // Makes size_ cover end, zero-filling the bytes between the old size and
  // end; the buffer must already hold end bytes.
  void GrowSizeTo(uint32_t end);

  uint32_t capacity_ = kMinCapacity;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t position_ = 0;
  uint32_t size_ = 0;
};
