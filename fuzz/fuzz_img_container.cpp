// The sprite container parser on arbitrary bytes, held as a lone sprite file,
// then every frame and texture resolved and read.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"

namespace {
// Frames are at most 65535 x 65535 pixels of 4 bytes; a fuzzer needs less.
constexpr uint32_t kInflateLimit = 1 << 24;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto source = std::make_shared<KaMemStream>();
  if (size > 0 && !source->Write(data, static_cast<uint32_t>(size))) return 0;
  Vro vro;
  if (!vro.AttachStream(source) || !vro.Parse() || vro.subFiles().empty()) return 0;
  VroSubFile& entry = *vro.GetSubFileAt(0);
  if (!entry.EnsureImgLoaded()) return 0;
  entry.HeaderSize();
  entry.PaletteSectionSize();
  KaMemStream out;
  for (const auto& texture : entry.textures)
    vro.ReadNodeData(out, texture->readSize, texture->dataOffset, kImgStored, entry, kInflateLimit);
  for (const auto& node : entry.nodes) {
    entry.NodeRecordSize(*node);
    entry.NodeInlineDataSize(*node);
    VroImgNode* frame = node.get();
    if (!ResolveLinkFrame(frame)) continue;
    if (vro.ReadNodeData(out, frame->dataSize, frame->dataOffset, frame->type, entry, kInflateLimit) &&
        frame->type == kImgStored && out.GetSize() != frame->dataSize)
      __builtin_trap();
  }
  return 0;
}
