#pragma once

#include <chrono>
#include <string>

#include "common/system/UniqueFd.h"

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

// Puts a copy of source in target's place. The copy is written beside
// target, synced and compared with source (SHA-1) before it replaces target
// in one rename; the old file stays as a backup until then, so at every
// moment target names a complete launcher, old or new, and on failure the
// old one is untouched. The copy gets target's permission bits, as the
// installation had them (source's when there is no target, so it can run).
// why tells the reason of a failure.
LauncherReplacement ReplaceLauncherFile(const std::u16string& target, const std::u16string& source, std::string& why);

// ReplaceLauncherFile, tried again while another opener holds target (a
// launcher that is reading it) until deadline; a target still held then
// gives kSwapFailed.
LauncherReplacement ReplaceLauncherFileWhenFree(const std::u16string& target, const std::u16string& source,
                                                std::chrono::steady_clock::time_point deadline, std::string& why);

// Gives a downloaded launcher, open as fd, the permission to run: the user
// may read and run it, and whoever may read it may run it. False when the
// mode cannot be changed.
bool MakeExecutable(int fd);

// "NewLauncher.dat" carries the in-use mark (common/replace/StrayFiles.h)
// from its download to the end of the second stage, so that no launcher of
// another user sharing the installation removes it as stale meanwhile: the
// first stage holds the mark from the download on (ReplaceBeneath's keep)
// until the second stage, which runs from the file, has marked it too.

// Marks the running launcher's own file as in use for as long as the
// returned descriptor stays open; none when the file cannot be opened.
UniqueFd MarkOwnFileInUse();

// Waits until the file open as marked carries the mark through another
// descriptor too (the next stage took it over), for at most timeout. True
// when it does.
bool WaitForMarkTakenOver(int marked, std::chrono::milliseconds timeout);
