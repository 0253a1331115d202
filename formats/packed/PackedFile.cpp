/*
 * Reads a packed container. It holds a header ending in a size limit and a chunk count, a table of
 * count words, and then chunks. Each chunk carries a method, a stored length, two skipped words, a
 * SHA-256 digest of the stored bytes, and those bytes, either raw (method 0) or as one bzip2
 * stream. Unpack checks and writes the chunks in order into one output stream and stops at the
 * first problem with a reason. TryUnpackFromFile opens a "file|entry" path and, if the file is
 * packed, unpacks it to a temporary file. It then parses the result as an archive and copies the
 * named entry into out through a second temporary file.
 */
#include "formats/packed/PackedFile.h"

#include <bzlib.h>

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
#include "formats/reason/FormatReasons.h"
#include "formats/sprite/ImgFormat.h"

namespace {

constexpr uint32_t kNameSize = 260;
// The limit and count words are the header's last eight bytes, read from kHeaderSize - 8.
constexpr uint32_t kHeaderSize = 312;  // up to and including N
// This is method, stored length, two skipped words and the digest: 4 + 4 + 8 + 32.
constexpr uint32_t kChunkHeaderSize = 48;
constexpr uint32_t kDigestSize = 32;
constexpr uint32_t kUnpackBlock = 1 << 16;

// Gives 0 rather than a wrapped value when the position lies past the end.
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
  // Makes sure BZ2_bzDecompressEnd runs on every return once the init has succeeded.
  std::unique_ptr<bz_stream, int (*)(bz_stream*)> end(&bz, BZ2_bzDecompressEnd);
  std::vector<char> buffer(kUnpackBlock);
  bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(stored.data()));
  bz.avail_in = static_cast<unsigned>(stored.size());
  // Uses 64 bits so the running total cannot wrap before it is compared with the 32-bit limit.
  uint64_t produced = 0;
  for (;;) {
    bz.next_out = buffer.data();
    bz.avail_out = kUnpackBlock;
    const int result = BZ2_bzDecompress(&bz);
    if (result != BZ_OK && result != BZ_STREAM_END) return Bzip2Result::kDamaged;
    const uint32_t n = kUnpackBlock - bz.avail_out;
    produced += n;
    // The check comes before the write, so no block that crosses the limit reaches out. With a
    // limit of 100000, the first 65536 bytes are written, and the second block, bringing the total
    // to 131072, is refused.
    if (produced > limit) return Bzip2Result::kTooLarge;
    if (n && !out.Write(buffer.data(), n)) return Bzip2Result::kNotWritten;
    if (result == BZ_STREAM_END) return Bzip2Result::kDone;
    // No output and no input left means the data ended without bzip2's end-of-stream marker.
    if (n == 0 && bz.avail_in == 0) return Bzip2Result::kDamaged;  // the stream ends early
  }
}

// Unpacks the chunk at in's position, chunk `index` of `count`; what is
// wrong with it, empty when it was unpacked.
std::string UnpackChunk(KaIStream& in, uint32_t index, uint32_t count, uint32_t limit, KaIStream& out) {
  const Ordinal chunk{index};
  uint32_t method, stored, skipped[2];
  uint8_t digest[kDigestSize];
  if (!ReadU32(in, method) || !ReadU32(in, stored) || !in.Read(skipped, sizeof skipped) ||
      !in.Read(digest, kDigestSize) || stored > Remaining(in)) {
    return Reason(reasons::kChunkCutShort, chunk, count);
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(stored);
  } catch (const std::bad_alloc&) {
    return Reason(reasons::kChunkNeedsMemory, chunk, count, stored);
  }
  // A zero-length chunk skips the read entirely.
  if (stored && !in.Read(bytes.data(), stored)) return Reason(reasons::kChunkCannotBeRead, chunk, count);
  std::string actual;
  BufferSha256(bytes.data(), stored, actual);
  // The digest covers the stored bytes as they are, before any unpacking.
  if (actual != std::string_view(reinterpret_cast<const char*>(digest), kDigestSize)) {
    return Reason(reasons::kChunkDigestDiffers, chunk, count);
  }
  // Any method other than 0 is treated as bzip2; the limit applies only to that path.
  if (method == 0) {
    return stored == 0 || out.Write(bytes.data(), stored) ? "" : Reason(reasons::kChunkNotWritten, chunk, count);
  }
  switch (UnpackBzip2(bytes, limit, out)) {
    case Bzip2Result::kDone: return "";
    case Bzip2Result::kDamaged: return Reason(reasons::kChunkDamaged, chunk, count);
    case Bzip2Result::kTooLarge: return Reason(reasons::kChunkTooLarge, chunk, count, limit);
    case Bzip2Result::kNotWritten: break;
  }
  return Reason(reasons::kChunkNotWritten, chunk, count);
}

enum class Unpacked { kDone, kNotPacked, kDamaged };

// UnpackPackedFile, telling a file that is not packed from a packed file
// that is damaged (why says how).
Unpacked Unpack(KaIStream& out, KaIStream& in, std::string& why) {
  uint32_t magic, limit, count;
  // Rewinds first, so the caller's position does not matter. Without the magic, out is never
  // opened.
  if (!in.Seek(0, kSeekBegin) || !ReadU32(in, magic) || magic != kPackedFileMagic) {
    why = Reason(reasons::kPackedNoMagic);
    return Unpacked::kNotPacked;
  }
  if (!out.Open()) {
    why = Reason(reasons::kPackedNotWritten);
    return Unpacked::kDamaged;
  }
  if (!in.Seek(kHeaderSize - 8, kSeekBegin) || !ReadU32(in, limit) || !ReadU32(in, count)) {
    why = Reason(reasons::kPackedHeaderCutShort);
    return Unpacked::kDamaged;
  }
  // The table (count words, not needed) and count chunks must fit.
  if (count > Remaining(in) / (4 + kChunkHeaderSize) || !in.Seek(kHeaderSize + count * 4, kSeekBegin)) {
    why = Reason(reasons::kPackedTooManyChunks, count, in.GetSize());
    return Unpacked::kDamaged;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Chunks before a damaged one stay written in out.
    why = UnpackChunk(in, i, count, limit, out);
    if (!why.empty()) return Unpacked::kDamaged;
  }
  return Unpacked::kDone;
}

// Whether the file begins as an archive or a sprite container does (an
// archive's magic may be cut short).
bool BeginsWithArchiveMagic(KaIStream& file) {
  // For a file shorter than the buffer, only its bytes are read and the rest of the buffer stays
  // zero.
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
    // When opening fails, no stream owns the path, so the file is deleted here.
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
  if (pieces.empty()) return Fail(why, Reason(reasons::kUnpackNoFileNamed));
  // Out is opened before anything else, so a failing output is reported before any input is read.
  if (!out.Open()) return Fail(why, Reason(reasons::kUnpackEntryNotWritten));
  auto file = std::make_shared<KaIFileStream>(pieces[0], kStreamShareRead | kStreamShareWrite);
  if (!file->Open()) return Fail(why, ReasonOfTheFile(file->LastError(), pieces[0]));
  std::shared_ptr<KaIStream> source = file;
  std::shared_ptr<KaBaseFileStream> scratch = TempStream();
  if (!scratch) return Fail(why, Reason(reasons::kNoTemporaryFile));
  std::string reason;
  switch (Unpack(*scratch, *source, reason)) {
    case Unpacked::kDone:
      // The unpacked temporary file becomes the source, and a fresh temporary file takes over as
      // scratch for the entry.
      source = scratch;
      scratch = TempStream();
      if (!scratch) return Fail(why, Reason(reasons::kNoTemporaryFile));
      break;
    case Unpacked::kDamaged: return Fail(why, Reason(reasons::kPackedFileDamaged, NestedReason{reason}));
    // For an unpacked file, the original file is the source and the first temporary file serves as
    // scratch.
    case Unpacked::kNotPacked: break;
  }

  Vro archive;
  // Unpack left the position wherever it stopped, so the source is rewound before parsing.
  if (!source->Seek(0, kSeekBegin)) return Fail(why, Reason(reasons::kFileCannotBeRead));
  if (!archive.AttachStream(source) || !archive.Parse()) {
    // Only an original, unpacked file that starts with neither magic reports no known magic. An
    // unpacked result that is not an archive reports the archive's own error.
    if (source == file && !BeginsWithArchiveMagic(*file)) {
      return Fail(why, Reason(reasons::kUnpackNoKnownMagic));
    }
    return Fail(why, archive.LastError());
  }
  std::u16string name = pieces.size() > 1 ? pieces[1] : std::u16string();
  // A lone sprite container keeps its single entry under this fixed name, so any name given after
  // '|' is ignored.
  if (archive.flags() & VRO_LONE_IMG) name = u"\x0007" u"0";
  if (name.empty()) return Fail(why, Reason(reasons::kUnpackNoEntryNamed));
  if (!archive.ReadSubFile(name, *scratch)) return Fail(why, archive.LastError());
  // An empty entry skips the copy, leaving out opened but empty.
  if (!scratch->Seek(0, kSeekBegin) || (scratch->GetSize() != 0 && !out.WriteFrom(*scratch, scratch->GetSize()))) {
    return Fail(why, Reason(reasons::kUnpackEntryNotWritten));
  }
  return true;
}
