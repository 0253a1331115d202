#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/system/UniqueFd.h"

class ConfinedFolder;
class KaIStream;
struct ConfinedTarget;

// Installs a downloaded file: the zlib or gzip data in download is inflated
// into a new file beside target, the decoded bytes checked on their way
// against what the manifest says of the file (size and SHA-1, each when
// given); the file is synced and only then takes target's place. target
// lies beneath the launcher's folder, where no symbolic link is followed
// (common/path/ConfinedReplace.h): missing folders above it are made, a
// link on the way fails the install, and a link at its name is replaced by
// the file. On any failure target is as it was, and no partial or temporary
// file stays.
//
// Inflating stops as soon as the output grows past the expected size (or
// the limit for a file of no given size), so a small download cannot fill
// the disk.

// The most bytes a resource the manifest gives no size for may have, and a
// new launcher (which the manifest names by its digest alone: a launcher is
// a few megabytes).
inline constexpr uint32_t kMaxUnsizedResource = 1u << 30;
inline constexpr uint32_t kMaxLauncherSize = 256u << 20;

struct ExpectedFile {
  std::optional<uint32_t> size;
  std::string sha1;  // 20 bytes, or empty for no check
  uint32_t sizeLimit = kMaxUnsizedResource;  // bounds the file when size is not given
};

// The most bytes the download of such a file may bring: its zlib or gzip
// form is hardly larger than the file (stored blocks add 5 bytes in 64 KiB,
// the headers a few bytes), so an eighth more and a mebibyte for the headers
// is more than any compressor needs.
uint32_t DownloadLimit(const ExpectedFile& expected);

enum class InstallResult {
  kInstalled,
  kBadData,        // the download does not inflate, or is not the file the manifest names
  kCannotReplace,  // target cannot be written or replaced (in use, no permission, ...)
};

// why tells the reason of a failure: which file, and what was wrong with the
// download (the digests or sizes expected and found) or with target. keep,
// when given, receives a descriptor of the installed file that marks it as
// in use (ReplaceBeneath).
InstallResult InstallDownload(KaIStream& download, const ConfinedFolder& launcherFolder, const ConfinedTarget& target,
                              const ExpectedFile& expected, std::string& why, UniqueFd* keep = nullptr);
