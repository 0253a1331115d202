#pragma once

#include <cstdint>
#include <optional>
#include <string>

class KaIStream;

// Installs a downloaded file: the zlib or gzip data in download is inflated
// into a new file beside target, the decoded bytes checked on their way
// against what the manifest says of the file (size and SHA-1, each when
// given); the file is synced and only then takes target's place
// (common/replace/ReplaceFileSafely.h). Missing folders
// above target are made. On any failure target is as it was, and no partial
// or temporary file stays.
//
// Inflating stops as soon as the output grows past the expected size, so a
// small download cannot fill the disk.

struct ExpectedFile {
  std::optional<uint32_t> size;
  std::string sha1;  // 20 bytes, or empty for no check
};

enum class InstallResult {
  kInstalled,
  kBadData,        // the download does not inflate, or is not the file the manifest names
  kCannotReplace,  // target cannot be written or replaced (in use, no permission, ...)
};

InstallResult InstallDownload(KaIStream& download, const std::u16string& target, const ExpectedFile& expected,
                              std::string& why);
