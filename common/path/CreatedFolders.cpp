#include "common/path/CreatedFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/system/FileOps.h"
#include "common/system/UniqueFd.h"

void CreatedFolders::Note(std::string path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const std::lock_guard lock(mutex_);
  folders_.push_back({std::move(path), FileIdentity{st.st_dev, st.st_ino}});
}

bool CreatedFolders::CreateChain(std::u16string_view folder) {
  std::vector<std::string> made;
  const bool created = CreateFolderChainNoting(folder, made);
  const int error = errno;
  for (std::string& path : made) Note(std::move(path));
  errno = error;
  return created;
}

void CreatedFolders::RemoveEmpty() {
  std::vector<Folder> folders;
  {
    const std::lock_guard lock(mutex_);
    folders.swap(folders_);
  }
  // A folder's path is longer than the path of every folder that holds it.
  std::sort(folders.begin(), folders.end(),
            [](const Folder& a, const Folder& b) { return a.path.size() > b.path.size(); });
  for (const Folder& folder : folders) {
    const size_t slash = folder.path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.path.substr(0, slash);
    const std::string name = slash == std::string::npos ? folder.path : folder.path.substr(slash + 1);
    const UniqueFd at(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!at || ::fstatat(at.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        FileIdentity{st.st_dev, st.st_ino} != folder.identity) {
      continue;
    }
    // Fails, and removes nothing, unless the folder is empty.
    ::unlinkat(at.Get(), name.c_str(), AT_REMOVEDIR);
  }
}
