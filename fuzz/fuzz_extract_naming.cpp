// The output naming of extraction on arbitrary entry names and options: the
// first 4 bytes of an input are the option bits, then a frame number, then
// the entry's name (UTF-16). Every path it gives must lie beneath the output
// folder: made of plain components only, none empty, "." or "..", and every
// name that took part in it must be one the naming rules accept on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/path/ConfinedPath.h"
#include "common/text/NumberText.h"
#include "formats/archive/EntryName.h"
#include "formats/archive/VroSubFile.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/options/ExtractOptions.h"

namespace {

constexpr std::u16string_view kFolder = u"/out";

// The name beneath the folder is made of plain components.
void CheckBeneath(const ConfinedTarget& target) {
  if (target.folder != kFolder || target.name.empty()) std::abort();
  size_t start = 0;
  for (;;) {
    const size_t end = target.name.find(u'/', start);
    const std::u16string_view part = std::u16string_view(target.name).substr(start, end - start);
    if (part.empty() || part == u"." || part == u".." || part.find(u'\\') != std::u16string_view::npos ||
        part.find(u'\0') != std::u16string_view::npos) {
      std::abort();
    }
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  VRO_EXOPT options;
  std::memcpy(&options.flags, data, 4);
  uint32_t frame = 0;
  std::memcpy(&frame, data + 4, 4);
  VroSubFile entry;
  entry.indexOffset = 0x40;
  entry.fullPath.resize((size - 8) / 2);
  std::memcpy(entry.fullPath.data(), data + 8, entry.fullPath.size() * 2);
  SanitizeEntryName(entry.fullPath);
  if (frame & 1) entry.palettes.resize(2);
  const std::u16string id = UIntToWString(frame >> 1);

  // A name the rules refuse on its own cannot pass inside a composed path,
  // whatever stands before it (a file name after it keeps an empty name
  // from counting as refused).
  const bool entryAccepted = ConfineName(kFolder, {entry.fullPath, u"x"}).has_value();
  for (const uint32_t palette : {0u, 1u}) {
    const auto picture = PictureOutputPath(kFolder, u"/game/arc.vro", entry, id, options, palette, u".png", nullptr);
    if (picture) CheckBeneath(*picture);
    const bool usesPath = !(options.flags & EXOPT_DIRECTFILEPATH) && (options.flags & EXOPT_EXTRACTPATH);
    if (picture && usesPath && !entryAccepted) std::abort();
  }
  const auto raw = SubFileOutputPath(kFolder, u"/game/arc.vro", entry, &options, nullptr);
  if (raw && !(options.flags & EXOPT_DIRECTFILEPATH)) {
    CheckBeneath(*raw);
    if ((options.flags & EXOPT_EXTRACTPATH) && !(options.flags & EXOPT_FILENAMEWITHFULLPATH) && !entryAccepted)
      std::abort();
  }
  return 0;
}
