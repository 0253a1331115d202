#include "formats/png/PngCompressed.h"

#include <libdeflate.h>

#include <memory>
#include <new>
#include <vector>

#include "formats/png/PngFileWriter.h"
#include "formats/png/PngRows.h"
#include "formats/reason/FormatReasons.h"

namespace {

constexpr int kDefaultLevel = 6;
constexpr size_t kKeptBuffer = 5 << 20;  // room for the buffers of a picture of 1024 x 1024 pixels

// What one thread reuses from picture to picture: allocating a compressor
// and two picture-sized buffers anew costs more than compressing a small
// frame.
struct Scratch {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor{
      nullptr, &libdeflate_free_compressor};
  int level = 0;
  std::vector<uint8_t> filtered;
  std::vector<uint8_t> compressed;

  // The compressor of the level; null when memory runs out.
  libdeflate_compressor* CompressorFor(int wanted) {
    if (!compressor || level != wanted) {
      compressor.reset(libdeflate_alloc_compressor(wanted));
      level = wanted;
    }
    return compressor.get();
  }

  // Lets go of buffers too large to keep.
  void Trim() {
    if (filtered.capacity() > kKeptBuffer) filtered = {};
    if (compressed.capacity() > kKeptBuffer) compressed = {};
  }
};

thread_local Scratch scratch;

template <const ReasonCode& reason>
bool Fail(std::string* error) {
  if (error) *error = Reason<reason>();
  return false;
}

}  // namespace

bool WriteCompressedPng(KaIStream& output, const uint8_t* bgra, uint32_t width, uint32_t height, int level,
                        std::string* error) {
  Scratch& s = scratch;
  struct TrimAtEnd {
    Scratch& s;
    ~TrimAtEnd() { s.Trim(); }
  } trimAtEnd{s};
  libdeflate_compressor* compressor = s.CompressorFor(level < 0 ? kDefaultLevel : level);
  if (!compressor) return Fail<reasons::kPngNoMemoryToCompress>(error);
  const size_t raw = FilteredRowsSize(width, height);
  try {
    s.filtered.resize(raw);
    FilterRows(bgra, width, height, s.filtered.data());
    s.compressed.resize(libdeflate_zlib_compress_bound(compressor, raw));
  } catch (const std::bad_alloc&) {
    return Fail<reasons::kPngNoMemoryToCompress>(error);
  }
  const size_t bytes =
      libdeflate_zlib_compress(compressor, s.filtered.data(), raw, s.compressed.data(), s.compressed.size());
  if (bytes == 0 || bytes > PngFileWriter::kMaxImageData) return Fail<reasons::kPngCannotCompress>(error);
  PngFileWriter out(output, width, height, static_cast<uint32_t>(bytes));
  out.Put(s.compressed.data(), bytes);
  if (!out.Finish()) return Fail<reasons::kPngCannotWrite>(error);
  return true;
}
