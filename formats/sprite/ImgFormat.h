#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The fixed values of the sprite container format. Everything that reads or
// writes sprite containers takes them from here.

// The magics view arrays of their own, as the archive's does (VroFormat.h).
inline constexpr char kImgMagicFormABytes[] = "Tessil Img File";
inline constexpr char kImgMagicFormBBytes[] = "Tessil Image File";

// Sprite containers: form A carries a 16-byte magic and the node table's size,
// form B an 18-byte magic; both headers are 32 bytes with the version at 24.
inline constexpr std::string_view kImgMagicFormA{kImgMagicFormABytes, 16};
inline constexpr std::string_view kImgMagicFormB{kImgMagicFormBBytes, 18};
inline constexpr uint32_t kImgHeaderSize = 32;
inline constexpr uint32_t kImgVersionOffset = 24;
inline constexpr uint32_t kImgMaxColours = 256;
inline constexpr uint32_t kImgMaxPalettes = 256;

enum class ImgHeaderForm { kNone, kFormA, kFormB };

// Which sprite magic the first `available` bytes at head begin with.
inline ImgHeaderForm MatchImgMagic(const uint8_t* head, size_t available) {
  const auto starts = [&](std::string_view magic) {
    return available >= magic.size() && std::string_view(reinterpret_cast<const char*>(head), magic.size()) == magic;
  };
  if (starts(kImgMagicFormB)) return ImgHeaderForm::kFormB;
  if (starts(kImgMagicFormA)) return ImgHeaderForm::kFormA;
  return ImgHeaderForm::kNone;
}

// Pixel format codes of frames and textures.
enum VroPixelFormat : uint32_t {
  kImgA1R5G5B5 = 14,  // in versions 4-6 also palette indices, one byte a pixel
  kImgA4R4G4B4 = 15,
  kImgA8R8G8B8 = 16,
  kImgLink = 17,  // the frame shows the node named by `type`
  kImgDxt1 = 18,
  kImgDxt3 = 19,
  kImgDxt5 = 20,
};

// Compression types of stored frame data.
enum VroCompression : uint32_t {
  kImgStored = 5,
  kImgZlib = 6,
  kImgZlibAlt = 7,  // zlib as well; rendering treats its one-byte pixels differently
};

// Sizes of node records and texture headers as stored.
inline constexpr uint32_t kImgLinkRecordSize = 8;
inline constexpr uint32_t kImgNodeRecordSize = 36;
inline constexpr uint32_t kImgTextureNodeRecordSize = 64;
inline constexpr uint32_t kImgTextureHeaderSize = 28;
