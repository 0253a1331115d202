#include "formats/extract/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/replace/OpenFileStream.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "common/text/Utf.h"

bool WriteOutputFile(const std::u16string& path, const OutputWriter& write, std::string& error) {
  const std::string native = WideToUtf8(path);
  if (path.empty() || !CreateParentFolder(path)) {
    error = "cannot create the folder of " + native + ": " + std::strerror(errno);
    return false;
  }
  TempFile temp;
  if (!temp.Create(path)) {
    error = temp.LastError();
    return false;
  }
  KaOFileStream out(temp.Path());
  if (!OpenFileStream(out, error)) return false;
  if (!write(out, error)) {
    if (error.empty()) error = out.LastError();
    if (error.empty()) error = "cannot write " + native;
    return false;
  }
  if (!out.Close()) {
    error = out.LastError();
    return false;
  }
  if (std::rename(WideToUtf8(temp.Path()).c_str(), native.c_str()) != 0) {
    error = "cannot put " + native + " in place: " + std::strerror(errno);
    return false;
  }
  temp.Keep();
  return true;
}
