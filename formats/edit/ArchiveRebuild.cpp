// Archive rebuilds: entries replaced, dropped, relinked or inserted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include "common/replace/LinkTarget.h"
#include "common/stream/BoundedReader.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/stream/KaMemStream.h"
#include "common/system/ReadFullyAt.h"
#include "common/system/RegularFile.h"
#include "common/system/UniqueFd.h"
#include "common/text/NumberText.h"
#include "common/text/Utf.h"
#include "formats/archive/LittleEndian.h"
#include "formats/edit/ArchiveOutput.h"
#include "formats/edit/ArchiveWriter.h"
#include "formats/edit/BackgroundClose.h"
#include "formats/edit/IndexDigest.h"
#include "formats/edit/NormalizeImg.h"
#include "formats/edit/RebuildStep.h"
#include "formats/edit/Retries.h"
#include "formats/reason/FormatReasons.h"

namespace {

using Action = RebuildStep::Action;

std::u16string DecimalText(int32_t value) {
  std::u16string text;
  AssignUIntW(text, static_cast<uint32_t>(value));
  return text;
}

// Opens the stream of a replacement; false, with why, when it does not
// open: the file stream's own reason (which file, and the system's error)
// where it has one.
bool OpenReplacement(const RebuildStep& step, std::string& why) {
  // A stream that opens needs no reason; a null stream falls to the generic reason below.
  if (step.stream && step.stream->Open()) return true;
  // Only file streams carry a reason of their own, naming the file and the system error.
  const auto* file = dynamic_cast<const KaBaseFileStream*>(step.stream.get());
  why = file && !file->LastError().empty() ? file->LastError()
                                           : Reason(reasons::kReplacementCannotBeOpened, step.entry->fullPath);
  return false;
}

}  // namespace

bool Vro::Rebuild(const std::vector<RebuildStep>& steps, bool encodedNames, VroCallback callback) {
  if (!SourceReady()) return false;
  // A source with no path has no file to rebuild beside.
  if (path_.empty()) return Fail(Reason(reasons::kNotAFileRebuild));
  const bool lone = (flags_ & VRO_LONE_IMG) != 0;
  // Inserted entries count as records; dropped ones do not.
  const auto records = static_cast<uint32_t>(
      std::count_if(steps.begin(), steps.end(), [](const RebuildStep& s) { return s.action != Action::kDrop; }));
  if (records >= kVroEntryLimit) return Fail(Reason(reasons::kEntryLimit, kVroEntryLimit));
  if (lone && records != 1) return Fail(Reason(reasons::kLoneOnlyEntry));

  // The old archive is read from a descriptor of its own, which must be the
  // file that was parsed: the one the source has open, whose index still
  // says what the entries say.
  if (!SourceAtPath()) return false;
  // Everything below, the opened descriptor and the temporary file, uses this target rather than
  // path_.
  const std::u16string target = ReplacementTarget(path_);
  // (Writes that did not reach the file show below as a changed index.)
  source_->Flush();
  UniqueFd old = OpenRegularFile(WideToUtf8(target), O_RDONLY);
  struct stat st {};
  if (!old || ::fstat(old.Get(), &st) != 0) return Fail(Reason(reasons::kArchiveCannotBeOpened, Errno{errno}));
  // Device and inode must be the parsed file's, so a different file at the same path fails, even
  // one with identical bytes; IsSourceFile records the reason itself.
  if (!IsSourceFile(FileIdentity{st.st_dev, st.st_ino})) return false;
  const uint32_t oldSize = source_->GetSize();
  // The size the source reported must match what is on disk now.
  if (static_cast<uint64_t>(st.st_size) != oldSize) return Fail(Reason(reasons::kArchiveChangedByOther));
  const auto n = static_cast<uint32_t>(subFiles_.size());
  std::vector<uint8_t> index;
  if (!lone) {
    index.resize(static_cast<size_t>(IndexEnd(n)));
    if (!ReadFullyAt(old.Get(), index.data(), index.size(), 0)) return Fail(Reason(reasons::kIndexCannotBeRead));
    // The index starts with kVroMagic and holds the entry count as a little-endian 32-bit value at
    // byte 16.
    bool same = std::memcmp(index.data(), kVroMagic.data(), kVroMagic.size()) == 0 && LoadLe32(index.data() + 16) == n;
    for (uint32_t i = 0; same && i < n; ++i) {
      const uint8_t* record = index.data() + subFiles_[i]->indexOffset;
      // Each record holds the entry's offset at byte 0 and its size at byte 4; the name field
      // follows at byte 8.
      same = LoadLe32(record) == subFiles_[i]->offset && LoadLe32(record + 4) == subFiles_[i]->size;
    }
    if (!same) return Fail(Reason(reasons::kIndexChangedByOther));
  }
  // Names are copied raw from the old index, keeping their stored form; a lone archive has no
  // index, so its field stays zeroed.
  const auto storedName = [&](const VroSubFile& entry) {
    VroNameField field{};
    if (!lone) std::memcpy(field.data(), index.data() + entry.indexOffset + 8, kVroNameFieldSize);
    return field;
  };

  // Kept bytes are copied whole or not at all: a record whose bytes lie
  // outside the file would lose them in the next rebuild.
  std::vector<ArchiveWriter::Placed> extents;
  // Kept entries sharing an offset are each checked against the largest size at it: sizes 10 and
  // 500 at offset 4096 both test 4096 plus 500 against the file's size.
  std::map<uint32_t, uint32_t> largest;
  for (const RebuildStep& s : steps) {
    if (s.action != Action::kKeep || s.size == 0) continue;
    extents.emplace_back(s.offset, s.size);
    uint32_t& size = largest[s.offset];
    size = std::max(size, s.size);
  }
  for (const RebuildStep& s : steps) {
    if (s.action == Action::kKeep && s.size != 0 && !RangeFits(s.offset, largest[s.offset], oldSize))
      return Fail(Reason(reasons::kEntryBytesNotWhole, s.entry->fullPath));
  }

  VroReporter reporter(callback, kVroOpReplaceSubFile);
  ArchiveOutput out;
  // The question names the temporary file that could not be made, and why.
  if (!WithRetries(reporter, VRO_STATUS_QUESTION_1, u"", -1, out.AttemptedPath(), 1, 1, out.LastError(),
                   [&] { return out.Create(target); }))
    return Fail(out.LastError());
  ArchiveWriter writer(out, lone ? ArchiveWriter::Shape::kLoneImg : ArchiveWriter::Shape::kArchive, records,
                       encodedNames, old.Get(), extents);
  KaMemStream work;
  // Replacements are copied whole into memory; a size differing from the stream's means a short
  // read, and the sprite container is normalized before it is written.
  const auto addNew = [&](const VroNameField& name, KaIStream& stream) {
    work.CopyFrom(stream);
    if (work.GetSize() != stream.GetSize()) return Fail(Reason(reasons::kReplacementCannotBeRead));
    if (!NormalizeImgContainer(work)) return Fail(Reason(reasons::kReplacementSpriteNotPrepared));
    if (!writer.AddNew(name, work.Data(), work.GetSize())) return Fail(writer.LastError());
    return true;
  };
  // done counts every old entry, dropped ones included, so progress runs up to n; inserts add
  // nothing to it.
  uint32_t done = 0;
  for (const RebuildStep& s : steps) {
    if (s.action == Action::kInsert) {
      if (!s.stream || !s.stream->Open()) return Fail(Reason(reasons::kNewEntryCannotBeRead));
      if (!addNew(s.name, *s.stream)) return false;
      continue;
    }
    ++done;
    if (s.action == Action::kDrop) continue;
    const bool replaced = s.action == Action::kReplace;
    // A replaced entry is reported by its position in the caller's list, a kept one by the new
    // archive's path.
    const std::u16string reportTarget = replaced ? DecimalText(s.listIndex) : out.Path();
    // Retry asks again, Stop fails the rebuild, and any other answer goes on.
    for (;;) {
      const int32_t answer = reporter.Progress(s.entry->fullPath, -1, reportTarget, done, n);
      if (answer == kVroAnswerStop) return Fail(Reason(reasons::kRebuildStopped));
      if (answer != kVroAnswerRetry) break;
    }
    if (!replaced) {
      // Kept entries are copied from the old descriptor by offset and size, under their stored
      // names.
      if (!writer.AddOld(storedName(*s.entry), s.offset, s.size)) return Fail(writer.LastError());
      continue;
    }
    std::string why;
    if (!WithRetries(reporter, VRO_STATUS_QUESTION_2, s.entry->fullPath, -1, reportTarget, done, n, why,
                     [&] { return OpenReplacement(s, why); }))
      return Fail(Reason(reasons::kReplacementCannotBeOpened, s.entry->fullPath));
    if (!addNew(storedName(*s.entry), *s.stream)) return false;
  }
  if (!writer.Finish()) return Fail(writer.LastError());
  // The new archive is installed before Keep, so a failed install leaves the temporary file to be
  // removed with out.
  if (!InstallArchive(out.Path(), std::move(callback), &writer.Records())) return false;
  out.Keep();
  // This descriptor holds the old archive, whose names are gone now.
  CloseInBackground(std::move(old));
  return true;
}

bool Vro::ReplaceSubFile(const std::vector<std::u16string>& names,
                         const std::vector<std::shared_ptr<KaIStream>>& streams, VroCallback callback) {
  // Replacements pair with names by position, so both lists must have the same length.
  if (names.empty()) return Fail(Reason(reasons::kNoEntriesToReplace));
  if (names.size() != streams.size()) return Fail(Reason(reasons::kReplacementsDoNotPair));
  if (!SourceReady()) return false;
  // Entries are matched by what the names find, so a name by position works
  // and an entry of the same name in another case is not taken along.
  std::unordered_map<const VroSubFile*, size_t> chosen;
  for (size_t j = 0; j < names.size(); ++j) {
    const VroSubFile* entry = FindSubFile(names[j]);
    if (!entry) return Fail(Reason(reasons::kNoSuchEntry, names[j]));
    // emplace does not overwrite, so a second name that finds an already chosen entry keeps the
    // first pairing.
    chosen.emplace(entry, j);
  }
  std::vector<RebuildStep> steps;
  steps.reserve(subFiles_.size());
  // Steps follow the archive's order, whatever order the names came in.
  for (const auto& e : subFiles_) {
    const auto found = chosen.find(e.get());
    if (found == chosen.end()) {
      steps.push_back(RebuildStep::Keep(*e));
      continue;
    }
    const size_t j = found->second;
    RebuildStep step;
    // A null stream drops the entry instead of replacing it.
    step.action = streams[j] ? Action::kReplace : Action::kDrop;
    step.entry = e.get();
    step.stream = streams[j];
    step.listIndex = static_cast<int32_t>(j);
    steps.push_back(std::move(step));
  }
  return Rebuild(steps, (flags_ & VRO_NAMES_ENCODED) != 0, std::move(callback));
}

bool Vro::ReplaceSubFileData(std::u16string_view name, std::shared_ptr<KaIStream> stream, VroCallback callback) {
  return ReplaceSubFile({std::u16string(name)}, {std::move(stream)}, std::move(callback));
}

bool Vro::RelinkSubFile(std::u16string_view name, std::u16string_view target) {
  if (!SourceReady()) return false;
  if (flags_ & VRO_LONE_IMG) return Fail(Reason(reasons::kLoneHasNoEntriesToRelink));
  const VroSubFile* entry = FindSubFile(name);
  if (!entry) return Fail(Reason(reasons::kNoSuchEntry, name));
  const VroSubFile* from = FindSubFile(target);
  if (!from) return Fail(Reason(reasons::kNoSuchEntry, target));
  // An entry that already points at the target's bytes needs no rebuild.
  if (entry->offset == from->offset && entry->size == from->size) return true;
  if (from->IsPasswordTagged()) return Fail(Reason(reasons::kEntryPasswordProtected, from->fullPath));
  std::vector<RebuildStep> steps;
  steps.reserve(subFiles_.size());
  for (const auto& e : subFiles_) {
    steps.push_back(RebuildStep::Keep(*e));
    if (e.get() != entry) continue;
    // The entry keeps its own name and index slot but takes the target's bytes; the kept-bytes
    // check in Rebuild then covers the shared offset.
    steps.back().offset = from->offset;
    steps.back().size = from->size;
  }
  // No callback is passed, so this rebuild asks no questions.
  return Rebuild(steps, (flags_ & VRO_NAMES_ENCODED) != 0, {});
}
