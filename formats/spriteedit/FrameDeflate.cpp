#include "formats/spriteedit/FrameDeflate.h"

#include <libdeflate.h>

#include <memory>
#include <new>

namespace {

constexpr int kDefaultLevel = 6;

// One compressor per thread, kept from frame to frame: making one costs
// more than compressing a small frame.
thread_local std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor{
    nullptr, &libdeflate_free_compressor};

}  // namespace

bool DeflateFrame(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (!data || size == 0) return false;
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(kDefaultLevel));
  if (!compressor) return false;
  try {
    out.resize(libdeflate_zlib_compress_bound(compressor.get(), size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t written = libdeflate_zlib_compress(compressor.get(), data, size, out.data(), out.size());
  out.resize(written);
  return written != 0;
}
