#pragma once

#include <string>
#include <string_view>

// The folder where this user's instances of the program meet: named locks
// and the hand-off between the launcher and the main program live here.
//
// It is $XDG_RUNTIME_DIR when that is an absolute path naming a folder (not a
// symbolic link) that belongs to us and that nobody else may enter;
// otherwise /tmp/movra-<uid>, created with mode 0700 when missing and
// tightened to 0700 when it is ours. /tmp is fixed, not $TMPDIR, so every
// process of the user finds the same folder whatever its environment.
//
// Returns the folder with a trailing '/', or an empty text with the reason
// in *why (for example a /tmp/movra-<uid> that belongs to another user or is
// not a folder). The folder is looked up anew at every call.
std::u16string GetRuntimeFolder(std::string* why = nullptr);

// The message both programs show when they cannot use the runtime folder,
// with why as GetRuntimeFolder gave it: what is wrong (the folder, its
// owner) and what to do about it.
std::u16string RuntimeFolderMessage(std::string_view why);
