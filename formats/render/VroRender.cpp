// Vro::RenderFrame and its neighbours: one frame of a sprite entry as a
// 32-bit picture.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "formats/archive/Vro.h"
#include "formats/dds/DdsDecoder.h"
#include "formats/options/ExtractOptions.h"
#include "formats/pixel/PictureSize.h"
#include "formats/pixel/PixelFormat.h"
#include "formats/pixel/ReplaceContent.h"
#include "formats/reason/FormatReasons.h"
#include "formats/render/FramePalette.h"
#include "formats/render/PictureBuffer.h"
#include "formats/render/PictureEffects.h"
#include "formats/render/PictureOps.h"
#include "formats/render/RenderSize.h"

namespace {

constexpr uint32_t kDdsHeaderBytes = 128;

bool IsDdsFormat(uint32_t format) { return format == kImgDxt1 || format == kImgDxt3 || format == kImgDxt5; }

// The conversion that turns a frame's stored pixels into 32-bit ones; 0 for
// formats that hold no picture. The DXT formats outside version-5 textures
// are taken as 32-bit pixels as they are.
uint32_t ConversionOf(uint32_t format) {
  switch (format) {
    case kImgA1R5G5B5: return kPixelA1R5G5B5;
    case kImgA4R4G4B4: return kPixelA4R4G4B4;
    case kImgA8R8G8B8:
    case kImgDxt1:
    case kImgDxt3:
    case kImgDxt5: return kPixelA8R8G8B8;
    default: return 0;
  }
}

bool HasFlag(const VRO_EXOPT* options, uint32_t flag) { return options && (options->flags & flag); }

// Whether the frame's data, once read, may be palette indices (one byte a
// pixel decides it).
bool MayHoldPaletteIndices(const VroImg& entry, const VroImgNode& frame) {
  return entry.version >= 4 && entry.version <= 6 && frame.type != kImgZlibAlt;
}

}  // namespace

namespace {

// The decoded picture of a texture of format 18, 19 or 20; empty when the
// decoder accepted the DDS header but does not know its pixel layout (the
// texture is then transparent). Nothing, with the reason in why, on failure.
std::optional<KaMemStream> DecodeDdsTexture(Vro& vro, const VroImgTex& texture, const VroImg& within,
                                            std::string& why) {
  if (!IsDdsFormat(texture.format)) {
    why = Reason(reasons::kNotDdsTexture, texture.format);
    return std::nullopt;
  }
  uint32_t pictureBytes = 0;
  if (!PictureByteCount(texture.width, texture.height, pictureBytes)) {
    why = Reason(reasons::kTextureTooLarge);
    return std::nullopt;
  }
  // Room for the picture, its smaller copies (a third more) and row padding.
  const uint32_t limit = kDdsHeaderBytes + pictureBytes * 2;
  KaMemStream data;
  if (!vro.ReadNodeData(data, texture.readSize, texture.dataOffset, kImgZlib, within, limit)) {
    why = vro.LastError();
    return std::nullopt;
  }
  DdsDecoder decoder;
  if (!decoder.Load(data, texture.width, texture.height)) {
    why = Reason(reasons::kTextureNotDecoded, NestedReason{decoder.error});
    return std::nullopt;
  }
  return std::move(decoder.pixels);
}

}  // namespace

bool Vro::LoadTexture(KaIStream& out, const VroImgTex& texture, const VroImg& within) {
  out.Clear();
  std::string why;
  std::optional<KaMemStream> pixels = DecodeDdsTexture(*this, texture, within, why);
  if (!pixels) return Fail(why);
  const uint32_t pictureBytes = texture.width * texture.height * 4;  // checked by the decoding
  if (pixels->GetSize() == 0 && pictureBytes != 0 && !pixels->Lock(0, pictureBytes, kLockWrite)) {
    return Fail(Reason(reasons::kOutOfMemory));
  }
  if (!ReplaceContent(out, std::move(*pixels))) return Fail(Reason(reasons::kTextureNotStored));
  return true;
}

bool Vro::RenderFrame(VroImgNode& node, PictureBuffer& out, const VRO_EXOPT* options) {
  VroImgNode* frame = &node;
  if (!ResolveLinkFrame(frame)) return Fail(Reason(reasons::kLinkLeadsNowhere));
  out.Clear();
  out.width = frame->width;
  out.height = frame->height;
  auto fail = [this, &out](std::string reason) {
    out.Clear();
    return Fail(std::move(reason));
  };
  // For failures of the reads, which leave their own reason.
  auto failed = [&out] {
    out.Clear();
    return false;
  };
  VroImg* entry = frame->owner;
  if (!entry) return fail(Reason(reasons::kFrameWithoutSprite));
  uint32_t frameBytes = 0;
  if (!PictureByteCount(frame->width, frame->height, frameBytes)) return fail(Reason(reasons::kFrameTooLarge));

  bool is32 = false;  // out.pixels already holds 32-bit pixels
  if (entry->version == 5 && frame->dataSize == 0) {
    if (frame->texIndex >= entry->textures.size()) return fail(Reason(reasons::kTextureMissing));
    const std::shared_ptr<VroImgTex>& held = entry->textures[frame->texIndex];
    VroImgTex& texture = *held;
    // The decoded texture, from the cache (or as whoever set it left it) or
    // decoded now; one too large to keep is used for this frame only.
    std::unique_ptr<KaMemStream> uncached;
    if (texture.pixels) {
      textureCache_.Use(texture);
    } else {
      auto decoded = std::make_unique<KaMemStream>();
      if (IsDdsFormat(texture.format)) {
        std::string why;
        std::optional<KaMemStream> pixels = DecodeDdsTexture(*this, texture, *entry, why);
        if (!pixels) return fail(why);
        *decoded = std::move(*pixels);  // empty for a transparent texture, kept so
      } else {
        const uint32_t conversion = ConversionOf(texture.format);
        uint32_t textureBytes = 0;
        if (conversion == 0) return fail(Reason(reasons::kTextureFormatUnknown, texture.format));
        if (!PictureByteCount(texture.width, texture.height, textureBytes))
          return fail(Reason(reasons::kTextureTooLarge));
        if (!ReadNodeData(*decoded, texture.readSize, texture.dataOffset, frame->type, *entry, textureBytes)) {
          return failed();
        }
        if (!ConvertTo32Bit(*decoded, conversion)) return fail(Reason(reasons::kTexturePixelsNotConverted));
      }
      uncached = textureCache_.Keep(held, std::move(decoded));
    }
    KaMemStream& picture = uncached ? *uncached : *texture.pixels;
    if (frame->texUW < frame->texU || frame->texVH < frame->texV) return fail(Reason(reasons::kTextureRectInverted));
    const uint32_t cutWidth = frame->texUW - frame->texU, cutHeight = frame->texVH - frame->texV;
    if (picture.GetSize() == 0 && texture.width != 0 && texture.height != 0) {
      // A transparent texture is never made whole: its cut-out, turned or
      // not, is as many transparent pixels.
      uint32_t cutBytes = 0;
      if (frame->texUW > texture.width || frame->texVH > texture.height ||
          !PictureByteCount(cutWidth, cutHeight, cutBytes)) {
        return fail(Reason(reasons::kTextureRectOutside));
      }
      if (cutBytes != 0 && !out.pixels.Lock(0, cutBytes, kLockWrite)) return fail(Reason(reasons::kOutOfMemory));
    } else {
      if (!CropImage(picture, texture.width, out.pixels, frame->texU, frame->texV, cutWidth, cutHeight)) {
        return fail(Reason(reasons::kTextureRectOutside));
      }
      uncached.reset();
      if (frame->texRotated != 0 && !RotateImage90(out.pixels, cutWidth, cutHeight)) {
        return fail(Reason(reasons::kTextureRectNotTurned));
      }
    }
    is32 = true;
  } else {
    if (!ReadNodeData(out.pixels, frame->dataSize, frame->dataOffset, frame->type, *entry, frameBytes)) {
      return failed();
    }
  }

  const bool paletteFrame = !is32 && MayHoldPaletteIndices(*entry, *frame) && out.pixels.GetSize() != 0 &&
                            out.pixels.GetSize() == frameBytes / 4;
  const bool grid = HasFlag(options, EXOPT_PALETTEGRID) && !entry->palettes.empty();
  if (paletteFrame && grid) {
    indexScratch_.assign(out.pixels.Data(), out.pixels.Data() + out.pixels.GetSize());
    if (!RenderPaletteGrid(indexScratch_, *frame, *options, out)) return fail(Reason(reasons::kPaletteGridTooLarge));
    is32 = true;
  } else if (paletteFrame) {
    const bool external = HasFlag(options, EXOPT_EXTPALETTE);
    const uint32_t palette = HasFlag(options, EXOPT_PALETTEINDEX) ? options->paletteIndex : 0;
    if (!ApplyPalette(out.pixels, *frame, palette, external ? &options->extPalette : nullptr)) {
      return fail(Reason(reasons::kPaletteNotApplied));
    }
    is32 = true;
  }

  if (out.pixels.GetSize() == 0) return fail(Reason(reasons::kFrameHasNoPixels));
  if (!is32) {
    const uint32_t conversion = ConversionOf(frame->format);
    if (conversion == 0) return fail(Reason(reasons::kFrameFormatUnknown, frame->format));
    if (!ConvertTo32Bit(out.pixels, conversion)) return fail(Reason(reasons::kFramePixelsNotConverted));
  }
  uint32_t pictureBytes = 0;
  PictureByteCount(out.width, out.height, pictureBytes);
  if (out.pixels.GetSize() < pictureBytes) return fail(Reason(reasons::kFrameDataTooShort));
  if (out.pixels.GetSize() > pictureBytes && !out.pixels.SetSize(pictureBytes))
    return fail(Reason(reasons::kOutOfMemory));

  if (HasFlag(options, EXOPT_GLOWLAYER) && !ApplyGlowLayer(out.pixels, out.width, out.height)) {
    return fail(Reason(reasons::kGlowNotApplied));
  }
  if (HasFlag(options, EXOPT_COLORMULTIPLY) &&
      !ApplyColorMultiply(out.pixels, out.width, out.height, options->multiplyColor)) {
    return fail(Reason(reasons::kMultiplyNotApplied));
  }
  if (HasFlag(options, EXOPT_WITHCOORDS) && !HasFlag(options, EXOPT_PALETTEGRID)) {
    const int64_t kx = frame->coordX, ky = frame->coordY;
    if (!PlaceOnCanvas(out, out.width + static_cast<uint64_t>(std::llabs(kx)),
                       out.height + static_cast<uint64_t>(std::llabs(ky)), static_cast<uint64_t>(std::max<int64_t>(kx, 0)),
                       static_cast<uint64_t>(std::max<int64_t>(ky, 0)))) {
      return fail(Reason(reasons::kKeyPointCanvasTooLarge));
    }
  }
  out.pixels.Seek(0, kSeekBegin);
  return true;
}

VroImgNode* Vro::FindFrame(std::u16string_view name, uint32_t index) {
  if (!SourceReady()) return nullptr;
  VroSubFile* entry = FindSubFile(name);
  std::string refusal = !entry                         ? Reason(reasons::kNoSuchEntryToDraw)
                        : !entry->EnsureImgLoaded()    ? Reason(reasons::kEntryIsNoSprite)
                        : entry->IsPasswordTagged()    ? Reason(reasons::kThisEntryPasswordProtected)
                        : index >= entry->nodes.size() ? Reason(reasons::kNoSuchFrame)
                                                       : std::string();
  if (!refusal.empty()) {
    Fail(std::move(refusal));
    return nullptr;
  }
  return entry->nodes[index].get();
}

bool Vro::ExtractPictureToStream(std::u16string_view name, uint32_t index, PictureBuffer& out,
                                 const VRO_EXOPT* options, VroImgNode** node) {
  VroImgNode* frame = FindFrame(name, index);
  if (!frame) return false;
  if (node) *node = frame;
  return RenderFrame(*frame, out, options);
}

bool Vro::MeasureRender(std::u16string_view name, uint32_t index, const VRO_EXOPT* options, RenderSize& size) {
  VroImgNode* frame = FindFrame(name, index);
  return frame && MeasureFrame(*frame, options, size);
}

bool Vro::MeasureFrame(VroImgNode& node, const VRO_EXOPT* options, RenderSize& size) {
  VroImgNode* frame = &node;
  if (!ResolveLinkFrame(frame)) return Fail(Reason(reasons::kLinkLeadsNowhere));
  if (!frame->owner) return Fail(Reason(reasons::kFrameWithoutSprite));
  const VroImg& entry = *frame->owner;
  const uint64_t frameBytes = RenderPixelBytes(frame->width, frame->height);
  size = RenderSize{frame->width, frame->height, 0};
  // The frame's pixels as read (room for the whole picture) and as converted.
  uint64_t peak = 2 * frameBytes;
  if (entry.version == 5 && frame->dataSize == 0) {
    // The cut-out, and its turned copy.
    if (frame->texUW >= frame->texU && frame->texVH >= frame->texV) {
      peak = std::max(peak, 2 * RenderPixelBytes(frame->texUW - frame->texU, frame->texVH - frame->texV));
    }
    // A texture not decoded yet is read, inflated (a DDS holds its smaller
    // copies too) and decoded first.
    if (frame->texIndex < entry.textures.size() && !entry.textures[frame->texIndex]->pixels) {
      const VroImgTex& texture = *entry.textures[frame->texIndex];
      peak += texture.readSize + 3 * RenderPixelBytes(texture.width, texture.height);
    }
  } else {
    peak += frame->dataSize;
  }
  if (HasFlag(options, EXOPT_PALETTEGRID) && !entry.palettes.empty() && MayHoldPaletteIndices(entry, *frame)) {
    PaletteGridCells(frame->width, frame->height, *options, entry.palettes.size(), size.width, size.height);
    peak += RenderPixelBytes(size.width, size.height) + frameBytes;  // the grid, and one cell at a time
  } else if (HasFlag(options, EXOPT_WITHCOORDS)) {
    size.width += static_cast<uint64_t>(std::llabs(int64_t{frame->coordX}));
    size.height += static_cast<uint64_t>(std::llabs(int64_t{frame->coordY}));
    peak += RenderPixelBytes(size.width, size.height);
  }
  size.peakBytes = std::min(peak, kHugeRenderBytes);
  return true;
}
