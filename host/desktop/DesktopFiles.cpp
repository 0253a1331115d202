/*
 * Builds the pieces that the desktop-entry writers share. Folders lists the XDG data and config
 * homes plus the absolute folders of XDG_DATA_DIRS. EscapeValue and ExecArgument shape text for an
 * entry: an argument is quoted first, then the whole line is escaped. WriteText makes the parent
 * folder and then puts the file in place through ReplaceFileSafely. Fail lets each failing step
 * set the optional reason and return false in one statement.
 */
#include "host/desktop/DesktopFiles.h"

#include <cstdlib>

#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/system/FileOps.h"
#include "common/system/HomeFolder.h"
#include "common/text/Utf.h"

namespace desktop_files {

XdgFolders Folders() {
  XdgFolders folders{XdgFolder("XDG_DATA_HOME", ".local/share"), XdgFolder("XDG_CONFIG_HOME", ".config"), {}};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // An unset or empty XDG_DATA_DIRS falls back to the two standard folders; relative entries are
  // dropped, and so are the empty ones that "::" or a trailing colon leaves.
  std::string_view rest = dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share";
  while (!rest.empty()) {
    const size_t end = rest.find(':');
    const std::string_view dir = rest.substr(0, end);
    if (!dir.empty() && dir.front() == '/') folders.dataDirs.emplace_back(dir);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return folders;
}

std::string EscapeValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ExecArgument(std::string_view argument) {
  // A bare word passes as it is; an empty argument is quoted too, so it becomes "" rather than
  // vanishing from the command line.
  if (!argument.empty() && argument.find_first_of(kExecReserved) == std::string_view::npos) return std::string(argument);
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

bool WriteText(const std::string& path, std::string_view text, std::string* why) {
  if (!CreateParentFolder(Utf8ToWide(path))) return Fail(why, "cannot create the folder of " + path);
  const auto write = [&](KaBaseFileStream& out, std::string&) {
    return out.Write(text.data(), static_cast<uint32_t>(text.size()));
  };
  std::string error;
  if (ReplaceFileSafely(Utf8ToWide(path), write, {}, &error)) return true;
  return Fail(why, "cannot write " + path + ": " + error);
}

}  // namespace desktop_files
