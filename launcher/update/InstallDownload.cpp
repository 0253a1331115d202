#include "launcher/update/InstallDownload.h"

#include <cryptopp/sha.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/system/FileOps.h"
#include "common/system/NativePath.h"

namespace {

constexpr uint32_t kBlock = 256 * 1024;

// What came out of the download.
struct Inflated {
  bool complete = false;   // the stream decoded to its end within the limit
  uint64_t size = 0;
  std::string sha1;        // of the decoded bytes
};

// Decodes the zlib or gzip stream that fills src into dst, hashing the
// decoded bytes on the way, and stops once they pass limit. False only when
// dst refuses a write.
bool InflateInto(KaIStream& src, KaIStream& dst, uint64_t limit, Inflated& result) {
  z_stream z{};
  if (!src.Seek(0, kSeekBegin) || inflateInit2(&z, 15 + 32) != Z_OK) return true;
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> end(&z, inflateEnd);
  CryptoPP::SHA1 hash;
  std::vector<uint8_t> input(kBlock);
  std::vector<uint8_t> output(kBlock);
  uint32_t left = src.GetSize();
  int status = Z_OK;
  while (status != Z_STREAM_END && left > 0) {
    const uint32_t block = std::min(kBlock, left);
    if (!src.Read(input.data(), block)) return true;
    left -= block;
    z.next_in = input.data();
    z.avail_in = block;
    do {
      z.next_out = output.data();
      z.avail_out = kBlock;
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return true;
      const uint32_t produced = kBlock - z.avail_out;
      result.size += produced;
      if (result.size > limit) return true;
      hash.Update(output.data(), produced);
      if (produced && !dst.Write(output.data(), produced)) return false;
    } while (z.avail_out == 0 && status != Z_STREAM_END);
  }
  result.complete = status == Z_STREAM_END;
  result.sha1.resize(CryptoPP::SHA1::DIGESTSIZE);
  hash.Final(reinterpret_cast<CryptoPP::byte*>(result.sha1.data()));
  return true;
}

}  // namespace

InstallResult InstallDownload(KaIStream& download, const std::u16string& target, const ExpectedFile& expected,
                              std::string& why) {
  if (!CreateParentFolder(target)) {
    why = "cannot create the folder of " + NativePath(target);
    return InstallResult::kCannotReplace;
  }
  Inflated inflated;
  bool badData = false;
  const auto write = [&](KaBaseFileStream& out, std::string&) {
    if (!InflateInto(download, out, expected.size.value_or(UINT32_MAX), inflated)) return false;
    badData = !inflated.complete || (expected.size && inflated.size != *expected.size) ||
              (!expected.sha1.empty() && inflated.sha1 != expected.sha1);
    return !badData;
  };
  // The written file is read back for its size only: its bytes were hashed
  // on their way in.
  const auto verify = [&](const std::u16string& path, std::string& error) {
    uint32_t size = 0;
    if (GetFileSizeByFind(path, size) && size == inflated.size) return true;
    error = "the new " + NativePath(target) + " does not have the size written";
    return false;
  };
  if (ReplaceFileSafely(target, write, verify, &why)) return InstallResult::kInstalled;
  if (badData) why = "the download is not the file the manifest names (it does not inflate, or size or SHA-1 differ)";
  return badData ? InstallResult::kBadData : InstallResult::kCannotReplace;
}
