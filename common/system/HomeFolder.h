#pragma once

#include <string>

// The user's home folder: $HOME when it is an absolute path, else the one
// the user database gives the effective user. Empty when there is none.
std::string HomeFolder();

// A folder of the XDG base directories: the variable's value when it is an
// absolute path, else the home folder with fallback below it
// ("XDG_CONFIG_HOME", ".config" gives "/home/u/.config"). Empty without
// either.
std::string XdgFolder(const char* variable, const char* fallback);
