#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/core/LockedArchive.h"
#include "host/core/ZANKaCore.h"

class ArchiveRegistry;

// The archives that the editing functions change are always the ones the
// program has open: an edit through a second object on the same file would
// rewrite the file under the registered archive's feet.

// An archive of the registry taken for an edit.
struct TakenArchive {
  // The archive with its lock held by the calling thread; empty when no
  // registered archive names the file, or when it stayed busy.
  LockedArchive archive;
  // A registered archive names the file (whether or not it could be taken).
  bool registered = false;
};

// The archive registered under path or, when there is none, under another
// spelling of the same file: a registered path that names the same device
// and inode as path (symbolic links followed), so "./a.vro", "A.VRO" where
// the names are one file, or a link to it all reach the open archive. A busy
// archive is waited for as ArchiveRegistry::GetArchive waits for it.
TakenArchive TakeArchive(ArchiveRegistry& registry, std::u16string_view path);

// Runs edit(Vro&) on the open archive that key names (TakeArchive), then has
// the render cache forget every picture rendered from that archive before
// the archive's lock is let go, so that the page is never served a picture
// from before the edit. The cache forgets them whatever the edit answered:
// a failed edit leaves the archive as it was, and a forgotten picture costs
// only a render. Nothing when the archive cannot be taken.
template <typename Edit>
auto EditOpenArchive(ZANKaCore& core, std::u16string_view key, Edit&& edit)
    -> std::optional<std::invoke_result_t<Edit, Vro&>> {
  TakenArchive taken = TakeArchive(core.archives(), key);
  if (!taken.archive) return std::nullopt;
  auto result = std::forward<Edit>(edit)(*taken.archive);
  core.ArchiveEdited(taken.archive);
  return result;
}

// The edits of the functions that answer true or false: edit runs as under
// EditOpenArchive; false when the archive cannot be taken or edit answers
// false, and then the reason (the archive's LastError) is the call's
// (ExplainFailure, under the function's name).
bool RunArchiveEdit(ZANKaCore& core, std::u16string_view key, std::u16string_view function,
                    const std::function<bool(Vro&)>& edit);

// Whether writing a file at path would put it in the place of an open
// archive's file (OpenArchiveGuard.h; through a symbolic link too, as the
// safe replacement writes where a link leads). Says why under the
// function's name (ExplainFailure).
bool WouldReplaceOpenArchive(ZANKaCore& core, const std::u16string& path, std::u16string_view function);
