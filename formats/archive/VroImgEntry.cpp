// The archive's side of its sprite entries: parsing one when first needed,
// its node count and the reading of its frames' stored bytes.
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/reason/FormatReasons.h"
#include "formats/sprite/ImgData.h"
#include "formats/sprite/ImgParser.h"

// Earlier records are retired first, and the loaded flag is cleared, so that a source that cannot
// be read leaves the flag clear and the next use tries again. The flag is set for a parsed or a
// refused container, but only kParsed returns true.
bool Vro::ParseImgEntry(VroSubFile& entry) {
  RetireImg(entry);
  entry.mask &= ~SUBFILE_IMG_LOADED;
  std::string why = Reason(reasons::kNoSource);
  // Without a source, why keeps the no-source reason that the failure reports.
  const ImgParseResult result = source_ ? ParseImg(*source_, entry, why) : ImgParseResult::kUnreadable;
  if (result != ImgParseResult::kUnreadable) entry.mask |= SUBFILE_IMG_LOADED;
  if (result == ImgParseResult::kParsed) return true;
  // The parser's reason is nested under the entry's fullPath.
  return Fail(Reason(reasons::kOfEntry, entry.fullPath, NestedReason{why}));
}

uint32_t Vro::GetImgNodeCount(std::u16string_view name) {
  VroSubFile* entry = FindSubFile(name);
  // A password-tagged entry counts 0 even when its container parses.
  if (!entry || !entry->EnsureImgLoaded() || entry->IsPasswordTagged()) return 0;
  return static_cast<uint32_t>(entry->nodes.size());
}

bool Vro::ReadNodeData(KaIStream& out, uint32_t size, uint32_t offset, uint32_t type, const VroImg& within,
                       uint32_t limit) {
  if (!source_) {
    out.Clear();
    return Fail(Reason(reasons::kNoSource));
  }
  std::string why;
  // On failure, ReadImgData's reason goes to Fail, and Fail's result is returned.
  return ReadImgData(*source_, within, out, size, offset, type, limit, why) || Fail(std::move(why));
}
