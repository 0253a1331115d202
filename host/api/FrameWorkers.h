#pragma once

#include <cstdint>
#include <string>

class ReportChannel;
class ZANKaCore;

// Exit codes of the workers of "zanka_RelinkTextureBatch" and
// "zanka_ModifyTextures".
enum : int32_t {
  kFramesDone = 0,
  kFramesNoArchive = 1,  // no open archive under the key, or it stayed busy
  kFramesNoSprite = 2,   // no such entry, or it is no sprite container
  kFramesNoFrames = 3,   // every frame was asked for, and there is none
  kFramesFailed = 4,     // the edit was refused or failed, or the frame list names
                         // something that is no frame index
};

// The entry whose frames a worker edits; frames are indexes joined by ','
// (ParseIndexList), empty meaning every frame.
struct FrameRequest {
  std::u16string key;
  std::u16string name;
  std::u16string frames;
};

// Each takes the open archive that key names (EditedArchive.h) for the
// whole edit, reports through channel (the taskbar shows the progress; the
// archive's rebuild reports too), has the render cache forget the archive,
// clears the taskbar and, with a page callback, sends the final report. The
// result is the exit code.
//
// Every listed frame becomes a link to target; every frame but the target
// when the list is empty. Final report: "RelinkTextureBatch", subject the
// name, empty target.
int32_t RunRelinkTextureBatch(ZANKaCore& core, ReportChannel& channel, const FrameRequest& request, int32_t target);
// The listed frames take the pictures of the PNG files at picturePath (a
// folder of "<frame>.png", or one file for every frame); format and options
// (letters, case aside: "O" keep the right and bottom edges, "F" grow the
// frame size, "C" crop to the opaque part) as Vro::ModifyTextures takes
// them. Final report: "ModifyTextures", subject the name, target
// picturePath.
int32_t RunModifyTextures(ZANKaCore& core, ReportChannel& channel, const FrameRequest& request,
                          const std::u16string& picturePath, int32_t format, const std::u16string& options);
