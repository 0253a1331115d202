#pragma once

#include "common/reason/CommonReasons.h"
#include "common/stream/KaBaseFileStream.h"

// The file streams with a fixed open mode.

// Creates or truncates the file, read and write, exclusive (flags 3).
class KaOFileStream final : public KaBaseFileStream {
 public:
  explicit KaOFileStream(const std::u16string& path) : KaBaseFileStream(path, u"wb+", 3) {}
  const char* GetTypeName() const override { return "KaOFileStream"; }
};

// Reads an existing file (flags | 1); every operation that would change the
// file fails at once.
class KaIFileStream final : public KaBaseFileStream {
 public:
  explicit KaIFileStream(const std::u16string& path, uint32_t flags = 1)
      : KaBaseFileStream(path, u"rb", flags | 1) {}
  const char* GetTypeName() const override { return "KaIFileStream"; }
  bool Clear() override { return Fail(Reason(reasons::kFileReadOnly)); }
  bool WriteFrom(KaIStream&, uint32_t) override { return Fail(Reason(reasons::kFileReadOnly)); }
  bool Write(const void*, uint32_t) override { return Fail(Reason(reasons::kFileReadOnly)); }
  bool SetSize(uint32_t) override { return Fail(Reason(reasons::kFileReadOnly)); }
  bool Reserve(uint32_t) override { return Fail(Reason(reasons::kFileReadOnly)); }
  bool Flush() override { return Fail(Reason(reasons::kFileReadOnly)); }
};

// Reads and writes an existing file (flags | 3).
class KaFileStream final : public KaBaseFileStream {
 public:
  KaFileStream(const std::u16string& path, uint32_t flags) : KaBaseFileStream(path, u"rb+", flags | 3) {}
  const char* GetTypeName() const override { return "KaFileStream"; }
};
