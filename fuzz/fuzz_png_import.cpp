// Frame pictures replaced from arbitrary PNG files (hostile sizes and
// chunks): the input is the picture, its last byte also chooses the stored
// format and the options. The archive is a small sprite container held in
// memory, so the edit stops after the new container is built.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/ImgWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_png_import_" + std::to_string(::getpid()) + ".png";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;

  const uint8_t choice = size ? data[size - 1] : 0;
  const int32_t selectors[] = {0, 161, 162, 7};
  auto container = std::make_shared<KaMemStream>();
  if (!WriteEmptyImg(choice & 0x40 ? 5 : 2, *container, 0, 3)) __builtin_trap();
  Vro vro;
  if (!vro.AttachStream(container) || !vro.Parse()) __builtin_trap();
  vro.ModifyTextures({2, 0}, u"\a0", selectors[choice & 3], Utf8ToWide(path), (choice >> 2) & 7, {});
  return 0;
}
