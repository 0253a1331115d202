#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names (without folder) of the files and folders that a search pattern
// finds: a path whose last component may hold the wild cards '*' (any run
// of characters) and '?' (one character), "*.*" meaning every name. Names
// match without regard to the case of the ASCII letters, as the pages
// expect; hidden names (starting with '.') are found too, "." and ".." never.
// The names come sorted by NoCaseLessW, then by code unit, so the order does
// not depend on the file system. Empty when the folder cannot be read or
// nothing matches. The pattern is native (only '/' separates folders); a
// pattern without a folder searches the current one.
std::vector<std::u16string> FindFiles(std::u16string_view pattern);

// Whether name matches the wild-card pattern as FindFiles matches names.
bool MatchesWildcard(std::u16string_view pattern, std::u16string_view name);
