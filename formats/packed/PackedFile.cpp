#include "formats/packed/PackedFile.h"

#include <bzlib.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/digest/Digest.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "common/system/TempFilePath.h"
#include "common/text/TextSplit.h"
#include "formats/archive/Vro.h"

namespace {

constexpr uint32_t kNameSize = 260;
constexpr uint32_t kHeaderSize = 312;  // up to and including N
constexpr uint32_t kChunkHeaderSize = 48;
constexpr uint32_t kDigestSize = 32;
constexpr uint32_t kUnpackBlock = 1 << 16;

uint32_t Remaining(KaIStream& in) {
  const uint32_t size = in.GetSize(), at = in.Tell();
  return size > at ? size - at : 0;
}

bool ReadU32(KaIStream& in, uint32_t& v) { return in.Read(&v, 4); }

// Unpacks one bzip2 stream into out through a fixed buffer; fails on damaged
// data, on a stream that does not end within its bytes, and on output beyond
// limit bytes.
bool UnpackBzip2(const std::vector<uint8_t>& stored, uint32_t limit, KaIStream& out) {
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return false;
  std::unique_ptr<bz_stream, int (*)(bz_stream*)> end(&bz, BZ2_bzDecompressEnd);
  std::vector<char> buffer(kUnpackBlock);
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(stored.data()));
  bz.avail_in = static_cast<unsigned>(stored.size());
  uint64_t produced = 0;
  for (;;) {
    bz.next_out = buffer.data();
    bz.avail_out = kUnpackBlock;
    const int result = BZ2_bzDecompress(&bz);
    if (result != BZ_OK && result != BZ_STREAM_END) return false;
    const uint32_t n = kUnpackBlock - bz.avail_out;
    produced += n;
    if (produced > limit) return false;
    if (n && !out.Write(buffer.data(), n)) return false;
    if (result == BZ_STREAM_END) return true;
    if (n == 0 && bz.avail_in == 0) return false;  // the stream ends early
  }
}

bool UnpackChunk(KaIStream& in, uint32_t limit, KaIStream& out) {
  uint32_t method, stored, skipped[2];
  uint8_t digest[kDigestSize];
  if (!ReadU32(in, method) || !ReadU32(in, stored) || !in.Read(skipped, sizeof skipped) ||
      !in.Read(digest, kDigestSize)) {
    return false;
  }
  if (stored > Remaining(in)) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(stored);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (stored && !in.Read(bytes.data(), stored)) return false;
  std::string actual;
  BufferSha256(bytes.data(), stored, actual);
  if (actual != std::string_view(reinterpret_cast<const char*>(digest), kDigestSize)) return false;
  if (method == 0) return stored == 0 || out.Write(bytes.data(), stored);
  return UnpackBzip2(bytes, limit, out);
}

// A file stream on a new temporary file, removed with the stream.
std::shared_ptr<KaBaseFileStream> TempStream() {
  const std::u16string path = GetTempFilePath();
  if (path.empty()) return nullptr;
  auto stream = std::make_shared<KaFileStream>(path, kStreamTemporary | kStreamReadable | kStreamWritable);
  if (!stream->Open()) {
    stream.reset();
    DeleteFileForced(path, IfUndeletable::kFail);
    return nullptr;
  }
  return stream;
}

}  // namespace

bool UnpackPackedFile(KaIStream& out, KaIStream& in) {
  if (!out.Open()) return false;
  uint32_t magic, limit, count;
  if (!in.Seek(0, kSeekBegin) || !ReadU32(in, magic) || magic != kPackedFileMagic) return false;
  if (!in.Seek(kHeaderSize - 8, kSeekBegin) || !ReadU32(in, limit) || !ReadU32(in, count)) return false;
  // The table (count words, not needed) and count chunks must fit.
  if (count > Remaining(in) / (4 + kChunkHeaderSize)) return false;
  if (!in.Seek(kHeaderSize + count * 4, kSeekBegin)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!UnpackChunk(in, limit, out)) return false;
  }
  return true;
}

bool TryUnpackFromFile(std::u16string_view fileAndEntry, KaIStream& out) {
  std::vector<std::u16string> pieces;
  SplitString(fileAndEntry, u'|', pieces);
  if (pieces.empty() || !out.Open()) return false;
  std::shared_ptr<KaIStream> source =
      std::make_shared<KaIFileStream>(pieces[0], kStreamShareRead | kStreamShareWrite);
  if (!source->Open()) return false;
  std::shared_ptr<KaBaseFileStream> scratch = TempStream();
  if (!scratch) return false;
  if (UnpackPackedFile(*scratch, *source)) {
    source = scratch;
    scratch = TempStream();
    if (!scratch) return false;
  } else if (!scratch->Clear()) {
    return false;  // what a failed unpack left must not reach the entry's bytes
  }

  Vro archive;
  if (!source->Seek(0, kSeekBegin) || !archive.AttachStream(source) || !archive.Parse()) return false;
  std::u16string name = pieces.size() > 1 ? pieces[1] : std::u16string();
  if (archive.flags() & VRO_LONE_IMG) name = u"\x0007" u"0";
  if (name.empty() || !archive.ReadSubFile(name, *scratch)) return false;
  return scratch->Seek(0, kSeekBegin) && (scratch->GetSize() == 0 || out.WriteFrom(*scratch, scratch->GetSize()));
}
