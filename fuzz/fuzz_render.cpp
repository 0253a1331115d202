// Frame rendering on hostile sprite containers with random options: the
// first 20 bytes of an input are the options (the layout of
// render_options() in tests/fixtures/vro_fixtures.py), the rest a lone sprite
// container, whose frames are rendered one after the other. The texture
// cache is kept small, so that it drops pictures as it goes.
//
// Meant to run with a memory limit (scripts/fuzz.sh). A header may ask for
// pictures up to the program's largest (1 GiB), which the renderer then
// makes: frames whose declared sizes (frame, texture, cut-out, key point
// canvas, palette grid) pass kPictureBudget are skipped, so that the limit
// catches what an input makes the renderer take without asking for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"
#include "formats/render/PictureBuffer.h"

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

bool WithinBudget(uint64_t width, uint64_t height) { return width * height * 4 <= kPictureBudget; }

// Whether what the frame asks for stays within the budget.
bool Affordable(const VroImg& img, const VroImgNode& asked, const VRO_EXOPT& options) {
  const VroImgNode* node = &asked;
  VroImgNode* resolved = const_cast<VroImgNode*>(node);
  if (ResolveLinkFrame(resolved)) node = resolved;
  if (!WithinBudget(node->width, node->height)) return false;
  if (img.version == 5 && node->dataSize == 0) {
    if (node->texIndex < img.textures.size()) {
      const VroImgTex& texture = *img.textures[node->texIndex];
      if (!WithinBudget(texture.width, texture.height)) return false;
    }
    if (node->texUW >= node->texU && node->texVH >= node->texV &&
        !WithinBudget(node->texUW - node->texU, node->texVH - node->texV)) {
      return false;
    }
  }
  const uint64_t kx = static_cast<uint64_t>(std::llabs(node->coordX));
  const uint64_t ky = static_cast<uint64_t>(std::llabs(node->coordY));
  if ((options.flags & EXOPT_WITHCOORDS) && !WithinBudget(node->width + kx, node->height + ky)) return false;
  if ((options.flags & EXOPT_PALETTEGRID) &&
      !WithinBudget(std::max<uint64_t>(options.gridMaxWidth, node->width),
                    std::max<uint64_t>(options.gridMaxHeight, node->height))) {
    return false;
  }
  return true;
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
    if (!Affordable(entry, *entry.nodes[i], options)) continue;
    PictureBuffer out;
    const bool rendered = vro.ExtractPictureToStream(u"\a0", static_cast<uint32_t>(i), out, &options);
    if (rendered && out.pixels.GetSize() != uint64_t{out.width} * out.height * 4) std::abort();
    if (!rendered && vro.LastError().empty()) std::abort();
    if (vro.TextureCacheBytes() > kTextureCache) std::abort();
  }
  return 0;
}
