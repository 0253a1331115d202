#pragma once

#include "host/script/ScriptFunctionTable.h"

// The page's download function "addDownloadTask" (the worker: DownloadTask.h).
void RegisterDownloadFunctions(ScriptFunctionTable& table);
