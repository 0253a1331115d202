#pragma once

#include <cstdint>
#include <string>

class ReportChannel;
class ZANKaCore;

// The work of "zanka_ExtractPicture", "zanka_ExtractGIF" and
// "zanka_ExtractSubFiles" on their workers.
//
// Each parses its option text (ParseExtractOptions), takes the archive
// registered under key with its lock, runs the extraction with the page's
// callback (taskbar positions go with every report, with or without one),
// lets the archive go, clears the taskbar and, with a page callback, sends
// the final report, which carries after its reason the number of files the
// extraction put in place (whatever its result: files written before a stop
// or a failure stay). The result is the exit code. The folders it created
// and left empty are gone by then (Vro.h). Pictures are drawn within
// the program's memory for pictures (ZANKaCore::pictureMemory). Nothing is
// written over the file of an archive open in the program
// (OpenArchiveGuard.h): an extraction that would do so writes nothing and
// fails; a file whose place an archive opened since the start has taken is
// refused when it is put in place, and asked about as a file that cannot be
// written.

// Exit codes.
enum : int32_t {
  kExtractDone = 0,
  kExtractNoArchive = 1,   // the key names no open archive, or it stays busy
  kExtractNoSprite = 2,    // pictures: no such entry, or it is no sprite container
  kExtractFailed = 2,      // entries: the extraction failed
  kExtractNoFrames = 3,    // pictures: no frames asked for, and the entry has none
  kExtractPicturesFailed = 4,
};

// The frames are indices joined by ','; empty means every frame of the entry.
struct PictureRequest {
  std::u16string key;
  std::u16string name;
  std::u16string frames;
  std::u16string folder;
  std::u16string options;
};

// One picture per frame (and palette, with ALLPALETTES): GIF pictures when
// formatWord is "GIF" (letter case aside), else PNG. Final report: subject
// the entry's name, target the folder.
int32_t RunExtractPicture(ZANKaCore& core, ReportChannel& channel, const PictureRequest& request,
                          const std::u16string& formatWord);

// One animated GIF of the frames, each shown for delayMs on background
// (0xAARRGGBB). With a page callback one report ("ExtractGIF", status 0,
// done = total = 1) goes before the work, then the extraction's own reports
// and questions. Final report as for pictures.
int32_t RunExtractGif(ZANKaCore& core, ReportChannel& channel, const PictureRequest& request, int32_t delayMs,
                      uint32_t background);

// The entries' bytes as files. names are full names joined by ',' (each
// trimmed of white space); empty means every entry. Final report: subject
// names as given, target output.
int32_t RunExtractSubFiles(ZANKaCore& core, ReportChannel& channel, const std::u16string& key,
                           const std::u16string& names, const std::u16string& output, const std::u16string& options);
