#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Where a name found inside a file (an archive entry name, a list-file path,
// a packed-file name, a manifest list) becomes a file on disk, that file must
// stay inside the output folder chosen by the user. Every such place builds
// its path here, and creates the file with ConfinedFolder.h, which follows no
// symbolic link beneath the folder.

// Bounds on what a name may expand to, in UTF-8 bytes (those of Linux).
inline constexpr size_t kMaxPathComponentBytes = 255;
inline constexpr size_t kMaxPathBytes = 4095;

// A path beneath a folder: the folder as the user gave it, and the name
// beneath it ('/'-separated components, none empty, "." or "..").
struct ConfinedTarget {
  std::u16string folder;
  std::u16string name;

  // folder, a '/' unless folder is empty or ends with a separator, and name.
  std::u16string Path() const;
};

// The name composed of `pieces`, in order, beneath folder, or nothing when a
// piece could leave the folder or the result cannot be a file name.
//
// Every piece is a name in its own right (an entry's path, a frame's file
// name, a folder named after an archive) and is checked on its own: split at
// '/' and '\', its empty and "." components dropped. Refused, with the reason
// in *why, are:
// - a ".." component anywhere (even where it would stay inside),
// - a piece that starts with a separator (absolute, or a network path),
// - a piece that starts with a drive: a letter followed by ':' ("C:",
//   "C:x"),
// - a NUL character,
// - a result with no component left ("", "./"),
// - a component longer than kMaxPathComponentBytes or a path longer than
//   kMaxPathBytes.
// So a piece is refused for the same reasons wherever it stands in the
// composed name. The check is on the text only: symbolic links already on
// the disk are ConfinedFolder's concern.
std::optional<ConfinedTarget> ConfineName(std::u16string_view folder, std::initializer_list<std::u16string_view> pieces,
                                          std::string* why = nullptr);

// A path the user gave whole, nothing of it taken from a file: its last
// component beneath the folder before it. Nothing when it names no file (it
// ends with a separator, its last component is ".." or too long).
std::optional<ConfinedTarget> ConfineUserPath(std::u16string_view path, std::string* why = nullptr);

// ConfineName(folder, {name}) as one path.
std::optional<std::u16string> ConfinedPath(std::u16string_view folder, std::u16string_view name,
                                           std::string* why = nullptr);
