#pragma once

#include <string>

#include "common/system/UniqueFd.h"

// A file that receives one of the launcher's downloads, in the system's
// temporary folder (GetTempFolder): ".zan-launcher.<random>.tmp", created
// exclusively, readable and writable by the user only, and marked as in use
// for as long as the object holds it (common/replace/StrayFiles.h). The name
// sets these files apart from the main program's temporary files; the mark
// tells a live launcher's from the ones a launcher that was killed left
// behind. The object removes its file when it goes. (A TempFile would take
// on the owner and mode of a file of the name it is made beside, which
// anybody may plant in a shared folder.)
class TemporaryDownload {
 public:
  TemporaryDownload() = default;
  ~TemporaryDownload();
  TemporaryDownload(const TemporaryDownload&) = delete;
  TemporaryDownload& operator=(const TemporaryDownload&) = delete;

  // Creates the file (removing one held before). False with the reason in
  // why.
  bool Create(std::string& why);
  // The file's path; empty while none is held.
  const std::u16string& Path() const { return path_; }

 private:
  void Remove();

  std::u16string path_;
  UniqueFd mark_;
};

// Removes the files of launchers that died. Called under the launcher lock;
// best effort.
void RemoveDeadTemporaryDownloads();
