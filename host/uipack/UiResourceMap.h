#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/stream/KaIStream.h"
#include "common/text/NoCaseCompare.h"
#include "host/core/SharedBytes.h"

// The page's files, unpacked from the UI packs into memory once at start-up
// and served from here for the rest of the run. Names are compared without
// regard to the case of A-Z.
//
// Thread-safe: every access is made under the map's lock. Stored files are
// shared and never change, so a file handed out stays valid even if the map
// is loaded again.
class UiResourceMap {
 public:
  // The most bytes that one LoadPacks keeps in all; items past it are
  // skipped, so that no set of packs can make the program hold gigabytes.
  static constexpr size_t kMaxTotalSize = size_t{512} << 20;

  UiResourceMap() = default;
  UiResourceMap(const UiResourceMap&) = delete;
  UiResourceMap& operator=(const UiResourceMap&) = delete;

  // Empties the map, then unpacks every item of every pack (relative names
  // under folder, in list order) with the password (converted to the legacy
  // code page). An item replaces a file of the same name from an earlier
  // pack or an earlier item, so later packs win. Packs that cannot be
  // opened and items that fail (wrong password, damaged data, too large) are
  // skipped, with a debug line naming the item and its code; a pack whose
  // directory cannot be walked further ends there (its items before that
  // point are kept). True when the map holds at least one file afterwards.
  bool LoadPacks(const std::vector<std::u16string>& packs, std::u16string_view folder, std::u16string_view password);

  // Copies the named file into destination (opened first): the stream
  // becomes a copy of the file, position 0. False, leaving the stream opened
  // and otherwise untouched, when there is no such file or the stream does
  // not open.
  bool Read(std::u16string_view name, KaIStream& destination) const;
  // The named file's bytes, shared; null when there is none.
  SharedBytesPtr Find(std::u16string_view name) const;

  size_t Count() const;

 private:
  mutable std::mutex lock_;
  std::map<std::u16string, SharedBytesPtr, NoCaseLessW> files_;
};

// The UI packs under folder whose file names match pattern (a file-name
// pattern, without regard to case, as ListFilesRecursive takes it), as paths
// relative to folder, sorted without regard to the case of A-Z (then by code
// unit), so that which pack wins is the same on every machine. Empty when
// there are none.
std::vector<std::u16string> FindUiPacks(std::u16string_view folder, std::u16string_view pattern);
