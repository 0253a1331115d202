#include "formats/extract/WritePictureFile.h"

#include "formats/archive/Vro.h"
#include "formats/extract/OutputFile.h"
#include "formats/gif/GifEncoder.h"
#include "formats/options/ExtractOptions.h"
#include "formats/png/PngCodec.h"
#include "formats/reason/FormatReasons.h"
#include "formats/render/PictureBuffer.h"

namespace {

constexpr uint32_t kTransparentMagenta = 0x00FF00FF;
constexpr uint32_t kOpaqueMagenta = 0xFFFF00FF;
constexpr uint32_t kSingleFrameDelayMs = 100;

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

}  // namespace

bool WritePictureFile(Vro& archive, VroImgNode& node, const std::u16string& path, uint32_t format,
                      const VRO_EXOPT* options, std::string* error) {
  std::string why;
  const std::optional<ConfinedTarget> target = ConfineUserPath(path, &why);
  if (!target) return Fail(error, why);
  OutputFolder folder;
  return WritePictureFile(archive, node, folder, *target, format, options, error);
}

bool WritePictureFile(Vro& archive, VroImgNode& node, OutputFolder& folder, const ConfinedTarget& target,
                      uint32_t format, const VRO_EXOPT* options, std::string* error) {
  if (format != kVroPicturePng && format != kVroPictureGif) return Fail(error, Reason(reasons::kUnknownPictureFormat));
  PictureBuffer picture;
  if (!archive.RenderFrame(node, picture, options))
    return Fail(error, Reason(reasons::kCannotRenderFrame, NestedReason{archive.LastError()}));
  const uint8_t* pixels = picture.pixels.Data();

  std::string why;
  if (format == kVroPicturePng) {
    const auto png = [&](KaIStream& out, std::string& reason) {
      return EncodePng(out, pixels, picture.width, picture.height, -1, &reason);
    };
    return WriteOutputFile(folder, target, png, why) || Fail(error, why);
  }
  GifEncoder gif;
  const uint32_t background = options && (options->flags & EXOPT_TRANSPARENTBG) ? kTransparentMagenta : kOpaqueMagenta;
  if (gif.AddFrame(pixels, picture.width, picture.height, background, kSingleFrameDelayMs, 0, 0) != 0 ||
      gif.EncodeFrames() != 0) {
    return Fail(error, Reason(reasons::kCannotEncodeGif));
  }
  const auto write = [&](KaIStream& out, std::string&) { return gif.Write(out) == 0; };
  return WriteOutputFile(folder, target, write, why) || Fail(error, why);
}
