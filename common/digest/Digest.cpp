/*
 * Computes SHA-256 and SHA-1 with Crypto++ and MD5 with OpenSSL behind one Update/Final interface,
 * so DigestStream can drive any of them over the blocks that FeedStreamBlocks reads. The buffer
 * form hashes in one call. The file forms open a shared read stream and go through the stream
 * forms.
 */
#include "common/digest/Digest.h"

#include <cryptopp/sha.h>
#include <openssl/evp.h>

#include <memory>

#include "common/digest/StreamBlocks.h"
#include "common/stream/KaFileStreams.h"

namespace {

// Readable, while letting other openers write; FileSha256 and FileSha1 open with this, unlike the
// checksums.
constexpr uint32_t kSharedRead = kStreamShareWrite | kStreamReadable;

// A Crypto++ hash, which cannot fail.
template <typename Hash>
class CryptoPPDigest {
 public:
  static constexpr uint32_t kSize = Hash::DIGESTSIZE;
  bool Update(const uint8_t* data, uint32_t size) {
    hash_.Update(data, size);
    return true;
  }
  bool Final(uint8_t* out) {
    hash_.Final(out);
    return true;
  }

 private:
  Hash hash_;
};

// MD5 through OpenSSL: Crypto++'s MD5 is portable C++ and runs at about 0.9
// of OpenSSL's assembly, and list files are checked with MD5 over whole game
// folders. OpenSSL refuses MD5 in FIPS mode; the digest then fails.
class OpenSslMd5 {
 public:
  static constexpr uint32_t kSize = 16;
  OpenSslMd5() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    // ok_ is sticky: once the init or an update fails, later Update and Final calls return false
    // without calling OpenSSL again.
    ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) == 1;
  }
  bool Update(const uint8_t* data, uint32_t size) {
    ok_ = ok_ && EVP_DigestUpdate(context_.get(), data, size) == 1;
    return ok_;
  }
  bool Final(uint8_t* out) {
    unsigned int size = 0;
    // The written length must equal 16, or the digest counts as failed.
    return ok_ && EVP_DigestFinal_ex(context_.get(), out, &size) == 1 && size == kSize;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
  bool ok_ = false;
};

using Sha256 = CryptoPPDigest<CryptoPP::SHA256>;
using Sha1 = CryptoPPDigest<CryptoPP::SHA1>;

template <typename Digest>
bool DigestStream(KaIStream& stream, std::string& out) {
  // Cleared first, so every failure leaves out empty.
  out.clear();
  Digest digest;
  bool updated = true;
  const bool read =
      FeedStreamBlocks(stream, [&](const uint8_t* data, uint32_t size) { updated = updated && digest.Update(data, size); });
  std::string result(Digest::kSize, '\0');
  // Final runs only when the read and every update succeeded, and only then does result replace
  // out.
  if (!read || !updated || !digest.Final(reinterpret_cast<uint8_t*>(result.data()))) return false;
  out = std::move(result);
  return true;
}

}  // namespace

uint32_t BufferSha256(const uint8_t* data, uint32_t size, std::string& out) {
  out.clear();
  // A null pointer with size 0 is accepted and gives the digest of no bytes.
  if (!data && size != 0) return 0;
  out.resize(Sha256::kSize);
  CryptoPP::SHA256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(out.data()), data, size);
  return Sha256::kSize;
}

bool StreamSha256(KaIStream& stream, std::string& out) { return DigestStream<Sha256>(stream, out); }

bool StreamMd5(KaIStream& stream, std::string& out) { return DigestStream<OpenSslMd5>(stream, out); }

bool StreamSha1(KaIStream& stream, std::string& out) { return DigestStream<Sha1>(stream, out); }

bool FileSha256(const std::u16string& path, std::string& out) {
  KaIFileStream in(path, kSharedRead);
  return DigestStream<Sha256>(in, out);
}

uint32_t FileSha1(const std::u16string& path, std::string& out) {
  KaIFileStream in(path, kSharedRead);
  // SHA-1 has 20 bytes, the value returned on success.
  return StreamSha1(in, out) ? Sha1::kSize : 0;
}
