// The archive index parser on arbitrary bytes, then every entry looked up,
// typed and read, as a listing of the archive would.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/stream/KaMemStream.h"
#include "common/text/NumberText.h"
#include "formats/archive/Vro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto source = std::make_shared<KaMemStream>();
  if (size > 0 && !source->Write(data, static_cast<uint32_t>(size))) return 0;
  Vro vro;
  if (!vro.AttachStream(source) || !vro.Parse()) return 0;
  KaMemStream out;
  for (uint32_t i = 0; i < vro.subFiles().size(); ++i) {
    const VroSubFile& entry = *vro.GetSubFileAt(i);
    vro.FindSubFile(entry.fullPath);
    vro.GetSubFileFormat(entry.fullPath);
    // By position: a later entry of a duplicate name is not found by name.
    out.Clear();
    if (vro.ReadSubFile(u"\a" + UIntToWString(i), out) && out.GetSize() != entry.size) __builtin_trap();
  }
  return 0;
}
