#pragma once

#include "common/system/UniqueFd.h"

// Closes a descriptor on a thread of its own and returns at once. When it is
// the last descriptor of a file that no longer has a name, closing it frees
// the file's blocks, which for the gigabyte of an old archive takes a
// noticeable time on some file systems (half a second with online discard):
// the edit that replaced the archive need not wait for it.
void CloseInBackground(UniqueFd fd);
