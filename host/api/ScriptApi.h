#pragma once

#include "host/desktop/DesktopPorts.h"
#include "host/script/ScriptFunctionTable.h"

// The native functions of the page: the table with every function built so
// far filled in. Each group of functions fills its rows here, from its own
// file in this folder. ports: the desktop of the window and dialog functions
// (none: a desktop without a window, dialogs or keys).
ScriptFunctionTable MakeScriptFunctionTable(const DesktopPorts& ports = {});
