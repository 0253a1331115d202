#pragma once

#include <string>
#include <string_view>

// What the program writes to its terminal: only what a user needs (its own
// messages when no message box can be shown, Qt's critical errors), unless
// ZAN_DEBUG=1 asks for the debug output.
//
// Without ZAN_DEBUG, QuietTerminal (called before the QApplication exists)
// sends Qt's debug, info and warning messages (the browser's start-up
// report, its sandbox notice, the warnings of the platform plugins) to the
// debug output, which then goes nowhere, and has the browser's engine log
// only fatal errors. With ZAN_DEBUG=1 all of it reaches the terminal as
// before. The sound set-up's messages are kept in check where the sound
// libraries are opened (SoundLibraries.h).
void QuietTerminal();

// The browser engine's command-line flags with its log level at fatal
// errors only, unless the flags choose a level themselves.
std::string QuietEngineFlags(std::string_view flags);
