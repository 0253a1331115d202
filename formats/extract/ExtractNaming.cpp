/*
 * Builds extraction output paths from option flags, the archive's path and the entry's names, and
 * hands the pieces to ConfineName or ConfineUserPath, which give a confined target or nothing.
 * Picture paths and raw entry paths follow separate flag rules. Both can add a top folder from the
 * archive path and can flatten the entry path with '.'.
 */
#include "formats/extract/ExtractNaming.h"

#include <algorithm>

#include "common/path/ConfinedPath.h"
#include "common/path/PathSplit.h"
#include "common/text/NumberText.h"
#include "formats/archive/VroSubFile.h"

namespace {

std::u16string Dotted(std::u16string text) {
  // Turns '/' into '.', e.g. full path a/b with frame 3 gives a.b.3.
  std::replace(text.begin(), text.end(), u'/', u'.');
  return text;
}

std::u16string ArchiveFolder(std::u16string_view archivePath) {
  std::u16string name(archivePath);
  return GetPathPureName(name);
}

}  // namespace

bool WritesEveryPalette(const VroSubFile& entry, const VRO_EXOPT& options) {
  return (options.flags & EXOPT_ALLPALETTES) && !entry.palettes.empty();
}

std::optional<ConfinedTarget> PictureOutputPath(std::u16string_view folder, std::u16string_view archivePath,
                                                const VroSubFile& entry, std::u16string_view frameId,
                                                const VRO_EXOPT& options, uint32_t paletteNumber,
                                                std::u16string_view extension, std::string* why) {
  // DIRECTFILEPATH leaves the archive folder, the entry folder and the frame part empty, so the
  // name is only the palette number and extension, e.g. 2.gif, or just .gif for palette 0.
  const bool named = !(options.flags & EXOPT_DIRECTFILEPATH);
  std::u16string archiveFolder, entryFolder, file;
  if (named && (options.flags & EXOPT_VRONAMEDIR)) archiveFolder = ArchiveFolder(archivePath);
  // EXTRACTPATH wins over IMGDIR when both are set.
  if (named && (options.flags & EXOPT_EXTRACTPATH)) {
    entryFolder = entry.fullPath;
  } else if (named && (options.flags & EXOPT_IMGDIR)) {
    entryFolder = entry.name();
  }
  if (named && (options.flags & EXOPT_FILENAMEWITHFULLPATH)) {
    file = Dotted(entry.fullPath + u'/' + std::u16string(frameId));
  } else if (named) {
    file = frameId;
  }
  // e.g. frame 5 with every palette written and palette 2 gives 5_p2.gif.
  if (named && WritesEveryPalette(entry, options)) file += u"_p";
  // Unlike "_p", the number is added even under DIRECTFILEPATH.
  if (paletteNumber) file += UIntToWString(paletteNumber);
  file += extension;
  return ConfineName(folder, {archiveFolder, entryFolder, file}, why);
}

std::optional<ConfinedTarget> SubFileOutputPath(std::u16string_view output, std::u16string_view archivePath,
                                                const VroSubFile& entry, const VRO_EXOPT* options, std::string* why) {
  if (!options || (options->flags & EXOPT_DIRECTFILEPATH)) return ConfineUserPath(output, why);
  std::u16string archiveFolder;
  if (options->flags & EXOPT_VRONAMEDIR) archiveFolder = ArchiveFolder(archivePath);
  if (options->flags & EXOPT_EXTRACTPATH) {
    // Without FILENAMEWITHFULLPATH the full path goes as one piece; with it, the folder part and
    // the name go as separate pieces.
    if (!(options->flags & EXOPT_FILENAMEWITHFULLPATH)) return ConfineName(output, {archiveFolder, entry.fullPath}, why);
    std::u16string entryFolder = entry.fullPath;
    GetPathFolder(entryFolder);
    return ConfineName(output, {archiveFolder, entryFolder, entry.name()}, why);
  }
  // With FILENAMEWITHFULLPATH alone, an entry a/b/c becomes a single file a.b.c.
  if (options->flags & EXOPT_FILENAMEWITHFULLPATH) return ConfineName(output, {archiveFolder, Dotted(entry.fullPath)}, why);
  return ConfineName(output, {archiveFolder, entry.name()}, why);
}
