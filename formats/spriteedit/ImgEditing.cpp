// What every sprite container editor shares: the checks of the entry, its
// bytes, and the two ways an edit reaches the archive file.
#include <algorithm>
#include <cstring>

#include "common/stream/BoundedReader.h"
#include "common/stream/KaMemStream.h"
#include "common/text/NumberText.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/EditFiles.h"
#include "formats/reason/FormatReasons.h"
#include "formats/spriteedit/ImgPatch.h"
#include "formats/spriteedit/ImgRebuild.h"
#include "formats/spriteedit/IndexSet.h"

// Runs the checks in order: source ready, entry found, not password tagged, sprite loaded. The
// first that fails records its reason through Fail and returns null, so callers only test for
// null.
VroSubFile* Vro::EditableImg(std::u16string_view name) {
  if (!SourceReady()) return nullptr;
  VroSubFile* entry = FindSubFile(name);
  if (!entry) {
    Fail(Reason(reasons::kNoSuchEntry, name));
    return nullptr;
  }
  if (entry->IsPasswordTagged()) {
    Fail(Reason(reasons::kEntryPasswordProtected, entry->fullPath));
    return nullptr;
  }
  if (!entry->EnsureImgLoaded()) {
    Fail(Reason(reasons::kEntryNotSprite, entry->fullPath));
    return nullptr;
  }
  return entry;
}

// Adds a check of the frame list against the entry's frame count. On success `listed` holds the
// frames sorted and without repeats.
VroSubFile* Vro::EditableFrames(std::u16string_view name, const std::vector<uint32_t>& frames, IndexSet& listed) {
  VroSubFile* entry = EditableImg(name);
  if (!entry) return nullptr;
  std::string why;
  if (listed.Assign(frames, static_cast<uint32_t>(entry->nodes.size()), IndexSet::Of::kFrames, why)) return entry;
  Fail(why);
  return nullptr;
}

bool Vro::ReadEntryBytes(const VroSubFile& entry, std::vector<uint8_t>& bytes) {
  if (!EntryInSource(entry)) return false;
  // A zero-size entry skips the seek and read and yields an empty vector.
  bytes.resize(entry.size);
  if (entry.size != 0 && (!source_->Seek(entry.offset, kSeekBegin) || !source_->Read(bytes.data(), entry.size)))
    return Fail(Reason(reasons::kEntryCannotBeRead, entry.fullPath));
  return true;
}

bool Vro::StoreImg(const VroSubFile& entry, std::shared_ptr<KaIStream> container, VroCallback callback) {
  // The entry is found by identity, not by name, so an entry whose name matches another first is
  // still the one replaced.
  const auto at = std::find_if(subFiles_.begin(), subFiles_.end(), [&](const VroSubFilePtr& e) { return e.get() == &entry; });
  if (at == subFiles_.end()) return Fail(Reason(reasons::kEntryNoLongerInArchive));
  std::u16string position = u"\a";
  // "\a" followed by the decimal position, e.g. "\a1", names the entry by position for
  // ReplaceSubFileData.
  position += UIntToWString(static_cast<uint32_t>(at - subFiles_.begin()));
  return ReplaceSubFileData(position, std::move(container), std::move(callback));
}

bool Vro::RebuildImg(VroSubFile& entry, const ImgRebuildPlan& plan, VroCallback callback) {
  std::vector<uint8_t> bytes;
  if (!ReadEntryBytes(entry, bytes)) return false;
  auto container = std::make_shared<KaMemStream>();
  std::string why;
  if (!BuildImgContainer(entry, bytes, plan, *container, why))
    return Fail(Reason(reasons::kSpriteCannotBeRebuilt, entry.fullPath, NestedReason{why}));
  // The old bytes are released before the store, so they are not held alongside the new container
  // during the replacement.
  bytes = {};
  return StoreImg(entry, std::move(container), std::move(callback));
}

bool Vro::PatchImg(VroSubFile& entry, const std::vector<ImgPatch>& patches, bool& inPlace) {
  inPlace = false;
  if (!EntryInSource(entry)) return false;
  for (const ImgPatch& p : patches) {
    // Every patch must lie inside the entry and have an expected image of its own length. All
    // patches are checked before any byte is touched.
    if (p.position < entry.offset || !RangeFits(p.position - entry.offset, p.bytes.size(), entry.size) ||
        p.expected.size() != p.bytes.size())
      return Fail(Reason(reasons::kEditOutsideEntry, entry.fullPath));
  }
  const std::string changed = Reason(reasons::kSpriteChangedByOther, entry.fullPath);

  // With shared bytes the patches go into a private copy that replaces the entry, and inPlace
  // stays false.
  if (entry.mask & SUBFILE_SHARED_DATA) {
    // Other entries point at these bytes: the entry gets a copy of its own.
    std::vector<uint8_t> bytes;
    if (!ReadEntryBytes(entry, bytes)) return false;
    for (const ImgPatch& p : patches) {
      uint8_t* at = bytes.data() + (p.position - entry.offset);
      // The bytes differ from what the parsed container said, so another program changed them.
      if (!std::equal(p.expected.begin(), p.expected.end(), at)) return Fail(changed);
      std::copy(p.bytes.begin(), p.bytes.end(), at);
    }
    auto copy = std::make_shared<KaMemStream>();
    if (!bytes.empty() && !copy->Write(bytes.data(), static_cast<uint32_t>(bytes.size())))
      return Fail(Reason(reasons::kOutOfMemory));
    return StoreImg(entry, std::move(copy), {});
  }

  if (!SourceAtPath()) return false;
  // The bytes each patch overwrites, kept so a failed write can be undone.
  std::vector<std::vector<uint8_t>> before(patches.size());
  for (size_t i = 0; i < patches.size(); ++i) {
    const ImgPatch& p = patches[i];
    before[i].resize(p.bytes.size());
    if (!source_->Seek(p.position, kSeekBegin) || !source_->Read(before[i].data(), static_cast<uint32_t>(p.bytes.size())))
      return Fail(Reason(reasons::kSpriteOfEntryCannotBeRead, entry.fullPath));
    if (before[i] != p.expected) return Fail(changed);
  }
  const auto put = [&](uint32_t position, const std::vector<uint8_t>& bytes) {
    return EditFiles::Current().WriteAt(*source_, position, bytes.data(), static_cast<uint32_t>(bytes.size()));
  };
  const auto putBack = [&](size_t count, const std::string& reason) {
    bool undone = true;
    // Patches are undone in reverse order. `put` is evaluated before `&& undone`, so every
    // put-back is tried even after one has failed.
    for (size_t k = count; k-- > 0;) undone = put(patches[k].position, before[k]) && undone;
    return Fail(undone ? reason : Reason(reasons::kAndWrittenNotUndone, NestedReason{reason}));
  };
  for (size_t i = 0; i < patches.size(); ++i) {
    // The failed write may have stored part of its bytes: it is put back too.
    if (!put(patches[i].position, patches[i].bytes))
      return putBack(i + 1, Reason(reasons::kSpriteCannotBeWritten, entry.fullPath));
  }
  // The change must have reached the archive's file, not one that another
  // program has taken from its path meanwhile.
  if (!SourceAtPath()) return putBack(patches.size(), lastError_);
  // Only this path sets inPlace, telling the caller the source itself was patched.
  inPlace = true;
  return true;
}
