#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where a name found inside a file (an archive entry name, a list-file path,
// a packed-file name, a manifest list) becomes a file on disk, that file must
// stay inside the output folder chosen by the user. Every such place builds
// its path here.

// Bounds on what a name may expand to, in UTF-8 bytes (those of Linux).
inline constexpr size_t kMaxPathComponentBytes = 255;
inline constexpr size_t kMaxPathBytes = 4095;

// The path of name under folder, or nothing when name could leave the folder
// or cannot be a file name.
//
// name is split at '/' and '\'; empty and "." components are dropped and the
// rest are joined to folder with '/' (a '/' is put between folder and name
// unless folder is empty or ends with a separator; folder itself is used as
// given). Refused, with the reason in *why:
// - a ".." component anywhere (even where it would stay inside),
// - a name that starts with a separator (absolute, or a network path),
// - a drive prefix: a first component of a letter followed by ':' ("C:",
//   "C:x"),
// - a NUL character,
// - a name with no component left ("", "./"),
// - a component longer than kMaxPathComponentBytes or a result longer than
//   kMaxPathBytes.
// The check is on the text: it does not look at the disk, so a symbolic link
// already placed inside the folder is not detected here (the program never
// creates one).
std::optional<std::u16string> ConfinedPath(std::u16string_view folder, std::u16string_view name,
                                           std::string* why = nullptr);
