#pragma once

#include "host/script/ScriptFunctionTable.h"

// The native functions of the page: the table with every function built so
// far filled in. Each group of functions fills its rows here, from its own
// file in this folder.
ScriptFunctionTable MakeScriptFunctionTable();
