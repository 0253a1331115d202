#pragma once

#include <string>

#include "common/path/ConfinedFolder.h"
#include "common/replace/ReplaceFileSafely.h"
#include "common/system/UniqueFd.h"

// ReplaceFileSafely for a file beneath a ConfinedFolder: the folders on the
// way are made and entered without following a symbolic link, and a link
// at the name itself is replaced by the new file, never written through
// (ConfinedOutputFile). The file that holds the name now is locked for the
// while (ConfinedOutputFile::LockReplaced), so another opener that holds it
// makes the replacement fail. write fills the new file, beside the name,
// which carries the in-use mark (common/replace/StrayFiles.h) meanwhile;
// verify (when given) reads it back through its descriptor, and only then
// is it synced to the disk and does it take the name, its folder synced
// after. On any failure the name holds what it held, no temporary file
// stays, and error (when given) says why.
//
// keep, when given, receives a read-only descriptor of the new file once it
// holds the name (ConfinedOutputFile::TakeMark): the file carries the in-use
// mark (common/replace/StrayFiles.h) for as long as it stays open, so no
// cleanup takes it for a dead writer's leftover, and the descriptor still
// reaches the file if the name is changed later.
bool ReplaceBeneath(const ConfinedFolder& root, const ConfinedTarget& target, const FileWriter& write,
                    const FileVerifier& verify = {}, std::string* error = nullptr, UniqueFd* keep = nullptr);
