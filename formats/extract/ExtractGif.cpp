// Vro::ExtractGIF: frames of a sprite entry as one animated GIF file.
#include <algorithm>
#include <limits>
#include <optional>

#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/OutputFile.h"
#include "formats/extract/PictureSource.h"
#include "formats/gif/GifEncoder.h"
#include "formats/options/ExtractOptions.h"
#include "formats/reason/FormatReasons.h"
#include "formats/render/PictureBuffer.h"

namespace {

constexpr uint32_t kMaxDelayMs = 32767;

int32_t Offset(int32_t coordinate, int32_t smallest) {
  const int64_t offset = int64_t{coordinate} - smallest;
  return static_cast<int32_t>(std::min<int64_t>(offset, std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool Vro::ExtractGIF(std::u16string_view name, const std::vector<uint32_t>& frames, const std::u16string& folder,
                     const VRO_EXOPT* options, int32_t delayMs, uint32_t background) {
  if (folder.empty()) return Fail(Reason(reasons::kNoOutputFolder));
  if (frames.empty()) return Fail(Reason(reasons::kNoFrames));
  std::string why;
  VroSubFile* entry = FindPictureSource(*this, name, why);
  if (!entry) return Fail(why);

  const uint32_t delay = std::min(static_cast<uint32_t>(delayMs), kMaxDelayMs);
  int32_t minX = std::numeric_limits<int32_t>::max(), minY = std::numeric_limits<int32_t>::max();
  std::vector<VroImgNode*> placed;
  for (uint32_t index : frames) {
    if (index >= entry->nodes.size()) return Fail(Reason(reasons::kFramePastLast, Ordinal{index}));
    VroImgNode* node = entry->nodes[index].get();
    if (!ResolveLinkFrame(node)) return Fail(Reason(reasons::kFrameLinksNowhere, Ordinal{index}));
    minX = std::min(minX, node->coordX);
    minY = std::min(minY, node->coordY);
    placed.push_back(node);
  }

  VRO_EXOPT copy = options ? *options : VRO_EXOPT{};
  copy.flags &= ~(EXOPT_PALETTEGRID | EXOPT_WITHCOORDS);
  const PaletteRuns runs(*entry, copy);
  const std::u16string& firstId = entry->nodes[frames.front()]->id;
  OutputFolder outputFolder;
  for (size_t run = 0; run < runs.Count(); ++run) {
    const uint32_t paletteNumber = runs.Select(run, copy);
    const std::optional<ConfinedTarget> output =
        PictureOutputPath(folder, path_, *entry, firstId, copy, paletteNumber, u".gif", &why);
    if (!output) return Fail(why);
    GifEncoder gif;
    for (size_t i = 0; i < frames.size(); ++i) {
      PictureBuffer picture;
      if (!RenderFrame(*entry->nodes[frames[i]], picture, &copy)) return false;
      if (gif.AddFrame(picture.pixels.Data(), picture.width, picture.height, background, delay,
                       Offset(placed[i]->coordX, minX), Offset(placed[i]->coordY, minY)) != 0) {
        return Fail(Reason(reasons::kFrameNotInGif, Ordinal{frames[i]}));
      }
    }
    if (gif.EncodeFrames() != 0) return Fail(Reason(reasons::kFramesNotOnOneScreen));
    const auto write = [&](KaIStream& out, std::string&) { return gif.Write(out) == 0; };
    if (!WriteOutputFile(outputFolder, *output, write, why)) return Fail(why);
  }
  return true;
}
