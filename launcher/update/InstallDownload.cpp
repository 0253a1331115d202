#include "launcher/update/InstallDownload.h"

#include "common/digest/Digest.h"
#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/stream/StreamCompression.h"
#include "common/system/FileOps.h"
#include "common/system/NativePath.h"

InstallResult InstallDownload(KaIStream& download, const std::u16string& target, const ExpectedFile& expected,
                              std::string& why) {
  if (!CreateParentFolder(target)) {
    why = "cannot create the folder of " + NativePath(target);
    return InstallResult::kCannotReplace;
  }
  bool badData = false;
  const auto write = [&](KaBaseFileStream& out, std::string& error) {
    const auto withinSize = [&](uint32_t, uint32_t) { return !expected.size || out.Tell() <= *expected.size; };
    if (InflateStream(download, out, withinSize)) return true;
    badData = out.LastError().empty();
    if (badData) error = "the download does not inflate into the file the manifest names";
    return false;
  };
  const auto verify = [&](const std::u16string& path, std::string& error) {
    uint32_t size = 0;
    std::string sha1;
    if (!GetFileSizeByFind(path, size) || (!expected.sha1.empty() && FileSha1(path, sha1) == 0)) {
      error = "cannot read back the new " + NativePath(target);
      return false;
    }
    badData = (expected.size && size != *expected.size) || sha1 != expected.sha1;
    if (badData) error = "the download is not the file the manifest names (size or SHA-1)";
    return !badData;
  };
  if (ReplaceFileSafely(target, write, verify, &why)) return InstallResult::kInstalled;
  return badData ? InstallResult::kBadData : InstallResult::kCannotReplace;
}
