/*
 * Finds the home folder from $HOME when that is an absolute path, and otherwise from the user
 * database entry of the effective user. XDG folders are then built on top of that home folder.
 */
#include "common/system/HomeFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/system/NativePath.h"

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  passwd entry{}, *found = nullptr;
  // If the entry does not fit in this buffer, getpwuid_r fails and the result is empty.
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

std::string XdgFolder(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return WithTrailingSlash(home) + fallback;
}
