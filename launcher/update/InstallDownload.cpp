#include "launcher/update/InstallDownload.h"

#include <cryptopp/sha.h>
#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/digest/HexText.h"
#include "common/path/ConfinedReplace.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/system/FileOps.h"
#include "common/system/NativePath.h"

namespace {

constexpr uint32_t kBlock = 256 * 1024;

// What came out of the download.
struct Inflated {
  uint64_t size = 0;
  std::string sha1;   // of the decoded bytes
  std::string fault;  // why the data is not what it should be; empty when it decoded within the limit
};

std::string Hex(const std::string& bytes) {
  std::u16string text;
  HexEncodeW(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), text);
  return WideToUtf8(text);
}

// Decodes the zlib or gzip stream that fills src into dst, hashing the
// decoded bytes on the way, and stops once they pass limit. False only when
// dst refuses a write.
bool InflateInto(KaIStream& src, KaIStream& dst, uint64_t limit, Inflated& result) {
  z_stream z{};
  if (!src.Seek(0, kSeekBegin) || inflateInit2(&z, 15 + 32) != Z_OK) {
    result.fault = "the download cannot be read";
    return true;
  }
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> end(&z, inflateEnd);
  CryptoPP::SHA1 hash;
  std::vector<uint8_t> input(kBlock);
  std::vector<uint8_t> output(kBlock);
  uint32_t left = src.GetSize();
  int status = Z_OK;
  while (status != Z_STREAM_END && left > 0) {
    const uint32_t block = std::min(kBlock, left);
    if (!src.Read(input.data(), block)) {
      result.fault = "the download cannot be read";
      return true;
    }
    left -= block;
    z.next_in = input.data();
    z.avail_in = block;
    do {
      z.next_out = output.data();
      z.avail_out = kBlock;
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        result.fault = fmt::format("the download is not zlib or gzip data ({})", z.msg ? z.msg : zError(status));
        return true;
      }
      const uint32_t produced = kBlock - z.avail_out;
      result.size += produced;
      if (result.size > limit) {
        result.fault = fmt::format("the download inflates to more than {} bytes", limit);
        return true;
      }
      hash.Update(output.data(), produced);
      if (produced && !dst.Write(output.data(), produced)) return false;
    } while (z.avail_out == 0 && status != Z_STREAM_END);
  }
  if (status != Z_STREAM_END) {
    result.fault = "the download ends before its compressed data does";
    return true;
  }
  result.sha1.resize(CryptoPP::SHA1::DIGESTSIZE);
  hash.Final(reinterpret_cast<CryptoPP::byte*>(result.sha1.data()));
  return true;
}

// Why the decoded file is not the one expected; empty when it is.
std::string Mismatch(const Inflated& inflated, const ExpectedFile& expected) {
  if (!inflated.fault.empty()) return inflated.fault;
  if (expected.size && inflated.size != *expected.size)
    return fmt::format("the file has {} bytes, the manifest names {}", inflated.size, *expected.size);
  if (!expected.sha1.empty() && inflated.sha1 != expected.sha1)
    return "its SHA-1 is " + Hex(inflated.sha1) + ", the manifest names " + Hex(expected.sha1);
  return {};
}

}  // namespace

uint32_t DownloadLimit(const ExpectedFile& expected) {
  const uint64_t size = expected.size.value_or(expected.sizeLimit);
  return static_cast<uint32_t>(std::min<uint64_t>(size + size / 8 + (1u << 20), UINT32_MAX));
}

InstallResult InstallDownload(KaIStream& download, const ConfinedFolder& launcherFolder, const ConfinedTarget& target,
                              const ExpectedFile& expected, std::string& why, UniqueFd* keep) {
  Inflated inflated;
  std::string mismatch;
  const auto write = [&](KaBaseFileStream& out, std::string&) {
    if (!InflateInto(download, out, expected.size.value_or(expected.sizeLimit), inflated)) return false;
    mismatch = Mismatch(inflated, expected);
    return mismatch.empty();
  };
  // The written file is read back for its size only: its bytes were hashed
  // on their way in.
  const auto verify = [&](const std::u16string& path, std::string& error) {
    uint32_t size = 0;
    if (GetFileSizeByFind(path, size) && size == inflated.size) return true;
    error = "the new " + NativePath(target.Path()) + " does not have the size written";
    return false;
  };
  if (ReplaceBeneath(launcherFolder, target, write, verify, &why, keep)) return InstallResult::kInstalled;
  if (mismatch.empty()) return InstallResult::kCannotReplace;
  why = NativePath(target.Path()) + ": " + mismatch;
  return InstallResult::kBadData;
}
