/*
 * Records, when the guard is made, the identities of the registered archive files and of every
 * folder entry leading to them; Names and HoldsArchive then look a path's identity up in those two
 * sets.
 */
#include "host/api/OpenArchiveGuard.h"

#include <filesystem>
#include <string>

#include "common/text/TextTrim.h"
#include "common/text/Utf.h"
#include "host/core/ArchiveRegistry.h"

namespace {

namespace fs = std::filesystem;

// Adds the directory entries that resolving file goes through, up to its
// folder: "/", "/a", "/a/b" for "/a/b/x.vro".
void AddFoldersOnTheWay(const fs::path& file, std::set<FileIdentity>& folders) {
  fs::path reached;
  for (const fs::path& part : file.parent_path()) {
    reached /= part;
    if (const auto entry = IdentityOfEntry(Utf8ToWide(reached.string()))) folders.insert(*entry);
  }
}

}  // namespace

OpenArchiveGuard::OpenArchiveGuard(ArchiveRegistry& registry) {
  for (const FileIdentity& file : registry.Files()) files_.insert(file);
  // With no open archive both sets stay empty, so HoldsArchive is false as well.
  if (files_.empty()) return;
  for (const std::u16string& path : registry.Paths()) {
    const fs::path given(WideToUtf8(path));
    std::error_code error;
    const fs::path absolute = fs::absolute(given, error);
    if (!error) AddFoldersOnTheWay(absolute, folders_);
    // The canonical form follows links, so the folders of the file's real place count as well as
    // those of the path it was opened under.
    const fs::path real = fs::canonical(given, error);
    if (!error) AddFoldersOnTheWay(real, folders_);
  }
}

bool OpenArchiveGuard::Names(std::u16string_view path) const {
  if (files_.empty()) return false;
  const auto entry = IdentityOfEntry(path);
  return entry && files_.count(*entry) != 0;
}

bool OpenArchiveGuard::HoldsArchive(std::u16string_view folder) const {
  if (folders_.empty()) return false;
  std::u16string trimmed(folder);
  TrimW(trimmed);
  while (trimmed.size() > 1 && trimmed.back() == u'/') trimmed.pop_back();
  const auto entry = IdentityOfEntry(trimmed);
  return entry && folders_.count(*entry) != 0;
}
