#pragma once

#include <string>

// The file that replacing path must replace: path itself, or, when path is a
// symbolic link, the file it leads to (so that the link survives and keeps
// leading there). A link that leads nowhere gives path itself.
std::u16string ReplacementTarget(const std::u16string& path);
