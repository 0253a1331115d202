#pragma once

#include <string>

// The user's home folder: $HOME when it is an absolute path, else the one
// the user database gives the effective user. Empty when there is none.
std::string HomeFolder();
