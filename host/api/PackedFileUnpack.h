#pragma once

#include <cstdint>
#include <string_view>

class OpenArchiveGuard;
class ReportChannel;

// Exit codes of the unpacking.
enum : int32_t {
  kUnpackDone = 0,
  kUnpackLinesDiffer = 1,   // sources and targets have different numbers of lines
  kUnpackTargetFailed = 2,  // a target could not be created and the page answered -1 or 0
  kUnpackFailed = 3,        // an unpack failed and the page answered -1 or 0
  kUnpackStopped = 1000,    // the page answered -1 to a progress report
};

// Unpacks entries into files ("zanka_TryUnpackFromFile"): line i of sources
// ("file|entry", TryUnpackFromFile of PackedFile.h) into the file named by
// line i of targets (lines end at '\n'; an empty text has none). Each pair
// is reported first ("TryUnpackFromFile", subject the source line, target
// the target path; -1 stops, 1 skips the pair, 2 reports it again).
//
// A target is written whole or not at all: the entry goes into a new file
// beside it that takes its place only once complete, so a file already at
// the target is never harmed by a failed unpack. A target whose folder is
// missing or not writable, that is a folder, or that is the file of an
// archive open in the program (guard) asks 0x10000002 (2 tries again, 1
// skips the pair, -1 or 0 ends with kUnpackTargetFailed, anything else goes
// on to an unpack that fails); a failed unpack, and a target that an
// archive opened since has taken the place of, asks 0x10000003 (2 unpacks
// again, -1 or 0 ends with kUnpackFailed, anything else skips the pair, the
// target left as it was). Each question carries its reason: why the target
// cannot be written, or why the entry cannot be unpacked (TryUnpackFromFile:
// the source is no packed file, archive or sprite file, it is damaged, it
// holds no such entry, ...). Without a page callback both questions take -1.
//
// Shows taskbar progress while it runs and, with a page callback, ends with
// the final report (subject empty, target the last target path). Returns
// the exit code.
int32_t RunPackedFileUnpack(ReportChannel& channel, const OpenArchiveGuard& guard, std::u16string_view sources,
                            std::u16string_view targets);
