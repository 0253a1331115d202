#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Probes and changes of single files and folders. Paths are native ('/' is
// the only separator, NativePath.h). None of these functions throws or shows
// a message; where one fails, errno tells why.

enum class IfUndeletable {
  kFail,
  // Move the file aside, to a new temporary name in its own folder, where it
  // stays.
  kMoveAside,
};

// Removes the file (a symbolic link itself, never its target; never a
// folder). True when the file is gone afterwards, also when it was missing
// from the start, or, with kMoveAside, when it was moved aside. A file's
// permission bits do not matter on this system: removal depends on the
// folder.
bool DeleteFileForced(std::u16string_view path, IfUndeletable fallback);

// True when the path names an existing file or folder (following symbolic
// links: a dangling link names nothing).
bool PathExists(std::u16string_view path);

// True and the size when the path names a file, or a folder (size 0).
// Files of 4 GiB or more give false with errno EOVERFLOW: their size does
// not fit and the program cannot handle them.
bool GetFileSizeByFind(std::u16string_view path, uint32_t& size);

// Creates the folder and every missing folder above it (mode 0777 less the
// umask). True when the path names a folder afterwards (an existing folder
// gives true without any change, even one created by someone else in the
// meantime); an empty path gives false.
bool CreateFolderChain(std::u16string_view path);
// CreateFolderChain, appending to created each folder this call made itself
// (its mkdir succeeded; not one that was there, nor one another process made
// meanwhile), as a native path, outermost first, whatever the result.
bool CreateFolderChainNoting(std::u16string_view path, std::vector<std::string>& created);

// CreateFolderChain of the folder that holds the file; true for a bare name
// (its folder is the current one).
bool CreateParentFolder(std::u16string_view filePath);

// True when a new file can be created in the folder; the probe file is
// removed again. An empty path gives false.
bool IsFolderWritable(std::u16string_view folder);

// An existing file: true when it can be opened for reading and writing (it
// is not changed; a file another instance of this program holds exclusively
// counts as not writable). A missing file: true when it can be created; it is
// created exclusively, so nobody else's file is ever truncated, and removed
// again. A folder gives false.
bool IsFileWritable(std::u16string_view path);
