/*
 * Writes a rendered frame as a PNG file or a one-frame GIF file through WriteOutputFile, which
 * takes a lambda that encodes into the stream it opens. The format is checked before anything is
 * opened. A failure reason from encoding or writing comes back in why, and Fail copies it to
 * error. PictureFileWork gives the extra bytes that only the GIF route holds.
 */
#include "formats/extract/WritePictureFile.h"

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

uint64_t PictureFileWork(uint32_t format, uint64_t width, uint64_t height) {
  // PNG counts 0 here. Sides too large for GifEncoder's 32-bit sizes also count 0.
  if (format != kVroPictureGif || width > UINT32_MAX || height > UINT32_MAX) return 0;
  return GifEncoder::FrameBytes(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

bool WritePictureFile(const PictureBuffer& picture, OutputFolder& folder, const ConfinedTarget& target,
                      uint32_t format, const VRO_EXOPT* options, std::string* error) {
  if (format != kVroPicturePng && format != kVroPictureGif) return Fail(error, Reason(reasons::kUnknownPictureFormat));
  const uint8_t* pixels = picture.pixels.Data();
  std::string why;
  if (format == kVroPicturePng) {
    const auto png = [&](KaIStream& out, std::string& reason) {
      return EncodePng(out, pixels, picture.width, picture.height, -1, &reason);
    };
    // Fail runs only when the write returns false, and then it makes the result false.
    return WriteOutputFile(folder, target, png, why) || Fail(error, why);
  }
  // A background with alpha 0 makes fully transparent pixels transparent in the file; the opaque
  // one paints them magenta.
  const uint32_t background = options && (options->flags & EXOPT_TRANSPARENTBG) ? kTransparentMagenta : kOpaqueMagenta;
  const auto gif = [&](KaIStream& out, std::string& reason) {
    GifEncoder encoder(out, picture.width, picture.height);
    const int added = encoder.AddFrame(pixels, picture.width, picture.height, background, kSingleFrameDelayMs, 0, 0);
    // A result of -3 from AddFrame is a failed write, and it sets no reason here.
    if (added == -1 || added == -2) reason = Reason(reasons::kCannotEncodeGif);
    // Because of the short-circuit, Finish runs only after a successful add; it writes the held
    // frame and the trailer.
    return added == 0 && encoder.Finish() == 0;
  };
  return WriteOutputFile(folder, target, gif, why) || Fail(error, why);
}
