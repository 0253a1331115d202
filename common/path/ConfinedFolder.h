#pragma once

#include <string>
#include <string_view>

#include "common/path/ConfinedPath.h"
#include "common/system/UniqueFd.h"

// The folder a user chose for output, and the folders and files beneath it
// whose names came from inside files (ConfinedPath.h). The folder's own path
// is the user's choice and is followed as given; beneath it no symbolic link
// is ever followed: every folder is created and opened one component at a
// time, relative to the one before and without following links, so a link
// already lying in the folder (`sub -> /elsewhere`) makes the write fail
// instead of leading it out. Only the link itself may be replaced, by a new
// file of its name (ConfinedOutputFile).
class ConfinedFolder {
 public:
  // Opens the folder (the current folder when empty), creating it and its
  // parents when missing. False, with the reason in error, when it cannot be.
  bool Open(std::u16string_view folder, std::string& error);

  // The folder at `name` beneath (a ConfinedTarget's name or its folder
  // part), creating each missing folder on the way. Fails, with the reason
  // in error, on a component that is a symbolic link or not a folder, on an
  // empty, "." or ".." component, and on any system error. An empty name is
  // the folder itself.
  UniqueFd OpenBeneath(std::u16string_view name, std::string& error) const;

  int Fd() const { return fd_.Get(); }
  const std::u16string& Path() const { return path_; }

 private:
  UniqueFd fd_;
  std::u16string path_;
};

// A new file beneath a ConfinedFolder that takes the place of its name only
// once written whole (Commit): the content goes into a temporary file in the
// same folder, which is renamed over the name. A failure of the writing, of
// the commit or of the program leaves no partial file at the name and never
// harms a file already there (only a crash may leave ".<name>.<random>.tmp").
// An existing file keeps its permission bits (ReplacementMode: never a
// set-id bit), and its owner where the process may set it; a symbolic link
// at the name is replaced, not written through. Not synced to the disk: a
// power loss may lose what was just written.
class ConfinedOutputFile {
 public:
  ConfinedOutputFile() = default;
  // Removes the temporary file unless it was committed.
  ~ConfinedOutputFile();
  ConfinedOutputFile(const ConfinedOutputFile&) = delete;
  ConfinedOutputFile& operator=(const ConfinedOutputFile&) = delete;

  // Creates the folders of target.name beneath root (as OpenBeneath) and the
  // temporary file in the last of them, empty and open for writing. root is
  // needed only during this call.
  bool Create(const ConfinedFolder& root, const ConfinedTarget& target, std::string& error);
  // The temporary file's descriptor (owned by this object).
  int Fd() const { return file_.Get(); }
  // A path that opens this very file (through the descriptor, not looked up
  // in the folders again), for the file streams, which open by path.
  std::u16string StreamPath() const;
  // Closes the file, reporting a failed write there, gives it the owner
  // (where allowed) and the permission bits of a file it replaces, and
  // renames it over the name, unless the file at the name is one the
  // program protects (ProtectedFiles.h, looked at the moment of the rename).
  // A file not put in place stays with this object, which removes it.
  bool Commit(std::string& error);

 private:
  UniqueFd folder_;
  UniqueFd file_;
  std::string tempName_;
  std::string finalName_;
  std::u16string shownPath_;  // for messages
};
