#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ReportChannel;
class ZANKaCore;

// Exit codes of the worker of "zanka_MergeImg".
enum : int32_t {
  kMergeDone = 0,         // merged and written back (emptying the sources aside)
  kMergeNoArchive = 1,    // no open archive under the key, or it stayed busy
  kMergeNoTarget = 2,     // the target is missing, no sprite container, or password-tagged
  kMergeUnreadable = 3,   // a source could not be read and the page did not skip it
  kMergeFailed = 4,       // the merge failed (no usable source, a refusal of the page)
  kMergeArchiveGone = 5,  // the archive could not be taken again for the write-back
  kMergeNotStored = 6,    // the merged container could not be written back
};

// The frame codes of the merged frames (0x20 A8R8G8B8, 0xA1 A1R5G5B5, 0xA2
// A4R4G4B4), one for each frame of the target, given the format selector:
// 0x20, 0xA1 or 0xA2 for every frame; another non-zero selector 0x20; 0 each
// frame's own kind of colour, given the formats of the frames that hold
// their pictures (links followed; kImgLink for a link that leads nowhere)
// and the target's version: A1R5G5B5 (14, or DXT1) stays 0xA1 and A4R4G4B4
// (15, or DXT3 and DXT5) 0xA2, except that versions 4 and 6, whose format-14
// frames hold palette indexes, get 0x20 for both; everything else 0x20.
std::vector<uint32_t> MergeFrameCodes(int32_t selector, const std::vector<uint32_t>& formats, uint32_t version);

// The work of "zanka_MergeImg": the frames of the sources on the lines of
// sources (trimmed, blank lines dropped) are laid over each other into the
// sprite entry target of the open archive that key names (EditedArchive.h).
//
// A source line is "source?options", the options (after the last '?', as
// ParseExtractOptions reads them) rendering that source. A source
// "archive|entry" whose archive is open in the program (under any spelling
// of its path) is read from it, under its lock; any other source goes to
// TryUnpackFromFile ("file|entry", packed files too). A source that cannot
// be read is asked about (0x10000001, "MergeImg", target the source): 0 or
// 1 leaves it out, 2 reads it again, anything else (no callback, stopping)
// ends with kMergeUnreadable. Sources wait in temporary files, removed on
// every path.
//
// The merge's reports name their source by its line (Vro::MergeImg, the
// target being the source) and the write-back reports as the rebuild does.
// The target's archive is held only while the target is looked at and
// while the result is written back, and no two archives are held at once.
//
// With "H" in mergeOptions (letter case aside) the sprite entries read from
// archives ("archive|entry" lines, the entry being the one that was read)
// are emptied afterwards, one archive at a time in the order of their paths
// (letters A-Z compared without case), except the target itself; with "F"
// too, each such archive file grows back to its size before the emptying.
// An archive open in the program is emptied through the open archive; one
// that stays busy is asked about (0x10000001, target the archive's path: 2
// tries again, anything else skips it), so no second object ever rewrites
// a file the program holds; other archives are opened for the emptying
// alone. The emptying does not change the exit code.
//
// The render cache forgets every archive written. With a page callback a
// final report ends it ("MergeImg", subject target, target sources as
// given). The result is the exit code.
int32_t RunMergeImg(ZANKaCore& core, ReportChannel& channel, const std::u16string& key, const std::u16string& target,
                    const std::u16string& sources, int32_t selector, const std::u16string& mergeOptions);
