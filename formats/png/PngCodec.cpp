#include "formats/png/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "formats/pixel/PictureSize.h"
#include "common/parallel/ParallelRun.h"
#include "formats/png/PngImageData.h"
#include "formats/png/PngStored.h"

// The functions in this file that call setjmp hold only plain data, and the
// callbacks that libpng runs hold none either, so a jump from png_error back to
// setjmp never passes an object that needs destroying.

namespace {

// What a failed libpng call sequence leaves for its caller.
struct PngFailure {
  char message[256] = {};
};

[[noreturn]] void PngErrorCallback(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void PngWarningCallback(png_structp, png_const_charp) {}

void PngReadCallback(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<KaIStream*>(png_get_io_ptr(png));
  if (length > kStreamRest - 1 || !stream->Read(data, static_cast<uint32_t>(length))) png_error(png, "the PNG data ends early");
}

void PngWriteCallback(png_structp png, png_bytep data, size_t length) {
  auto* stream = static_cast<KaIStream*>(png_get_io_ptr(png));
  if (length > kStreamRest - 1 || !stream->Write(data, static_cast<uint32_t>(length))) png_error(png, "cannot write the PNG data");
}

void PngFlushCallback(png_structp png) {
  auto* stream = static_cast<KaIStream*>(png_get_io_ptr(png));
  if (!stream->Flush()) png_error(png, "cannot flush the PNG data");
}

// Owns the libpng structures of one decode or encode.
class PngHandle {
 public:
  enum Direction { kRead, kWrite };
  PngHandle(Direction direction, PngFailure* failure) : direction_(direction) {
    png_ = direction == kRead
               ? png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, PngErrorCallback, PngWarningCallback)
               : png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, PngErrorCallback, PngWarningCallback);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngHandle() {
    if (direction_ == kRead) {
      png_destroy_read_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr, nullptr);
    } else {
      png_destroy_write_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr);
    }
  }
  PngHandle(const PngHandle&) = delete;
  PngHandle& operator=(const PngHandle&) = delete;

  bool ok() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  Direction direction_;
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
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, PngReadCallback);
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
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  png_get_IHDR(png, info, &layout->width, &layout->height, &layout->bitDepth, nullptr, nullptr, nullptr, nullptr);
  layout->rowBytes = png_get_rowbytes(png, info);
  layout->channels = png_get_channels(png, info);
  return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

struct PngWriteJob {
  KaIStream* output;
  const uint8_t* pixels;  // B, G, R, A
  uint8_t* row;           // room for one row in R, G, B, A order
  png_uint_32 width;
  png_uint_32 height;
  int level;
};

// Bytes handed to the output at a time (one IDAT chunk each).
constexpr size_t kWriteBuffer = 64 * 1024;

bool WritePngImage(png_structp png, png_infop info, const PngWriteJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, job->output, PngWriteCallback, PngFlushCallback);
  png_set_compression_level(png, job->level < 0 ? Z_DEFAULT_COMPRESSION : job->level);
  png_set_compression_buffer_size(png, kWriteBuffer);
  png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows go to libpng in its own R, G, B, A order, swapped here a word at a
  // time, which is much faster than libpng's byte-wise transform.
  const size_t rowBytes = size_t{job->width} * 4;
  for (png_uint_32 y = 0; y < job->height; ++y) {
    BgraToRgba(job->pixels + y * rowBytes, job->row, job->width);
    png_write_row(png, job->row);
  }
  png_write_end(png, nullptr);
  return true;
}

struct PngChunkJob {
  KaIStream* output;
  png_uint_32 width;
  png_uint_32 height;
  const uint8_t* imageData;  // the zlib stream of the filtered rows
  size_t imageBytes;
};

// Writes the file around image data compressed beforehand: libpng writes the
// signature, the header and the chunks with their checksums.
bool WritePngChunks(png_structp png, png_infop info, const PngChunkJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, job->output, PngWriteCallback, PngFlushCallback);
  png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (size_t at = 0; at < job->imageBytes; at += kWriteBuffer) {
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), job->imageData + at,
                    std::min(kWriteBuffer, job->imageBytes - at));
  }
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  return true;
}

// Threads that compress one picture's rows: the caller's and the workers.
constexpr unsigned kMaxThreads = kParallelWorkers + 1;

void SetError(std::string* error, const char* message) {
  if (error) *error = message;
}

}  // namespace

bool DecodePng(KaIStream& source, KaIStream& pixels, uint32_t& width, uint32_t& height, std::string* error) {
  if (!source.Open() || !pixels.Open()) {
    SetError(error, "cannot open the streams");
    return false;
  }
  pixels.Clear();
  uint8_t signature[8];
  if (!source.Seek(0, kSeekBegin) || !source.Read(signature, 8) || png_sig_cmp(signature, 0, 8) != 0) {
    SetError(error, "not a PNG file");
    return false;
  }

  PngFailure failure;
  PngHandle handle(PngHandle::kRead, &failure);
  if (!handle.ok()) {
    SetError(error, "out of memory");
    return false;
  }
  PngLayout layout;
  if (!ReadPngHeader(handle.png(), handle.info(), &source, &layout)) {
    SetError(error, failure.message);
    return false;
  }
  uint32_t bytes = 0;
  if (!PictureByteCount(layout.width, layout.height, bytes)) {
    SetError(error, "the picture is too large");
    return false;
  }
  if (layout.bitDepth != 8 || layout.channels != 4 || layout.rowBytes != size_t{layout.width} * 4) {
    SetError(error, "unexpected pixel layout after conversion");
    return false;
  }
  std::vector<png_bytep> rows(layout.height);
  uint8_t* base = pixels.SetSize(bytes) ? pixels.Lock(0, bytes, kLockWrite) : nullptr;
  if (!base) {
    pixels.Clear();
    SetError(error, "out of memory");
    return false;
  }
  for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = base + size_t{y} * layout.rowBytes;
  const bool read = ReadPngRows(handle.png(), rows.data());
  const bool stored = pixels.Unlock();
  if (!read || !stored) {
    pixels.Clear();
    SetError(error, read ? "cannot store the pixels" : failure.message);
    return false;
  }
  pixels.Seek(0, kSeekBegin);
  width = layout.width;
  height = layout.height;
  return true;
}

bool EncodePng(KaIStream& output, const uint8_t* pixels, uint32_t width, uint32_t height, int level,
               std::string* error) {
  uint32_t bytes = 0;
  if (!pixels || width == 0 || height == 0 || !PictureByteCount(width, height, bytes)) {
    SetError(error, "no picture to write, or the picture is too large");
    return false;
  }
  if (level < -1 || level > 9) {
    SetError(error, "the compression level must be -1 to 9");
    return false;
  }
  if (!output.Open()) {
    SetError(error, "cannot open the output");
    return false;
  }
  if (level == 0) return WriteStoredPng(output, pixels, width, height, error);
  // A compressed picture of at least two segments is filtered and deflated
  // on several threads beforehand; libpng then only frames it.
  std::vector<uint8_t> imageData;
  const bool prepared = bytes >= 2 * kImageDataSegment;
  if (prepared) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    if (!CompressImageData(pixels, width, height, level, threads, imageData)) {
      SetError(error, "cannot compress the picture");
      return false;
    }
  }
  std::vector<uint8_t> row(prepared ? 0 : size_t{width} * 4);
  PngFailure failure;
  PngHandle handle(PngHandle::kWrite, &failure);
  if (!handle.ok()) {
    SetError(error, "out of memory");
    return false;
  }
  const PngWriteJob job{&output, pixels, row.data(), width, height, level};
  const PngChunkJob chunks{&output, width, height, imageData.data(), imageData.size()};
  if (!(prepared ? WritePngChunks(handle.png(), handle.info(), &chunks)
                 : WritePngImage(handle.png(), handle.info(), &job))) {
    SetError(error, failure.message);
    return false;
  }
  return true;
}
