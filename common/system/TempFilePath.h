#pragma once

#include <string>
#include <string_view>

// New, empty temporary files. Each is created exclusively (it did not exist
// before, nobody else created it at the same time) with mode 0600 and a
// unique name of the form "zan-XXXXXX.tmp"; the descriptor used to create it
// is close-on-exec and closed again, so the caller gets a path. The file
// stays until someone removes it. On failure the result is empty and errno
// tells why. Paths are native (NativePath.h).

// The system's temporary folder, with a trailing '/': the first of $TMPDIR,
// $TMP, $TEMP and $TEMPDIR that is set, else /tmp. A variable that names no
// folder gives an empty text (errno set) rather than another folder.
std::u16string GetTempFolder();

// A new file in the system's temporary folder (GetTempFolder).
std::u16string GetTempFilePath();

enum class TempFileIn {
  kFolderOfPath,  // beside the file that path names (a bare name: the current folder)
  kPathItself,    // path names the folder
};

// A new file in the folder that path gives (see TempFileIn); an empty path
// gives GetTempFilePath. Used to build a file beside the one it replaces.
std::u16string GetTempFileInFolder(std::u16string_view path, TempFileIn where);
