// New archives of empty sprite entries.
#include <set>

#include "common/replace/FileSwap.h"
#include "common/replace/LinkTarget.h"
#include "common/stream/KaMemStream.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/ArchiveOutput.h"
#include "formats/edit/ArchiveWriter.h"
#include "formats/edit/GuardedInstall.h"
#include "formats/edit/ImgWriter.h"
#include "formats/edit/NewEntryName.h"
#include "formats/reason/FormatReasons.h"

namespace {

// This always returns false, so callers can return its result directly. The reason is stored only
// when error is not null.
bool Refuse(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

}  // namespace

bool Vro::CreateVRO(const std::u16string& path, const std::vector<std::u16string>& names, std::string* error) {
  if (names.size() >= kVroEntryLimit) return Refuse(error, Reason(reasons::kEntryLimit, kVroEntryLimit));
  std::vector<VroNameField> fields(names.size());
  std::set<std::u16string, NoCaseLessW> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    std::u16string name = names[i];
    SanitizeEntryName(name);
    std::string why;
    if (!MakeNewEntryName(name, VroNameForm::kEncoded, fields[i], why)) return Refuse(error, why);
    // Names are compared case-insensitively after sanitizing, so two names differing only in case
    // are refused. The reason quotes the name as it was given.
    if (!seen.insert(std::move(name)).second) return Refuse(error, Reason(reasons::kNameGivenTwice, names[i]));
  }
  KaMemStream container;
  // One empty version-2 container with no palettes and no frames becomes the bytes of every entry.
  if (!WriteEmptyImg(2, container, 0, 0)) return Refuse(error, Reason(reasons::kOutOfMemory));

  const std::u16string target = ReplacementTarget(path);
  ArchiveOutput out;
  if (!out.Create(target)) return Refuse(error, out.LastError());
  // There is no old file (-1) and there are no old extents, so every record is new, and the digest
  // is kept.
  ArchiveWriter writer(out, ArchiveWriter::Shape::kArchive, static_cast<uint32_t>(names.size()), true, -1, {});
  for (const VroNameField& field : fields) {
    if (!writer.AddNew(field, container.Data(), container.GetSize())) return Refuse(error, writer.LastError());
  }
  if (!writer.Finish()) return Refuse(error, writer.LastError());
  // The written file is reopened with the records the writer placed, to check it before it
  // replaces anything.
  Vro probe;
  if (!probe.ReopenAs(out.Path(), &writer.Records()))
    return Refuse(error, Reason(reasons::kNewArchiveDoesNotReadBack, NestedReason{probe.LastError()}));
  probe.Close();

  FileSwap swap(target, out.Path());
  VroReporter noQuestions({}, u"");
  std::string why;
  // A failure to hold the target or to install returns here with GuardedInstall's reason.
  if (!GuardedInstall(swap, target, noQuestions, path, out.Path(), why)) return Refuse(error, why);
  // This is reached only after a successful install.
  out.Keep();
  swap.Confirm();
  return true;
}
