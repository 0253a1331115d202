#include "formats/archive/Vro.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/stream/BoundedReader.h"
#include "common/stream/KaFileStreams.h"
#include "common/text/CodePage.h"
#include "common/text/NumberText.h"
#include "common/text/Utf.h"
#include "formats/reason/FormatReasons.h"
#include "formats/sprite/ImgFormat.h"

namespace {

// Bytes of an entry the version probe looks at: the magic and the version word.
constexpr uint32_t kProbeBytes = kImgVersionOffset + 4;
// The probe reads the heads of neighbouring entries in one go when the gap
// between them is small; reading a gap costs less than another seek.
constexpr uint64_t kProbeGap = 4096;
// Spans stay below the size at which the C library maps fresh pages for
// every buffer.
constexpr uint64_t kProbeSpan = 64 * 1024;

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// One index record as stored.
struct IndexRecord {
  uint8_t offset[4];
  uint8_t size[4];
  VroNameField name;
};
static_assert(sizeof(IndexRecord) == kVroRecordSize);

// The index is read this many records at a time, in pieces that stay in the
// cache while they are decoded.
constexpr uint32_t kIndexChunkRecords = 256;

// The entries that pass keep, ordered by offset.
template <typename Keep>
std::vector<VroSubFile*> EntriesByOffset(const std::vector<VroSubFilePtr>& entries, Keep keep) {
  std::vector<VroSubFile*> order;
  order.reserve(entries.size());
  for (const auto& e : entries) {
    if (keep(*e)) order.push_back(e.get());
  }
  // Writers store the entries' bytes in index order: the sort is seldom needed.
  const auto byOffset = [](const VroSubFile* a, const VroSubFile* b) { return a->offset < b->offset; };
  if (!std::is_sorted(order.begin(), order.end(), byOffset)) std::sort(order.begin(), order.end(), byOffset);
  return order;
}

// "<what> cannot be read", with the source's own reason why when there is
// one.
template <const ReasonCode& what, const ReasonCode& whatWithWhy>
std::string CannotRead(const std::string& why) {
  return why.empty() ? Reason<what>() : Reason<whatWithWhy>(NestedReason{why});
}

bool IsPositional(std::u16string_view name) {
  if (name.empty() || name[0] != u'\a') return false;
  return std::all_of(name.begin(), name.end(), [](char16_t c) { return c == u'\a' || (c >= u'0' && c <= u'9'); });
}

}  // namespace

Vro::~Vro() { Close(); }

bool Vro::Lock(std::chrono::milliseconds wait) { return lock_.try_lock_for(wait); }

void Vro::Unlock() { lock_.unlock(); }

bool Vro::Fail(std::string reason) {
  lastError_ = std::move(reason);
  return false;
}

std::string Vro::SourceFailure() const {
  const auto* file = dynamic_cast<const KaBaseFileStream*>(source_.get());
  if (!file || file->LastError().empty()) return {};
  return ReasonOfTheFile(file->LastError(), path_);
}

bool Vro::SourceReady() {
  if (!source_) return Fail(Reason(reasons::kNoSource));
  if (!source_->Open()) return Fail(Reason(reasons::kSourceCannotBeOpened));
  return true;
}

bool Vro::SourceAtPath() {
  if (path_.empty()) return true;
  return IsSourceFile(IdentityOfFile(path_));
}

bool Vro::IsSourceFile(const std::optional<FileIdentity>& file) {
  if (file && file == sourceFile_) return true;
  return ChangedOnDisk();
}

bool Vro::ChangedOnDisk() { return Fail(Reason(reasons::kChangedOnDisk)); }

bool Vro::Open(const std::u16string& path) {
  Close();
  auto stream = std::make_shared<KaFileStream>(path, kStreamShareRead | kStreamShareWrite);
  if (!stream->Open()) return Fail(ReasonOfTheFile(stream->LastError(), path));
  sourceFile_ = stream->Identity();
  source_ = std::move(stream);
  path_ = path;
  return true;
}

bool Vro::AttachStream(std::shared_ptr<KaIStream> stream) {
  if (!stream) return Fail(Reason(reasons::kNoStream));
  if (!stream->Open()) return Fail(Reason(reasons::kStreamCannotBeOpened));
  Close();
  source_ = std::move(stream);
  return true;
}

bool Vro::Close() {
  ClearSubFiles();
  path_.clear();
  source_.reset();
  sourceFile_.reset();
  flags_ = 0;
  return true;
}

void Vro::ClearSubFiles() {
  textureCache_.Clear();
  retiredImgs_.clear();
  nameIndex_.Clear();
  subFiles_.clear();
  entryStorage_.Reset(0);
  indexScratch_.clear();
  indexScratch_.shrink_to_fit();
}

void Vro::RetireImg(VroSubFile& entry) {
  VroImgRecords records = TakeImgRecords(entry);
  if (!records.empty()) retiredImgs_.push_back(std::move(records));
}

uint32_t Vro::GetSize() {
  if (!source_ || !source_->Open()) return 0;
  return source_->GetSize();
}

bool Vro::Parse() {
  ClearSubFiles();
  flags_ = 0;
  if (!SourceReady()) return false;
  const uint32_t size = source_->GetSize();
  if (size == 0) return Fail(Reason(reasons::kEmptyFile));

  // A file shorter than the archive's header may still begin like one: it
  // is then an archive cut short, not some other file.
  uint8_t head[18] = {};
  const uint32_t got = std::min<uint32_t>(size, sizeof head);
  if (!source_->Seek(0, kSeekBegin) || !source_->Read(head, got))
    return Fail(CannotRead<reasons::kFileCannotBeRead, reasons::kFileCannotBeReadWhy>(SourceFailure()));
  const bool archive = std::memcmp(head, kVroMagic.data(), std::min<size_t>(got, kVroMagic.size())) == 0;
  const bool img = MatchImgMagic(head, sizeof head) != ImgHeaderForm::kNone;
  if (got >= 4 && LoadU32(head) == kPackedMagic) return Fail(Reason(reasons::kPackedFileNotArchive));
  if (!archive && !img) return Fail(Reason(reasons::kNoKnownMagic));
  if (size < kVroHeaderSize) {
    return Fail(archive ? Reason(reasons::kArchiveHeaderCutShort, size)
                        : Reason(reasons::kSpriteFileHeaderCutShort, size));
  }
  if (archive) {
    if (!ParseIndex(size)) {
      ClearSubFiles();
      flags_ = 0;
      return false;
    }
  } else {
    AddLoneImg(size);
  }
  flags_ |= VRO_PARSED;
  ProbeVersions(size);
  return true;
}

bool Vro::ParseIndex(uint32_t sourceSize) {
  uint8_t count[4];
  if (!source_->Seek(kVroMagic.size(), kSeekBegin) || !source_->Read(count, 4))
    return Fail(CannotRead<reasons::kArchiveCannotBeRead, reasons::kArchiveCannotBeReadWhy>(SourceFailure()));
  const uint32_t n = LoadU32(count);
  if (n >= kVroEntryLimit) {
    return Fail(Reason(reasons::kTooManyEntries, n, kVroEntryLimit - 1));
  }
  const uint64_t indexEnd = kVroHeaderSize + uint64_t{kVroRecordSize} * n;
  if (sourceSize < indexEnd) {
    return Fail(Reason(reasons::kIndexCutShort, sourceSize, n, indexEnd));
  }

  subFiles_.reserve(n);
  entryStorage_.Reset(n);
  nameIndex_.Reserve(n);
  const auto chunk = std::make_unique_for_overwrite<IndexRecord[]>(std::min(n, kIndexChunkRecords));
  for (uint32_t first = 0; first < n; first += kIndexChunkRecords) {
    const uint32_t records = std::min(n - first, kIndexChunkRecords);
    if (!source_->Read(chunk.get(), records * kVroRecordSize))
      return Fail(CannotRead<reasons::kIndexCannotBeRead, reasons::kIndexCannotBeReadWhy>(SourceFailure()));
    for (uint32_t i = 0; i < records; ++i) {
      const IndexRecord& record = chunk[i];
      VroSubFilePtr entry = entryStorage_.Make(first + i);
      entry->owner = this;
      entry->indexOffset = kVroHeaderSize + kVroRecordSize * (first + i);
      entry->offset = LoadU32(record.offset);
      entry->size = LoadU32(record.size);
      entry->fullPath = DecodeEntryName(record.name);
      entry->password = EntryPasswordTag(record.name);
      if (entry->password != 0) entry->mask |= SUBFILE_PASSWORD;
      SanitizeEntryName(entry->fullPath);
      subFiles_.push_back(std::move(entry));
    }
    // Indexed a piece at a time, while its names are in the cache, and in
    // index order, so the first of equal names is the one found; the table
    // lookups of a piece overlap.
    for (uint32_t i = 0; i < records; ++i) nameIndex_.Insert(subFiles_[first + i].get());
  }
  MarkSharedData();
  return true;
}

void Vro::MarkSharedData() {
  // Every entry of a run of two or more at one offset shares its bytes.
  const auto order = EntriesByOffset(subFiles_, [](const VroSubFile& e) { return e.size != 0; });
  for (size_t i = 0; i < order.size();) {
    size_t end = i + 1;
    while (end < order.size() && order[end]->offset == order[i]->offset) ++end;
    for (size_t k = i; end - i > 1 && k < end; ++k) order[k]->mask |= SUBFILE_SHARED_DATA;
    i = end;
  }
}

void Vro::AddLoneImg(uint32_t sourceSize) {
  VroSubFilePtr entry(new VroSubFile());
  entry->owner = this;
  entry->size = sourceSize;
  std::u16string path = path_;
  SanitizeEntryName(path);
  entry->fullPath = EntryBaseName(path);
  nameIndex_.Insert(entry.get());
  subFiles_.push_back(std::move(entry));
  flags_ |= VRO_LONE_IMG;
}

void Vro::ProbeVersions(uint32_t sourceSize) {
  // Only entries that lie inside the source and hold a whole header are
  // looked at; an empty entry is never a sprite container, whatever follows
  // it in the file.
  const auto order = EntriesByOffset(subFiles_, [sourceSize](const VroSubFile& e) {
    return e.size >= kProbeBytes && RangeFits(e.offset, e.size, sourceSize);
  });

  if (order.empty()) return;
  // No span is longer than kProbeSpan.
  const auto span = std::make_unique_for_overwrite<uint8_t[]>(kProbeSpan);
  for (size_t i = 0; i < order.size();) {
    const uint64_t start = order[i]->offset;
    uint64_t end = start + kProbeBytes;
    size_t last = i;
    while (last + 1 < order.size()) {
      const uint64_t next = order[last + 1]->offset;
      if (next > end + kProbeGap || next + kProbeBytes - start > kProbeSpan) break;
      end = std::max(end, next + kProbeBytes);
      ++last;
    }
    const bool read = source_->Seek(static_cast<uint32_t>(start), kSeekBegin) &&
                      source_->Read(span.get(), static_cast<uint32_t>(end - start));
    for (; read && i <= last; ++i) {
      const uint8_t* head = span.get() + (order[i]->offset - start);
      if (MatchImgMagic(head, kProbeBytes) != ImgHeaderForm::kNone)
        order[i]->version = LoadU32(head + kImgVersionOffset);
    }
    i = last + 1;
  }
}

VroSubFile* Vro::FindSubFile(std::u16string_view name) const {
  if (IsPositional(name)) {
    const std::optional<uint32_t> position = WStringToIndex(name.substr(1));
    if (position && *position < subFiles_.size()) return subFiles_[*position].get();
  }
  return nameIndex_.Find(name);
}

VroSubFile* Vro::GetSubFileAt(uint32_t position) const {
  return position < subFiles_.size() ? subFiles_[position].get() : nullptr;
}

bool Vro::SubFileExisted(std::u16string_view name) const { return nameIndex_.Find(name) != nullptr; }

void Vro::GetSubFileList(std::vector<std::u16string>& out) const {
  out.clear();
  out.reserve(subFiles_.size());
  for (const auto& e : subFiles_) out.push_back(e->fullPath);
}

bool Vro::EntryInSource(const VroSubFile& entry) {
  if (RangeFits(entry.offset, entry.size, source_->GetSize())) return true;
  return Fail(Reason(reasons::kEntryOutsideArchive, entry.fullPath));
}

uint32_t Vro::GetSubFileFormat(std::u16string_view name) {
  const VroSubFile* entry = FindSubFile(name);
  if (!entry || !SourceReady() || !EntryInSource(*entry)) return kContentUnknown;
  uint8_t head[18];
  const uint32_t available = std::min<uint32_t>(entry->size, sizeof head);
  if (!source_->Seek(entry->offset, kSeekBegin) || !source_->Read(head, available)) return kContentUnknown;
  if (MatchImgMagic(head, available) != ImgHeaderForm::kNone) return kContentImg;
  if (available < 4) return kContentUnknown;
  const uint32_t word = LoadU32(head);
  if (word == kRiffMagic) return kContentRiff;
  if (word == kOggMagic) return kContentOgg;
  if (available >= kVroMagic.size() && std::memcmp(head, kVroMagic.data(), kVroMagic.size()) == 0)
    return kContentVro;
  if (word == kPackedMagic) return kContentPacked;
  return kContentUnknown;
}

bool Vro::ReadSubFile(std::u16string_view name, KaIStream& out) {
  if (!SourceReady()) return false;
  const VroSubFile* entry = FindSubFile(name);
  if (!entry) return Fail(Reason(reasons::kNoSuchEntry, name));
  if (entry->IsPasswordTagged()) return Fail(Reason(reasons::kEntryPasswordProtected, entry->fullPath));
  if (!EntryInSource(*entry)) return false;
  if (!source_->Seek(entry->offset, kSeekBegin) || !source_->ReadTo(out, entry->size))
    return Fail(Reason(reasons::kEntryCannotBeRead, entry->fullPath));
  if (!out.Flush()) return Fail(Reason(reasons::kEntryCannotBeWrittenOut, entry->fullPath));
  return true;
}

std::u16string Vro::DecodeEntryName(const VroNameField& field) {
  if (HasEncodedNameMarker(field)) flags_ |= VRO_NAMES_ENCODED;
  VroNameField buffer;
  return AnsiToWide(EntryNameBytes(field, buffer));
}
