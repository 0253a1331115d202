#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/system/UniqueFd.h"

// The mode a file that takes the place of a file of mode `old` gets: the
// permission bits only. The set-user-id, set-group-id and sticky bits never
// pass to a replacement: the old file may have been put there by another
// user, and a program we write with their bits would run as us.
inline mode_t ReplacementMode(mode_t old) { return old & 0777; }

// A new, empty file with a unique name in the folder of a target file, meant
// to take the target's place once written. It is created exclusively (never
// an existing file), close-on-exec, and marked as in use (StrayFiles.h) for
// as long as the object holds it. When the target exists, the file gets the
// target's owner (where the process may set it) and its ReplacementMode plus
// the owner's read and write bits, so that it can be written and read back
// whatever the target allows; ApplyTargetMode gives it exactly the target's
// ReplacementMode once it is written. Without a target it gets 0666 less the
// umask. The object owns the file: it is removed when the object dies, unless
// Keep() said that it has moved on.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;

  // Creates ".<target's name>.<random>.tmp" (hidden) in target's folder (the name part
  // shortened when needed to stay a valid file name). Removes a file this
  // object held before. False, with LastError, when nothing was created.
  bool Create(const std::u16string& target);
  // The file's path; empty when the object holds no file.
  const std::u16string& Path() const { return path_; }
  // The path the last Create made or, when it failed, the last one it tried
  // (no file of ours is there); empty when it tried none.
  const std::u16string& AttemptedPath() const { return attempted_; }
  // Gives the file the ReplacementMode of the target as it was when Create
  // ran. Call it when the content is written and closed, just before the
  // file takes the target's place. True at once when there was no target;
  // false, with LastError, when the bits cannot be set.
  bool ApplyTargetMode();
  // The file stays when the object dies (it was renamed or handed on); its
  // in-use mark goes.
  void Keep();
  // Removes the file now. True when the object holds no file afterwards.
  bool Remove();
  const std::string& LastError() const { return error_; }

 private:
  std::u16string path_;
  std::u16string attempted_;
  UniqueFd fd_;  // open while the object holds the file: it carries the mark
  int targetMode_ = -1;  // the target's permission bits, -1 without a target
  std::string error_;
};

// Tries make(candidate) on fresh paths ".<target's name>.<random><suffix>" in
// target's folder (the name part shortened to keep a valid file name) until
// make succeeds or fails with an errno other than EEXIST. Returns the path
// that worked, or an empty string with errno telling the last failure.
std::string MakeUniqueBeside(const std::string& target, std::string_view suffix,
                             const std::function<bool(const std::string& candidate)>& make);

// A new file ".<target's name>.<random>.tmp" beside target (MakeUniqueBeside),
// created exclusively and close-on-exec (open(2) flags, O_CREAT and O_EXCL
// added, with mode less the umask) and marked as in use (StrayFiles.h)
// before any cleanup can take it for a dead replacement's: a cleanup that
// removed it in the moment before its mark makes this try another name.
// target is a path relative to folder (a descriptor, or AT_FDCWD); file
// receives the new file open with flags. The mark lasts
// while mark, a read-only description of the file's own that outlives
// file, stays open; without mark, while file does (flags must open it for
// reading). Returns the new file's path relative to folder, or an empty
// string with errno set; tried, when given, receives the last
// one tried.
std::string CreateMarkedBeside(int folder, const std::string& target, int flags, mode_t mode, UniqueFd& file,
                               UniqueFd* mark = nullptr, std::string* tried = nullptr);

// CreateMarkedBeside of a path, the file open for reading only as fd, which
// holds the mark.
inline std::string CreateMarkedBeside(const std::string& target, mode_t mode, UniqueFd& fd,
                                      std::string* tried = nullptr) {
  return CreateMarkedBeside(AT_FDCWD, target, O_RDONLY, mode, fd, nullptr, tried);
}
