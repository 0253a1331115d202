#pragma once

#include <string>

#include "launcher/manifest/UpdateDecision.h"

// The launcher's own files, which no list of the manifest may name: the
// launcher itself, "public.pin", the downloaded "NewLauncher.dat" and the
// installation folder. Removing one of them, or putting a resource in its
// place, would leave nothing to repair the installation with. An entry
// names one when its name beneath the launcher's folder is theirs, or when
// it leads to the same file (device and inode, links followed).
//
// Returns why an entry of the remove list or of the resource list names one
// of them (the list, the entry as listed, and which file), or an empty text
// when none does. launcherPath is the running launcher's file, in
// launcherFolder (with a trailing '/').
std::string NamedOwnFile(const UpdateDecision& decision, const std::u16string& launcherPath,
                         const std::u16string& launcherFolder);
