#pragma once

#include <string>
#include <string_view>

// Where the launcher leaves the manifest for the main program it starts: the
// folder "Movra/" in the runtime folder (RuntimeFolder.h), holding the file
// "File:<id>" (a u32 little-endian byte count n, then n bytes of data) and
// the FIFO "Event:<id>", whose reading end the launcher holds while it waits
// and into which the main program writes one byte once it has read the file.
//
// Nothing but this user's processes may enter the folder, and the main
// program decides from the file which page gets the native functions, so
// both sides insist on privacy: the folder is a real folder (not a symbolic
// link) of ours with mode 0700, and the objects are ours with mode 0600.

// The path names of one hand-off, native UTF-8 ('/' only).
struct HandOffPaths {
  std::string file;
  std::string event;
};

// The id that a fixed hand-off without an event is known by.
inline constexpr std::u16string_view kFixedHandOffId = u"ZAN_CARVESTER";

enum class HandOffFolderUse {
  kCreate,    // the writer: made with mode 0700 when missing, tightened when ours
  kExisting,  // the reader: only looked at
};

// The paths of the objects for id. False, with the reason in why, when the
// runtime folder is unusable, when "Movra/" cannot be made (kCreate), is not
// a folder of ours or lets others in, or when id cannot be part of a file
// name (empty, holding '/' or NUL, or too long). A reader (kExisting) that
// finds no "Movra/" gets the paths all the same: nothing exists under them.
// A failure leaves errno telling it: EINVAL for the id, EACCES for a folder
// of another user or open to others, else that of the failing call.
bool GetHandOffPaths(std::u16string_view id, HandOffFolderUse use, HandOffPaths& out, std::string& why);

// The hand-off id of this moment: the low 32 bits of the steady clock's
// milliseconds as decimal text, like the tick count it stands for.
std::u16string NewHandOffId();
