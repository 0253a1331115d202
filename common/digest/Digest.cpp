#include "common/digest/Digest.h"

// MD5 lives in the namespace of weak algorithms; list files still use it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

#include "common/digest/StreamBlocks.h"
#include "common/stream/KaFileStreams.h"

namespace {

constexpr uint32_t kSharedRead = kStreamShareWrite | kStreamReadable;

template <typename Hash>
bool DigestStream(KaIStream& stream, std::string& out) {
  out.clear();
  Hash hash;
  if (!FeedStreamBlocks(stream, [&](const uint8_t* data, uint32_t size) { hash.Update(data, size); })) return false;
  out.resize(Hash::DIGESTSIZE);
  hash.Final(reinterpret_cast<CryptoPP::byte*>(out.data()));
  return true;
}

}  // namespace

uint32_t BufferSha256(const uint8_t* data, uint32_t size, std::string& out) {
  out.clear();
  if (!data && size != 0) return 0;
  CryptoPP::SHA256 hash;
  out.resize(CryptoPP::SHA256::DIGESTSIZE);
  hash.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(out.data()), data, size);
  return CryptoPP::SHA256::DIGESTSIZE;
}

bool StreamSha256(KaIStream& stream, std::string& out) { return DigestStream<CryptoPP::SHA256>(stream, out); }

bool StreamMd5(KaIStream& stream, std::string& out) { return DigestStream<CryptoPP::Weak::MD5>(stream, out); }

bool FileSha256(const std::u16string& path, std::string& out) {
  KaIFileStream in(path, kSharedRead);
  return DigestStream<CryptoPP::SHA256>(in, out);
}

uint32_t FileSha1(const std::u16string& path, std::string& out) {
  KaIFileStream in(path, kSharedRead);
  return DigestStream<CryptoPP::SHA1>(in, out) ? CryptoPP::SHA1::DIGESTSIZE : 0;
}
