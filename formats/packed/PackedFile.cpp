#include "formats/packed/PackedFile.h"

#include <bzlib.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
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
#include "formats/archive/VroFormat.h"
#include "formats/sprite/ImgFormat.h"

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

enum class Bzip2Result { kDone, kDamaged, kTooLarge, kNotWritten };

// Unpacks one bzip2 stream into out through a fixed buffer; fails on damaged
// data, on a stream that does not end within its bytes, and on output beyond
// limit bytes.
Bzip2Result UnpackBzip2(const std::vector<uint8_t>& stored, uint32_t limit, KaIStream& out) {
  bz_stream bz{};
  if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return Bzip2Result::kDamaged;
  std::unique_ptr<bz_stream, int (*)(bz_stream*)> end(&bz, BZ2_bzDecompressEnd);
  std::vector<char> buffer(kUnpackBlock);
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(stored.data()));
  bz.avail_in = static_cast<unsigned>(stored.size());
  uint64_t produced = 0;
  for (;;) {
    bz.next_out = buffer.data();
    bz.avail_out = kUnpackBlock;
    const int result = BZ2_bzDecompress(&bz);
    if (result != BZ_OK && result != BZ_STREAM_END) return Bzip2Result::kDamaged;
    const uint32_t n = kUnpackBlock - bz.avail_out;
    produced += n;
    if (produced > limit) return Bzip2Result::kTooLarge;
    if (n && !out.Write(buffer.data(), n)) return Bzip2Result::kNotWritten;
    if (result == BZ_STREAM_END) return Bzip2Result::kDone;
    if (n == 0 && bz.avail_in == 0) return Bzip2Result::kDamaged;  // the stream ends early
  }
}

// Unpacks the chunk at in's position; what is wrong with it (said of the
// chunk, "is cut short"), empty when it was unpacked.
std::string UnpackChunk(KaIStream& in, uint32_t limit, KaIStream& out) {
  uint32_t method, stored, skipped[2];
  uint8_t digest[kDigestSize];
  if (!ReadU32(in, method) || !ReadU32(in, stored) || !in.Read(skipped, sizeof skipped) ||
      !in.Read(digest, kDigestSize) || stored > Remaining(in)) {
    return "is cut short";
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(stored);
  } catch (const std::bad_alloc&) {
    return fmt::format("needs {} bytes of memory, more than there are", stored);
  }
  if (stored && !in.Read(bytes.data(), stored)) return "cannot be read";
  std::string actual;
  BufferSha256(bytes.data(), stored, actual);
  if (actual != std::string_view(reinterpret_cast<const char*>(digest), kDigestSize)) {
    return "does not match its digest";
  }
  if (method == 0) return stored == 0 || out.Write(bytes.data(), stored) ? "" : "cannot be written out";
  switch (UnpackBzip2(bytes, limit, out)) {
    case Bzip2Result::kDone: return "";
    case Bzip2Result::kDamaged: return "holds damaged bzip2 data";
    case Bzip2Result::kTooLarge: return fmt::format("unpacks to more than the {} bytes a chunk may hold", limit);
    case Bzip2Result::kNotWritten: break;
  }
  return "cannot be written out";
}

enum class Unpacked { kDone, kNotPacked, kDamaged };

// UnpackPackedFile, telling a file that is not packed from a packed file
// that is damaged (why says how).
Unpacked Unpack(KaIStream& out, KaIStream& in, std::string& why) {
  uint32_t magic, limit, count;
  if (!in.Seek(0, kSeekBegin) || !ReadU32(in, magic) || magic != kPackedFileMagic) {
    why = "it does not begin with the packed file's magic";
    return Unpacked::kNotPacked;
  }
  if (!out.Open()) {
    why = "the unpacked content cannot be written";
    return Unpacked::kDamaged;
  }
  if (!in.Seek(kHeaderSize - 8, kSeekBegin) || !ReadU32(in, limit) || !ReadU32(in, count)) {
    why = "its header is cut short";
    return Unpacked::kDamaged;
  }
  // The table (count words, not needed) and count chunks must fit.
  if (count > Remaining(in) / (4 + kChunkHeaderSize) || !in.Seek(kHeaderSize + count * 4, kSeekBegin)) {
    why = fmt::format("its header claims {} chunks, more than its {} bytes can hold", count, in.GetSize());
    return Unpacked::kDamaged;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const std::string chunk = UnpackChunk(in, limit, out);
    if (chunk.empty()) continue;
    why = fmt::format("chunk {} of {} {}", i + 1, count, chunk);
    return Unpacked::kDamaged;
  }
  return Unpacked::kDone;
}

// Whether the file begins as an archive or a sprite container does (an
// archive's magic may be cut short).
bool BeginsWithArchiveMagic(KaIStream& file) {
  uint8_t head[kImgMagicFormB.size()] = {};
  const uint32_t got = std::min<uint32_t>(file.GetSize(), sizeof head);
  if (!file.Seek(0, kSeekBegin) || !file.Read(head, got)) return false;
  return std::memcmp(head, kVroMagic.data(), std::min<size_t>(got, kVroMagic.size())) == 0 ||
         MatchImgMagic(head, got) != ImgHeaderForm::kNone;
}

// Keeps the reason where the caller asked for it; always false.
bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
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

bool UnpackPackedFile(KaIStream& out, KaIStream& in, std::string* why) {
  std::string reason;
  if (Unpack(out, in, reason) == Unpacked::kDone) return true;
  return Fail(why, std::move(reason));
}

bool TryUnpackFromFile(std::u16string_view fileAndEntry, KaIStream& out, std::string* why) {
  std::vector<std::u16string> pieces;
  SplitString(fileAndEntry, u'|', pieces);
  if (pieces.empty()) return Fail(why, "no file is named");
  if (!out.Open()) return Fail(why, "the entry's bytes cannot be written");
  auto file = std::make_shared<KaIFileStream>(pieces[0], kStreamShareRead | kStreamShareWrite);
  if (!file->Open()) return Fail(why, ReasonOfTheFile(file->LastError(), pieces[0]));
  std::shared_ptr<KaIStream> source = file;
  std::shared_ptr<KaBaseFileStream> scratch = TempStream();
  if (!scratch) return Fail(why, "no temporary file can be made");
  std::string reason;
  switch (Unpack(*scratch, *source, reason)) {
    case Unpacked::kDone:
      source = scratch;
      scratch = TempStream();
      if (!scratch) return Fail(why, "no temporary file can be made");
      break;
    case Unpacked::kDamaged: return Fail(why, "the packed file is damaged: " + reason);
    case Unpacked::kNotPacked: break;
  }

  Vro archive;
  if (!source->Seek(0, kSeekBegin)) return Fail(why, "the file cannot be read");
  if (!archive.AttachStream(source) || !archive.Parse()) {
    if (source == file && !BeginsWithArchiveMagic(*file)) {
      return Fail(why, "it is neither a packed file, an archive nor a sprite file: it begins with no known magic");
    }
    return Fail(why, archive.LastError());
  }
  std::u16string name = pieces.size() > 1 ? pieces[1] : std::u16string();
  if (archive.flags() & VRO_LONE_IMG) name = u"\x0007" u"0";
  if (name.empty()) return Fail(why, "no entry is named (only a sprite file needs none)");
  if (!archive.ReadSubFile(name, *scratch)) return Fail(why, archive.LastError());
  if (!scratch->Seek(0, kSeekBegin) || (scratch->GetSize() != 0 && !out.WriteFrom(*scratch, scratch->GetSize()))) {
    return Fail(why, "the entry's bytes cannot be written");
  }
  return true;
}
