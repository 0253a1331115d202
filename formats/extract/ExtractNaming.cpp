#include "formats/extract/ExtractNaming.h"

#include <algorithm>

#include "common/path/ConfinedPath.h"
#include "common/path/PathSplit.h"
#include "common/text/NumberText.h"
#include "formats/archive/VroSubFile.h"

namespace {

std::u16string Dotted(std::u16string text) {
  std::replace(text.begin(), text.end(), u'/', u'.');
  return text;
}

std::u16string ArchiveFolder(std::u16string_view archivePath) {
  std::u16string name(archivePath);
  return GetPathPureName(name) + u'/';
}

}  // namespace

bool WritesEveryPalette(const VroSubFile& entry, const VRO_EXOPT& options) {
  return (options.flags & EXOPT_ALLPALETTES) && !entry.palettes.empty();
}

std::optional<std::u16string> PictureOutputPath(std::u16string_view folder, std::u16string_view archivePath,
                                                const VroSubFile& entry, std::u16string_view frameId,
                                                const VRO_EXOPT& options, uint32_t paletteNumber,
                                                std::u16string_view extension, std::string* why) {
  std::u16string name;
  if (!(options.flags & EXOPT_DIRECTFILEPATH)) {
    if (options.flags & EXOPT_VRONAMEDIR) name += ArchiveFolder(archivePath);
    if (options.flags & EXOPT_EXTRACTPATH) {
      name += entry.fullPath + u'/';
    } else if (options.flags & EXOPT_IMGDIR) {
      name += entry.name();
      name += u'/';
    }
    if (options.flags & EXOPT_FILENAMEWITHFULLPATH) {
      name += Dotted(entry.fullPath + u'/' + std::u16string(frameId));
    } else {
      name += frameId;
    }
    if (WritesEveryPalette(entry, options)) name += u"_p";
  }
  if (paletteNumber) name += UIntToWString(paletteNumber);
  name += extension;
  return ConfinedPath(folder, name, why);
}

std::optional<std::u16string> SubFileOutputPath(std::u16string_view output, std::u16string_view archivePath,
                                                const VroSubFile& entry, const VRO_EXOPT* options, std::string* why) {
  if (!options || (options->flags & EXOPT_DIRECTFILEPATH)) return std::u16string(output);
  std::u16string name;
  if (options->flags & EXOPT_VRONAMEDIR) name += ArchiveFolder(archivePath);
  if (options->flags & EXOPT_EXTRACTPATH) {
    if (options->flags & EXOPT_FILENAMEWITHFULLPATH) {
      std::u16string folder = entry.fullPath;
      name += GetPathFolder(folder) + u'/';
      name += entry.name();
    } else {
      name += entry.fullPath;
    }
  } else {
    if (options->flags & EXOPT_FILENAMEWITHFULLPATH) {
      name += Dotted(entry.fullPath);
    } else {
      name += entry.name();
    }
  }
  return ConfinedPath(output, name, why);
}
