#pragma once

#include "host/desktop/DesktopPorts.h"
#include "host/script/ScriptFunctionTable.h"

// The page's functions of the program itself: "version", "quit",
// "clientReady", "LCID", the page's options ("getOption", "setOption",
// "saveOption") and the launch options ("serverOption"), and the sound
// preview of files ("playSound", "stopSound", "soundPlaying").
void RegisterAppFunctions(ScriptFunctionTable& table, const DesktopPorts& ports);
