#pragma once

#include <string>

#include "common/replace/FileSwap.h"
#include "formats/callback/VroCallback.h"

// Installs swap (the new file in the place of target) while holding target
// exclusively, so that no other opener (another instance of the program) has
// the old file open while it is replaced. Asks 0x10000001 (target shown as
// shownPath) when target is held and 0x10000002 (the new file's path shown as
// newPath) when the swap fails; 2 tries again. A missing target is no
// obstacle. False, with the reason in error, when it gave up.
bool GuardedInstall(FileSwap& swap, const std::u16string& target, VroReporter& reporter,
                    const std::u16string& shownPath, const std::u16string& newPath, std::string& error);
