// Sprite entries emptied, added and removed.
#include <memory>

#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/ImgWriter.h"
#include "formats/edit/NewEntryName.h"
#include "formats/edit/RebuildStep.h"
#include "formats/reason/FormatReasons.h"

namespace {

// CreateImg refuses a larger frame count; 65536 is refused.
constexpr uint32_t kMaxNewFrames = 65535;

}  // namespace

// Every name is checked, and its new bytes are built in memory, before ReplaceSubFile is called. A
// missing, password-tagged or unreadable entry therefore returns before the archive is touched.
// The streams are kept in the order of names, one per name.
bool Vro::EmptyImgTexture(const std::vector<std::u16string>& names, VroCallback callback) {
  if (!SourceReady()) return false;
  std::vector<std::shared_ptr<KaIStream>> streams;
  streams.reserve(names.size());
  for (const auto& name : names) {
    VroSubFile* entry = FindSubFile(name);
    if (!entry) return Fail(Reason(reasons::kNoSuchEntry, name));
    if (entry->IsPasswordTagged()) return Fail(Reason(reasons::kEntryPasswordProtected, entry->fullPath));
    auto stream = std::make_shared<KaMemStream>();
    // The stream is pushed before the size test, so an entry of size 0 still keeps its slot, with
    // empty bytes.
    streams.push_back(stream);
    if (entry->size == 0) continue;
    // What is not a sprite container becomes four zero bytes. A container
    // whose bytes could not be read at all is not judged: emptied blind, it
    // would lose its frame and palette counts.
    if (!entry->EnsureImgLoaded() && !(entry->mask & SUBFILE_IMG_LOADED)) return false;
    if (entry->version == 0) {
      const uint32_t zero = 0;
      if (!stream->Write(&zero, sizeof zero)) return Fail(Reason(reasons::kOutOfMemory));
      continue;
    }
    // The empty container keeps the entry's version and its palette and frame counts.
    if (!WriteEmptyImg(entry->version, *stream, static_cast<uint32_t>(entry->palettes.size()),
                       static_cast<uint32_t>(entry->nodes.size())))
      return Fail(Reason(reasons::kEmptySpriteCannotBeMade, entry->fullPath));
  }
  return ReplaceSubFile(names, streams, std::move(callback));
}

// The name is sanitised before the name-form check and the duplicate lookup, so "new|one.img" is
// stored and looked up as "new_one.img". All refusals return before Rebuild, leaving the archive
// as it was.
bool Vro::CreateImg(std::u16string_view name, uint32_t version, uint32_t frameCount, int32_t position) {
  if (!SourceReady()) return false;
  if (flags_ & VRO_LONE_IMG) return Fail(Reason(reasons::kLoneTakesNoEntries));
  if (frameCount > kMaxNewFrames) return Fail(Reason(reasons::kNewSpriteFrameLimit, kMaxNewFrames));
  const auto n = static_cast<int64_t>(subFiles_.size());
  // The count after the insert must stay under kVroEntryLimit; an archive of 4999 entries is
  // refused.
  if (n + 1 >= kVroEntryLimit) return Fail(Reason(reasons::kEntryLimit, kVroEntryLimit));
  // A new entry of an empty archive starts it with encoded names.
  const bool encoded = n == 0 || (flags_ & VRO_NAMES_ENCODED);
  std::u16string fullPath(name);
  SanitizeEntryName(fullPath);
  RebuildStep insert;
  insert.action = RebuildStep::Action::kInsert;
  std::string why;
  if (!MakeNewEntryName(fullPath, encoded ? VroNameForm::kEncoded : VroNameForm::kPlain, insert.name, why))
    return Fail(why);
  if (nameIndex_.Find(fullPath)) return Fail(Reason(reasons::kEntryNameTaken, fullPath));
  auto container = std::make_shared<KaMemStream>();
  // The new container has no palettes. A version WriteEmptyImg cannot make, such as 3, is refused
  // here.
  if (!WriteEmptyImg(version, *container, 0, frameCount))
    return Fail(Reason(reasons::kSpriteVersionCannotBeMade, version));
  insert.stream = std::move(container);

  // A negative position counts from the end, where -1 appends. With n = 3: -1 gives 3, -2 gives 2,
  // -4 gives 0, -9 gives -5, clamped to 0, and 100 is clamped to 3.
  int64_t at = position < 0 ? n + position + 1 : position;
  at = std::clamp<int64_t>(at, 0, n);
  std::vector<RebuildStep> steps;
  steps.reserve(subFiles_.size() + 1);
  // Each existing entry keeps its own offset and size, and only the new step is placed among them.
  for (const auto& e : subFiles_) steps.push_back(RebuildStep::Keep(*e));
  steps.insert(steps.begin() + at, std::move(insert));
  return Rebuild(steps, encoded, {});
}

bool Vro::RemoveImg(const std::vector<std::u16string>& names) {
  if (names.empty()) return Fail(Reason(reasons::kNoEntriesToRemove));
  // Every name is passed to ReplaceSubFile with a null stream.
  return ReplaceSubFile(names, std::vector<std::shared_ptr<KaIStream>>(names.size()), {});
}
