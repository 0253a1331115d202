/*
 * Wraps a KaMemStream holding a copy of the given bytes and forwards each stream call to it,
 * except that Read, ReadTo and Lock first consult a countdown. The two public counters are set
 * after construction and before reading. Fails spends passingReads first, then failingReads, one
 * step per gated call. Writes, seeks and size queries never touch the counters.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "common/stream/KaMemStream.h"

namespace formats_testing {

// A memory stream whose reads fail for a while, as a file on a medium that
// hiccups does: the first passingReads reads pass, the failingReads after
// them fail, and the rest pass again.
class FlakyStream final : public KaIStream {
 public:
  explicit FlakyStream(const std::vector<uint8_t>& bytes) {
    bytes_.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  int passingReads = 0;
  int failingReads = 0;

  const char* GetTypeName() const override { return "FlakyStream"; }
  uint32_t GetFlags() const override { return bytes_.GetFlags(); }
  bool Open() override { return bytes_.Open(); }
  bool Clear() override { return bytes_.Clear(); }
  bool IsEof() override { return bytes_.IsEof(); }
  // Fails runs first, so the countdown advances on every call, and a failing step never reaches
  // bytes_.
  bool ReadTo(KaIStream& dst, uint32_t count) override { return !Fails() && bytes_.ReadTo(dst, count); }
  bool Read(void* buf, uint32_t count) override { return !Fails() && bytes_.Read(buf, count); }
  bool WriteFrom(KaIStream& src, uint32_t count) override { return bytes_.WriteFrom(src, count); }
  bool Write(const void* buf, uint32_t count) override { return bytes_.Write(buf, count); }
  bool SetSize(uint32_t n) override { return bytes_.SetSize(n); }
  bool Reserve(uint32_t n) override { return bytes_.Reserve(n); }
  bool Flush() override { return true; }
  bool Seek(uint32_t offset, uint32_t origin) override { return bytes_.Seek(offset, origin); }
  uint32_t GetSize() override { return bytes_.GetSize(); }
  uint32_t GetCapacity() override { return bytes_.GetCapacity(); }
  uint32_t Tell() override { return bytes_.Tell(); }
  uint8_t* Lock(uint32_t offset, uint32_t count, uint32_t mode) override {
    // A failing Lock returns nullptr and spends a step just as a read does.
    return Fails() ? nullptr : bytes_.Lock(offset, count, mode);
  }
  bool Unlock() override { return true; }

 private:
  // Example: passingReads 2, failingReads 1: calls one and two pass, call three fails, and later
  // calls pass. Negative counters act as zero.
  bool Fails() {
    if (passingReads > 0) {
      --passingReads;
      return false;
    }
    if (failingReads <= 0) return false;
    --failingReads;
    return true;
  }

  KaMemStream bytes_;
};

}  // namespace formats_testing
