// In-place index edits: entry swaps, renames, password tags, padding.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "common/stream/BoundedReader.h"
#include "common/text/CodePage.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/Utf.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/Vro.h"
#include "formats/edit/EditFiles.h"
#include "formats/edit/IndexDigest.h"
#include "formats/edit/NewEntryName.h"
#include "formats/reason/FormatReasons.h"

namespace {

constexpr uint32_t kNameFieldOffset = 8;  // in a record, after the offset and size words
// Each 4096-byte block of fill starts the pattern over. With "abc", byte 4096 of the fill is 'a'
// again, not the 'b' that a continuous run would give (4096 % 3 = 1).
constexpr uint32_t kFillBlock = 4096;
// Fill bytes are written this many at a time.
constexpr uint32_t kFillWrite = 256 * kFillBlock;

}  // namespace

// True only when the archive has entries, the file holds every digest byte in [start, end), and no
// entry with data overlaps that range. The intervals are half-open, so an entry starting exactly
// at end does not count, and empty entries are ignored wherever they point.
bool Vro::IndexDigestFits() {
  const uint64_t start = IndexEnd(static_cast<uint32_t>(subFiles_.size()));
  const uint64_t end = start + kVroIndexDigestSize;
  if (subFiles_.empty() || end > source_->GetSize()) return false;
  return std::none_of(subFiles_.begin(), subFiles_.end(), [&](const VroSubFilePtr& e) {
    return e->size != 0 && e->offset < end && uint64_t{e->offset} + e->size > start;
  });
}

// Rereads the entry's record from the file and requires its offset and size words to still match
// the parse, so that an edit never lands on an index rewritten by someone else. The caller keeps
// the record's bytes to restore them on failure.
bool Vro::ReadRecord(const VroSubFile& entry, uint8_t (&record)[kVroRecordSize]) {
  if (!source_->Seek(entry.indexOffset, kSeekBegin) || !source_->Read(record, kVroRecordSize))
    return Fail(Reason(reasons::kIndexCannotBeRead));
  if (LoadLe32(record) != entry.offset || LoadLe32(record + 4) != entry.size)
    return Fail(Reason(reasons::kIndexChangedByOther));
  return true;
}

// A failed write may leave part of the bytes behind, so previous is written back over the same
// range. The reason tells whether that undo also failed, and any failure returns false.
bool Vro::WriteInPlace(uint32_t position, const uint8_t* bytes, const uint8_t* previous, uint32_t size) {
  const auto put = [&](const uint8_t* what) { return EditFiles::Current().WriteAt(*source_, position, what, size); };
  if (put(bytes)) return true;
  if (!put(previous)) return Fail(Reason(reasons::kArchiveCannotBeWrittenNoUndo));
  return Fail(Reason(reasons::kArchiveCannotBeWritten));
}

// The order matters: the old digest is read before the change, the digest is recomputed from the
// file after it, and the path is checked on both sides. Any failure writes previous back and
// restores the old digest.
bool Vro::WriteIndexChange(uint32_t position, const uint8_t* bytes, const uint8_t* previous, uint32_t size) {
  if (!SourceAtPath()) return false;
  const uint32_t n = static_cast<uint32_t>(subFiles_.size());
  // Archives with plain names, or with no free room after the index, get no digest.
  const bool digest = (flags_ & VRO_NAMES_ENCODED) && IndexDigestFits();
  uint8_t oldDigest[kVroIndexDigestSize];
  const uint32_t digestAt = static_cast<uint32_t>(IndexEnd(n));
  if (digest && (!source_->Seek(digestAt, kSeekBegin) || !source_->Read(oldDigest, sizeof oldDigest)))
    return Fail(Reason(reasons::kDigestCannotBeRead));
  if (!WriteInPlace(position, bytes, previous, size)) return false;
  // WriteIndexDigest hashes the file as written, so it must follow the change. With no digest to
  // keep, this step counts as written.
  const bool digestWritten = !digest || WriteIndexDigest(n, *source_);
  // The change stands or falls with its digest, and with the file it
  // reached being the archive's: another program may have put its own
  // file at the path while the change was written.
  if (digestWritten && SourceAtPath()) return true;
  // When the digest was written, the failure came from the path check, whose reason is already
  // held in lastError_.
  const std::string reason = digestWritten ? lastError_ : Reason(reasons::kDigestCannotBeWritten);
  // The digest undo passes oldDigest as both bytes and fallback, so its retry writes the same
  // bytes again.
  const bool undone = WriteInPlace(position, previous, bytes, size) &&
                      (!digest || WriteInPlace(digestAt, oldDigest, oldDigest, kVroIndexDigestSize));
  return Fail(undone ? reason : Reason(reasons::kAndChangeNotUndone, NestedReason{reason}));
}

void Vro::RenameInIndex(VroSubFile& entry, std::u16string newPath) {
  // The index ends as a fresh parse would build it: the first entry of each
  // name. Only the entry's old name and its new one can change hands.
  const bool wasIndexed = nameIndex_.Find(entry.fullPath) == &entry;
  nameIndex_.Erase(&entry);
  const std::u16string old = std::exchange(entry.fullPath, std::move(newPath));
  nameIndex_.Insert(&entry);
  // A rename that changes only case, such as e4.txt to E4.TXT, keeps the old name on this entry,
  // so nothing else is indexed.
  if (!wasIndexed || CompareNoCaseW(old, entry.fullPath) == 0) return;
  for (const auto& e : subFiles_) {
    // The first other entry in archive order that matches the old name, ignoring case, becomes its
    // holder. For example, renaming entry 6 of two entries named dup.txt leaves entry 7 found
    // under that name.
    if (e.get() != &entry && CompareNoCaseW(e->fullPath, old) == 0) {
      nameIndex_.Insert(e.get());
      return;
    }
  }
}

// After a swap, the entry's cached sprite model belongs to the old bytes, so it is dropped and the
// version is re-read within the entry's new bounds. The version stays 0 when the data is shorter
// than the header or lacks the magic.
void Vro::ReprobeImg(VroSubFile& entry) {
  entry.ClearImg();
  entry.mask &= ~SUBFILE_IMG_LOADED;
  entry.version = 0;
  uint8_t head[kImgVersionOffset + 4];
  BoundedReader in(*source_, entry.offset, uint64_t{entry.offset} + entry.size, sizeof head);
  if (in.Read(head, sizeof head) && MatchImgMagic(head, sizeof head) != ImgHeaderForm::kNone)
    entry.version = LoadLe32(head + kImgVersionOffset);
}

bool Vro::SwapSubFile(std::u16string_view a, std::u16string_view b) {
  if (!SourceReady()) return false;
  if (flags_ & VRO_LONE_IMG) return Fail(Reason(reasons::kLoneHasNoEntriesToSwap));
  VroSubFile* first = FindSubFile(a);
  VroSubFile* second = FindSubFile(b);
  // second may be the same entry as first, reached under another name. An error reports the name
  // as the caller gave it.
  for (const auto& [entry, name] : {std::pair{first, a}, std::pair{second, b}}) {
    if (!entry) return Fail(Reason(reasons::kNoSuchEntry, name));
    if (entry->IsPasswordTagged()) return Fail(Reason(reasons::kEntryPasswordProtected, entry->fullPath));
  }
  // Both records change in one write of the bytes from the first to the
  // second, so that the archive never points two records at one entry's
  // bytes while a third is lost.
  const uint32_t low = std::min(first->indexOffset, second->indexOffset);
  // The span runs from the lower record's offset word to the end of the higher record's size word.
  // For example, records at 20 and 1076 give 1076 + 8 - 20 = 1064 bytes, and everything between
  // them is written back unchanged.
  const uint32_t span = std::max(first->indexOffset, second->indexOffset) + 8 - low;
  std::vector<uint8_t> before(span);
  if (!source_->Seek(low, kSeekBegin) || !source_->Read(before.data(), span))
    return Fail(Reason(reasons::kIndexCannotBeRead));
  uint8_t* firstWords = before.data() + (first->indexOffset - low);
  uint8_t* secondWords = before.data() + (second->indexOffset - low);
  // Both records are checked against the parse, so a file changed by another program is not
  // written over.
  if (LoadLe32(firstWords) != first->offset || LoadLe32(firstWords + 4) != first->size ||
      LoadLe32(secondWords) != second->offset || LoadLe32(secondWords + 4) != second->size)
    return Fail(Reason(reasons::kIndexChangedByOther));
  std::vector<uint8_t> after = before;
  StoreLe32(after.data() + (first->indexOffset - low), second->offset);
  StoreLe32(after.data() + (first->indexOffset - low) + 4, second->size);
  StoreLe32(after.data() + (second->indexOffset - low), first->offset);
  StoreLe32(after.data() + (second->indexOffset - low) + 4, first->size);
  // When first and second are the same entry, after equals before and the write changes nothing.
  if (!WriteIndexChange(low, after.data(), before.data(), span)) return false;

  // The in-memory entries change only after the file change has stood.
  std::swap(first->offset, second->offset);
  std::swap(first->size, second->size);
  ReprobeImg(*first);
  if (second != first) ReprobeImg(*second);
  // Every shared-data mark is cleared before MarkSharedData runs, so no mark from the old pairing
  // is left behind.
  for (const auto& e : subFiles_) e->mask &= ~SUBFILE_SHARED_DATA;
  MarkSharedData();
  return true;
}

bool Vro::RenameSubFile(std::u16string_view name, std::u16string_view newName) {
  if (!SourceReady()) return false;
  if (flags_ & VRO_LONE_IMG) return Fail(Reason(reasons::kLoneHasNoEntriesToRename));
  VroSubFile* entry = FindSubFile(name);
  if (!entry) return Fail(Reason(reasons::kNoSuchEntry, name));
  std::u16string newPath(newName);
  // The name is sanitised before any check or storage, so dir/x|y.txt is stored and indexed as
  // dir/x_y.txt.
  SanitizeEntryName(newPath);
  VroNameField field;
  std::string why;
  const VroNameForm form = (flags_ & VRO_NAMES_ENCODED) ? VroNameForm::kEncoded : VroNameForm::kPlain;
  if (!MakeNewEntryName(newPath, form, field, why)) return Fail(why);
  // Only this entry itself may already hold the new name, which lets an entry change the case of
  // its own name. Any other holder, found ignoring case, causes a refusal.
  const VroSubFile* holder = nameIndex_.Find(newPath);
  if (holder && holder != entry) return Fail(Reason(reasons::kEntryNameTaken, newPath));
  // A tagged entry keeps its tag, and MakeNewEntryName's byte cap leaves room for it.
  if (entry->IsPasswordTagged()) SetEntryPasswordTag(field, entry->password);

  uint8_t record[kVroRecordSize];
  // Reading the record both confirms that the index is unchanged and supplies the old name bytes
  // for the undo.
  if (!ReadRecord(*entry, record)) return false;
  if (!WriteIndexChange(entry->indexOffset + kNameFieldOffset, field.data(), record + kNameFieldOffset,
                        kVroNameFieldSize))
    return false;
  // The in-memory index is updated only after the file change has succeeded.
  RenameInIndex(*entry, std::move(newPath));
  return true;
}

bool Vro::PasswordFile(std::u16string_view name, uint32_t value) {
  if (!SourceReady()) return false;
  if (flags_ & VRO_LONE_IMG) return Fail(Reason(reasons::kLoneHasNoEntriesToTag));
  // Only the encoded name form can carry a tag.
  if (!(flags_ & VRO_NAMES_ENCODED)) return Fail(Reason(reasons::kNamesNotEncoded));
  // Looked up as the index holds names: sanitised.
  std::u16string indexed(name);
  SanitizeEntryName(indexed);
  VroSubFile* entry = FindSubFile(indexed);
  if (!entry) return Fail(Reason(reasons::kNoSuchEntry, name));
  uint8_t record[kVroRecordSize];
  if (!ReadRecord(*entry, record)) return false;
  VroNameField stored;
  // The name is taken from the file rather than from fullPath, which may show '_' in place of
  // stored characters.
  std::memcpy(stored.data(), record + kNameFieldOffset, kVroNameFieldSize);
  // The stored name is kept byte for byte (it may hold characters that the
  // index shows as '_'); only its form and tag change.
  const std::string bytes = EntryNameBytes(stored);
  // This check runs for every value, including 0, so a name longer than kVroEditNameBytes is
  // refused even when a tag is being cleared.
  if (bytes.size() > kVroEditNameBytes) return Fail(Reason(reasons::kNameTooLongForTag, entry->fullPath));
  VroNameField field;
  std::string why;
  if (!EncodeEntryName(AnsiToWide(bytes), VroNameForm::kEncoded, field, &why)) return Fail(why);
  // With a value of 0 the freshly encoded field gets no tag, which is how a tag is removed.
  if (value != 0) SetEntryPasswordTag(field, value);
  if (!WriteIndexChange(entry->indexOffset + kNameFieldOffset, field.data(), stored.data(), kVroNameFieldSize))
    return false;
  entry->password = value;
  entry->mask = value != 0 ? entry->mask | SUBFILE_PASSWORD : entry->mask & ~SUBFILE_PASSWORD;
  return true;
}

// Returns the number of bytes appended, or 0 when the file already reaches targetSize, since the
// file is never shortened. Failure returns -1 with a reason.
int32_t Vro::FillFile(uint32_t targetSize, std::string_view pattern) {
  if (!SourceReady()) return -1;
  if (flags_ & VRO_LONE_IMG) {
    Fail(Reason(reasons::kLoneCannotBeFilled));
    return -1;
  }
  if (!SourceAtPath()) return -1;
  const uint32_t size = source_->GetSize();
  if (size >= targetSize) return 0;
  const uint32_t count = targetSize - size;
  // The count must fit the int32_t result. A target of 0xFFFFFFFF on a small file asks for more
  // than 2^31 - 1 bytes and is refused.
  if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    Fail(Reason(reasons::kFillTooLarge));
    return -1;
  }
  // The pattern starts again at every 4096 bytes appended.
  std::vector<uint8_t> block(kFillWrite, 0);
  if (!pattern.empty()) {
    // The first block cycles through the pattern, and is then copied into every later block.
    for (uint32_t i = 0; i < kFillBlock; ++i) block[i] = static_cast<uint8_t>(pattern[i % pattern.size()]);
    for (uint32_t at = kFillBlock; at < kFillWrite; at += kFillBlock)
      std::memcpy(block.data() + at, block.data(), kFillBlock);
  }
  // The stream position is restored afterwards, whether the fill stands or is cut back.
  const uint32_t position = source_->Tell();
  bool written = true;
  for (uint32_t done = 0; written && done < count;) {
    // Each write takes at most one buffer, at an absolute position past the old end. A fill of
    // 5000 bytes is a single write, and the loop stops at the first write that fails.
    const uint32_t n = std::min(count - done, kFillWrite);
    written = EditFiles::Current().WriteAt(*source_, size + done, block.data(), n);
    done += n;
  }
  // The bytes must have reached the archive's file, not one that another
  // program has taken from its path meanwhile.
  if (written && SourceAtPath()) {
    source_->Seek(position, kSeekBegin);
    return static_cast<int32_t>(count);
  }
  // Nothing appended stays behind.
  const std::string reason = written ? lastError_ : Reason(reasons::kArchiveCannotBeFilled);
  // Truncating to the old size removes any partial fill, and if truncating fails the reason says
  // so.
  const bool cut = source_->SetSize(size);
  source_->Seek(position, kSeekBegin);
  Fail(cut ? reason : Reason(reasons::kAndNotCutBack, NestedReason{reason}));
  return -1;
}
