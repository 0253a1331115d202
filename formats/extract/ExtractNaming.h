#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/path/ConfinedPath.h"
#include "formats/options/ExtractOptions.h"

struct VroSubFile;

// Output names of extraction. Every path that takes part of its text from
// the archive (entry names, frame numbers) stays inside the output folder:
// each name that goes into it is refused when it holds '..', is an absolute
// path or starts with a drive (ConfineName, ConfinedPath.h), whatever its
// separators and wherever it stands in the path. The result is the output
// folder as given and the name beneath it, which is created without
// following symbolic links (ConfinedFolder.h).

// Whether pictures of this entry are written once per palette (ALLPALETTES
// and at least one palette).
bool WritesEveryPalette(const VroSubFile& entry, const VRO_EXOPT& options);

// The path of a picture (or GIF) of the frame `frameId` of `entry` under
// `folder`: unless DIRECTFILEPATH, a folder named after the archive file
// (VRONAMEDIR), then the entry's full path (EXTRACTPATH) or else its name
// (IMGDIR) as folders, then the frame number, or the entry's full path and
// the frame number joined with '.' (FILENAMEWITHFULLPATH), and "_p" when
// every palette is written; then paletteNumber (when not 0) and extension.
// Nothing when the result would leave the folder; why says so.
std::optional<ConfinedTarget> PictureOutputPath(std::u16string_view folder, std::u16string_view archivePath,
                                                const VroSubFile& entry, std::u16string_view frameId,
                                                const VRO_EXOPT& options, uint32_t paletteNumber,
                                                std::u16string_view extension, std::string* why);

// The path of an entry's raw bytes: `output` itself without options or with
// DIRECTFILEPATH (the last component beneath the folder before it);
// otherwise under `output` a folder named after the archive file
// (VRONAMEDIR), then with EXTRACTPATH the entry's full path, else its name,
// or with FILENAMEWITHFULLPATH its full path with '/' turned into '.'.
// Nothing when the result would leave the folder; why says so.
std::optional<ConfinedTarget> SubFileOutputPath(std::u16string_view output, std::u16string_view archivePath,
                                                const VroSubFile& entry, const VRO_EXOPT* options, std::string* why);
