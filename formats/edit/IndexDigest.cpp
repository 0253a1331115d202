/*
 * Computes the SHA-256 of an archive's header and index and stores it in the 32 bytes that follow
 * the index. The covered bytes are read back from the stream itself, after a flush, so that index
 * bytes written just before are included.
 */
#include "formats/edit/IndexDigest.h"

#include <memory>

#include "common/digest/Digest.h"
#include "formats/archive/Vro.h"

std::string IndexDigest(const uint8_t* bytes, uint32_t n) {
  std::string digest;
  BufferSha256(bytes, static_cast<uint32_t>(IndexDigestCovered(n)), digest);
  return digest;
}

// An n of zero writes nothing and succeeds, and an n at or above kVroEntryLimit fails. The digest
// is only written after the covered bytes have been read and hashed.
bool Vro::WriteIndexDigest(uint32_t n, KaIStream& stream) {
  if (!stream.Open()) return false;
  if (n == 0) return true;
  if (n >= kVroEntryLimit) return false;
  const auto size = static_cast<uint32_t>(IndexDigestCovered(n));
  const auto covered = std::make_unique_for_overwrite<uint8_t[]>(size);
  if (!stream.Flush() || !stream.Seek(0, kSeekBegin) || !stream.Read(covered.get(), size)) return false;
  const std::string digest = IndexDigest(covered.get(), n);
  return digest.size() == kVroIndexDigestSize && stream.Seek(static_cast<uint32_t>(IndexEnd(n)), kSeekBegin) &&
         stream.Write(digest.data(), kVroIndexDigestSize) && stream.Flush();
}
