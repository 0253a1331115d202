#pragma once

#include <string>
#include <string_view>

// Files of one extension opened with the program's command, for the current
// user, in the freedesktop way:
// - a desktop entry "carvester-<ext>.desktop" under $XDG_DATA_HOME/applications
//   that runs the command (hidden from menus);
// - the MIME type of "*.<ext>" from the shared MIME database, or, when the
//   database has none, a type "application/x-carvester-<ext>" of our own
//   (a package "carvester-<ext>.xml" under $XDG_DATA_HOME/mime/packages and
//   update-mime-database run on that folder);
// - that entry put first for the type in $XDG_CONFIG_HOME/mimeapps.list
//   ("Default Applications" and "Added Associations"), in front of the
//   applications already listed there, which keep their places behind it.
// Removal takes all of this back (the entry, our own type, our name in
// mimeapps.list), so the user's earlier choice for the type is the default
// again. The folders default as the XDG base directory rules say ($HOME
// based). ext is compared in lower case: "VRO" and "vro" are one
// association, as on the system the pages were written for.
//
// Beside this the program records the association in its settings store
// (Registry.h) under the keys the pages were written for: ".<ext>" (the
// class name), "CARVESTER_<ext>\Shell\Open\Command" (the command) and
// "CARVESTER_<ext>\DefaultIcon" (the icon); removal deletes those keys, the
// deepest first.
//
// The command is a command line as pages write it: arguments separated by
// blanks, '"' around arguments with blanks; "%1" (or "%L") stands for the
// file and becomes the entry's "%f" ("%f" is added at the end when the
// command names no file). The icon is a file path, and a ",<index>" behind
// it is dropped.

// Registers (command not empty) or removes (command empty) the association
// of extension (with or without its leading '.'). Registering checks that
// the command can be written as an entry's command, then writes the
// settings keys in the order above, stopping at the first failure, then the
// desktop files. True when everything was written; a failure of the desktop
// files takes back what this call made of them. Removing deletes the six
// settings keys in order, stopping at the first that fails, and takes back
// the desktop files in any case; true only when all of it succeeded (so
// removing an association that was never made gives false). why, when
// given, receives the reason of a failure.
bool SetFileAssociation(std::u16string_view extension, std::u16string_view command, std::u16string_view icon,
                        std::string* why = nullptr);

// The parts, for the tests and for callers that want one side only.
namespace file_association {

// The entry's "Exec" value of a command line (escaped as the desktop entry
// format wants it); empty, with why, for a command that cannot be written
// as one (an empty program, a "%1" inside a quoted argument).
std::string ExecLine(std::u16string_view command, std::string* why = nullptr);

// mimeapps.list text with desktopId put first for mimeType in "Default
// Applications" and "Added Associations" (sections made when missing), every
// other line kept.
std::string WithDefaultApplication(std::string_view list, std::string_view mimeType, std::string_view desktopId);
// mimeapps.list text with desktopId taken out of every list of the
// association sections; a key whose list becomes empty goes.
std::string WithoutApplication(std::string_view list, std::string_view desktopId);

}  // namespace file_association
