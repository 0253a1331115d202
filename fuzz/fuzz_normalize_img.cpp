// The normaliser that every replacement sprite container goes through before
// it is written into an archive, on arbitrary bytes: it must stay within the
// stream, grow it by at most one palette, leave the reader's view of every
// frame as it was, and change nothing when run again. The one exception: a
// node-table size short of the table, which puts the frame data inside the
// table, becomes the table's length; the frame records stay as they were.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"
#include "formats/archive/LittleEndian.h"
#include "formats/edit/NormalizeImg.h"
#include "formats/sprite/ImgFormat.h"

namespace {

constexpr uint32_t kInflateLimit = 1 << 20;

struct Reading {
  bool parsed = false;
  uint32_t version = 0;
  size_t palettes = 0;
  // The header's node-table size (16-byte magic), which places the frame data
  // of versions 2 to 6; 0 otherwise.
  uint32_t tableSize = 0;
  std::vector<std::vector<uint32_t>> nodes;
  std::vector<std::string> data;
};

Reading Read(const std::shared_ptr<KaMemStream>& bytes) {
  Reading r;
  Vro vro;
  if (!vro.AttachStream(bytes) || !vro.Parse() || vro.subFiles().empty()) return r;
  VroSubFile& entry = *vro.GetSubFileAt(0);
  if (!entry.EnsureImgLoaded()) return r;
  r.parsed = true;
  r.version = entry.version;
  r.palettes = entry.palettes.size();
  if (entry.version != 1 && MatchImgMagic(bytes->Data(), bytes->GetSize()) == ImgHeaderForm::kFormA)
    r.tableSize = LoadLe32(bytes->Data() + 16);
  for (const auto& n : entry.nodes) {
    r.nodes.push_back({n->format, n->type, n->width, n->height, n->dataSize, static_cast<uint32_t>(n->coordX),
                       static_cast<uint32_t>(n->coordY), n->frameWidth, n->frameHeight, n->texIndex, n->texU, n->texV,
                       n->texUW, n->texVH, n->texRotated});
    KaMemStream out;
    const bool read = vro.ReadNodeData(out, n->dataSize, n->dataOffset, n->type, entry, kInflateLimit);
    r.data.push_back(read ? std::string(out.Data(), out.Data() + out.GetSize()) : std::string("-"));
  }
  return r;
}

std::string Content(KaMemStream& s) { return s.GetSize() ? std::string(s.Data(), s.Data() + s.GetSize()) : ""; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto stream = std::make_shared<KaMemStream>();
  if (size > 0 && !stream->Write(data, static_cast<uint32_t>(size))) return 0;
  const Reading before = Read(stream);
  if (!NormalizeImgContainer(*stream) || stream->Tell() != 0) __builtin_trap();
  const uint32_t grown = stream->GetSize() - static_cast<uint32_t>(size);
  if (stream->GetSize() < size || (grown != 0 && grown != 4 && grown != 8)) __builtin_trap();

  const std::string once = Content(*stream);
  if (!NormalizeImgContainer(*stream) || Content(*stream) != once) __builtin_trap();

  const Reading after = Read(stream);
  if (before.parsed) {
    if (!after.parsed || after.version != before.version || after.nodes != before.nodes) __builtin_trap();
    if (after.tableSize < before.tableSize) __builtin_trap();
    if (after.data != before.data && after.tableSize == before.tableSize) __builtin_trap();
    if (after.palettes != before.palettes && after.palettes != before.palettes + 1) __builtin_trap();
  }
  return 0;
}
