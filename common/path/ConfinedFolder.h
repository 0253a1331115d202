#pragma once

#include <string>
#include <string_view>

#include "common/path/ConfinedPath.h"
#include "common/system/DescriptorPath.h"
#include "common/system/UniqueFd.h"

class CreatedFolders;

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
  // What OpenBeneath does with a folder that is missing on the way.
  enum class Missing { kCreate, kFail };

  // Opens the folder (the current folder when empty), creating it and its
  // parents when missing. False, with the reason in error, when it cannot be.
  bool Open(std::u16string_view folder, std::string& error);

  // From now on, every folder that Open and OpenBeneath create (those on
  // the way to a ConfinedOutputFile too) is noted in created, which must
  // outlive this object's use; null notes none.
  void NoteCreatedIn(CreatedFolders* created) { created_ = created; }

  // The folder at `name` beneath (a ConfinedTarget's name or its folder
  // part), creating each missing folder on the way (or, with kFail, failing
  // on it). Fails, with the reason in error and errno telling the kind, on a
  // component that is a symbolic link (ELOOP) or not a folder (ENOTDIR), on
  // an empty, "." or ".." component (EINVAL), on a missing folder with kFail
  // (ENOENT), and on any system error. An empty name is the folder itself.
  UniqueFd OpenBeneath(std::u16string_view name, std::string& error, Missing missing = Missing::kCreate) const;

  // The folder that holds the file at `name` beneath (OpenBeneath of the
  // part before its last '/', creating nothing) and that last part, for the
  // *at() calls of the system on the file itself, which are never to follow
  // a link there (AT_SYMLINK_NOFOLLOW, O_NOFOLLOW; unlinkat and renameat
  // follow none). On failure the folder is not open, with error and errno
  // as OpenBeneath's (EINVAL also for a name whose last part is no name).
  struct Parent {
    UniqueFd folder;
    std::string leaf;
  };
  Parent OpenParent(std::u16string_view name, std::string& error) const;

  // Removes the entry at `name` beneath: the name itself (a link goes, not
  // what it leads to), never a file reached through a link on the way, and
  // never a folder.
  enum class Removal {
    kRemoved,
    kAbsent,      // nothing of that name (a file on the way holds none either)
    kBeyondLink,  // a link on the way: the name lies outside the folder
    kFailed,      // the system refused, or a folder is there; error says why
  };
  Removal RemoveBeneath(std::u16string_view name, std::string& error) const;

  int Fd() const { return fd_.Get(); }
  const std::u16string& Path() const { return path_; }

 private:
  UniqueFd fd_;
  std::u16string path_;
  CreatedFolders* created_ = nullptr;
};

// A new file beneath a ConfinedFolder that takes the place of its name only
// once written whole (Commit): the content goes into a temporary file in the
// same folder, which is renamed over the name. A failure of the writing, of
// the commit or of the program leaves no partial file at the name and never
// harms a file already there (only a crash may leave ".<name>.<random>.tmp").
// An existing file keeps its permission bits (ReplacementMode: never a
// set-id bit), and its owner where the process may set it; a symbolic link
// at the name is replaced, not written through. Unless committed kSynced, it
// is not synced to the disk: a power loss may lose what was just written.
class ConfinedOutputFile {
 public:
  ConfinedOutputFile() = default;
  // Removes the temporary file unless it was committed.
  ~ConfinedOutputFile();
  ConfinedOutputFile(const ConfinedOutputFile&) = delete;
  ConfinedOutputFile& operator=(const ConfinedOutputFile&) = delete;

  // Whether Commit makes the new file durable: kSynced writes the file to
  // the disk before it takes the name, and the folder after.
  enum class Durability { kAsWritten, kSynced };

  // Creates the folders of target.name beneath root (as OpenBeneath) and the
  // temporary file in the last of them, empty and open for writing. root is
  // needed only during this call. From its creation until this object goes
  // (or TakeMark), through the rename too, the file carries the in-use mark
  // (common/replace/StrayFiles.h), so that no cleanup, of this program or
  // another instance, takes it for a dead writer's leftover. (Where the
  // system has no such marks the file goes unmarked.)
  bool Create(const ConfinedFolder& root, const ConfinedTarget& target, std::string& error);
  // Takes an exclusive advisory lock (flock) on the regular file that holds
  // the name now, if any, until this object goes: as the program's file
  // streams do, so a file that another instance holds open is not replaced
  // under it. A link or anything else at the name is not opened. False,
  // with the reason in error, when another opener holds the file.
  bool LockReplaced(std::string& error);
  // The temporary file's descriptor (owned by this object).
  int Fd() const { return file_.Get(); }
  // A path that opens this very file (through the descriptor, not looked up
  // in the folders again), for the file streams, which open by path.
  std::u16string StreamPath() const;
  // Closes the file, reporting a failed write there, gives it the owner
  // (where allowed) and the permission bits of a file it replaces, and
  // renames it over the name, unless the file at the name is one the
  // program protects (ProtectedFiles.h, looked at the moment of the rename)
  // or the temporary name no longer holds this file (another program put
  // something else there, which is neither moved nor removed). A file not
  // put in place stays with this object, which removes it.
  bool Commit(std::string& error, Durability durability = Durability::kAsWritten);
  // Hands over the read-only descriptor that carries the file's in-use mark
  // (after Commit, of the file at the name); the mark lasts while
  // it stays open. The file can be run meanwhile, which a file open for
  // writing cannot.
  UniqueFd TakeMark() { return std::move(mark_); }

 private:
  UniqueFd folder_;
  UniqueFd file_;
  UniqueFd mark_;
  UniqueFd replacedLock_;
  std::string tempName_;
  std::string finalName_;
  std::u16string shownPath_;  // for messages
};
