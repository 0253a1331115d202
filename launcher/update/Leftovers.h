#pragma once

#include <string>

#include "launcher/manifest/UpdateDecision.h"

class ConfinedFolder;

// Removes what launchers that were killed left behind: their temporary
// downloads (TemporaryDownload.h); in the installation, the temporary and
// backup files of replacements (common/replace/StrayFiles.h) of the
// launcher, of public.pin, of a downloaded launcher and, when the decision
// is a resource update, of its resources; and a downloaded launcher that no
// stage of a self-update uses (this user's stages hold the launcher lock,
// which the caller holds now, and every stage marks the file as in use,
// SelfUpdate.h). Each folder is read once, entered without following a
// link; a file that a live launcher uses, whoever runs it, stays. Best
// effort: nothing is reported.
void RemoveLeftovers(const ConfinedFolder& installation, const std::u16string& launcherPath,
                     const UpdateDecision& decision);
