#pragma once

#include "launcher/manifest/UpdateDecision.h"

class ConfinedFolder;

// Whether a resource file on disk is the one the manifest names: it is a
// regular file beneath the launcher's folder, reached without following a
// symbolic link, that can be opened, has the manifest's size (0 when it
// gives none) and either the entry allows the quick check or its SHA-1 is
// the manifest's. An entry without a SHA-1 and without the quick check is
// never current, nor is a link, or a file reached through one, whatever it
// leads to: the update puts the file in its place.
//
// A file that exists but cannot be opened (another program holds it, or it
// may not be read) makes the user choose Retry or Cancel, again and again
// until it opens, disappears, or the user cancels; a run without a user
// cancels. A file that cannot be opened counts as not current.
bool IsResourceCurrent(const ConfinedFolder& launcherFolder, const ResourceEntry& entry);
