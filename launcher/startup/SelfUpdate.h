#pragma once

#include <chrono>
#include <string>

#include "common/system/UniqueFd.h"

class ConfinedFolder;

// The file work of the launcher's self-update.
//
// A self-update runs in three processes: the running launcher downloads the
// new one beside itself as "NewLauncher.dat" and starts it with "update:";
// the new one puts a copy of itself in the old one's place and starts that
// with "del:"; the launcher, under its usual name again, deletes
// "NewLauncher.dat" and goes on as a normal start.

// The name of the downloaded launcher in the launcher's folder.
inline constexpr std::u16string_view kNewLauncherName = u"NewLauncher.dat";

// Deletes a file, trying again every millisecond while the system reports
// it busy or while the file carries the in-use mark (a stage still ending
// uses it, or another user's self-update has put a new one there), for at
// most timeout. True when the file is gone (also when it was missing from
// the start); false with errno EBUSY when it stayed in use. A failure that
// waiting cannot mend (no permission, a read-only file system, a folder)
// ends the attempts at once.
bool DeleteFileWithRetry(const std::u16string& path,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(600000));

enum class LauncherReplacement {
  kReplaced,
  kCopyFailed,    // the copy could not be written or did not match the source
  kSwapFailed,    // the copy could not take the old file's place
};

// Puts a copy of the launcher open as source (the running one, OpenOwnFile)
// at `name`, a file of the installation folder, where no symbolic link is
// followed (common/path/ConfinedReplace.h): a link at the name is replaced
// by the copy, never written through. The copy is written beside the name,
// given its mode, synced and compared with source (SHA-1), all through the
// descriptors of the two files, never by a name that another program could
// change meanwhile; only then does it take the name in one rename. So at
// every moment the name holds a complete launcher, old or new, and on
// failure the old one is untouched. The copy gets the permission bits of the
// file it replaces (source's where the name holds no file, so it can run).
// placed receives a read-only descriptor of the copy, marked as in use,
// once it holds the name: the file to start, whatever the name holds by
// then. A copy that does not hold the name after the rename (another
// program put something else there in that moment) gives kSwapFailed. why
// tells the reason of a failure.
LauncherReplacement ReplaceLauncherFile(const ConfinedFolder& installation, const std::u16string& name, int source,
                                        std::string& why, UniqueFd& placed);

// ReplaceLauncherFile, tried again while another opener holds the file at
// the name (a launcher that is reading it) until deadline; a file still
// held then gives kSwapFailed.
LauncherReplacement ReplaceLauncherFileWhenFree(const ConfinedFolder& installation, const std::u16string& name,
                                                int source, std::chrono::steady_clock::time_point deadline,
                                                std::string& why, UniqueFd& placed);

// Gives a downloaded launcher, open as fd, the permission to run: the user
// may read and run it, and whoever may read it may run it. False when the
// mode cannot be changed.
bool MakeExecutable(int fd);

// "NewLauncher.dat" carries the in-use mark (common/replace/StrayFiles.h)
// from its download to the end of the second stage, so that no launcher of
// another user sharing the installation removes it as stale meanwhile: the
// first stage holds the mark from the download on (ReplaceBeneath's keep)
// until the second stage, which runs from the file, has marked it too.

// Opens the running launcher's own file, read-only: the file this process
// runs, whatever its name holds by now. It carries the in-use mark for as
// long as the returned descriptor stays open (where the system allows the
// mark). None when the file cannot be opened.
UniqueFd OpenOwnFile();

// Waits until the file open as marked carries the mark through another
// descriptor too (the next stage took it over), for at most timeout. True
// when it does.
bool WaitForMarkTakenOver(int marked, std::chrono::milliseconds timeout);
