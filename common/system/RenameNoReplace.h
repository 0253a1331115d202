#pragma once

#include <string>

// Renames from to to unless to exists: false with errno EEXIST then, and
// nothing changed. Where the file system cannot say so in one step
// (RENAME_NOREPLACE), a hard link does it for files: to is made a second
// name of from, then from is removed (should that removal fail, the file
// keeps both names and the result is false). Where neither works (folders,
// file systems without links) there is a short moment in which a file made
// at to by someone else would be replaced. Paths are native (NativePath.h).
bool RenameNoReplace(const std::string& from, const std::string& to);
