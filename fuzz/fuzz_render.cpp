// Frame rendering on hostile sprite containers with random options: the
// first 20 bytes of an input are the options (the layout of
// render_options() in tests/fixtures/vro_fixtures.py), the rest a lone sprite
// container, whose frames are rendered one after the other. The texture
// cache is kept small, so that it drops pictures as it goes.
//
// Meant to run with a memory limit (scripts/fuzz.sh). A header may ask for
// pictures up to the program's largest (1 GiB), which the renderer then
// makes: frames whose measure (Vro::MeasureRender, from the declared sizes
// of frame, texture, cut-out, key point canvas and palette grid) passes
// kPictureBudget are skipped, so that the limit catches what an input makes
// the renderer take beyond its measure; a picture larger than measured
// stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"
#include "formats/render/PictureBuffer.h"
#include "formats/render/RenderSize.h"

namespace {

constexpr size_t kOptionBytes = 20;
constexpr uint64_t kPictureBudget = uint64_t{64} << 20;
constexpr uint64_t kTextureCache = uint64_t{4} << 20;
constexpr size_t kMaxFrames = 64;

template <typename T>
T Load(const uint8_t*& p) {
  T value{};
  std::memcpy(&value, p, sizeof value);  // little-endian, as the seeds are written
  p += sizeof value;
  return value;
}

VRO_EXOPT OptionsFrom(const uint8_t* p) {
  VRO_EXOPT options;
  options.flags = Load<uint32_t>(p);
  options.paletteIndex = Load<uint8_t>(p);
  options.multiplyColor = Load<uint32_t>(p);
  options.gridMaxWidth = Load<uint16_t>(p);
  options.gridMaxHeight = Load<uint16_t>(p);
  options.gridGapX = Load<uint8_t>(p);
  options.gridGapY = Load<uint8_t>(p);
  const uint8_t colours = Load<uint8_t>(p);
  uint32_t colour = Load<uint32_t>(p);
  for (uint8_t i = 0; i < colours; ++i) options.extPalette.push_back(colour = colour * 2654435761u + i);
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kOptionBytes) return 0;
  const VRO_EXOPT options = OptionsFrom(data);
  auto source = std::make_shared<KaMemStream>();
  if (size > kOptionBytes && !source->Write(data + kOptionBytes, static_cast<uint32_t>(size - kOptionBytes))) {
    return 0;
  }
  Vro vro;
  vro.SetTextureCacheLimit(kTextureCache);
  if (!vro.AttachStream(source) || !vro.Parse() || vro.subFiles().empty()) return 0;
  VroSubFile& entry = *vro.GetSubFileAt(0);
  if (!entry.EnsureImgLoaded()) return 0;
  const size_t frames = std::min(entry.nodes.size(), kMaxFrames);
  for (size_t i = 0; i < frames; ++i) {
    RenderSize size;
    if (!vro.MeasureRender(u"\a0", static_cast<uint32_t>(i), &options, size) || size.peakBytes > kPictureBudget) {
      continue;
    }
    PictureBuffer out;
    const bool rendered = vro.ExtractPictureToStream(u"\a0", static_cast<uint32_t>(i), out, &options);
    if (rendered && out.pixels.GetSize() != uint64_t{out.width} * out.height * 4) std::abort();
    if (rendered && (out.width > size.width || out.height > size.height)) std::abort();
    if (!rendered && vro.LastError().empty()) std::abort();
    if (vro.TextureCacheBytes() > kTextureCache) std::abort();
  }
  return 0;
}
