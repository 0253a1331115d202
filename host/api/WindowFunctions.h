#pragma once

#include "host/desktop/DesktopPorts.h"
#include "host/script/ScriptFunctionTable.h"

// The page's functions of the main window and the system's dialogs:
// "titleAction", "fileDialog", "folderDialog", "flashWindow", "messageBox"
// and "getAsyncKeyState".
void RegisterWindowFunctions(ScriptFunctionTable& table, const DesktopPorts& ports);
