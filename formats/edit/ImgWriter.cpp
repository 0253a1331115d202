#include "formats/edit/ImgWriter.h"

#include <limits>

#include "formats/archive/LittleEndian.h"
#include "formats/archive/VroFormat.h"
#include "formats/sprite/VroImgNode.h"

namespace {

constexpr uint64_t kSizeLimit = std::numeric_limits<uint32_t>::max();
// An empty container's frame 0 and the two bytes of its one pixel.
constexpr uint32_t kEmptyPixelBytes = 2;
// Version 1 declares four bytes for that pixel (and stores two).
constexpr uint32_t kVersion1PixelWord = 4;
// Texture count, total size, colour count.
constexpr uint32_t kVersion5SectionSize = 12;

bool KnownVersion(uint32_t version) {
  return version == 1 || version == 2 || version == 4 || version == 5 || version == 6;
}

void AppendBytes(std::vector<uint8_t>& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendHeader(std::vector<uint8_t>& out, uint32_t version, uint32_t frameCount, uint32_t indexSize) {
  if (version == 1) {
    AppendBytes(out, kImgMagicFormB);
    out.resize(out.size() + (kImgVersionOffset - kImgMagicFormB.size()), 0);
  } else {
    AppendBytes(out, kImgMagicFormA);
    AppendLe32(out, indexSize);
    AppendLe32(out, 0);
  }
  AppendLe32(out, version);
  AppendLe32(out, frameCount);
}

// Colours are held as 0xAARRGGBB and stored R, G, B, A; an empty palette is
// stored as one transparent colour, so that no palette in a file is empty.
bool AppendPalette(std::vector<uint8_t>& out, const std::vector<uint32_t>* palette) {
  if (!palette || palette->empty()) {
    AppendLe32(out, 1);
    AppendLe32(out, 0);
    return true;
  }
  if (palette->size() > kImgMaxColours) return false;
  AppendLe32(out, static_cast<uint32_t>(palette->size()));
  for (uint32_t c : *palette) {
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 24));
  }
  return true;
}

// The size of the container WriteEmptyImg makes in version 5 (its palette
// section holds no colours and no textures).
uint64_t EmptyVersion5Size(uint32_t frameCount) {
  if (frameCount == 0) return kImgHeaderSize + kVersion5SectionSize;
  return kImgHeaderSize + kVersion5SectionSize + kImgNodeRecordSize + uint64_t{kImgLinkRecordSize} * (frameCount - 1) +
         kEmptyPixelBytes;
}

bool AppendPalettes(std::vector<uint8_t>& out, uint32_t version, const std::vector<std::vector<uint32_t>>& palettes,
                    uint32_t frameCount) {
  switch (version) {
    case 1:
    case 2:
      return true;
    case 4:
      return AppendPalette(out, palettes.empty() ? nullptr : &palettes.front());
    case 5: {
      const uint64_t total = EmptyVersion5Size(frameCount);
      if (total > kSizeLimit) return false;
      AppendLe32(out, 0);
      AppendLe32(out, static_cast<uint32_t>(total));
      AppendLe32(out, 0);
      return true;
    }
    case 6:
      if (palettes.size() > kImgMaxPalettes) return false;
      if (palettes.empty()) {
        AppendLe32(out, 1);
        return AppendPalette(out, nullptr);
      }
      AppendLe32(out, static_cast<uint32_t>(palettes.size()));
      for (const auto& palette : palettes) {
        if (!AppendPalette(out, &palette)) return false;
      }
      return true;
    default:
      return false;
  }
}

bool Put(KaIStream& stream, const std::vector<uint8_t>& bytes) {
  return bytes.empty() || stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

bool WriteImgHeader(uint32_t version, KaIStream& stream, uint32_t frameCount, uint32_t indexSize) {
  if (!stream.Open()) return false;
  std::vector<uint8_t> bytes;
  AppendHeader(bytes, version, frameCount, indexSize);
  return Put(stream, bytes);
}

bool WriteImgPalettes(uint32_t version, const std::vector<std::vector<uint32_t>>& palettes, uint32_t frameCount,
                      KaIStream& stream) {
  if (!stream.Open() || !KnownVersion(version)) return false;
  std::vector<uint8_t> bytes;
  return AppendPalettes(bytes, version, palettes, frameCount) && Put(stream, bytes);
}

bool WriteEmptyImgPalettes(uint32_t frameCount, uint32_t version, uint32_t paletteCount, KaIStream& stream) {
  if (paletteCount > kImgMaxPalettes) return false;
  return WriteImgPalettes(version, std::vector<std::vector<uint32_t>>(paletteCount), frameCount, stream);
}

bool WriteEmptyImg(uint32_t version, KaIStream& stream, uint32_t paletteCount, uint32_t frameCount) {
  if (!stream.Open() || !KnownVersion(version) || paletteCount > kImgMaxPalettes) return false;
  const uint64_t tableSize = frameCount == 0 ? 0 : kImgNodeRecordSize + uint64_t{kImgLinkRecordSize} * (frameCount - 1);
  // The header, the largest palette section and the table must fit in 32 bits.
  const uint64_t largest = kImgHeaderSize + 4 + uint64_t{kImgMaxPalettes} * 8 + tableSize + kEmptyPixelBytes;
  if (largest > kSizeLimit) return false;

  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(largest));
  AppendHeader(bytes, version, frameCount, static_cast<uint32_t>(tableSize));
  if (!AppendPalettes(bytes, version, std::vector<std::vector<uint32_t>>(paletteCount), frameCount)) return false;
  if (frameCount != 0) {
    const uint32_t pixelWord = version == 1 ? kVersion1PixelWord : kEmptyPixelBytes;
    for (uint32_t word : {uint32_t{kImgA1R5G5B5}, uint32_t{kImgStored}, 1u, 1u, pixelWord, 0u, 0u, 0u, 0u})
      AppendLe32(bytes, word);
    // Version 1 keeps a frame's data right after its record, the others
    // after the whole table.
    if (version == 1) bytes.resize(bytes.size() + kEmptyPixelBytes, 0);
    for (uint32_t i = 1; i < frameCount; ++i) {
      AppendLe32(bytes, kImgLink);
      AppendLe32(bytes, 0);
    }
    if (version != 1) bytes.resize(bytes.size() + kEmptyPixelBytes, 0);
  }
  return Put(stream, bytes);
}
