#include "launcher/update/TemporaryDownload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/replace/StrayFiles.h"
#include "common/replace/TempFile.h"
#include "common/system/NativePath.h"
#include "common/system/TempFilePath.h"

namespace {

// What the files are named after, in the temporary folder; no such file is
// ever made.
constexpr char kNamedAfter[] = "zan-launcher";

std::string NamedAfter(const std::u16string& folder) { return NativePath(folder) + kNamedAfter; }

}  // namespace

TemporaryDownload::~TemporaryDownload() { Remove(); }

void TemporaryDownload::Remove() {
  if (!path_.empty()) ::unlink(NativePath(path_).c_str());
  path_.clear();
  mark_.Reset();
}

bool TemporaryDownload::Create(std::string& why) {
  Remove();
  const std::u16string folder = GetTempFolder();
  if (folder.empty()) {
    why = std::string("no temporary folder: ") + std::strerror(errno);
    return false;
  }
  // Readable and writable by the user only, in a folder that every user
  // shares.
  const std::string made = CreateMarkedBeside(NamedAfter(folder), S_IRUSR | S_IWUSR, mark_);
  if (made.empty()) {
    why = "cannot create a temporary file in " + NativePath(folder) + ": " + std::strerror(errno);
    return false;
  }
  path_ = Utf8ToWide(made);
  return true;
}

void RemoveDeadTemporaryDownloads() {
  const std::u16string folder = GetTempFolder();
  if (!folder.empty()) RemoveStrayFiles(NamedAfter(folder));
}
