#pragma once

#include <cstdint>

// The random-access byte stream every reader and writer of the program moves
// bytes through. Positions, sizes and counts are unsigned 32-bit; a count of
// kStreamRest (0xFFFFFFFF) means "the rest" as each operation states. Every
// operation reports failure by its result and leaves position and size as they
// were when it fails.
//
// The virtual operations keep a fixed order: destructor, GetTypeName, GetFlags,
// Open, Clear, IsEof, ReadTo, Read, WriteFrom, Write, SetSize, Reserve, Flush,
// Seek, GetSize, GetCapacity, Tell, Lock, Unlock.

inline constexpr uint32_t kStreamRest = 0xFFFFFFFFu;

// Flag word bits (GetFlags).
enum KaStreamFlag : uint32_t {
  kStreamReadable = 0x1,
  kStreamWritable = 0x2,
  kStreamMemoryBacked = 0x10,  // Lock points into the stream's own bytes
  kStreamMemoryMark = 0x20,    // reported by the memory stream, tested by nobody
  kStreamTemporary = 0x100,    // the content disappears with the object
  kStreamShareRead = 0x1000,   // other openers may use the file at the same time
  kStreamShareWrite = 0x2000,
};

// Seek origins.
enum KaSeekOrigin : uint32_t { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Lock modes.
enum KaLockMode : uint32_t { kLockRead = 1, kLockWrite = 2, kLockReadWrite = 3 };

class KaIStream {
 public:
  virtual ~KaIStream() = default;

  virtual const char* GetTypeName() const = 0;
  virtual uint32_t GetFlags() const = 0;
  // Makes the stream usable (allocates the buffer, reopens the file).
  virtual bool Open() = 0;
  // Empties the stream.
  virtual bool Clear() = 0;
  virtual bool IsEof() = 0;
  // Copies count bytes at this stream's position into dst through dst's Write.
  virtual bool ReadTo(KaIStream& dst, uint32_t count) = 0;
  // Copies exactly count bytes out of the stream; fewer bytes available fails.
  virtual bool Read(void* buf, uint32_t count) = 0;
  // Copies count bytes at src's position into this stream; src's position is
  // the same afterwards. A count of kStreamRest means src's whole size.
  virtual bool WriteFrom(KaIStream& src, uint32_t count) = 0;
  virtual bool Write(const void* buf, uint32_t count) = 0;
  // Gives the stream exactly n bytes (the first min(old size, n) kept, the
  // rest zero) and moves the position to 0.
  virtual bool SetSize(uint32_t n) = 0;
  // Makes room for n bytes; never changes position or size.
  virtual bool Reserve(uint32_t n) = 0;
  virtual bool Flush() = 0;
  // Offsets add modulo 2^32, so a two's-complement offset moves backwards.
  virtual bool Seek(uint32_t offset, uint32_t origin) = 0;
  virtual uint32_t GetSize() = 0;
  virtual uint32_t GetCapacity() = 0;
  virtual uint32_t Tell() = 0;
  // Direct access to count bytes at offset (mode: KaLockMode). The pointer is
  // valid until the next operation on the stream. Null when not possible.
  virtual uint8_t* Lock(uint32_t offset, uint32_t count, uint32_t mode);
  // Ends a Lock. For streams whose Lock hands out a copy, bytes written
  // through a write-mode Lock are stored here; false when that fails.
  virtual bool Unlock() = 0;

  // Makes this stream a copy of src with src's position; src is unchanged.
  // Returns *this; callers that must know whether it worked check the sizes.
  KaIStream& CopyFrom(KaIStream& src);
  // Writes src's whole content at this stream's position; src is unchanged.
  // A stream is never appended to itself (nothing happens).
  KaIStream& AppendFrom(KaIStream& src);

 protected:
  KaIStream() = default;
  KaIStream(const KaIStream&) = default;
  KaIStream& operator=(const KaIStream&) = default;
};
