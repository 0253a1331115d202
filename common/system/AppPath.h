#pragma once

#include <string>

// The running program's file: the target of /proc/self/exe. When the file
// was replaced or removed while the program runs (an update), the path it
// had is given, without the system's " (deleted)" mark. Empty when it cannot
// be read.
std::u16string GetAppFilePath();

// The folder of the program's file, with a trailing '/'; the option files
// and the UI packs live here. Empty when GetAppFilePath is.
std::u16string GetAppFolder();
