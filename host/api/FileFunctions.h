#pragma once

#include "host/script/ScriptFunctionTable.h"

// The page's functions of paths, files and folders: "pathFunction",
// "createFolder", "removeFolder", "removeFile", "moveFile", "copyFile",
// "findFile", "getFileSize", "getTempFile", "getAppPath", "pathExisted",
// "testFolderWritable" and "testFileWritable". Paths from the page may use
// '\' as a separator too. The file of an archive open in the program is
// never removed, moved away or copied over, and no folder on the way to it
// is removed or moved (false): the archive would be gone from under the
// program. A refusal, and a move or copy that fails, says why
// (ExplainFailure: the page reads it with "lastReason").
void RegisterFileFunctions(ScriptFunctionTable& table);
