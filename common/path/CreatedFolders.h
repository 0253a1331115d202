#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/system/FileIdentity.h"

// The folders one task created on the way to its files, so that at its end
// it can take back those it left empty (a task stopped, or one whose every
// item was skipped), and only those. Paths are native (NativePath.h). Notes
// may come from several threads at once.
class CreatedFolders {
 public:
  // Notes the folder at path, which this process has just created (its mkdir
  // succeeded). Its identity is read now, from the entry at path itself.
  void Note(std::string path);

  // Creates the folder and every missing folder above it
  // (CreateFolderChain, FileOps.h) and notes each one this call made. True
  // when the path names a folder afterwards; on false, errno tells why.
  bool CreateChain(std::u16string_view folder);

  // Removes every noted folder that is empty, the folders within a folder
  // before it, and forgets them all. A folder goes only while the entry at
  // its path is still the folder that was created (same identity, and a
  // folder, not a link to one: the entry itself is never followed), and
  // only when empty (the system's rmdir). So a folder that existed before,
  // one that holds anything (a file of another program included), one put
  // in the place of a created folder, and each folder above one that stays,
  // all stay (unless the system gave a folder made there, after the created
  // one was removed, the same identity again). What cannot be removed stays
  // without a word.
  void RemoveEmpty();

 private:
  struct Folder {
    std::string path;
    FileIdentity identity;
  };
  std::mutex mutex_;
  std::vector<Folder> folders_;
};
