// UI packs lie beside the program and can be damaged or replaced: any bytes
// must load or be skipped without crashing, reading outside the pack or
// allocating without bound. The pack is read with the password "key", so that
// encrypted seeds reach the decryption.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text/NumberText.h"
#include "host/uipack/UiResourceMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The pack as a file in memory, named through /proc.
  const int fd = memfd_create("pack", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
    UiResourceMap map;
    map.LoadPacks({UIntToWString(static_cast<uint32_t>(fd))}, u"/proc/self/fd", u"key");
    (void)map.Find(u"index.htm");
  }
  close(fd);
  return 0;
}
