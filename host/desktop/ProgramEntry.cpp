/*
 * Writes the program's desktop entry, and its icon, under the desktop's data home when the entry
 * is absent. An existing entry is left alone. The entry is checked first, so the program's path
 * and iconPng are consulted only when something is to be written.
 */
#include "host/desktop/ProgramEntry.h"

#include <sys/stat.h>

#include "common/system/AppPath.h"
#include "common/text/Utf.h"
#include "host/desktop/DesktopFiles.h"

using namespace desktop_files;

namespace {

// lstat rather than stat: a dangling symbolic link still counts as present, so nothing is written
// in its place.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool EnsureProgramEntry(std::string_view windowClass, const std::function<std::string()>& iconPng, std::string* why) {
  const std::string dataHome = Folders().dataHome;
  if (dataHome.empty()) return Fail(why, "there is no home folder for the desktop's files");
  const std::string entryPath = dataHome + "/applications/" + std::string(kProgramDesktopId);
  if (Exists(entryPath)) return true;
  const std::string program = WideToUtf8(GetAppFilePath());
  if (program.empty()) return Fail(why, "the program's own file cannot be found");
  std::string command;  // '%' starts a field code in a command
  // Each '%' is doubled before ExecArgument and EscapeValue see it: "/a%b" becomes "/a%%b".
  for (const char c : program) command += c == '%' ? "%%" : std::string(1, c);
  const std::string iconPath = dataHome + "/icons/hicolor/256x256/apps/zan_carvester.png";
  // An icon already on disk is kept and iconPng is not called. A failed icon write returns before
  // the entry is written, passing why on to WriteText.
  if (!Exists(iconPath) && !WriteText(iconPath, iconPng(), why)) return false;
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Zan Carvester\n"
      "Comment=Browses, extracts and edits a game's resource archives and sprite files\n"
      "Exec=" + EscapeValue(ExecArgument(command)) + "\n"
      "Icon=" + EscapeValue(iconPath) + "\n"
      "StartupWMClass=" + EscapeValue(windowClass) + "\n"
      "NoDisplay=true\n"
      "Terminal=false\n";
  return WriteText(entryPath, entry, why);
}
