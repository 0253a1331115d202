#pragma once

#include <string>
#include <string_view>
#include <vector>

// Pieces shared by the files the program keeps for the user's desktop (the
// freedesktop way): base folders, desktop entry values, safe writes.
namespace desktop_files {

// The XDG base folders, as the base directory rules give them ($HOME based
// when the variables are unset); empty when there is no home folder.
struct XdgFolders {
  std::string dataHome;
  std::string configHome;
  std::vector<std::string> dataDirs;  // absolute ones only
};
XdgFolders Folders();

// The characters that an entry's "Exec" command line reserves.
inline constexpr std::string_view kExecReserved = " \t\n\"'\\><~|&;$*?#()`";

// text as a desktop entry's string value (\\ \n \t \r escaped).
std::string EscapeValue(std::string_view text);
// One argument of an entry's "Exec" command, quoted when it holds a
// character the entry's command line reserves (before EscapeValue).
std::string ExecArgument(std::string_view argument);

// Writes text as the file at path by a safe replacement, making its folder
// when missing. False, with why (when given) set, on failure; the file is
// then as it was.
bool WriteText(const std::string& path, std::string_view text, std::string* why);

// Sets why (when given) to reason; false, for "return Fail(...)".
bool Fail(std::string* why, std::string reason);

}  // namespace desktop_files
