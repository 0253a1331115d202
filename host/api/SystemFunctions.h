#pragma once

#include "host/script/ScriptFunctionTable.h"

// The page's functions of the system: "systemEnv", "fileAssociation",
// "generateToken", "clearSchemeCaches", "hashString", "hashFile" and
// "getDiskInfo".
void RegisterSystemFunctions(ScriptFunctionTable& table);
