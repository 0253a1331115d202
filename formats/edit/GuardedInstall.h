#pragma once

#include <functional>
#include <string>

#include "common/replace/FileSwap.h"
#include "formats/callback/VroCallback.h"

// Tries to hold the file a swap replaces exclusively (the advisory lock that
// keeps instances of the program apart); false, with the reason in why,
// while another opener holds it.
using HoldTarget = std::function<bool(std::string& why)>;

// Installs swap (the new file in the place of its target) while hold holds
// the target exclusively, so that no other opener (another instance of the
// program) has the old file open while it is replaced. Asks 0x10000001
// (target shown as shownPath) while it cannot be held and 0x10000002 (the
// new file's path shown as newPath) when the swap fails, each with the
// reason of the failure; 2 tries again.
// However long the page takes to answer, every attempt checks again that
// the target is the file the swap is to replace, and the swap compares what
// it takes out (FileSwap.h): when another program has put its own file
// there or removed it, it gives up at once, without a question, with
// nothing replaced or removed (swap.TargetChanged()). False, with the
// reason in error, when it gave up.
bool GuardedInstall(FileSwap& swap, const HoldTarget& hold, VroReporter& reporter, const std::u16string& shownPath,
                    const std::u16string& newPath, std::string& error);
// GuardedInstall holding the file at target by opening it; a missing target
// is no obstacle.
bool GuardedInstall(FileSwap& swap, const std::u16string& target, VroReporter& reporter,
                    const std::u16string& shownPath, const std::u16string& newPath, std::string& error);
