#pragma once

#include <map>
#include <string>
#include <string_view>

#include "common/text/NoCaseCompare.h"

// MIME types by file name extension.

// The MIME type for a file name, a path or a URL, from its extension (the
// part of the last path component after its last '.', without regard to
// ASCII case; a URL, text holding "://", loses its query and fragment
// first). The program's own table of the common web types comes first, then
// the system's table /etc/mime.types when there is one (read once; a table
// larger than 1 MiB is left aside). True with the type in out; false with out empty when the
// name has no extension or no table knows it. Safe from any thread.
bool GetMimeType(std::u16string_view name, std::u16string& out);

// A table in the format of /etc/mime.types: per line, a type followed by its
// extensions, separated by white space; '#' starts a comment. For an
// extension listed twice the first line counts. Extensions are compared
// without regard to ASCII case.
class MimeTable {
 public:
  void Parse(std::string_view text);
  // Adds a type unless the extension has one already.
  void Add(std::string_view extension, std::string_view type);
  // The type of an extension, or nullptr.
  const std::string* Find(std::u16string_view extension) const;

 private:
  std::map<std::u16string, std::string, NoCaseLessW> types_;
};
