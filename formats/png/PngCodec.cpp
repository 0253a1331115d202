/*
 * Decodes PNG streams into packed B, G, R, A pixels through libpng, reads the picture size
 * straight from the header bytes, and passes encoding to the stored or compressed writers.
 * DecodePng checks the signature itself. ReadPngHeader and ReadPngRows then each run one
 * setjmp-guarded libpng sequence. A png_error in either lands in PngErrorCallback, which copies
 * the message into the PngFailure given as the error pointer and jumps back, so the helper returns
 * false. Failure then turns the saved message into a reason. The read and info structures must
 * outlive both helpers, so PngReadHandle lives in DecodePng and is destroyed on every return.
 */
#include "formats/png/PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/pixel/PictureSize.h"
#include "formats/png/PngCompressed.h"
#include "formats/png/PngStored.h"
#include "formats/reason/FormatReasons.h"

// The functions in this file that call setjmp hold only plain data, and the
// callbacks that libpng runs hold none either, so a jump from png_error back to
// setjmp never passes an object that needs destroying.

namespace {

// What a failed libpng call sequence leaves for its caller.
// What the read callback says when the data runs out.
constexpr char kEndsEarly[] = "the PNG data ends early";

// A fixed array rather than a string, so the error jump skips no destructor; snprintf truncates
// longer messages to 255 characters.
struct PngFailure {
  char message[256] = {};
};

// Stores the message and returns to the setjmp of whichever helper is running; png_longjmp does
// not return, so libpng never continues past an error.
[[noreturn]] void PngErrorCallback(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

// Warnings are dropped, so they never stop a decode.
void PngWarningCallback(png_structp, png_const_charp) {}

void PngReadCallback(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<KaIStream*>(png_get_io_ptr(png));
  // A request longer than the stream limit and a failed read both report kEndsEarly, which Failure
  // maps to kPngEndsEarly.
  if (length > kStreamRest - 1 || !stream->Read(data, static_cast<uint32_t>(length))) png_error(png, kEndsEarly);
}

// Owns the libpng structures of one decode.
class PngReadHandle {
 public:
  explicit PngReadHandle(PngFailure* failure) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, PngErrorCallback, PngWarningCallback);
    // The info struct is made only when the read struct exists; ok() reports either failure.
    if (png_) info_ = png_create_info_struct(png_);
  }
  // Passes null for a member that was never created, so a half-built handle is still released.
  ~PngReadHandle() { png_destroy_read_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr, nullptr); }
  PngReadHandle(const PngReadHandle&) = delete;
  PngReadHandle& operator=(const PngReadHandle&) = delete;

  bool ok() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

struct PngLayout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  size_t rowBytes = 0;
  int channels = 0;
  int bitDepth = 0;
};

// Reads the header and sets the transformations to 8-bit B, G, R, A.
bool ReadPngHeader(png_structp png, png_infop info, KaIStream* source, PngLayout* layout) {
  // If libpng fails anywhere below, control comes back here with a nonzero value and the function
  // returns false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, PngReadCallback);
  // DecodePng has already read the 8 signature bytes, so libpng continues from byte 8 of the
  // source.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (bitDepth == 16) png_set_scale_16(png);
  // Palettes, grey below 8 bits and tRNS all become plain 8-bit channels.
  if (colorType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || hasTrns) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  // With tRNS, png_set_expand already yields alpha, so the 0xFF filler is added only when there is
  // neither an alpha channel nor tRNS; a palette file without tRNS becomes B, G, R plus filler.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  // Lets png_read_image run every pass of an interlaced file into full rows.
  png_set_interlace_handling(png);
  // Must follow all the png_set_ calls, so the depth, row bytes and channels read below describe
  // the transformed rows.
  png_read_update_info(png, info);

  png_get_IHDR(png, info, &layout->width, &layout->height, &layout->bitDepth, nullptr, nullptr, nullptr, nullptr);
  layout->rowBytes = png_get_rowbytes(png, info);
  layout->channels = png_get_channels(png, info);
  return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads the chunks after the image data as well, so damage there also fails the decode.
  png_read_end(png, nullptr);
  return true;
}

void SetError(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
}

// libpng's message of a failed decode, as a reason.
std::string Failure(const PngFailure& failure) {
  // Matched by text, because the callback keeps only the message.
  if (std::strcmp(failure.message, kEndsEarly) == 0) return Reason(reasons::kPngEndsEarly);
  return Reason(reasons::kPngDamaged, failure.message);
}

}  // namespace

bool DecodePng(KaIStream& source, KaIStream& pixels, uint32_t& width, uint32_t& height, std::string* error) {
  if (!source.Open() || !pixels.Open()) {
    SetError(error, Reason(reasons::kPngStreamsNotOpened));
    return false;
  }
  pixels.Clear();
  uint8_t signature[8];
  // Seeking to 0 makes the decode independent of the stream's position; a short read and a wrong
  // signature both give kNotPng.
  if (!source.Seek(0, kSeekBegin) || !source.Read(signature, 8) || png_sig_cmp(signature, 0, 8) != 0) {
    SetError(error, Reason(reasons::kNotPng));
    return false;
  }

  PngFailure failure;
  PngReadHandle handle(&failure);
  if (!handle.ok()) {
    SetError(error, Reason(reasons::kOutOfMemory));
    return false;
  }
  PngLayout layout;
  if (!ReadPngHeader(handle.png(), handle.info(), &source, &layout)) {
    SetError(error, Failure(failure));
    return false;
  }
  uint32_t bytes = 0;
  if (!PictureByteCount(layout.width, layout.height, bytes)) {
    SetError(error, Reason(reasons::kPngTooLarge));
    return false;
  }
  // Confirms that the transformations produced 8-bit, 4-channel packed rows before row pointers
  // are derived from rowBytes; for example, width 31 must give rowBytes 124.
  if (layout.bitDepth != 8 || layout.channels != 4 || layout.rowBytes != size_t{layout.width} * 4) {
    SetError(error, Reason(reasons::kPngUnexpectedLayout));
    return false;
  }
  std::vector<png_bytep> rows(layout.height);
  // The lock is taken only when SetSize succeeded; either step failing is reported as out of
  // memory.
  uint8_t* base = pixels.SetSize(bytes) ? pixels.Lock(0, bytes, kLockWrite) : nullptr;
  if (!base) {
    pixels.Clear();
    SetError(error, Reason(reasons::kOutOfMemory));
    return false;
  }
  for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = base + size_t{y} * layout.rowBytes;
  const bool read = ReadPngRows(handle.png(), rows.data());
  // Unlock runs even after a failed read, so the lock is released before pixels is cleared.
  const bool stored = pixels.Unlock();
  if (!read || !stored) {
    pixels.Clear();
    // A read failure takes precedence; kPngPixelsNotStored is used only when the rows were read
    // but could not be unlocked.
    SetError(error, read ? Reason(reasons::kPngPixelsNotStored) : Failure(failure));
    return false;
  }
  // width and height are written only here, so every failure leaves them unchanged.
  pixels.Seek(0, kSeekBegin);
  width = layout.width;
  height = layout.height;
  return true;
}

bool ReadPngSize(KaIStream& source, uint32_t& width, uint32_t& height) {
  // Signature, then the first chunk: length 13, "IHDR", width, height (big-endian).
  uint8_t head[24];
  // Bytes 0-7 are the signature, 8-11 the chunk length, 12-15 the type, 16-19 the width and 20-23
  // the height; the length field is not checked.
  if (!source.Open() || !source.Seek(0, kSeekBegin) || !source.Read(head, sizeof head) ||
      png_sig_cmp(head, 0, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  const auto be32 = [](const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  };
  width = be32(head + 16);
  height = be32(head + 20);
  return true;
}

bool EncodePng(KaIStream& output, const uint8_t* pixels, uint32_t width, uint32_t height, int level,
               std::string* error) {
  uint32_t bytes = 0;
  // The picture is checked first, then the level, then the output, so a bad picture is reported
  // even when the output cannot open.
  if (!pixels || width == 0 || height == 0 || !PictureByteCount(width, height, bytes)) {
    SetError(error, Reason(reasons::kPngNothingToWrite));
    return false;
  }
  if (level < -1 || level > 9) {
    SetError(error, Reason(reasons::kPngBadLevel));
    return false;
  }
  if (!output.Open()) {
    SetError(error, Reason(reasons::kPngOutputNotOpened));
    return false;
  }
  // Level 0 goes to stored blocks; every other accepted level, -1 included, goes to the
  // compressor.
  return level == 0 ? WriteStoredPng(output, pixels, width, height, error)
                    : WriteCompressedPng(output, pixels, width, height, level, error);
}
